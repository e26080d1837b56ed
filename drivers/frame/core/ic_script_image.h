// The compiled script every library uploads into the network box in script
// mode. Only its length and its "LCS100" magic matter to the system: the box
// runs it, nothing here reads it.
#pragma once

// The image of the library of the given family letter (family K carries the
// long form) and its length in bytes.
const unsigned char* IcScriptImage(char family, int* length);
