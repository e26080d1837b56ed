#include "drivers/family_i/portable/scan_file.h"

#include <cmath>
#include <cstdio>

#include "common/driver_text.h"
#include "drivers/family_i/portable/scan_tables.h"

namespace family_i {

namespace {

const char* const kSections[kScanTables] = {"Scanner Parameters", "Scanner Trigger", "Scanner Sensor"};
// "QXGeneral" and "CommentLine1" to "CommentLine5" of the library's strings.
constexpr int kCommentSection = 25184;
const int kCommentKeys[5] = {25185, 25186, 25187, 25188, 25189};
constexpr int kValueSize = 29;  // at most 28 characters

std::string ChannelSection(int channel) {
  char section[32];
  std::snprintf(section, sizeof section, "Channel %d Measurement", channel + 1);
  return section;
}

std::string ValueText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return text;
}

// A value of the file: a number whose whole part is taken. false for a
// missing key or a text that is no number.
bool ReadWhole(ProfileFile& file, const std::string& section, const std::string& key, int64_t* value) {
  const std::string text = file.Read(section, key, kValueSize);
  double x = 0;
  if (text.empty() || !ParseNumber(text.c_str(), &x, -1, DriverTextSet::kScanner)) return false;
  // Beyond what a table value holds it stays beyond, and is refused when
  // stored.
  x = std::trunc(x);
  if (x > 4e18) x = 4e18;
  if (x < -4e18) x = -4e18;
  *value = static_cast<int64_t>(x);
  return true;
}

}  // namespace

bool SaveScannerSetupFile(ProfileFile& file, const std::string& comment) {
  AlignScanReference();
  bool ok = true;
  for (int t = 0; t < kScanTables; ++t) {
    for (int i = 0; i < ScanEntryCount(t); ++i) {
      const ScanParamEntry& e = ScanEntry(t, i);
      if (!e.key[0]) continue;
      ok = file.Write(kSections[t], e.key, ValueText(e.value)) && ok;
    }
  }
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < kChEntries; ++k)
      ok = file.Write(ChannelSection(c), kScanChannelKeys[k], ValueText(ScanEntry(kScanParamTable, ScanChannelEntry(c, k)).value)) && ok;
  return SaveCommentLines(file, file.Word(kCommentSection), kCommentKeys, comment) && ok;
}

int LoadScannerSetupFile(ProfileFile& file, bool reset, std::string* comment, int64_t now) {
  ScannerSetupState& s = ScannerSetup();
  if (reset) {
    if (comment) comment->clear();
    ResetScannerSetup(now);
  }
  for (int c = 0; c < 4; ++c) {
    int64_t values[kChEntries];
    for (int k = 0; k < kChEntries; ++k)
      if (!ReadWhole(file, ChannelSection(c), kScanChannelKeys[k], &values[k])) return 0;
    for (int k = 0; k < kChEntries; ++k) StoreScanValue(ScanEntry(kScanParamTable, ScanChannelEntry(c, k)), values[k]);
  }
  for (int t = 0; t < kScanTables; ++t) {
    for (int i = 0; i < ScanEntryCount(t); ++i) {
      ScanParamEntry& e = ScanEntry(t, i);
      if (!e.key[0]) continue;
      int64_t value = 0;
      if (!ReadWhole(file, kSections[t], e.key, &value)) return 0;
      const bool taken = StoreScanValue(e, value) == 1;
      // The reference temperature of the file is in the file's unit.
      if (taken && t == kScanSensorTable && i == kSnExternalReference) s.heldUnit = static_cast<int16_t>(s.tables[t][kSnUnit].value);
    }
  }
  if (comment) *comment = LoadCommentLines(file, file.Word(kCommentSection), kCommentKeys);
  return 1;
}

}  // namespace family_i
