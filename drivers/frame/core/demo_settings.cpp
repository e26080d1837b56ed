/*
 * Builds one fixed key and value table per family letter and answers lookups from it. A table
 * starts as the shared base list, and a switch on the letter then overwrites, drops or appends
 * entries. The five finished tables are static, so later calls only pick one by letter. A lookup
 * walks the chosen table in order and copies the first matching value into the caller's buffer.
 */
#include "drivers/frame/core/demo_settings.h"

#include <cstring>

namespace {

std::string Numbered(const char* stem, int n) { return stem + std::to_string(n); }

// Family I's table: the shared base every library starts from.
std::vector<DemoSetupEntry> BaseTable() {
  std::vector<DemoSetupEntry> t;
  for (int n = 1; n <= 10; ++n) {
    t.push_back({Numbered("chan", n), ""});
    t.push_back({Numbered("lalarm", n), ""});
    t.push_back({Numbered("halarm", n), ""});
    t.push_back({Numbered("scale", n), "0"});
  }
  for (int n = 1; n <= 10; ++n) t.push_back({Numbered("lut", n), "0 []"});
  t.push_back({"rate", "1.00e+00"});
  t.push_back({"hyst", "0 0"});
  t.push_back({"size", "1000"});
  t.push_back({"xysize", "1000"});
  t.push_back({"xydraw", "1052"});
  t.push_back({"trig", "0 0"});
  t.push_back({"view", "2 0 0"});
  t.push_back({"timemode", "0"});
  t.push_back({"channels", "7 0 1 0 2 0 0 0"});
  for (int n = 1; n <= 10; ++n) {
    t.push_back({Numbered("vardef", n), ""});
    t.push_back({Numbered("varscale", n), ""});
  }
  t.push_back({"colors", "12 9 10 13 11 14 3 6 5 2"});
  t.push_back({"loginp", "1100 1101 1102 1 101 201 2 102 202 3 103 203"});
  t.push_back({"logcal", "1000 1100 1200 1001 1101 1201 100 100 100 100 100 100"});
  for (const char* key : {"recinp", "xyrinp", "mulinp"}) t.push_back({key, "1000 1001 1002 3"});
  for (const char* key : {"reccal", "xyrcal", "mulcal"}) t.push_back({key, "1000 1001 0 0"});
  t.push_back({"chK74", "0 4 8 12 16 20 24 28 32 36"});
  t.push_back({"calmode", "0 0"});
  t.push_back({"screen", "0 1"});
  t.push_back({"digirec", ""});
  t.push_back({"prcoch1", "0 0 0 30 %"});
  for (int n = 2; n <= 10; ++n) t.push_back({Numbered("prcoch", n), "-1 0"});
  t.push_back({"prcoinf", "7500 0 1 0 0"});
  return t;
}

// Overwrites entries whose key matches exactly, with regard to case, unlike the lookup. A key that
// is not in the table is ignored without notice, so a new key has to be pushed, as family K does
// with devadr0.
void Set(std::vector<DemoSetupEntry>& t, const char* key, const char* value) {
  for (auto& e : t)
    if (e.key == key) e.value = value;
}

// Takes out the first match only and returns at once, because erase invalidates the iterator that
// the loop would go on with.
void Drop(std::vector<DemoSetupEntry>& t, const char* key) {
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->key == key) {
      t.erase(it);
      return;
    }
}

std::vector<DemoSetupEntry> TableFor(char family) {
  std::vector<DemoSetupEntry> t = BaseTable();
  switch (family) {
    case 'K':
      Drop(t, "chK74");
      Set(t, "chan1", "2.U1N/U12");
      Set(t, "chan2", "2.I1");
      Set(t, "rate", "1000");
      Set(t, "channels", "3 2 1 0 2 0 0 0");
      t.push_back({"devadr0", "2"});
      for (int n = 1; n <= 9; ++n) t.push_back({Numbered("devadr", n), "-1"});
      t.push_back({"devbd", "3 2 2 3"});
      t.push_back({"chtsl", "0 6 2 3 4 5 6 7 8 9\t"});
      break;
    case 'R':
    case 'O':
      Drop(t, "chK74");
      Set(t, "rate", "1000");
      Set(t, "channels", "3 0 1 0");
      break;
    case 'A':
      Set(t, "chan1", "input 1");
      Set(t, "chan2", "input 2");
      Set(t, "chan3", "input 3");
      Set(t, "scale4", "0 0  A 4  A 0  A 4  A");
      Set(t, "rate", "1000");
      Set(t, "channels", "7 2 1 0");
      Set(t, "logcal", "1100 1100 1101 1102 1 101 201 2 102 202 100 100");
      Set(t, "reccal", "1000 1000 1001 1002");
      Set(t, "xyrcal", "1000 1000 1001 1002");
      Set(t, "mulcal", "1010 1000 1001 1002");
      Set(t, "prcoch1", "0 0 -30 0 mV");
      break;
    default:
      break;
  }
  return t;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds only a to z, whatever the locale. Both texts must end together: "chan1" does not match
// "chan10", since the second still has a character left.
bool SameKey(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

}  // namespace

const std::vector<DemoSetupEntry>& DemoSetupTable(char family) {
  // The first call builds all five tables, whichever letter it asks for. The references handed out
  // stay valid because nothing changes the tables afterwards.
  static const std::vector<DemoSetupEntry> a = TableFor('A'), i = TableFor('I'), k = TableFor('K'),
                                           o = TableFor('O'), r = TableFor('R');
  switch (family) {
    case 'A': return a;
    case 'K': return k;
    case 'O': return o;
    case 'R': return r;
    default: return i;
  }
}

void DemoSetupLookup(char family, const char* key, char* out, int size) {
  if (!out || size <= 0) return;
  // Terminated before the key is looked at, so the early return and a search without a match both
  // leave an empty text.
  out[0] = 0;
  if (!key) return;
  for (const auto& e : DemoSetupTable(family)) {
    if (!SameKey(e.key, key)) continue;
    size_t n = e.value.size();
    // One byte is kept for the terminator: with size 4, "1000" is copied as "100".
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    memcpy(out, e.value.data(), n);
    out[n] = 0;
    return;
  }
}
