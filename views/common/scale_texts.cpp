/*
 * Turns typed scale texts into numbers and scale numbers into padded label texts. Input goes
 * through a bounded local copy, so the caller's text is left alone. ParseScaleMilli refuses what
 * it can't read whole, whereas TextToMilli falls back to a default. The row-set helper at the end
 * keeps no state of its own and works through the caller's callbacks.
 */
#include "views/common/scale_texts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/formula/formula_engine.h"
#include "core/model/reading_types.h"

namespace {

// Runs parallel to kPrefixPowers: a letter's index picks its power, so both must change together.
const char kPrefixLetters[] = "pn\xB5mkMGTu";
const int kPrefixPowers[] = {-12, -9, -6, -3, 3, 6, 9, 12, -6};

bool AtOrBelowBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Copies at most size - 1 characters with ',' turned into '.'.
void CopyWithPoint(char* out, int size, const char* text) {
  int n = 0;
  for (; text[n] && n < size - 1; ++n) out[n] = text[n] == ',' ? '.' : text[n];
  out[n] = 0;
}

// Fills the exponent field to four characters: "E3" gets two blanks, "E-3" and "E12" one, "E-12"
// none.
const char* PadFor(int a) {
  if (a == 0) return "    ";
  if (a >= -3 && a <= -1) return " ";
  if (a >= 1 && a <= 3) return "  ";
  if (a >= 4) return " ";
  return "";
}

}  // namespace

int ScalePrefixPower(char letter, int* power) {
  // strchr also finds the terminating zero, which would index past the last power.
  if (letter == 0) return 0;
  const char* p = std::strchr(kPrefixLetters, letter);
  if (!p) return 0;
  *power = kPrefixPowers[p - kPrefixLetters];
  return 1;
}

int ParseScaleMilli(const char* text, int32_t largest, int32_t* milli) {
  char buf[64];
  CopyWithPoint(buf, sizeof buf, text ? text : "");
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  if (end == buf) return 0;
  while (*end && AtOrBelowBlank(*end)) ++end;
  if (*end) return 0;
  if (!std::isfinite(v)) return 0;
  const double bound = static_cast<double>(largest / 1000);
  if (v < -bound || v > bound) return 0;
  // Thousandths, halves toward zero. The product is stored as a double first,
  // so a build that computes in wider registers rounds "0.0005" to the same
  // half as every other build.
  volatile double product = std::fabs(v) * 1000.0;
  const double r = product;
  double whole = std::floor(r);
  // Only more than a half rounds up: 0.0005 gives 0.5 and stays 0.
  if (r - whole > 0.5) whole += 1;
  long m = static_cast<long>(whole);
  // Four significant digits.
  long cut = 1;
  // 12345 gives cut = 10 and so 12340; up to 9999 nothing is cut.
  for (long t = m; t >= 10000; t /= 10) cut *= 10;
  m = m / cut * cut;
  if (v < 0) m = -m;
  if (m < -static_cast<long>(largest) || m > largest) return 0;
  *milli = static_cast<int32_t>(m);
  return 1;
}

int32_t TextToMilli(const char* text, int32_t defaultMilli) {
  char buf[64];
  CopyWithPoint(buf, sizeof buf, text ? text : "");
  for (char* p = buf; *p; ++p)
    if (*p == 'E' || *p == 'e') {
      *p = 0;
      break;
    }
  double v;
  // The negated comparison also sends NaN to the default, which is in thousandths already and so
  // skips the multiplication.
  if (std::sscanf(buf, "%lf", &v) != 1 || !(std::fabs(v) <= 10000))
    v = defaultMilli;
  else
    v *= 1000;
  return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

void PrefixFieldToText(const char* field, char* out) {
  char in[kScaleFieldChars + 1];
  int n = 0;
  for (; field[n] && n < kScaleFieldChars; ++n) in[n] = field[n];
  in[n] = 0;
  const char* p = in;
  while (*p && AtOrBelowBlank(*p)) ++p;
  int copied = 0;
  int power = 0;
  bool prefix = false;
  while (*p && !AtOrBelowBlank(*p)) {
    if (ScalePrefixPower(*p, &power)) {
      prefix = true;
      break;
    }
    out[copied++] = *p++;
  }
  if (!prefix) {
    while (*p && AtOrBelowBlank(*p)) ++p;
    prefix = ScalePrefixPower(*p, &power) != 0;
  }
  out[copied] = 0;
  // Nine characters, "E-12" and the terminator fill the 14 of kPrefixTextSize exactly.
  if (prefix && copied <= 9) std::snprintf(out + copied, kPrefixTextSize - copied, "E%d", power);
}

void FormatScaleLabel(char* out, int size, int a, long b) {
  if (a == 0)
    std::snprintf(out, size, "%ld%s", b, PadFor(0));
  else
    std::snprintf(out, size, "%ldE%d%s", b, 3 * a, PadFor(a));
}

void FormatScaleValue(char* out, int size, double value) {
  SampleValue s = {};
  FormatCalcSample(&s, value, 4);
  // A sample that isn't valid is padded as if it had no exponent.
  const int a = s.State == kStateValid ? s.Exp3 : 0;
  std::snprintf(out, size, "%s%s", s.Text, PadFor(a));
}

int ApplyScaleRowSet(int rowCount, const ScaleRowSetOps& ops) {
  for (int r = 0; r < rowCount; ++r)
    if (ops.check(r, ops.context) != 0) return r;
  for (int r = 0; r < rowCount; ++r) ops.store(r, ops.context);
  return -1;
}
