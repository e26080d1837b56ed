#include <cstdio>

#include "core/settings/settings_replace.h"

// A rename replaces the target in one step.
bool PutFileInPlace(const char* from, const char* to) { return std::rename(from, to) == 0; }
