// The memory adapter library's demonstration settings.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "drivers/family_a/adapter_demo_setup.h"

namespace {

// Checks the demonstration settings table in two ways: its keys must be unique and its ends in
// place, and lookups must give the expected texts. Keys are compared in upper case because the
// lookup ignores case, so two keys differing only in case would clash.
TEST(AdapterDemoSetup, TableAnswersAsTheAdapterShowNeeds) {
  const DemoSetupPair* table = AdapterDemoSetupTable();
  std::set<std::string> keys;
  for (int i = 0; i < kAdapterDemoSetupCount; ++i) {
    std::string key = table[i].Key;
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(keys.insert(key).second) << key;
  }
  EXPECT_STREQ(table[0].Key, "chan1");
  EXPECT_STREQ(table[kAdapterDemoSetupCount - 1].Key, "prcoinf");
  struct Case {
    // The size includes the terminator: 5 leaves room for four characters.
    const char* key;
    int size;
    const char* value;
  } cases[] = {
      {"RATE", 522, "1000"},
      {"chan2", 522, "input 2"},
      {"scale4", 522, "0 0  A 4  A 0  A 4  A"},
      {"channels", 522, "7 2 1 0"},
      {"logcal", 522, "1100 1100 1101 1102 1 101 201 2 102 202 100 100"},
      {"mulcal", 522, "1010 1000 1001 1002"},
      {"chK74", 522, "0 4 8 12 16 20 24 28 32 36"},
      {"prcoch1", 522, "0 0 -30 0 mV"},
      {"prcoch10", 522, "-1 0"},
      {"loginp", 5, "1100"},
      {"halarm7", 522, ""},
      {"nokey", 522, ""},
  };
  for (const Case& c : cases) {
    char out[522];
    // The filler shows that an unknown key really writes an empty string and that each result is
    // terminated.
    memset(out, 'Z', sizeof out);
    LookupDemoSetup(table, kAdapterDemoSetupCount, c.key, out, c.size);
    EXPECT_STREQ(out, c.value) << c.key;
  }
}

}  // namespace
