/*
 * Turns the function code of a device's sample into a list of sub-channel names, each with its own
 * function code. The cases are tested from the special to the general: scanner channels first,
 * then the multi-value records of text image models 13 and 14, then mains and power recordings,
 * and last a single name built from unit and coupling. Unit and coupling come from the family's
 * function table through a fixed map from code to row. Each case returns at once, so the order of
 * the tests decides which naming applies.
 */
#include "readout/sub_channel_names.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/text_helpers.h"
#include "readout/readout_state.h"
#include "readout/work_stream.h"

namespace {

struct NamedCode {
  const char* name;
  int16_t code;
};

// The energy logger's power record: active, apparent and reactive power,
// power factor, voltage, current and the same powers of the demand.
const NamedCode kPowerNames[9] = {{"P", 14},   {"S", 53},   {"Q", 54},   {"PF", 55},  {"U", 2},
                                  {"I", 7},    {"D-P", 14}, {"D-S", 53}, {"D-Q", 54}};
// The same with a clamp meter's current.
const NamedCode kClampPowerNames[9] = {{"P", 14},   {"S", 53},   {"Q", 54},   {"PF", 55},  {"U", 2},
                                       {"I", 44},   {"D-P", 14}, {"D-S", 53}, {"D-Q", 54}};
// Events of the voltage in AC and in DC, and mains events.
const NamedCode kAcEventNames[4] = {{"ev cnt", 47}, {"ev U", 26}, {"ev ON", 66}, {"ev TOTAL", 66}};
const NamedCode kDcEventNames[4] = {{"ev cnt", 48}, {"ev U", 65}, {"ev ON", 66}, {"ev TOTAL", 66}};
const NamedCode kMainsNames[4] = {{"U", 46}, {"Dip/Swell", 46}, {"Peak", 67}, {"Transient", 67}};

// The second logger's frequency records 69..76: suffix and code of the
// quantity measured beside the frequency.
const NamedCode kFrequencyPartners[8] = {{" U AC", 3},      {" U ACDC", 2},    {" I AC", 33},
                                         {" I ACDC", 5},    {" CLIP AC", 42},  {" CLIP ACDC", 44},
                                         {" ICLIP AC", 77}, {" ICLIP ACDC", 50}};

// The precision cuts the name to 15 characters, which leaves room for the terminator in the
// 16-byte slot; the index is the caller's to keep below kMaxSubChannels.
void SetName(SubChannelSet* out, int i, const char* name, int code) {
  std::snprintf(out->names[i], kSubChannelNameSize, "%.*s", static_cast<int>(kSubChannelNameMax), name);
  out->codes[i] = static_cast<int16_t>(code);
}

void SetJoined(SubChannelSet* out, int i, const char* a, const char* b, int code) {
  // The parts are joined in a larger buffer first, so that the cut to 15 characters falls on the
  // whole name.
  char text[64];
  std::snprintf(text, sizeof text, "%s%s", a, b);
  SetName(out, i, text, code);
}

void FromTable(SubChannelSet* out, const NamedCode* table, int n) {
  out->count = n;
  for (int i = 0; i < n; ++i) SetName(out, i, table[i].name, table[i].code);
}

bool OneOf(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

const FunctionEntry* RowOf(int code, const FunctionEntry* functions, int functionCount) {
  // The code is checked before it indexes the map. The row's upper bound is inclusive, because
  // functionCount is itself a valid row.
  if (!functions || code < 0 || code > 77) return nullptr;
  const int row = kStreamFunctionRows[code];
  return row >= 0 && row <= functionCount ? &functions[row] : nullptr;
}

// Harmonic records: 16 pairs of the harmonic in per cent of the fundamental
// and its absolute value, THD first.
void NameHarmonics(int code, SubChannelSet* out) {
  // Code 59 is named as voltage; 60 to 62 all get the letter I.
  const char* letter = code == 59 ? "U" : "I";
  out->count = kMaxSubChannels;
  // Each pass fills an even and an odd slot. For code 59, k = 0 gives %U-THD and U-THD in slots 0
  // and 1, and k = 3 gives %U-H3 and U-H3 in slots 6 and 7; the even slots carry code 34, the odd
  // ones the record's own.
  for (int k = 0; k < kMaxSubChannels / 2; ++k) {
    char order[8];
    if (k == 0)
      std::snprintf(order, sizeof order, "-THD");
    else
      std::snprintf(order, sizeof order, "-H%d", k);
    char name[32];
    std::snprintf(name, sizeof name, "%%%s%s", letter, order);
    SetName(out, 2 * k, name, 34);
    std::snprintf(name, sizeof name, "%s%s", letter, order);
    SetName(out, 2 * k + 1, name, code);
  }
  std::snprintf(out->pairNames[0], kSubChannelNameSize, "%%%s00", letter);
  std::snprintf(out->pairNames[1], kSubChannelNameSize, "%s00", letter);
}

}  // namespace

const char* FunctionCodeUnit(int code, const FunctionEntry* functions, int functionCount) {
  const FunctionEntry* row = RowOf(code, functions, functionCount);
  return row ? row->Unit : "";
}

char FunctionCodeCoupling(int code, const FunctionEntry* functions, int functionCount) {
  const FunctionEntry* row = RowOf(code, functions, functionCount);
  return row ? row->DefCoupling : ' ';
}

void NameSubChannels(const SubChannelSource& s, const FunctionEntry* functions, int functionCount,
                     SubChannelSet* out) {
  *out = SubChannelSet();
  const int code = s.code;
  char unit[kSubChannelNameSize];
  // The table's units carry a blank where no prefix letter stands.
  std::snprintf(unit, sizeof unit, "%s", FunctionCodeUnit(code, functions, functionCount));
  // Trimmed in place, since the joined names below bring their own blank before the suffix.
  TrimBlanks(unit);
  const bool scanner = s.subtype == kSubtypeScanner;
  const bool text = s.subtype == kSubtypeTextImage;
  const bool energy = text && s.model == 13;
  const bool second = text && s.model == 14;
  if (scanner) {
    for (int channel = 0; channel < 4; ++channel) {
      // Recorded channels are packed without gaps but keep their number in the name: mask 5 gives
      // CH1 and CH3 at indices 0 and 1. An empty mask leaves a count of 0.
      if (!((s.scannerMask >> channel) & 1)) continue;
      char name[8];
      std::snprintf(name, sizeof name, "CH%d", channel + 1);
      SetName(out, out->count++, name, s.scannerCodes[channel]);
    }
    return;
  }
  // Has to come before the general power case, which gives code 14 three sub-channels instead of
  // nine.
  if (energy && (code == 14 || code == 52)) return FromTable(out, code == 14 ? kPowerNames : kClampPowerNames, 9);
  if (energy && code >= 59 && code <= 62) return NameHarmonics(code, out);
  if (energy && OneOf(code, {2, 5, 44})) {
    out->count = 2;
    SetJoined(out, 0, unit, " ACDC", code);
    SetJoined(out, 1, unit, " ACDC CF", code == 2 ? 63 : 64);
    return;
  }
  if (second && (code == 10 || code == 68)) {
    out->count = 2;
    SetName(out, 0, unit, code);
    SetJoined(out, 1, unit, code == 10 ? " U AC" : " U ACDC", code == 10 ? 3 : 2);
    return;
  }
  if (second && code >= 69 && code <= 76) {
    // The enclosing range check keeps the index within the eight rows: code 72 takes row 3, so the
    // partner is the I ACDC quantity with code 5.
    const NamedCode& partner = kFrequencyPartners[code - 69];
    out->count = 2;
    SetName(out, 0, unit, code);
    SetJoined(out, 1, unit, partner.name, partner.code);
    return;
  }
  const bool acOnly = OneOf(code, {3, 33, 42});
  // Model 13 reaches this with AC codes only, its codes 2, 5 and 44 having returned above. For
  // code 3 and unit V the names are "V AC" with code 3 and "V AC Hz" with code 12.
  if ((energy && acOnly) || (second && (acOnly || OneOf(code, {2, 5, 44})))) {
    const char* coupling = acOnly ? " AC" : " ACDC";
    char first[kSubChannelNameSize * 2];
    std::snprintf(first, sizeof first, "%s%s", unit, coupling);
    out->count = 2;
    SetName(out, 0, first, code);
    SetJoined(out, 1, first, " Hz", acOnly ? 12 : 11);
    return;
  }
  if (energy && (code == 26 || code == 65)) return FromTable(out, code == 26 ? kAcEventNames : kDcEventNames, 4);
  if (energy && code == 46) return FromTable(out, kMainsNames, 4);
  if (!energy && code == 23) {
    out->count = 3;
    SetName(out, 0, "MAINS V", 23);
    SetName(out, 1, "PULSE V", 27);
    SetName(out, 2, "DROP V", 28);
    return;
  }
  if (!energy && (code == 13 || code == 14)) {
    out->count = 3;
    // Codes 13 and 14 both store their watts under code 14.
    SetName(out, 0, "POWER W", 14);
    SetName(out, 1, "POWER V", 2);
    SetName(out, 2, "POWER A", 7);
    return;
  }
  out->count = 1;
  // Code 0 and codes above 77 have no unit to build a name from, so they get a fixed one.
  if (code < 1 || code > 77) {
    SetName(out, 0, "CH1", code);
    return;
  }
  const FunctionEntry* row = RowOf(code, functions, functionCount);
  // A code in range whose row is missing has no unit and no coupling either, and its name comes
  // out empty.
  const char coupling = row ? row->DefCoupling : ' ';
  const char* suffix = coupling == 'A' ? " AC" : coupling == 'D' ? " DC" : coupling == 'C' ? " ACDC" : "";
  char name[kSubChannelNameSize * 2];
  std::snprintf(name, sizeof name, "%s%s", unit, suffix);
  SetName(out, 0, TrimBlanks(name), code);
}
