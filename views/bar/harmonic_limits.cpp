/*
 * Supplies harmonic limit sets and converts them to and from limits files and edit fields. A set
 * index picks the source: a constant table is expanded into a zeroed array indexed by order, or
 * the user's set is copied out of the settings state. Sets travel by value, so a caller's changes
 * reach the settings only through StoreUserLimitSet. The file reader and the field reader apply
 * the same range rule, whose bounds depend on the mode, so the mode has to be known before a limit
 * is read.
 */
#include "views/bar/harmonic_limits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "core/settings/settings_state.h"

namespace {

struct OrderLimit {
  int Order;
  float Limit;
};

struct BuiltInSet {
  const char* Name;
  int32_t Quantity, Mode;
  const OrderLimit* Limits;
  int Count;
};

// Voltage harmonic levels in percent of the fundamental.
constexpr OrderLimit kEn50160[] = {
    {2, 2.0f},   {3, 5.0f},   {4, 1.0f},   {5, 6.0f},   {6, 0.5f},   {7, 5.0f},   {8, 0.5f},   {9, 1.5f},
    {10, 0.5f},  {11, 3.5f},  {12, 0.5f},  {13, 3.0f},  {14, 0.5f},  {15, 0.5f},  {16, 0.5f},  {17, 2.0f},
    {18, 0.5f},  {19, 1.5f},  {20, 0.5f},  {21, 0.5f},  {22, 0.5f},  {23, 1.5f},  {24, 0.5f},  {25, 1.5f}};
constexpr OrderLimit kIec6100022[] = {
    {2, 2.0f},   {3, 5.0f},   {4, 1.0f},   {5, 6.0f},   {6, 0.5f},   {7, 5.0f},   {8, 0.5f},   {9, 1.5f},
    {10, 0.5f},  {11, 3.5f},  {12, 0.2f},  {13, 3.0f},  {14, 0.2f},  {15, 0.3f},  {16, 0.2f},  {17, 2.0f},
    {18, 0.2f},  {19, 1.5f},  {20, 0.2f},  {21, 0.2f},  {22, 0.2f},  {23, 1.5f},  {24, 0.2f},  {25, 1.5f},
    {26, 0.2f},  {27, 0.2f},  {28, 0.2f},  {29, 0.6f},  {30, 0.2f},  {31, 0.6f},  {32, 0.2f},  {33, 0.2f},
    {34, 0.2f},  {35, 0.6f},  {36, 0.2f},  {37, 0.5f},  {38, 0.2f},  {39, 0.2f},  {40, 0.2f},  {41, 0.5f},
    {42, 0.2f},  {43, 0.5f},  {44, 0.2f},  {45, 0.2f},  {46, 0.2f},  {47, 0.5f},  {48, 0.2f},  {49, 0.5f},
    {50, 0.2f}};
// Current emission limits in amperes, classes A and B (B is 1.5 times A).
constexpr OrderLimit kIec6100032A[] = {
    {2, 1.08f},   {3, 2.3f},    {4, 0.43f},   {5, 1.14f},   {6, 0.3f},    {7, 0.77f},   {8, 0.23f},
    {9, 0.4f},    {10, 0.184f}, {11, 0.33f},  {12, 0.153f}, {13, 0.21f},  {14, 0.131f}, {15, 0.15f},
    {16, 0.115f}, {17, 0.132f}, {18, 0.102f}, {19, 0.118f}, {20, 0.092f}, {21, 0.107f}, {22, 0.084f},
    {23, 0.098f}, {24, 0.077f}, {25, 0.09f},  {26, 0.071f}, {27, 0.083f}, {28, 0.066f}, {29, 0.078f},
    {30, 0.061f}, {31, 0.073f}, {32, 0.058f}, {33, 0.068f}, {34, 0.054f}, {35, 0.064f}, {36, 0.051f},
    {37, 0.061f}, {38, 0.048f}, {39, 0.058f}, {40, 0.046f}};
constexpr OrderLimit kIec6100032B[] = {
    {2, 1.62f},   {3, 3.45f},   {4, 0.645f},  {5, 1.71f},   {6, 0.45f},   {7, 1.155f},  {8, 0.345f},
    {9, 0.6f},    {10, 0.276f}, {11, 0.495f}, {12, 0.23f},  {13, 0.315f}, {14, 0.197f}, {15, 0.225f},
    {16, 0.173f}, {17, 0.198f}, {18, 0.153f}, {19, 0.177f}, {20, 0.138f}, {21, 0.161f}, {22, 0.126f},
    {23, 0.147f}, {24, 0.116f}, {25, 0.135f}, {26, 0.107f}, {27, 0.125f}, {28, 0.099f}, {29, 0.117f},
    {30, 0.092f}, {31, 0.11f},  {32, 0.087f}, {33, 0.102f}, {34, 0.081f}, {35, 0.096f}, {36, 0.077f},
    {37, 0.092f}, {38, 0.072f}, {39, 0.087f}, {40, 0.069f}};

// N is deduced from the array, so Count follows the table when rows are added or removed. The
// result keeps a pointer to the table, which therefore needs static lifetime.
template <int N>
constexpr BuiltInSet Set(const char* name, int32_t a, int32_t m, const OrderLimit (&limits)[N]) {
  return {name, a, m, limits, N};
}
// The position here is the set index, and kUserLimitSet is the first index after these entries. A
// new entry means raising that constant and kLimitSetCount with it.
const BuiltInSet kBuiltIn[] = {Set("EN50160", 1, 0, kEn50160), Set("IEC61000-2-2", 1, 0, kIec6100022),
                               Set("IEC61000-3-2 (A)", 0, 1, kIec6100032A),
                               Set("IEC61000-3-2 (B)", 0, 1, kIec6100032B)};

const char kFileTitle[] = "FFT Limits v1.0";
constexpr int kLineLimit = 99;

// A line without its end (CR LF, LF or anything of code 32 or below).
void CutLineEnd(char* line) {
  size_t n = strlen(line);
  while (n > 0 && static_cast<unsigned char>(line[n - 1]) <= ' ') line[--n] = 0;
}

// Looks at the first two characters only: "A1" gives 1, "A2" is refused, and text after the digit
// is ignored.
bool FlagLine(const char* line, char letter, int32_t* flag) {
  if (line[0] != letter || (line[1] != '0' && line[1] != '1')) return false;
  *flag = line[1] - '0';
  return true;
}

// One order line "%d=%f" at position `order`, its value inside the mode's range.
bool OrderLine(const char* line, int order, int mode, float* limit) {
  char* end;
  const long index = strtol(line, &end, 10);
  // The number must equal the expected position, so a gap, a repeat or a changed order refuses the
  // line. For order 2 both "02=1" and "2=1" pass, as base 10 ignores the leading zero.
  if (end == line || *end != '=' || index != order) return false;
  const char* number = end + 1;
  const double v = strtod(number, &end);
  // The in-range test is negated so that a NaN, which fails both comparisons, is refused as well.
  // A value from 0 up to below the lower bound is accepted and becomes 0.
  if (end == number || !(v >= 0 && v <= FftRangeHigh(mode))) return false;
  *limit = v < FftRangeLow(mode) ? 0.0f : static_cast<float>(v);
  return true;
}

}  // namespace

const char* BuiltInLimitSetName(int index) {
  return index >= 0 && index < kUserLimitSet ? kBuiltIn[index].Name : nullptr;
}

HarmonicLimitSet UserLimitSet() {
  const FftSettings& f = Settings().Fft;
  HarmonicLimitSet set{};
  set.Quantity = f.Flags[0];
  set.Mode = f.Flags[1];
  static_assert(sizeof set.Limits == sizeof f.UserLimits, "the user set is the settings' limits");
  memcpy(set.Limits, f.UserLimits, sizeof set.Limits);
  return set;
}

// The comparison has to come before the copying. Limits are compared by their bytes, not as
// numbers, so 0.0f against -0.0f counts as a change.
int StoreUserLimitSet(const HarmonicLimitSet& set) {
  FftSettings& f = Settings().Fft;
  const int changed = f.Flags[0] != set.Quantity || f.Flags[1] != set.Mode ||
                      memcmp(f.UserLimits, set.Limits, sizeof f.UserLimits) != 0;
  f.Flags[0] = set.Quantity;
  f.Flags[1] = set.Mode;
  memcpy(f.UserLimits, set.Limits, sizeof f.UserLimits);
  return changed;
}

HarmonicLimitSet LimitSetOf(int index) {
  if (index == kUserLimitSet) return UserLimitSet();
  // The user's index has returned already, so after this line the index is within kBuiltIn.
  if (index < 0 || index > kUserLimitSet) index = 0;
  const BuiltInSet& b = kBuiltIn[index];
  HarmonicLimitSet set{};
  set.Quantity = b.Quantity;
  set.Mode = b.Mode;
  // The order is the array index: {5, 6.0f} sets Limits[5] to 6. Orders missing from the table,
  // such as 1 or those above its last row, keep the 0 of the initialisation.
  for (int i = 0; i < b.Count; ++i) set.Limits[b.Limits[i].Order] = b.Limits[i].Limit;
  return set;
}

HarmonicLimitSet CurrentLimitSet() { return LimitSetOf(Settings().Fft.LimitSet); }

std::string FormatFftLimitsFile(const HarmonicLimitSet& set) {
  std::string text = std::string(kFileTitle) + "\r\n";
  char line[64];
  // Other non-zero values are written as 1, because FlagLine accepts nothing but 0 and 1.
  snprintf(line, sizeof line, "A%d\r\nM%d\r\n", set.Quantity ? 1 : 0, set.Mode ? 1 : 0);
  text += line;
  for (int n = 0; n < kShownLimitOrders; ++n) {
    // Order 1 is written as 0 whatever the set holds. "%g" keeps six significant digits and drops
    // trailing zeros, so 0.184f at order 10 gives "10=0.184" without the float's rounding error.
    snprintf(line, sizeof line, "%02d=%g\r\n", n, n == 1 ? 0.0 : static_cast<double>(set.Limits[n]));
    text += line;
  }
  return text;
}

int WriteFftLimitsFile(const char* path, const HarmonicLimitSet& set) {
  FileHolder file(FileOpenWrite(path, nullptr, 1));
  if (!file.IsOpen()) return kFftLimitsCannotCreate;
  const std::string text = FormatFftLimitsFile(set);
  const int n = static_cast<int>(text.size());
  // The file is closed here explicitly so that the result of closing counts as part of the write.
  if (FileWrite(file.Get(), text.data(), n) != n || file.Close() != 1) return kFftLimitsCannotCreate;
  return kFftLimitsOk;
}

int ReadFftLimitsFile(const char* path, HarmonicLimitSet* out) {
  FileHolder file(FileOpenRead(path, nullptr));
  if (!file.IsOpen()) return kFftLimitsCannotOpen;
  // Read into a set of its own: a file that turns out bad leaves the caller's set.
  HarmonicLimitSet read{};
  char line[kLineLimit + 1];
  // Gives false when no text could be read. A line of nothing but characters that CutLineEnd
  // removes gives true and leaves `line` empty, which the order loop takes as the end of the list.
  auto next = [&]() {
    if (!FileReadLine(line, kLineLimit, file.Get()) || !line[0]) return false;
    CutLineEnd(line);
    return true;
  };
  if (!next() || strcmp(line, kFileTitle) != 0) return kFftLimitsBadFormat;
  if (!next() || !FlagLine(line, 'A', &read.Quantity)) return kFftLimitsBadFormat;
  // The mode must be read ahead of the order lines, because OrderLine checks each value against
  // this mode's range.
  if (!next() || !FlagLine(line, 'M', &read.Mode)) return kFftLimitsBadFormat;
  for (int n = 0; n < kShownLimitOrders; ++n) {
    if (!next() || !line[0]) break;  // the end of the file or an empty line ends the list
    if (!OrderLine(line, n, read.Mode, &read.Limits[n])) return kFftLimitsBadFormat;
  }
  // An order 1 line with a value in range does not refuse the file; the value is dropped here.
  read.Limits[1] = 0.0f;  // the fundamental never has a limit
  *out = read;
  return kFftLimitsOk;
}

// Works on a copy because the commas are replaced in place; null counts as empty text. "2,5" is
// read as 2.5, and what follows a number is ignored. For a negative, too large or NaN value
// `*limit` is not written, so the caller must look at the result first.
int ReadLimitField(const char* text, int mode, float* limit) {
  char copy[49];
  snprintf(copy, sizeof copy, "%s", text ? text : "");
  for (char* c = copy; *c; ++c)
    if (*c == ',') *c = '.';
  char* end;
  const double v = strtod(copy, &end);
  if (end == copy) {  // no number
    *limit = 0.0f;
    return kLimitFieldOk;
  }
  if (!(v >= 0 && v <= FftRangeHigh(mode))) return kLimitFieldOutOfRange;
  *limit = v < FftRangeLow(mode) ? 0.0f : static_cast<float>(v);
  return kLimitFieldOk;
}

std::string LimitFieldText(float limit, char decimal) {
  // The negated test leaves a NaN blank too. ReadLimitField turns a blank field back into 0, so
  // "no limit" survives the way through the dialog.
  if (!(limit > 0.0001f)) return std::string();
  char text[32];
  snprintf(text, sizeof text, "%g", static_cast<double>(limit));
  for (char* c = text; *c; ++c)
    if (*c == '.') *c = decimal;
  return text;
}

bool LimitFieldShown(int order, bool familyK) {
  return order >= 0 && order < kShownLimitOrders && order != 1 && !(familyK && order > 40);
}
