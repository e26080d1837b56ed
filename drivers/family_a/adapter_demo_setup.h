// The demonstration settings of the memory adapter's library (family A):
// every settings key the main program asks while its demonstration show runs
// is answered from this table instead of the settings file.
#pragma once

struct DemoSetupPair {
  const char* Key;
  const char* Value;
};
enum : int { kAdapterDemoSetupCount = 103 };
const DemoSetupPair* AdapterDemoSetupTable();
// The value of a key (compared without regard to case) copied into out, cut
// to size - 1 characters; an unknown key gives the empty text.
void LookupDemoSetup(const DemoSetupPair* table, int count, const char* key, char* out, int size);
