/*
 * Describes how a recording is laid out in its file, writes and checks the text header that
 * precedes the records, and fills in record times and checksums. All of it works on one shared
 * recording state together with the current channel model. Opening runs in a fixed order: the type
 * must be known first, ReadDataHeader then compares the file's header with a template built for
 * that type and parses its fields, and SetRecordLayout finally turns the counts into offsets and
 * lengths. Group sizes, checksums and time stamping use those lengths, so they need a finished
 * layout.
 */
#include "core/datafile/mdf_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "core/model/interval_text.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"
#include "core/model/function_tables.h"
#include "core/model/time_base.h"

namespace {

// Field kind 10/11: old text fields; 0: packed fields.
const MdfTypeInfo kTypes[kMdfTypeCount] = {
    {"MULTIMETER", 0, 'A', 10, 19, 2, 0.05}, {"MULT150", 0, 'B', 10, 19, 2, 0.05},
    {"MULT180", 0, 'B', 11, 19, 2, 0.05},    {"HRBF100", 0, 'C', 11, 19, 2, 0.05},
    {"TGDF100", -1, 'C', 11, 19, 2, 1},      {"UPZF100", 2, 'C', 11, 19, 2, 1},
    {"UPZF200", 2, 'D', 11, 19, 2, 1},       {"UPZF300", 2, 'D', 11, 19, 2, 1},
    {"UPZF400", 2, 'D', 11, 19, 2, 0.025},   {"TGRF100", -1, 'C', 11, 19, 2, 1},
    {"N46F100", -1, 'F', 0, 8, 1, 1},        {"N83F100", -1, 'F', 0, 8, 1, 1},
    {"UPZF501", 2, 'E', 11, 20, 2, 0.00002}, {"CWJF100", -1, 'E', 11, 19, 2, 1},
    {"CWHF100", -1, 'E', 11, 19, 2, 1},      {"HRBF110", 0, 'F', 0, 8, 1, 0.05},
    {"TGDF110", -1, 'F', 0, 8, 1, 1},        {"UPZF110", 2, 'F', 0, 8, 1, 1},
    {"UPZF210", 2, 'F', 0, 8, 1, 1},         {"UPZF410", 2, 'F', 0, 8, 1, 0.005},
    {"TGRF110", -1, 'F', 0, 8, 1, 1},        {"N46F110", -1, 'F', 0, 8, 1, 1},
    {"N83F110", -1, 'F', 0, 8, 1, 1},        {"UPZF510", 2, 'F', 0, 8, 1, 0.000001},
    {"CWJF110", -1, 'F', 0, 8, 1, 1},        {"CWHF110", -1, 'F', 0, 8, 1, 1},
    {"K74F110", 8, 'F', 0, 8, 1, 0.0005},    {"G17F110", -1, 'F', 0, 8, 1, 0.001},
    {"TSLF110", 10, 'F', 0, 8, 1, 0.01},     {"TSLF210", 10, 'F', 0, 8, 1, 0.01},
    {"TSLF310", 10, 'F', 0, 8, 1, 0.01},     {"DWQF110", -1, 'F', 0, 8, 1, 1},
    {"P83F110", 12, 'F', 0, 8, 1, 0.01},     {"P83F210", 12, 'F', 0, 8, 1, 0.01},
    {"RZNF110", 13, 'F', 0, 8, 1, 0.0001},   {"K76F110", 14, 'F', 0, 8, 1, 0.01},
    {"74CF110", -1, 'F', 0, 8, 1, 1},        {"WBTF110", -1, 'F', 0, 8, 1, 1},
    {"P83F310", 12, 'F', 0, 8, 1, 0.000001}, {"VXLF110", 17, 'F', 0, 8, 1, 0.0001},
    {"VXLF210", 17, 'F', 0, 8, 1, 0.0005},   {"ZV5F110", 18, 'F', 0, 8, 1, 0.00001},
    {"ZV5F210", 18, 'F', 0, 8, 1, 0.00001},  {"ZV5F310", 18, 'F', 0, 8, 1, 0.00001},
};

// What a layout without a type uses: the new-type record form.
const MdfTypeInfo kNoType = {"", -1, 'F', 0, 8, 1, 1};

// The type of a new recording, by family index A..S.
const int kFamilyTypes[kFamilyCount] = {15, 16, 18, 20, 21, 22, 24, 25, 26, 27,
                                        28, 31, 32, 34, 35, 36, 37, 39, 41};

struct FormatState {
  std::vector<DataSetEntry> dataSets;
};

// The layout of the open data lies at file scope and is set up at compile
// time: every reader asks for it once per record.
constexpr bool kRecordingIsConstant = [] {
  // A default-built RecordingInfo has type -1. Evaluating this in a constant expression proves
  // that its initialisers need no code at run time, so g_recording is ready before any other
  // static object uses it.
  RecordingInfo probe{};
  return probe.type == -1;
}();
static_assert(kRecordingIsConstant, "the recording layout is initialised at compile time");
RecordingInfo g_recording;

// Built on first use, so the data set list does not depend on the order in which static objects
// are initialised.
FormatState& State() {
  static FormatState state;
  return state;
}

// Number of digits in the header's channel mask. The leftmost digit is the highest channel, so
// with eight digits "00000101" means channels 0 and 2.
int MaskWidth(int type) { return (type >= 0 && type <= 2) ? 8 : 10; }

// Header dates run from the origin of the program's times, 1990, to the last
// clock year the program takes. The clock's own lower bound (1996) tells a
// clock that was never set; it is no bound for the dates of stored files.
constexpr int kHeaderYearMin = 1990;
bool IsHeaderYearValid(int year) { return year >= kHeaderYearMin && year <= kClockYearMax; }

// A decimal number from a fixed-width field of the header.
long FieldNumber(const char* text, int width, bool* ok) {
  // Header fields have no terminator and may be followed by more digits, so the field is cut out
  // before strtol sees it. A width above 23 is shortened to leave room for the terminator; a
  // negative width is not allowed.
  char buf[24];
  if (width > 23) width = 23;
  std::memcpy(buf, text, width);
  buf[width] = 0;
  char* end = nullptr;
  long value = std::strtol(buf, &end, 10);
  *ok = end != buf;
  // Text after the number is ignored, and *ok is false when no number was found. The value is then
  // 0, so callers must test *ok first.
  return value;
}

// The interval bounds of the rate parser: the family's time grid and the
// unit of the open data's type (without one, of the type a new recording of
// the family gets).
double FamilyTimeGrid() { return ChannelModel().TimeGrid; }
double CurrentTypeUnit() {
  const int type = Recording().type;
  if (type >= 0 && type < kMdfTypeCount) return kTypes[type].Unit;
  const int own = MdfFamilyType(ChannelModel().Family);
  return own >= 0 ? kTypes[own].Unit : kNoType.Unit;
}

// The header's Rate value through the rate parser: 0 when it is missing or
// outside the type's unit .. one day. The conversions write intervals up to a
// logger's day; a file opens with every interval that they write.
double HeaderRate(const char* text) {
  // The limits have to be installed before the parse, because the lower bound depends on the
  // family and type in force now. The caller guarantees eight readable characters at text.
  InstallDataFileIntervalLimits();
  char field[9];
  std::memcpy(field, text, 8);
  field[8] = 0;
  const double value = ParseRateValue(field, 1, kMaxFileInterval);
  return value < 0 ? 0 : value;
}

// Splits a data set title at '~' into the stored channels' names.
void StoreChannelNames(const char* title, int type) {
  // Text before the first '~' is not a name: "Set~A~B" stores "A" for channel 0 and "B" for
  // channel 1. A title without '~' stores nothing.
  int k = 0;
  for (const char* p = std::strchr(title, '~'); p && k < kStoredChannelNames; ++k) {
    const char* start = p + 1;
    const char* next = std::strchr(start, '~');
    int len = next ? static_cast<int>(next - start) : static_cast<int>(std::strlen(start));
    if (len > kStoredNameLength) len = kStoredNameLength;
    // Three bytes more than the longest name: two for the "00" appended for type 43 and one for
    // the terminator. The name is cut before the suffix is added, so the suffix survives.
    char name[kStoredNameLength + 3];
    std::memcpy(name, start, len);
    name[len] = 0;
    if (type == 43) std::strcat(name, "00");
    FileHost().SetStoredChannelName(k, name);
    p = next;
  }
}

}  // namespace

// The limits hold functions, not numbers, so a bound is worked out from the family and type at the
// moment it is asked for.
void InstallDataFileIntervalLimits() {
  IntervalLimits limits;
  limits.minimumInterval = &FamilyTimeGrid;
  limits.typeResolution = &CurrentTypeUnit;
  SetIntervalLimits(limits);
}

// Any number outside the table, including -1 for no type, yields kNoType, so callers can use the
// result without a range check.
const MdfTypeInfo& MdfType(int type) { return (type >= 0 && type < kMdfTypeCount) ? kTypes[type] : kNoType; }

// The result is the index in kTypes. Type numbers are also compared directly in this code and
// listed in kFamilyTypes, so entries must not be reordered or inserted in the middle.
int MdfTypeOfSignature(const char* word) {
  for (int i = 0; i < kMdfTypeCount; ++i)
    if (strcasecmp(word, kTypes[i].Signature) == 0) return i;
  return -1;
}

int MdfTypeFamily(int type) { return MdfType(type).Family; }

bool MdfIsOldType(int type) { return MdfType(type).FieldKind != 0; }

// For the old text types the field kind is itself the length in bytes, 10 or 11. Packed fields
// depend on the digits of the current channel model, so a change of model can change the length
// for the same type.
int MdfFieldLength(int type) {
  const int kind = MdfType(type).FieldKind;
  return kind ? kind : SampleFieldLength(ChannelModel().Digits);
}

int MdfFieldKind(int type) { return MdfType(type).FieldKind; }

// The event curve type has its own function table, but it replaces the model's table only while
// the model uses that of family K. Other combinations keep the model's table.
const FunctionEntry* MdfTypeFunctions(int type) {
  const ChannelModelState& m = ChannelModel();
  if (type == kMdfEventCurveType && m.Functions == kTablesFamilyK.Functions)
    return kTablesFamilyKCurves.Functions;
  return m.Functions;
}

// Only the function table depends on the type; the family, digits and counts come from the current
// channel model. The model must therefore match the data before samples are decoded.
SampleCodecFamily CodecFamilyOfType(int type) {
  const ChannelModelState& m = ChannelModel();
  SampleCodecFamily family;
  family.Family = m.Family;
  family.Digits = m.Digits;
  family.Functions = MdfTypeFunctions(type);
  family.FunctionCount = m.FunctionCount;
  family.MaxDisplayCount = m.Display.MaxDisplayCount;
  return family;
}

SampleCodecFamily CurrentCodecFamily() { return CodecFamilyOfType(Recording().type); }

// FunctionRow serves here as the range check. The row returned comes from the table of the open
// data's type, which may differ from the model's.
const FunctionEntry* DataFunctionRow(int range) {
  const FunctionEntry* row = FunctionRow(range);
  return row ? &MdfTypeFunctions(Recording().type)[range] : nullptr;
}

void PackReadingText(uint8_t* field, const SampleValue& sample) {
  const ChannelModelState& m = ChannelModel();
  PackReadingTextWith(field, sample, m.FunctionCount - 1, m.Digits);
}

void PackChannelCodes(uint8_t* block, int channel, int digits, int coupling) {
  PackChannelCodes(block, channel, digits, coupling, ChannelModel().Digits);
}

int DecodeSampleField(SampleValue* sample, const uint8_t* field) {
  return DecodeSampleField(sample, field, MdfFieldKind(Recording().type), CurrentCodecFamily());
}

int DecodeSampleFieldOfType(SampleValue* sample, const uint8_t* field, int type) {
  return DecodeSampleField(sample, field, MdfFieldKind(type), CodecFamilyOfType(type));
}

int MdfFamilyType(int family) { return (family >= 0 && family < kFamilyCount) ? kFamilyTypes[family] : -1; }

// The list gets its full size on the first call and is not resized afterwards, so the pointer
// stays valid. Entries beyond dataSetCount exist but carry no data set.
DataSetEntry* DataSets() {
  std::vector<DataSetEntry>& list = State().dataSets;
  if (list.empty()) list.resize(kMaxDataSets, DataSetEntry{});
  return list.data();
}

RecordingInfo& Recording() { return g_recording; }

// A physical record holds at most ten slots, so the count is rounded up: 51 blocks of 4 channels
// are 204 slots and take 21 records. An empty layout counts as one record.
int MdfGroupRecords() {
  const RecordingInfo& r = Recording();
  const int slots = r.bNum * r.lChn;
  return slots > 0 ? (slots + 9) / 10 : 1;
}

// Widened to 64 bits before the multiplication. The result is meaningful once SetRecordLayout has
// set physLength.
int64_t MdfGroupBytes() { return static_cast<int64_t>(MdfGroupRecords()) * Recording().physLength; }

// Files with several data sets have one header per set, found by adding the selected set's offset.
// A selection outside the list is ignored and gives the plain data position.
int64_t MdfHeaderPosition() {
  const RecordingInfo& r = Recording();
  int64_t pos = r.dataPosition;
  if (r.dataSetCount > 0 && r.selectedDataSet >= 0 && r.selectedDataSet < r.dataSetCount)
    pos += DataSets()[r.selectedDataSet].offset;
  return pos;
}

int MdfValueGroupModulus() {
  const int family = ChannelModel().Family;
  return family == kFamilyR ? 5 : 3;
}

// Family 12 shares the width 2 with kFamilyR but keeps the modulus 3 of the other families.
int MdfValueGroupWidth() {
  const int family = ChannelModel().Family;
  return (family == kFamilyR || family == 12) ? 2 : 4;
}

// Returns to one block, three values and an identity slot map. The zero in lChn is a marker: the
// next SetRecordLayout replaces it with the number of channels in its mask. Offsets and lengths
// keep their old values until that call.
void ResetRecordLayout() {
  RecordingInfo& r = Recording();
  r.bNum = 1;
  r.lChn = 0;
  r.vNum = 3;
  for (int i = 0; i < 10; ++i) {
    r.slotMap[i] = i;
    r.channelTimeOffsets[i] = 0;
  }
  r.blockSelector = 0;
  r.valueGroupSelector = 0;
  r.dataSetCount = 0;
  r.selectedDataSet = 0;
  FileHost().ClearViewFileFlag();
}

// Needs type, bNum and vNum to be set. Returns the number of channels in the mask. With prefix 19,
// field length 11, trailer 2 and mask 0x5, channel 0 starts at 19 and channel 2 at 52, and the
// logical record is 19 + 66 + 2 = 87 bytes.
int SetRecordLayout(uint32_t channelMask) {
  RecordingInfo& r = Recording();
  const MdfTypeInfo& t = MdfType(r.type);
  r.fieldLength = MdfFieldLength(r.type);
  r.prefixLength = t.Prefix;
  const int f = r.fieldLength;
  int n = 0;
  for (int i = 0; i < 10; ++i) {
    // The offset is taken before counting the channel. A channel missing from the mask thus gets
    // the offset of the next stored one, so the mask must be tested before an offset is used.
    r.fieldOffsets[i] = t.Prefix + 3 * f * n;
    if (channelMask & (1u << i)) ++n;
  }
  // A channel count from the header is kept, since it may exceed the number of mask bits.
  if (r.lChn == 0) r.lChn = n;
  r.recordSize = t.Prefix + 3 * f * n + t.Trailer;
  int slots = r.bNum * r.lChn;
  // Further slots go into further physical records, as counted by MdfGroupRecords, so one record's
  // length covers ten at most.
  if (slots > 10) slots = 10;
  r.physLength = t.Prefix + f * r.vNum * slots + t.Trailer;
  return n;
}

// A negative nrec builds the template for CheckDataHeader instead of a real header. The buffer
// must hold 256 bytes. Besides returning the length it stores it in headerLength, so even a mere
// comparison changes the recording state.
int FormatDataHeader(char* buffer, long nrec, int type) {
  RecordingInfo& r = Recording();
  const MdfTypeInfo& t = MdfType(type);
  const bool templ = nrec < 0;
  if (templ) nrec = 0;

  // The template holds fixed-width placeholders where values may differ, so
  // that its length never depends on the current state.
  char date[32] = "0000.00.00", clock[32] = "00:00:00", mask[16] = "0000000000";
  // Hour 99 stands for "no event"; ReadDataHeader recognises it and leaves the trigger off.
  char trigTime[32] = "99:00:00";
  int bNum = 1, lChn = 1, vNum = 1, trigChannel = 0, trigKind = 0;
  // Eight digits, which fill the %08ld field exactly. The same number is written when the event
  // has no record index.
  long trigCount = 10000002;
  // CheckDataHeader accepts any character in place of '@'. There are eight because "%.2e" yields
  // eight characters for ordinary intervals, such as "5.00e-02" for 0.05.
  char rate[32] = "@@@@@@@@";
  const int maskWidth = MaskWidth(type);
  mask[maskWidth] = 0;
  if (!templ) {
    TimeParts tp;
    DateParts dp;
    SplitTime(FileHost().BegTime(), &tp, &dp);
    std::snprintf(date, sizeof date, "%04d.%02d.%02d", dp.year, dp.month, dp.day);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tp.hour, tp.minute, tp.second);
    const uint32_t channels = r.state == 1 ? FileMask() : LiveMask();
    // The highest channel is written first, matching the way ReadDataHeader reads the mask.
    for (int i = 0; i < maskWidth; ++i) mask[i] = ((channels >> (maskWidth - 1 - i)) & 1) ? '1' : '0';
    bNum = r.bNum;
    lChn = r.lChn;
    vNum = r.vNum;
    const RecordingTriggerState& trig = FileHost().Trigger();
    // Channels are stored counting from 1, which leaves 0 free for "no event channel".
    trigChannel = trig.Countdown == -1 ? 0 : trig.EventChannel + 1;
    trigKind = trig.EventKind;
    if (trig.Countdown >= 0) {
      TimeParts et;
      SplitTime(trig.EventTime, &et, nullptr);
      std::snprintf(trigTime, sizeof trigTime, "%02d:%02d:%02d", et.hour, et.minute, et.second);
    }
    trigCount = trig.EventRecordIndex < 0 ? 10000002 : trig.EventRecordIndex;
    std::snprintf(rate, sizeof rate, "%.2e", ChannelHost().SamplingInterval());
  }

  char trig[96];  // room for any value of its numbers and the time text
  const char* sig = t.Signature;
  int len = 0;
  const int size = 256;
  // The variants differ in fields and digit widths, and the reader compares character by
  // character, so spacing and widths here are part of the file format. Only the default form
  // writes the real interval and event index; the others write zeros there.
  switch (t.Header) {
    case 'A':
      len = std::snprintf(buffer, size, "%s %s/Date = %s/Time = %s/Chan = %s/Rate = %07ld/NRec = %07ld\r\n",
                          sig, "DATA FILE", date, clock, mask, 0L, nrec);
      break;
    case 'B':
    case 'C':
      std::snprintf(trig, sizeof trig,
                    t.Header == 'B' ? "/Trig = %01d %01d %s %05d" : "/Trig = %02d %01d %s %05d", trigChannel,
                    trigKind, trigTime, 0);
      len = std::snprintf(buffer, size, "%s %s/Date = %s %s/Chan = %s/Rate = %07ld/NRec = %07ld %s\r\n", sig,
                          "DATA FILE", date, clock, mask, 0L, nrec, trig);
      break;
    case 'D':
      std::snprintf(trig, sizeof trig, "/Trig = %02d %01d %s %05d", trigChannel, trigKind, trigTime, 0);
      len = std::snprintf(
          buffer, size,
          "%s %s/Date = %s %s/Chan = %s/BNum = %03d/LChn = %03d/VNum = %01d/Rate = %07ld/NRec = "
          "%07ld %s\r\n",
          sig, "DATA FILE", date, clock, mask, bNum, lChn, vNum, 0L, nrec, trig);
      break;
    case 'E':
      std::snprintf(trig, sizeof trig, "/Trig = %02d %01d %s %08ld", trigChannel, trigKind, trigTime, 0L);
      len = std::snprintf(
          buffer, size,
          "%s %s/Date = %s %s/Chan = %s/BNum = %03d/LChn = %03d/VNum = %01d/Rate = %07ld/NRec = "
          "%08ld %s\r\n",
          sig, "DATA FILE", date, clock, mask, bNum, lChn, vNum, 0L, nrec, trig);
      break;
    default:
      std::snprintf(trig, sizeof trig, "/Trig = %02d %01d %s %08ld", trigChannel, trigKind, trigTime,
                    trigCount);
      len = std::snprintf(buffer, size,
                          "%s %s/Date = %s %s/Chan = %s/BNum = %03d/LChn = %03d/VNum = %01d/Rate =%s/NRec = "
                          "%08ld %s\r\n",
                          sig, "DATA FILE", date, clock, mask, bNum, lChn, vNum, rate, nrec, trig);
      break;
  }
  if (len < 0) len = 0;
  // snprintf returns the length the full text would have had, so it is cut to what the buffer
  // really holds.
  if (len >= size) len = size - 1;
  r.headerLength = len;
  return len;
}

// The text must be at least as long as the template. Digits and '-' may stand for one another,
// everything else must be equal: "2021.03.04" fits "0000.00.00", "2021/03/04" does not. A match
// proves the form only; ReadDataHeader checks the values.
int CheckDataHeader(const char* text, int type) {
  char templ[256];
  const int len = FormatDataHeader(templ, -1, type);
  auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '-'; };
  for (int i = 0; i < len; ++i) {
    const char a = templ[i], b = text[i];
    if (a == '@' || a == b) continue;
    if (numeric(a) && numeric(b)) continue;
    return 0;
  }
  return 1;
}

int HeaderTypeAtStart(const char* header, int got, int* length) {
  // The signature ends at the first space or zero byte. The array is zeroed and at most 15
  // characters are copied, so it stays terminated.
  char signature[16] = {};
  for (int i = 0; i < 15 && i < got && header[i] != ' ' && header[i] != 0; ++i) signature[i] = header[i];
  const int type = MdfTypeOfSignature(signature);
  if (type < 0) return -1;
  // Building the type's header template touches the open file's state,
  // which is put back.
  const RecordingInfo saved = g_recording;
  char templ[256];
  const int len = FormatDataHeader(templ, -1, type);
  // The length is tested first because CheckDataHeader reads as many bytes as the template has.
  const bool matches = len > 0 && len <= got && CheckDataHeader(header, type) == 1;
  g_recording = saved;
  if (!matches) return -1;
  if (length) *length = len;
  return type;
}

// Overwrites the digits in place and keeps their number, so the header length and the position of
// the records behind it do not move. Returns false, with the header unchanged, when there is no
// usable field.
bool SetHeaderRecordCount(char* header, int len, long count) {
  static const char kField[] = "/NRec = ";
  const int fieldLen = static_cast<int>(sizeof kField) - 1;
  for (int i = 0; i + fieldLen < len; ++i) {
    if (std::memcmp(header + i, kField, fieldLen) != 0) continue;
    char* digits = header + i + fieldLen;
    int width = 0;
    while (i + fieldLen + width < len && digits[width] >= '0' && digits[width] <= '9') ++width;
    // Nine digits is the most for which the limit, 1000000000, still fits a 32-bit long.
    if (width < 1 || width > 9) return false;
    long limit = 1;
    for (int k = 0; k < width; ++k) limit *= 10;
    if (count < 0) count = 0;
    // A count too large for the field becomes its largest value: 12000000 in seven digits is
    // written as 9999999. Negative counts become 0.
    if (count >= limit) count = limit - 1;
    char text[24];
    std::snprintf(text, sizeof text, "%0*ld", width, count);
    std::memcpy(digits, text, static_cast<size_t>(width));
    return true;
  }
  return false;
}

// Returns 1 when the header was taken, 0 when the file cannot be opened and -1 when the header is
// not valid. The type, file name, data position and selected data set must be set beforehand.
// Fields are stored as they are parsed, so after -1 the recording state is partly overwritten.
int ReadDataHeader() {
  RecordingInfo& r = Recording();
  // Must start empty, because both the channel field and the trigger field add their bits to it.
  SetFileMask(0);
  r.bNum = 1;
  r.lChn = 0;
  r.vNum = 3;
  r.ringStart = 0;
  r.ringFill = 0;

  FileHolder held(FileOpenRead(r.fileName, r.fullPath));
  if (!held.IsOpen()) return 0;
  const FileHandle file = held.Get();

  if (r.dataSetCount > 0 && r.selectedDataSet >= 0 && r.selectedDataSet < r.dataSetCount)
    StoreChannelNames(DataSets()[r.selectedDataSet].title, r.type);
  const int64_t headerPos = MdfHeaderPosition();

  char templ[256];
  const int len = FormatDataHeader(templ, -1, r.type);
  char header[257] = {};
  // The tests run left to right: the position must fit a 32-bit long before the seek, and the
  // header must be read completely before it is compared.
  bool ok = headerPos >= 0 && headerPos < 0x7FFFFFFF &&
            FileSeek(file, static_cast<long>(headerPos), 0) == headerPos &&
            FileRead(file, header, len) == len && CheckDataHeader(header, r.type);
  // CheckDataHeader built the template again; the header length stays len.
  r.headerLength = len;

  RecordingTriggerState& trig = FileHost().Trigger();
  const int maskWidth = MaskWidth(r.type);
  int onesInMask = 0;
  char dateText[16] = {}, timeText[16] = {};
  for (int i = 0; ok && i < len; ++i) {
    // Fields are recognised by the slash and the letter after it. A name with its separator, such
    // as "/Chan = ", takes eight characters, hence the value at i + 8.
    if (header[i] != '/' || i + 1 >= len) continue;
    const char* value = header + i + 8;
    const int room = len - (i + 8);
    bool number = false;
    long v;
    switch (header[i + 1]) {
      case 'B':
        v = FieldNumber(value, room < 3 ? room : 3, &number);
        if (!number || v < 1 || v > 100)
          ok = false;
        else
          r.bNum = static_cast<int32_t>(v);
        break;
      case 'C': {
        if (room < maskWidth) {
          ok = false;
          break;
        }
        uint32_t mask = 0;
        onesInMask = 0;
        // '0' and '1' differ in their lowest bit, so testing that bit is enough.
        for (int k = 0; k < maskWidth; ++k)
          if (value[k] & 1) {
            mask |= 1u << (maskWidth - 1 - k);
            ++onesInMask;
          }
        SetFileMask(FileMask() | mask);
        // Provisional: an LChn field stands later in the header and overrides it. Types without
        // that field keep the number of mask bits.
        r.lChn = onesInMask;
        break;
      }
      case 'D':
        if (room < 19) {
          ok = false;
          break;
        }
        std::memcpy(dateText, value, 10);
        // Type 0 has a separate "/Time = " field after the ten characters of the date, so the time
        // lies at 18. In the other types one space separates them and it lies at 11.
        if (r.type == 0) {
          if (room < 26)
            ok = false;
          else
            std::memcpy(timeText, value + 18, 8);
        } else {
          std::memcpy(timeText, value + 11, 8);
        }
        break;
      case 'L':
        v = FieldNumber(value, room < 3 ? room : 3, &number);
        if (!number || v < 1 || v > 50)
          ok = false;
        else
          r.lChn = static_cast<int32_t>(v);
        break;
      case 'N':
        // In the types with seven digits the eighth character is a space or line end, where the
        // number stops. A count of zero is refused.
        v = FieldNumber(value, room < 8 ? room : 8, &number);
        if (!number || v < 1)
          ok = false;
        else
          r.recordCount = static_cast<int32_t>(v);
        break;
      case 'R':
        if (r.type == 8 || r.type == 19)
          r.fileInterval = 0;
        else if (room >= 7)
          r.fileInterval = HeaderRate(header + i + 7);
        else
          ok = false;
        break;
      case 'T': {
        // In type 0 the field starting with T is the time of day, already taken with the date, so
        // there is no trigger to read.
        if (r.type == 0) {
          trig.Countdown = -1;
          break;
        }
        char text[40] = {};
        std::memcpy(text, value, room < 39 ? room : 39);
        int channel, kind, h, m, s;
        long index;
        if (std::sscanf(text, "%d %d %d:%d:%d %ld", &channel, &kind, &h, &m, &s, &index) != 6 ||
            channel < 0 || channel > 10 || h < 0 || (h > 23 && h != 99) || m < 0 || m > 59 || s < 0 ||
            s > 59) {
          trig.Countdown = -1;
          ok = false;
          break;
        }
        // The event channel joins the file mask even when the Chan field lacks it. It is not added
        // to onesInMask.
        if (channel != 0) SetFileMask(FileMask() | (1u << (channel - 1)));
        trig.EventKind = kind;
        trig.EventRecordIndex = static_cast<int32_t>(index);
        if (h == 99 || (r.type == 1 && channel == 0)) {
          trig.Countdown = -1;
        } else {
          trig.Countdown = 0;
          trig.EventChannel = channel - 1;
          // Seconds since midnight, without a date: 01:02:03 gives 3723.
          trig.EventTime = h * 3600.0 + m * 60.0 + s;
        }
        break;
      }
      case 'V':
        v = FieldNumber(value, room < 1 ? room : 1, &number);
        if (!number || (v != 1 && v != 3))
          ok = false;
        else
          r.vNum = static_cast<int32_t>(v);
        break;
      default: break;
    }
  }

  if (ok) {
    const uint32_t mask = FileMask();
    // Counts the Chan field alone, so it can be smaller than the number of bits in the mask once
    // the event channel was added.
    const int masked = onesInMask;
    const int family = MdfTypeFamily(r.type);
    if (mask == 0 || masked == 0 || r.lChn < masked) ok = false;
    // More stored channels than masked ones are accepted in these two families only with their
    // fixed block count, or when all ten mask bits are set.
    if (ok && r.lChn > masked && (mask & 0x3FF) != 0x3FF) {
      if (family == 2 && r.bNum != 51) ok = false;
      if (family == kFamilyK && r.bNum != 41) ok = false;
    }
    // Keeps a whole group within the 20000-byte record buffer, reckoned at 11 bytes a field: 51
    // blocks, 10 channels and 3 values give 17202 and pass, while 12 channels give 20568 and fail.
    if (ok && static_cast<int64_t>(r.bNum) * r.lChn * r.vNum * 11 + 372 > 20000) ok = false;
  }
  if (ok) {
    // A slot map left from earlier use is kept only if there are more than ten channels to choose
    // from and its entries all lie among them; otherwise the identity map replaces it.
    bool keep = r.lChn > 10;
    for (int i = 0; keep && i < 10; ++i)
      if (r.slotMap[i] < 0 || r.slotMap[i] >= r.lChn) keep = false;
    if (!keep)
      for (int i = 0; i < 10; ++i) r.slotMap[i] = i;

    // The current time stands in when the date or time is unreadable or out of range, so a bad
    // date alone does not reject the file.
    double begin = FloorTime(GetTimeNow(0));
    int y, mo, d, h, mi, s;
    if (std::sscanf(dateText, "%d.%d.%d", &y, &mo, &d) == 3 &&
        std::sscanf(timeText, "%d:%d:%d", &h, &mi, &s) == 3 && IsHeaderYearValid(y) && mo >= 1 && mo <= 12 &&
        d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59) {
      const double t = MakeTimeOf(y, mo, d, h, mi, s);
      if (t > 0) begin = t;
    }
    FileHost().SetBegTime(begin);
  }
  held.Close();
  if (!ok || FileMask() == 0) return -1;

  if (r.type == 7) FileHost().SetLoggerTwoColumns();
  if (r.bNum > 1 && r.recordCount > 32000) r.recordCount = 32000;
  if (r.dataSetCount > 0) SetLiveMask(FileMask());
  // Comes last because the lengths depend on the block, channel and value counts just read.
  SetRecordLayout(FileMask());
  return 1;
}

// The last byte is chosen so that all bytes of the record add up to 0 modulo 256: a sum ending in
// 0x34 gets 0xCC, one ending in 0x00 gets 0. It must run after any other change to the record.
void SetRecordChecksum(uint8_t* record) {
  const int len = Recording().physLength;
  if (len < 1) return;
  // The bytes are summed eight at a time in four 16-bit lanes; a lane takes
  // at most 510 a word, so the lanes are emptied every 128 words before one
  // could overflow into its neighbour.
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  unsigned sum = 0;
  int i = 0;
  // Whole words are taken only from the bytes before the checksum. At most seven bytes remain for
  // the loop below. Byte order does not matter, since the lanes are added together in the end.
  while (len - 1 - i >= 8) {
    uint64_t lanes = 0;
    for (int words = 0; words < 128 && len - 1 - i >= 8; ++words, i += 8) {
      uint64_t w;
      std::memcpy(&w, record + i, 8);
      lanes += (w & kEvenBytes) + ((w >> 8) & kEvenBytes);
    }
    sum += static_cast<unsigned>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) +
                                 (lanes >> 48));
  }
  for (; i < len - 1; ++i) sum += record[i];
  record[len - 1] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// The records must lie one after another at a distance of physLength.
void SetRecordChecksums(uint8_t* records, int count) {
  for (int i = 0; i < count; ++i)
    SetRecordChecksum(records + static_cast<size_t>(i) * Recording().physLength);
}

// Writes the same time into the first eight bytes of all count records. The checksum covers those
// bytes and therefore has to follow the write.
void SetRecordTimes(uint8_t* records, double time, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t* record = records + static_cast<size_t>(i) * Recording().physLength;
    PutDoubleLE(record, time);
    SetRecordChecksum(record);
  }
}

double RoundedRecordTime(const uint8_t* record) {
  const double t = GetDoubleLE(record);
  if (!std::isfinite(t)) return 0;  // a damaged prefix reads as the begin
  return RoundToStep(t, MdfType(Recording().type).Unit);
}

// Hands the type's prefix length and time unit to the general decoder, so the record is read by
// the rules of the open data's type.
double GetRecordTime(const uint8_t* record) {
  const int type = Recording().type;
  const MdfTypeInfo& t = MdfType(type);
  RecordTimeLayout layout;
  layout.fileType = type;
  layout.timeFieldLength = t.Prefix;
  layout.resolution = t.Unit;
  return GetRecordTime(record, t.Prefix, layout);
}
