// The settings a driver library hands to the main program while its
// demonstration show runs: one fixed table per library, so that every show
// starts from the same channel, view and print configuration whatever the
// user's settings file holds.
#pragma once

#include <string>
#include <vector>

struct DemoSetupEntry {
  std::string key;
  std::string value;
};

// The table of the library of the given family letter ('A', 'I', 'K', 'O',
// 'R'; any other letter gets family I's). Built once, never changed.
const std::vector<DemoSetupEntry>& DemoSetupTable(char family);

// Copies the value of key (compared without regard to case, first match
// wins) into out, cut to size - 1 characters and terminated; an unknown or
// missing key gives the empty text. Nothing is written when out is missing
// or size is not positive.
void DemoSetupLookup(char family, const char* key, char* out, int size);
