// The size of a file and the time of its last change, by name, without
// opening it: whether a file is still there, and whether it is the one seen
// before. Platform halves in posix/ and win/.
#pragma once

#include <cstdint>

// The time is in the platform's units; false when there is no such file
// (a folder of that name is none).
bool PlatformFileStamp(const char* path, int64_t* size, int64_t* changed);
