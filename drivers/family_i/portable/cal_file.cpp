#include "drivers/family_i/portable/cal_file.h"

#include <cmath>
#include <cstdio>

#include "common/driver_text.h"
#include "drivers/family_i/portable/cal_tables.h"
#include "drivers/family_i/portable/meter_print.h"

namespace family_i {

namespace {

const char* const kSections[kCalTables] = {"Scanner Parameters", "Scanner Ramp", "Scanner Sensor", "Scanner Int"};
// "QXGeneral" and "CommentLine1" to "CommentLine5" of the library's strings.
constexpr int kCommentSection = 24518;
const int kCommentKeys[5] = {24519, 24520, 24521, 24522, 24523};
constexpr int kValueSize = 29;  // at most 28 characters

// The tables of the model in force, in file order.
std::vector<int> ModelTables() {
  if (CalibratorSetup().model == kModel74C) return {kCalMainTable, kCalRampTable, kCalSensorTable, kCalIntTable};
  return {kCalMainTable, kCalSensorTable};
}

std::string RangeKey(int table) {
  char key[16];
  std::snprintf(key, sizeof key, "Range%d", table);
  return key;
}

std::string ValueText(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", value);
  return text;
}

// The whole part of a value of the file; false for a missing key or a text
// that is no number.
bool ReadWhole(ProfileFile& file, const std::string& section, const std::string& key, int64_t* value) {
  const std::string text = file.Read(section, key, kValueSize);
  double x = 0;
  if (text.empty() || !ParseNumber(text.c_str(), &x, -1, DriverTextSet::kCalibrator)) return false;
  x = std::trunc(x);
  if (x > 4e18) x = 4e18;
  if (x < -4e18) x = -4e18;
  *value = static_cast<int64_t>(x);
  return true;
}

}  // namespace

bool SaveCalibratorSetupFile(ProfileFile& file, const std::string& comment) {
  AlignCalReference();
  bool ok = true;
  for (int t : ModelTables())
    for (int i = 0; i < CalEntryCount(t); ++i)
      ok = file.Write(kSections[t], CalEntry(t, i).key, ValueText(CalEntry(t, i).value)) && ok;
  for (int r = 0; r < CurrentCalModel().rangeTables; ++r)
    ok = file.Write(kSections[kCalMainTable], RangeKey(r), ValueText(CalRanges(r).selected)) && ok;
  return SaveCommentLines(file, file.Word(kCommentSection), kCommentKeys, comment) && ok;
}

int LoadCalibratorSetupFile(ProfileFile& file, bool reset, std::string* comment) {
  CalibratorSetupState& s = CalibratorSetup();
  if (reset) {
    ResetCalibratorSetup();
    if (comment) comment->clear();
  }
  for (int r = 0; r < CurrentCalModel().rangeTables; ++r) {
    int64_t value = 0;
    if (!ReadWhole(file, kSections[kCalMainTable], RangeKey(r), &value)) continue;
    CalRangeTable& range = CalRanges(r);
    const int64_t last = range.count > 0 ? range.count - 1 : 0;
    range.selected = static_cast<int16_t>(value < 0 ? 0 : value > last ? last : value);
  }
  // The lists first: the limits of the numbers (the output values') follow
  // from the modes, sensors and unit of the same file.
  bool referenceTaken = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) ApplyCalOutputLimits();
    for (int t : ModelTables()) {
      for (int i = 0; i < CalEntryCount(t); ++i) {
        CalParamEntry& e = CalEntry(t, i);
        if ((e.kind == kCalList) != (pass == 0)) continue;
        int64_t value = 0;
        if (!ReadWhole(file, kSections[t], e.key, &value)) continue;
        const bool taken = StoreCalValue(e, value) == 1;
        if (taken && s.model == kModel74C && t == kCalSensorTable && i == k74ExternalReference) referenceTaken = true;
      }
    }
  }
  // The file's reference temperature is in the file's unit.
  if (referenceTaken) s.heldUnit = static_cast<int16_t>(CalEntry(kCalSensorTable, k74Unit).value);
  ForgetRangeBox();
  if (comment) *comment = LoadCommentLines(file, file.Word(kCommentSection), kCommentKeys);
  return 1;
}

int PrintCalibratorSetup(PrintSurface* surface, const std::string& title) {
  SetupPrintJob job;
  if (!job.Start(surface, title)) return 0;
  for (const CalPrintLine& line : CalPrintLines()) {
    if (line.blank) job.Line(nullptr, nullptr);
    else job.Line(line.label.c_str(), line.value.empty() ? nullptr : line.value.c_str());
  }
  job.End();
  return 1;
}

}  // namespace family_i
