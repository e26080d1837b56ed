/*
 * Converts one unit's set-up between the digit bytes of its AkkuUnit record and keyword lines of
 * plain numbers, and turns typed dialog values into the same digit form. FormatAkkuSetup and
 * ParseAkkuSetup mirror each other, so the order of the numbers after each keyword must stay the
 * same in both. The parser writes into the unit line by line, so a field whose line is absent or
 * too short usually keeps its old value.
 */
#include "readout/akku_setup_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : int { kLineMax = 59 };

// Brings the remainder into 0 to m - 1 for negative input too: Mod(-1, 60) is 59, where % alone
// gives -1.
int Mod(long a, int m) { return int(((a % m) + m) % m); }

// Time group: [2] second units, [3] second tens, [4] minute units, [5]
// minute tens, [6] hour units, [7] hour tens, [8] day.
void GroupTime(const uint8_t* g, int* day, int* h, int* m, int* s) {
  *day = g[8];
  *h = 10 * g[7] + g[6];
  *m = 10 * g[5] + g[4];
  *s = 10 * g[3] + g[2];
}

// Wraps each part on its own, without a carry: 75 minutes are stored as 15 and the hour stays as
// given. Bytes 0, 1, 9 and 10 of the group are not touched.
void SetGroupTime(uint8_t* g, long day, long h, long m, long s) {
  g[8] = uint8_t(day & 7);
  const int hh = Mod(h, 24), mm = Mod(m, 60), ss = Mod(s, 60);
  g[7] = uint8_t(hh / 10);
  g[6] = uint8_t(hh % 10);
  g[5] = uint8_t(mm / 10);
  g[4] = uint8_t(mm % 10);
  g[3] = uint8_t(ss / 10);
  g[2] = uint8_t(ss % 10);
}

// A byte above 9 counts as digit 0 but keeps its decimal place.
long SignedValue(const uint8_t* v) {
  long x = 0;
  for (int i = 1; i <= 5; ++i) x = x * 10 + (v[i] <= 9 ? v[i] : 0);
  return v[0] == 1 ? -x : x;
}

void SetSignedValue(uint8_t* v, long x) {
  v[0] = x < 0 ? 1 : 0;
  // The negation is done unsigned because the most negative long has no positive counterpart.
  unsigned long a = x < 0 ? 0ul - static_cast<unsigned long>(x) : static_cast<unsigned long>(x);
  // Fills from the units upwards and drops what exceeds five digits; -42 becomes 1, 0, 0, 0, 4, 2.
  for (int i = 5; i >= 1; --i) {
    v[i] = uint8_t(a % 10);
    a /= 10;
  }
}

// Zero is sorted out first, since strchr would find the string's terminator and return an index
// past the last label character.
int LabelIndex(uint8_t c) {
  const char* at = c ? std::strchr(kAkkuLabelChars, c) : nullptr;
  return at ? int(at - kAkkuLabelChars) : -1;  // -1: a blank
}

}  // namespace

std::string FormatAkkuSetup(const AkkuUnit& u) {
  char text[512];
  int day, h, m, s;
  int n = std::snprintf(text, sizeof text, "%s\r\n", kAkkuSetupFirstLine);
  GroupTime(u.Parameter7, &day, &h, &m, &s);
  n += std::snprintf(text + n, sizeof text - n, "%s %d %d %d %d %d\r\n", "start", u.Parameter10, day, h, m, s);
  GroupTime(u.Parameter6, &day, &h, &m, &s);
  n += std::snprintf(text + n, sizeof text - n, "%s %d %d %d %d %d\r\n", "durat", u.Parameter8, day, h, m, s);
  n += std::snprintf(text + n, sizeof text - n, "%s %d\r\n", "rate", u.Rate);
  n += std::snprintf(text + n, sizeof text - n, "%s %d\r\n", "hyst", u.Hysteresis);
  n += std::snprintf(text + n, sizeof text - n, "%s %d\r\n", "limit", u.LimitFlag);
  n += std::snprintf(text + n, sizeof text - n, "%s %d %d %ld %ld\r\n", "trig", u.Trigger, u.TriggerMode,
                     SignedValue(u.Start), SignedValue(u.Duration));
  n += std::snprintf(text + n, sizeof text - n, "%s ", "label");
  for (int i = 0; i < 5; ++i) n += std::snprintf(text + n, sizeof text - n, "%d ", LabelIndex(u.Label[i]));
  std::snprintf(text + n, sizeof text - n, "%d", u.LabelFlag);
  return text;
}

int ParseAkkuSetup(const char* text, AkkuUnit* unit) {
  if (std::strncmp(text, kAkkuSetupFirstLine, std::strlen(kAkkuSetupFirstLine)) != 0) return 0;
  // Only the start of the first line was compared, so further text on it is ignored. Without a
  // line break there is nothing to read, and the unit stays unchanged with result 1.
  const char* p = std::strchr(text, '\n');
  AkkuUnit& u = *unit;
  while (p) {
    ++p;
    const char* end = std::strchr(p, '\n');
    size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length > 0 && p[length - 1] == '\r') --length;
    if (length == 0) break;  // the first empty line ends the file
    char line[kLineMax + 1];
    const size_t kept = length < size_t(kLineMax) ? length : size_t(kLineMax);
    std::memcpy(line, p, kept);
    line[kept] = 0;
    p = end;
    // As large as the line buffer, so a line that is one long word still fits with its terminator.
    char keyword[kLineMax + 1] = "";
    long a[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    const char* q = line;
    while (*q == ' ' || *q == '\t') ++q;
    size_t k = 0;
    while (*q && *q != ' ' && *q != '\t') keyword[k++] = *q++;
    keyword[k] = 0;
    while (count < 6) {
      char* after;
      const long v = std::strtol(q, &after, 10);
      // strtol leaves its end pointer at the start when it finds no number, which ends the list at
      // the first other text.
      if (after == q) break;
      a[count++] = v;
      q = after;
    }
    if (count == 0) continue;
    if (!std::strcmp(keyword, "start") || !std::strcmp(keyword, "durat")) {
      if (count < 5) continue;
      const bool start = keyword[0] == 's';
      (start ? u.Parameter10 : u.Parameter8) = uint8_t(a[0] & 1);
      SetGroupTime(start ? u.Parameter7 : u.Parameter6, a[1], a[2], a[3], a[4]);
    } else if (!std::strcmp(keyword, "rate")) {
      u.Rate = uint8_t(a[0]);
    } else if (!std::strcmp(keyword, "hyst")) {
      u.Hysteresis = uint8_t(a[0]);
    } else if (!std::strcmp(keyword, "limit")) {
      u.LimitFlag = uint8_t(a[0] & 1);
    } else if (!std::strcmp(keyword, "trig")) {
      if (count < 4) continue;
      // An extended unit keeps its five trigger modes.
      if (u.NewGeneration)
        u.Trigger = uint8_t(a[0] >= 0 && a[0] <= 4 ? a[0] : 0);
      else
        u.Trigger = uint8_t(a[0] & 1);
      u.TriggerMode = uint8_t(a[1]);
      // The remainder keeps the sign and the last five digits: -123456 is stored as -23456.
      SetSignedValue(u.Start, a[2] % 100000);
      SetSignedValue(u.Duration, a[3] % 100000);
    } else if (!std::strcmp(keyword, "label")) {
      // An index outside 0 to 36, such as the -1 written for a blank, becomes a space; with fewer
      // than five numbers the whole label is blanked.
      for (int i = 0; i < 5; ++i)
        u.Label[i] = uint8_t(count >= 5 && a[i] >= 0 && a[i] <= 36 ? kAkkuLabelChars[a[i]] : ' ');
      // With exactly five numbers a[5] is still 0, so the flag is cleared; with fewer it is set.
      u.LabelFlag = count < 5 ? 1 : a[5] > 0 ? 1 : 0;
    }
  }
  return 1;
}

void ParseTriggerValueText(const char* text, uint8_t value[6]) {
  char t[51];
  std::snprintf(t, sizeof t, "%s", text);
  bool negative = false;
  int digits[5];
  int n = 0;
  for (const char* c = t; *c && n < 5; ++c) {
    if (*c == ' ') continue;
    // While no digit has been read, a later sign replaces an earlier one.
    if ((*c == '-' || *c == '+') && n == 0) {
      negative = *c == '-';
      continue;
    }
    if (*c < '0' || *c > '9') break;
    digits[n++] = *c - '0';
  }
  value[0] = negative ? 1 : 0;
  for (int i = 1; i <= 5; ++i) value[i] = 0;
  // Right-aligns the digits: "-12" gives n = 2, so 1 and 2 go to positions 4 and 5 behind three
  // zeros.
  for (int i = 0; i < n; ++i) value[6 - n + i] = uint8_t(digits[i]);
}

void ParseHoursMinutes(const char* text, int* hours, int* minutes) {
  int h = 0, m = 0;
  // One number is enough: "7" means 7:00. Hours and minutes are then checked separately, so
  // "25:30" gives 0:30.
  if (std::sscanf(text, "%d:%d", &h, &m) < 1) h = m = 0;
  *hours = h >= 0 && h <= 23 ? h : 0;
  *minutes = m >= 0 && m <= 59 ? m : 0;
}
