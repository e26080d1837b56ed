/*
 * Answers settings keys from a constant table of key and value texts. LookupDemoSetup walks the
 * table it is given from the front and copies the value of the first key that matches in either
 * case. Table and count come from the caller, normally AdapterDemoSetupTable and
 * kAdapterDemoSetupCount. Nothing here changes at run time, so calls need no order.
 */
#include "drivers/family_a/adapter_demo_setup.h"

#include <cctype>
#include <cstring>

namespace {

// Keep kAdapterDemoSetupCount equal to the number of pairs: more pairs do not compile, and fewer
// leave null keys at the end, which EqualUpper would read.
const DemoSetupPair kTable[kAdapterDemoSetupCount] = {
    {"chan1", "input 1"}, {"lalarm1", ""}, {"halarm1", ""}, {"scale1", "0"},
    {"chan2", "input 2"}, {"lalarm2", ""}, {"halarm2", ""}, {"scale2", "0"},
    {"chan3", "input 3"}, {"lalarm3", ""}, {"halarm3", ""}, {"scale3", "0"},
    {"chan4", ""}, {"lalarm4", ""}, {"halarm4", ""}, {"scale4", "0 0  A 4  A 0  A 4  A"},
    {"chan5", ""}, {"lalarm5", ""}, {"halarm5", ""}, {"scale5", "0"},
    {"chan6", ""}, {"lalarm6", ""}, {"halarm6", ""}, {"scale6", "0"},
    {"chan7", ""}, {"lalarm7", ""}, {"halarm7", ""}, {"scale7", "0"},
    {"chan8", ""}, {"lalarm8", ""}, {"halarm8", ""}, {"scale8", "0"},
    {"chan9", ""}, {"lalarm9", ""}, {"halarm9", ""}, {"scale9", "0"},
    {"chan10", ""}, {"lalarm10", ""}, {"halarm10", ""}, {"scale10", "0"},
    {"lut1", "0 []"}, {"lut2", "0 []"}, {"lut3", "0 []"}, {"lut4", "0 []"}, {"lut5", "0 []"},
    {"lut6", "0 []"}, {"lut7", "0 []"}, {"lut8", "0 []"}, {"lut9", "0 []"}, {"lut10", "0 []"},
    {"rate", "1000"}, {"hyst", "0 0"}, {"size", "1000"}, {"xysize", "1000"}, {"xydraw", "1052"},
    {"trig", "0 0"}, {"view", "2 0 0"}, {"timemode", "0"}, {"channels", "7 2 1 0"},
    {"vardef1", ""}, {"varscale1", ""}, {"vardef2", ""}, {"varscale2", ""}, {"vardef3", ""}, {"varscale3", ""},
    {"vardef4", ""}, {"varscale4", ""}, {"vardef5", ""}, {"varscale5", ""}, {"vardef6", ""}, {"varscale6", ""},
    {"vardef7", ""}, {"varscale7", ""}, {"vardef8", ""}, {"varscale8", ""}, {"vardef9", ""}, {"varscale9", ""},
    {"vardef10", ""}, {"varscale10", ""},
    {"colors", "12 9 10 13 11 14 3 6 5 2"},
    {"loginp", "1100 1101 1102 1 101 201 2 102 202 3 103 203"},
    {"logcal", "1100 1100 1101 1102 1 101 201 2 102 202 100 100"},
    {"recinp", "1000 1001 1002 3"}, {"reccal", "1000 1000 1001 1002"},
    {"xyrinp", "1000 1001 1002 3"}, {"xyrcal", "1000 1000 1001 1002"},
    {"mulinp", "1000 1001 1002 3"}, {"mulcal", "1010 1000 1001 1002"},
    {"chK74", "0 4 8 12 16 20 24 28 32 36"}, {"calmode", "0 0"}, {"screen", "0 1"}, {"digirec", ""},
    {"prcoch1", "0 0 -30 0 mV"}, {"prcoch2", "-1 0"}, {"prcoch3", "-1 0"}, {"prcoch4", "-1 0"},
    {"prcoch5", "-1 0"}, {"prcoch6", "-1 0"}, {"prcoch7", "-1 0"}, {"prcoch8", "-1 0"}, {"prcoch9", "-1 0"},
    {"prcoch10", "-1 0"}, {"prcoinf", "7500 0 1 0 0"},
};

bool EqualUpper(const char* a, const char* b) {
  // toupper needs the unsigned cast, as a negative char is outside its range.
  for (; *a && *b; ++a, ++b)
    if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b))) return false;
  // Equal only if both texts ended together: "chan1" against "chan10" stops at the end mark and
  // '0' and fails.
  return *a == *b;
}

}  // namespace

const DemoSetupPair* AdapterDemoSetupTable() { return kTable; }

void LookupDemoSetup(const DemoSetupPair* table, int count, const char* key, char* out, int size) {
  if (!out || size < 1) return;
  // Cleared first, so a null or unknown key leaves the empty text.
  out[0] = 0;
  if (!key) return;
  for (int i = 0; i < count; ++i)
    if (EqualUpper(table[i].Key, key)) {
      strncpy(out, table[i].Value, size - 1);
      // strncpy sets no end mark when it cuts: with size 4, "1000" becomes "100" through this
      // line.
      out[size - 1] = 0;
      return;
    }
}
