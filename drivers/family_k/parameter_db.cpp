/*
 * Stores complete parameter sets of a device in a dBASE table and loads them back into the shared
 * point tables. Sets follow one another in the file; the first record of each carries the set's
 * record count in REMARK, and opening, listing and loading walk from set to set by it. Storing
 * goes through ReadSetFromDevice, if asked, and then WriteSet. Loading passes each record to
 * LoadRecordIntoTable and finishes with ConvertLoadedValues; it works on the file that
 * OpenParameterDb or ListParameterSets left open.
 */
#include "drivers/family_k/parameter_db.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/dbase_table.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"

namespace {

enum : int {
  kFieldNameBase = 28650,  // DESCR .. DATAPOINT in the library's strings
  kDescrWidth = 75,
  kShortWidth = 15,
  kRemarkWidth = 75,
  kNumberWidth = 15,
  // Offsets of the fields in a record (after the deletion flag).
  kDescrAt = 1,
  kNameAt = kDescrAt + kDescrWidth,
  kValueAt = kNameAt + kShortWidth,
  kUnitAt = kValueAt + kShortWidth,
  kRemarkAt = kUnitAt + kShortWidth,
  kRecordNumAt = kRemarkAt + kRemarkWidth,
  kDataPointAt = kRecordNumAt + kNumberWidth,
  // Records 5 and 6 of a set hold DAT and TIM.
  kDatRecord = 5,
  kTimRecord = 6,
};
// One deletion flag byte and widths of 75 + 3 x 15 + 75 + 2 x 15 make 226 bytes. A changed width
// moves the offsets behind it and must also match the fields that OpenParameterDb declares.
static_assert(kDataPointAt + kNumberWidth == kParameterDbRecordLength, "record length");

struct DbModule {
  ParameterDbState state;
  FieldNameFn names = nullptr;
};
DbModule g_db;

std::string Text(int id) {
  char text[100] = "";
  if (id && DriverTexts()) DriverTexts()(id, text, sizeof text);
  text[sizeof text - 1] = 0;
  return text;
}

std::string Number(long n) {
  char text[24];
  snprintf(text, sizeof text, "%ld", n);
  return text;
}

// DbfWriteField gets no field name, so the calls have to keep the order in which OpenParameterDb
// declares the fields. The set number is setCount before it is raised, so the first set in a file
// has 0.
bool WriteRecord(const std::string& descr, const std::string& name, const std::string& value,
                 const std::string& unit, const std::string& remark, int dataPoint) {
  return DbfNewRecord() && DbfWriteField(descr.c_str(), kDescrWidth) && DbfWriteField(name.c_str(), kShortWidth) &&
         DbfWriteField(value.c_str(), kShortWidth) && DbfWriteField(unit.c_str(), kShortWidth) &&
         DbfWriteField(remark.c_str(), kRemarkWidth) &&
         DbfWriteField(Number(g_db.state.setCount).c_str(), kNumberWidth) &&
         DbfWriteField(Number(dataPoint).c_str(), kNumberWidth);
}

bool WriteHeading(int textId) { return WriteRecord(Text(textId), "", "", "", "", 0); }

// The raw value is written as unsigned 32 bits: -1 becomes 4294967295.
std::string RawNumber(const DataPoint& p) {
  char text[24];
  snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(p.raw)));
  return text;
}

// One record per point: its description (LCD lines and interval slots
// numbered), name, value, unit and remark.
bool WriteTableRecords(const DataPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    const DataPoint& p = points[i];
    std::string descr = Text(p.text);
    // Registers 66 to 75 get the numbers 1 to 10; the two texts below count from 1 at registers
    // 524 and 568.
    if (p.reg >= 66 && p.reg <= 75) descr += Number(p.reg - 65);
    if (p.text == 27228) descr += " " + Number(p.reg - 523);
    if (p.text == 27229) descr += " " + Number(p.reg - 567);
    std::string value = p.valueText;
    // For registers 54 and 56 the value is display text. The raw number goes to REMARK, from where
    // ListParameterSets and LoadRecordIntoTable read it.
    if (p.reg == 54 || p.reg == 56) {
      char text[40] = "";
      DeviceDateTimeText(text, sizeof text, p.reg == 54);
      value = text;
    }
    std::string remark = p.unitText ? Text(p.unitText) : "";
    // SetLength reads this remark as the length of the set. Register 51 must therefore be the
    // first record of a set, and kParameterSetRecords must equal the number of records WriteSet
    // writes; otherwise the walk lands inside a set.
    if (p.reg == 51) remark = Number(kParameterSetRecords);
    if (p.reg == 54 || p.reg == 56) remark = RawNumber(p);
    const std::string unit = Text(kUnitTextBase + UnitCodeOf(p));
    if (!WriteRecord(descr, p.name, value, unit, remark, p.reg)) return false;
  }
  return true;
}

bool WriteHarmonicLimits(int first, int last) {
  for (int code = first; code <= last; ++code) {
    char descr[100], name[16], value[40], unit[15];
    HarmonicDescription(code, descr, sizeof descr, DriverTexts());
    HarmonicName(code, name);
    HarmonicValue(code, value, sizeof value, 0, false);
    UnitText(code, unit, DriverTexts(), true);
    if (!WriteRecord(descr, name, value, unit, "", code)) return false;
  }
  return true;
}

// A field of a record as text, trailing blanks removed.
std::string Field(const uint8_t* record, int at, int width) {
  std::string text(reinterpret_cast<const char*>(record + at), static_cast<size_t>(width));
  // Blanks are cut first, then everything from the first NUL on; a field of blanks gives an empty
  // text.
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.erase(nul);
  return text;
}

bool FieldNumber(const uint8_t* record, int at, int width, double* value) {
  return ParseNumber(Field(record, at, width).c_str(), value, -1) != 0;
}

// The record count of the set that starts at record `first`: the number in
// its REMARK field, 0 when it does not parse or is not above 0.
long SetLength(int32_t first) {
  uint8_t record[kParameterDbRecordLength];
  double count = 0;
  if (!DbfReadRecord(first, record) || !FieldNumber(record, kRemarkAt, kRemarkWidth, &count)) return 0;
  return count >= 1 && count <= 2147483647.0 ? static_cast<long>(count) : 0;
}

bool LayoutFits(int32_t* records) {
  int fields = 0, length = 0;
  return DbfGetLayout(&fields, records, &length) && fields == kParameterDbFields &&
         length == kParameterDbRecordLength;
}

// The first record of the set, -1 when the walk fails before it.
int32_t SetStart(int setIndex, int32_t records, long* length) {
  int32_t start = 0;
  // With sets of 400 records, index 2 is found at record 800. An earlier set that claims more
  // records than are left fails the walk, but the wanted set may do so, and LoadParameterSet then
  // cuts it to the file.
  for (int k = 0; start < records; ++k) {
    const long n = SetLength(start);
    if (n <= 0) return -1;
    if (k == setIndex) {
      *length = n;
      return start;
    }
    // Comparing with the records left avoids the overflow that start + n could have.
    if (n > records - start) return -1;
    start += static_cast<int32_t>(n);
  }
  return -1;
}

// The chain stops at the first failed read. In demo mode the LCD lines are not read and keep what
// the table holds.
bool ReadDeviceGroups(int address) {
  DataPoint* live = LiveTable();
  DataPoint* daily = DailyTable();
  DataPoint* par = ParameterTable();
  return ReadDataPointRun(address, live, 0, 27) && ReadDataPointRun(address, live, kLiveDat, 2) &&
         ReadDataPointRun(address, daily, kDailyI1max, 6) && ReadDataPointRun(address, daily, kDailyWp, 2) &&
         ReadDataPointRun(address, daily, kDailyUud, 7) && ReadDataPointRun(address, par, 0, kParameterCount) &&
         ReadDataPointRun(address, par, kParRstat, kRelayCount) &&
         ReadDataPointRun(address, par, kParStatistics, kStatisticsRows) &&
         ReadDataPointRun(address, par, kParMemory, kMemoryRows) && ReadDataPointRun(address, live, kLiveSnr, 4) &&
         (BusLink().demo || ReadDataPointRun(address, par, kParLcd1, kLcdLines));
}

bool ReadSetFromDevice() {
  const int address = CurrentDeviceAddress();
  if (address < 0 || !ReadDeviceGroups(address)) return false;
  DataPoint* par = ParameterTable();
  DeriveRelayMode(false);
  // Raw values are clamped before the mode word is split and the scaling refreshed, and formatting
  // comes last so that the texts follow the final values.
  ClampTable(par, kParameterCount);
  ClampTable(par + kParRstat, kRelayCount);
  ClampTable(par + kParMemory, kMemoryRows);
  SplitModeWord();
  RefreshScaling();
  HarmonicBuffers& h = Harmonics();
  if (!ReadCurrentHarmonics(h.u, h.x, h.y)) return false;
  DeviceTimeTexts(FoundDevices().dateTimeText, LiveTable()[kLiveDat].raw, LiveTable()[kLiveTim].raw);
  FormatTable(LiveTable(), kLiveRows);
  FormatTable(DailyTable(), kDailyRows);
  FormatTable(par, kParameterRows);
  FormatTable(ModeSubFields(), kModeSubFieldRows);
  return true;
}

// The order of the blocks is part of the file format. Four records and a heading come first, which
// puts DAT and TIM at records 5 and 6, where ListParameterSets looks for them. Adding or removing
// a record also calls for a new kParameterSetRecords.
bool WriteSet() {
  DataPoint* live = LiveTable();
  DataPoint* daily = DailyTable();
  DataPoint* par = ParameterTable();
  bool ok = WriteTableRecords(live + kLiveSnr, 4) && WriteHeading(28730) && WriteTableRecords(live + kLiveDat, 2) &&
            WriteHeading(28731) && WriteTableRecords(live, 27) && WriteHeading(28732) &&
            WriteTableRecords(daily + kDailyI1max, 6) && WriteHeading(28733) &&
            WriteTableRecords(daily + kDailyWp, 2) && WriteHeading(28734) &&
            WriteTableRecords(daily + kDailyUud, 7) && WriteHeading(28736) &&
            WriteTableRecords(par, kParameterCount) && WriteHeading(28744) &&
            WriteTableRecords(par + kParLcd1, kLcdLines) && WriteHeading(28737) && WriteHarmonicLimits(132, 254) &&
            WriteHeading(28738) && WriteHarmonicLimits(260, 382) && WriteHeading(28739) &&
            WriteHarmonicLimits(777, 896) && WriteHeading(28740) && WriteHarmonicLimits(905, 944) &&
            WriteHeading(28741) && WriteTableRecords(par + kParStatistics, kStatisticsRows) &&
            WriteHeading(28742) && WriteTableRecords(par + kParMemory, kMemoryRows) && WriteHeading(28743);
  if (!ok) return false;
  // The relay block carries the pulse mode in RPULS; the table keeps its
  // pulse length.
  const int32_t pulse = ApplyRelayMode();
  // The result is held and not returned at once, so that SetRelayPulse puts the pulse length back
  // even when a write fails.
  ok = WriteTableRecords(par + kParRstat, kRelayCount);
  SetRelayPulse(pulse);
  return ok;
}

// Codes 42 and 43, and likewise 48 and 49, must both have arrived before their decimals are
// computed, in either order. Bits 1 and 2 track the first pair, 4 and 8 the second; a completed
// pair is cleared so that it is not computed again for each later record.
void NoteLoaded(int code) {
  int& flags = g_db.state.loadFlags;
  if (code == 42) flags |= 1;
  if (code == 43) flags |= 2;
  if (code == 48) flags |= 4;
  if (code == 49) flags |= 8;
  if ((flags & 3) == 3) {
    ComputeVoltDecimals();
    flags &= ~3;
  }
  if ((flags & 12) == 12) {
    ComputeCurrentDecimals();
    flags &= ~12;
  }
}

void UnscaleRows(DataPoint* rows, int n) {
  for (int i = 0; i < n; ++i) UnscaleDataPoint(&rows[i], false);
}

// The loaded value texts become raw register values within their limits.
void ConvertLoadedValues() {
  DataPoint* live = LiveTable();
  DataPoint* daily = DailyTable();
  DataPoint* par = ParameterTable();
  DeriveRelayMode(true);
  SplitModeWord();
  UnscaleRows(live + kLiveDat, 2);
  UnscaleRows(live, 27);
  UnscaleRows(daily + kDailyI1max, 6);
  UnscaleRows(daily + kDailyWp, 2);
  UnscaleRows(daily + kDailyUud, 7);
  UnscaleRows(par, kParameterCount);
  UnscaleRows(par + kParRstat, kRelayCount);
  UnscaleRows(par + kParStatistics, kStatisticsRows);
  UnscaleRows(par + kParMemory, kMemoryRows);
  UnscaleRows(live + kLiveSnr, 4);
  UnscaleRows(par + kParLcd1, kLcdLines);
  ClampTable(par + kParRstat, kRelayCount);
  FormatTable(par + kParRstat, kRelayCount);
  // The rows have got new raw values since the first split, so the split is repeated before the
  // sub-fields are formatted.
  SplitModeWord();
  FormatTable(ModeSubFields(), kModeSubFieldRows);
  DeviceTimeTexts(FoundDevices().dateTimeText, live[kLiveDat].raw, live[kLiveTim].raw);
}

}  // namespace

ParameterDbState& ParameterDb() { return g_db.state; }

void SetParameterDbFieldNames(FieldNameFn names) { g_db.names = names; }

// Fails when no name function is set or it finds no name, so SetParameterDbFieldNames has to be
// called before a new file is created.
int DeclareNamedField(int textId, int numeric, int width) {
  char name[49] = "";
  if (!g_db.names || !g_db.names(textId, name, sizeof name)) return 0;
  name[sizeof name - 1] = 0;
  return DbfAddField(name, numeric, width, 0);
}

int OpenParameterDb(const char* path, int clear, LoadStringFn texts) {
  if (texts) SetDriverTexts(texts);
  DbfClose();
  g_db.state.setCount = 0;
  if (!path || !path[0]) return 0;
  const int opened = DbfOpen(path, clear ? 0 : 1);
  // Result 1 is a new file that still needs its fields; 2 is an existing one, whose layout is
  // checked below.
  if (opened == 1) {
    const bool declared = DeclareNamedField(kFieldNameBase, 0, kDescrWidth) &&
                          DeclareNamedField(kFieldNameBase + 1, 0, kShortWidth) &&
                          DeclareNamedField(kFieldNameBase + 2, 0, kShortWidth) &&
                          DeclareNamedField(kFieldNameBase + 3, 0, kShortWidth) &&
                          DeclareNamedField(kFieldNameBase + 4, 0, kRemarkWidth) &&
                          DeclareNamedField(kFieldNameBase + 5, 1, kNumberWidth) &&
                          DeclareNamedField(kFieldNameBase + 6, 1, kNumberWidth);
    if (declared) return 1;
    DbfClose();
    return 0;
  }
  if (opened != 2) return 0;
  int32_t records = 0;
  if (!LayoutFits(&records)) {
    DbfClose();
    return 0;
  }
  // A set without a valid length rejects the file, while a last set that claims more records than
  // are left still counts and ends the walk.
  for (int32_t start = 0; start < records; ++g_db.state.setCount) {
    const long n = SetLength(start);
    if (n <= 0) {
      DbfClose();
      g_db.state.setCount = 0;
      return 0;
    }
    start = n > records - start ? records : start + static_cast<int32_t>(n);
  }
  // The walk moved through the file: new sets go after its last record.
  if (!LayoutFits(&records)) {
    DbfClose();
    return 0;
  }
  return 1;
}

int CloseParameterDb() { return DbfClose(); }

int StoreParameterSet(int fromDevice) {
  if (fromDevice && !ReadSetFromDevice()) return 0;
  if (!WriteSet()) return 0;
  // Raised only after a complete set, since WriteRecord puts the count into the records as the
  // number of the set being written.
  ++g_db.state.setCount;
  return 1;
}

// On success the file stays open and the position of an entry is the index LoadParameterSet takes;
// on failure the list is emptied, so no partial list is returned.
int ListParameterSets(const char* path, std::vector<std::string>* entries) {
  entries->clear();
  DbfClose();
  int32_t records = 0;
  if (!path || DbfOpen(path, 2) != 2 || !LayoutFits(&records)) {
    DbfClose();
    return 0;
  }
  for (int32_t start = 0; start < records;) {
    const long n = SetLength(start);
    uint8_t dat[kParameterDbRecordLength], tim[kParameterDbRecordLength];
    double day = 0, ms = 0;
    if (n <= 0 || !DbfReadRecord(start + kDatRecord, dat) || !DbfReadRecord(start + kTimRecord, tim) ||
        !FieldNumber(dat, kRemarkAt, kRemarkWidth, &day) || !FieldNumber(tim, kRemarkAt, kRemarkWidth, &ms)) {
      DbfClose();
      entries->clear();
      return 0;
    }
    // A damaged number gives some date, never a fault.
    if (day < 0 || day > 2147483647.0) day = 0;
    if (ms < 0 || ms > 86399999.0) ms = 0;
    struct tm t;
    DayMsToTm(&t, static_cast<int32_t>(day), static_cast<int32_t>(ms));
    char text[40];
    FormatDateTime(t, text, sizeof text, 3, -1);
    entries->push_back(text);
    start = n > records - start ? records : start + static_cast<int32_t>(n);
  }
  return 1;
}

int LoadParameterSet(int setIndex) {
  int32_t records = 0;
  long length = 0;
  if (setIndex < 0 || !LayoutFits(&records)) return 0;
  const int32_t start = SetStart(setIndex, records, &length);
  if (start < 0) return 0;
  const int32_t end = length > records - start ? records : start + static_cast<int32_t>(length);
  // The snapshot is taken before the first record changes a table, so a failed load can be undone.
  // It is static and thus shared by calls: two loads must not overlap.
  static TablesSnapshot before;
  TakeTablesSnapshot(&before);
  // Half a pair left over from an earlier load must not count for this one.
  g_db.state.loadFlags = 0;
  uint8_t record[kParameterDbRecordLength];
  for (int32_t r = start; r < end; ++r) {
    if (!DbfReadRecord(r, record) || !LoadRecordIntoTable(record)) {
      RestoreTablesSnapshot(before);
      return 0;
    }
  }
  ConvertLoadedValues();
  return 1;
}

int LoadRecordIntoTable(const uint8_t* record) {
  // A record whose DATAPOINT is no register or code names no point: it is
  // skipped like a heading.
  double number = 0;
  if (!FieldNumber(record, kDataPointAt, kNumberWidth, &number) || number < 0 || number > 65535) return 1;
  const int code = static_cast<int>(number);
  const std::string value = Field(record, kValueAt, kShortWidth);
  // Harmonic codes are tested first because their limits go to a store of their own and not to the
  // point tables.
  if (HarmonicKind(code) >= 0) {
    StoreHarmonicLimit(code, value.c_str());
    return 1;
  }
  DataPoint* p = FindDataPoint(code);
  if (!p) return 1;
  std::string text = code == 54 || code == 56 ? Field(record, kRemarkAt, kRemarkWidth) : value;
  if (text.size() > 15) text.resize(15);
  snprintf(p->valueText, sizeof p->valueText, "%s", text.c_str());
  // Only value is set here; raw follows in ConvertLoadedValues. A text that does not parse fails
  // the whole load, whereas a code without a point is skipped.
  if (!ParseNumber(p->valueText, &p->value, -1)) return 0;
  NoteLoaded(code);
  return 1;
}

// Only the bare file name counts: one that starts with p or P, or has exactly 8 characters before
// its last dot, needs no prefix. The name set1.dbf has 4 and needs it.
bool DatabaseNameNeedsPrefix(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
  if (name[0] == 'p' || name[0] == 'P') return false;
  const char* dot = strrchr(name, '.');
  const size_t base = dot ? static_cast<size_t>(dot - name) : strlen(name);
  return base != 8;
}

void PrefixDatabaseName(char* path, int size) {
  const size_t length = strlen(path);
  // One more character and the terminator must fit: a path of 10 characters needs a size of 12,
  // and with less it stays unchanged.
  if (static_cast<int>(length) + 2 > size) return;
  size_t at = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') at = i + 1;
  // The move takes the terminator along and overlaps itself, hence memmove: data/set1.dbf becomes
  // data/Pset1.dbf.
  memmove(path + at + 1, path + at, length - at + 1);
  path[at] = 'P';
}
