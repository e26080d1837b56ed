/*
 * Moves parameter sets between the shared tables and a profile file, and fills the tables with
 * built-in defaults. A set travels as raw values under the point names; the texts are not stored
 * but rebuilt after loading. Loading reads a section, holds it within its limits and then formats
 * it. The ratings come first because the scaling is worked out from them; the relay mode and the
 * mode sub-fields are derived from the raw values just loaded.
 */
#include "drivers/family_k/parameter_sets.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/driver_text.h"
#include "common/platform.h"
#include "drivers/family_k/point_names.h"

const char kParameterSection[] = "Tessilo Parameters";
const char kMemorySection[] = "Tessilo Memory Parameters";
const char kLcdSection[] = "Tessilo LCD Parameters";
const char kRelaySection[] = "Tessilo Relais Parameters";

namespace {

// UR 1.00, nominal voltage 230.00 V, frequency tolerance 1.0 %, current
// ratio 100, N-PE and unbalance limits 10.0 %, UR multiplier 1, nominal
// frequency 50.00 Hz.
const int32_t kDefaultRatings[kParameterCount] = {100, 0, 0, 23000, 10, 100, 0, 0, 100, 100, 0, 0, 0, 0, 0, 1, 5000};

// The number with its fraction cut off toward zero as a 64-bit integer, of
// which the low 32 bits are the raw value. Numbers beyond 64 bits are held
// at its ends.
int32_t RawOfNumber(double value) {
  const double t = std::trunc(value);
  int64_t whole = 0;
  // Converting a double outside the int64_t range is undefined, so both ends are caught before the
  // cast; a NaN fails t == t and leaves 0.
  if (t <= -9223372036854775808.0)
    whole = INT64_MIN;
  else if (t >= 9223372036854775807.0)
    whole = INT64_MAX;
  else if (t == t)
    whole = static_cast<int64_t>(t);
  // Undoes the unsigned writing: 4294967295 from a file becomes -1 again.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

void Settle(DataPoint* points, int count) {
  ClampTable(points, count);
  FormatTable(points, count);
}

}  // namespace

// A failed key clears the result, but the remaining points are still written. A raw value of -1
// goes out as 4294967295, whose ten digits fit the buffer.
int WriteIniTable(const DataPoint* points, int count, const char* path, const char* section) {
  int all = 1;
  for (int i = 0; i < count; ++i) {
    char value[16];
    snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(points[i].raw)));
    if (!ProfileWriteString(section, points[i].name, value, path)) all = 0;
  }
  return all;
}

int ReadIniTable(DataPoint* points, int count, const char* path, const char* section, int refresh) {
  for (int i = 0; i < count; ++i) {
    char text[19] = "";
    ProfileReadString(section, points[i].name, "", text, sizeof text, path);
    double value = 0;
    // Points before the failing key keep their new raw values and later ones their old, with no
    // texts refreshed; a caller that carries on has to clamp and format.
    if (!text[0] || !ParseNumber(text, &value, -1)) return 0;
    points[i].raw = RawOfNumber(value);
  }
  if (refresh) FormatTable(points, count);
  return 1;
}

int SaveParameterSetFile(const char* path) {
  DataPoint* par = ParameterTable();
  int ok = WriteIniTable(par, kParameterCount, path, kParameterSection);
  ok &= WriteIniTable(par + kParMemory, kMemoryRows, path, kMemorySection);
  ok &= WriteIniTable(par + kParLcd1, kLcdLines, path, kLcdSection);
  // RPULS goes out with the pulse mode encoded (0 off, 65535 permanent).
  const int32_t pulse = ApplyRelayMode();
  ok &= WriteIniTable(par + kParRstat, kRelayCount, path, kRelaySection);
  // Gives the table its own pulse value back, also when writing failed.
  SetRelayPulse(pulse);
  return ok;
}

int LoadParameterSetFile(const char* path, int defaultsFirst) {
  DataPoint* par = ParameterTable();
  if (defaultsFirst) LoadDefaultParameters();
  // Whatever a file holds reaches the device only within the points' limits.
  ReadIniTable(par, kParameterCount, path, kParameterSection, 0);
  ClampTable(par, kParameterCount);
  // Has to stand between the clamp and the formatting: the decimals in the texts follow from the
  // ratings.
  RefreshScaling();
  FormatTable(par, kParameterCount);
  ReadIniTable(par + kParRstat, kRelayCount, path, kRelaySection, 0);
  // Derived before the clamp, from the pulse value exactly as the file holds it.
  DeriveRelayMode(false);
  Settle(par + kParRstat, kRelayCount);
  ReadIniTable(par + kParMemory, kMemoryRows, path, kMemorySection, 0);
  Settle(par + kParMemory, kMemoryRows);
  SplitModeWord();
  Settle(ModeSubFields(), kModeSubFieldRows);
  ReadIniTable(par + kParLcd1, kLcdLines, path, kLcdSection, 0);
  Settle(par + kParLcd1, kLcdLines);
  return 1;
}

void ZeroTableValues(DataPoint* points, int count) {
  for (int i = 0; i < count; ++i) points[i].raw = 0;
}

void LoadDefaultParameters() {
  DataPoint* par = ParameterTable();
  ResetLcdDefaults();
  for (int i = 0; i < kParameterCount; ++i) par[i].raw = kDefaultRatings[i];
  RefreshScaling();
  Settle(par, kParameterCount);
  ZeroTableValues(par + kParMemory, kMemoryRows);
  Settle(par + kParMemory, kMemoryRows);
  SplitModeWord();
  Settle(ModeSubFields(), kModeSubFieldRows);
  ZeroTableValues(par + kParRstat, kRelayCount);
  DeriveRelayMode(false);
  Settle(par + kParRstat, kRelayCount);
}
