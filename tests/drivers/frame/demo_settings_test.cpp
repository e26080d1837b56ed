// The demonstration settings each library answers while the show runs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "drivers/frame/core/demo_settings.h"

namespace {

// The buffer starts full of x, so a lookup that writes nothing cannot pass for an empty answer.
// size must be from 1 to 522, as the result is read up to its terminator.
std::string Lookup(char family, const char* key, int size = 522) {
  char out[522];
  memset(out, 'x', sizeof out);
  DemoSetupLookup(family, key, out, size);
  return out;
}

TEST(DemoSettings, TablesHaveTheirSizesAndUniqueKeys) {
  const struct {
    char family;
    size_t entries;
  } cases[] = {{'I', 103}, {'K', 114}, {'R', 102}, {'O', 102}, {'A', 103}};
  for (const auto& c : cases) {
    const auto& table = DemoSetupTable(c.family);
    EXPECT_EQ(table.size(), c.entries) << c.family;
    std::set<std::string> keys;
    for (const auto& e : table) keys.insert(e.key);
    // A key that occurs twice would make the set smaller than the table.
    EXPECT_EQ(keys.size(), table.size()) << c.family;
  }
  EXPECT_EQ(DemoSetupTable('I').front().key, "chan1");
  EXPECT_EQ(DemoSetupTable('I').back().key, "prcoinf");
  EXPECT_EQ(DemoSetupTable('K').back().key, "chtsl");
}

// Keys must match whole: "chan" finds nothing although "chan1" is in the table. An unknown key
// gives an empty text, and "devadr0" has a value in one library but not in another.
TEST(DemoSettings, ValuesDifferByLibrary) {
  const struct {
    char family;
    const char* key;
    const char* value;
  } cases[] = {
      {'I', "RATE", "1.00e+00"},     {'I', "chK74", "0 4 8 12 16 20 24 28 32 36"},
      {'R', "chK74", ""},            {'O', "channels", "3 0 1 0"},
      {'K', "chan1", "2.U1N/U12"},   {'K', "devadr0", "2"},
      {'K', "DevAdr9", "-1"},        {'K', "chtsl", "0 6 2 3 4 5 6 7 8 9\t"},
      {'A', "scale4", "0 0  A 4  A 0  A 4  A"}, {'A', "mulcal", "1010 1000 1001 1002"},
      {'A', "prcoch1", "0 0 -30 0 mV"}, {'I', "prcoch1", "0 0 0 30 %"},
      {'I', "scale10", "0"},         {'I', "lut7", "0 []"},
      {'I', "devadr0", ""},          {'I', "no such key", ""},
      {'I', "", ""},                 {'I', "chan", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(c.family, c.key), c.value) << c.family << " " << c.key;
}

TEST(DemoSettings, ShortBufferCutsTheValueAndLeavesTheTable) {
  // Five bytes hold four characters and the terminator; one byte holds the terminator alone.
  EXPECT_EQ(Lookup('I', "loginp", 5), "1100");
  // The full value after a cut one shows that the cut was made in the caller's buffer only.
  EXPECT_EQ(Lookup('I', "loginp"), "1100 1101 1102 1 101 201 2 102 202 3 103 203");
  EXPECT_EQ(Lookup('I', "loginp", 1), "");
  // A key longer than any buffer, no key at all, no room at all.
  EXPECT_EQ(Lookup('I', std::string(2000, 'r').c_str()), "");
  EXPECT_EQ(Lookup('I', nullptr), "");
  char untouched[4] = "abc";
  DemoSetupLookup('I', "rate", untouched, 0);
  EXPECT_STREQ(untouched, "abc");
  // Passes when the call returns without writing through the null pointer.
  DemoSetupLookup('I', "rate", nullptr, 10);
}

}  // namespace
