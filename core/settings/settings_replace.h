// Puts a finished file in the place of another in one step. Platform halves
// in posix/ and win/.
#pragma once

// Gives the file `from` the name `to`, replacing a file of that name at
// once: a reader finds the old file or the new one whole, never one being
// written. false when it cannot (`from` then stays).
bool PutFileInPlace(const char* from, const char* to);
