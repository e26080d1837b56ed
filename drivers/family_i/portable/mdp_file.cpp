/*
 * Saves the meter's parameter tables and a comment to a sectioned key file and loads them back.
 * Both directions walk the same section and key lists, and the current device class decides which
 * rows take part. Loading therefore settles the class from the file's device make before it
 * touches a row. Rows are changed in place in the shared set-up, so a load that stops at a bad
 * number leaves the earlier rows changed.
 */
#include "drivers/family_i/portable/mdp_file.h"

#include <cmath>
#include <cstdio>

#include "common/driver_text.h"
#include "drivers/family_i/portable/library_strings.h"
#include "drivers/family_i/portable/mdp_keywords.h"
#include "drivers/family_i/portable/meter_tables.h"

namespace family_i {

namespace {

constexpr int kCommentMost = 400;
constexpr int kTextRefusedClass = 21915;
constexpr int kCaptionOpen = 21625;
constexpr int kTextNotASetupFile = 21921;
constexpr int kTextNotANumber = 21922;

// Indexed by table number, so the order must match the numbering that MeterRow uses.
const int kSections[kMeterTables] = {kSectionGeneral, kSectionTrigger, kSectionSensor, kSectionGenerator};
const int kCommentKeys[5] = {kKeyCommentLine1, kKeyCommentLine2, kKeyCommentLine3, kKeyCommentLine4,
                             kKeyCommentLine5};

struct WordEntry {
  int id;
  const char* text;
};
const WordEntry kWords[] = {
#define MDP_WORD(name, id, text) {id, text},
#include "drivers/family_i/portable/mdp_keywords.inc"
#undef MDP_WORD
};

// A row with key 0 is never stored. The class is read at each call, so it must be set before a
// section is loaded.
bool RowInFile(const MeterParamEntry& row) { return row.key != 0 && (row.classMask & MeterSetup().kindClass); }

bool SaveParamSection(ProfileFile& file, int table, const std::string& section) {
  bool ok = true;
  for (int i = 0; i < MeterRowCount(table); ++i) {
    const MeterParamEntry& row = MeterRow(table, i);
    if (!RowInFile(row)) continue;
    char text[32];
    std::string value;
    if (row.kind == kParamList) {
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(row.value));
      value = text;
    } else {
      // For rows that are not lists, count can hold a format code; for list rows it is the number
      // of choices.
      value = MdpValueText(ParamRealValue(row), row.count == kCodeDate);
    }
    // Write stands left of && so that one failed write does not skip the remaining rows.
    ok = file.Write(section, file.Word(row.key), value) && ok;
  }
  return ok;
}

// 1 read; 0 at a value that is no number.
int LoadParamSection(ProfileFile& file, int table, const std::string& section, std::string* badKey) {
  for (int i = 0; i < MeterRowCount(table); ++i) {
    MeterParamEntry& row = MeterRow(table, i);
    if (!RowInFile(row)) continue;
    const std::string key = file.Word(row.key);
    const std::string text = file.Read(section, key, 29);
    // A missing or empty entry keeps the row's present value, so without a prior reset the file is
    // laid over the current set-up.
    if (text.empty()) continue;
    double x = 0;
    if (!ParseNumber(text.c_str(), &x, -1, DriverTextSet::kMultimeter)) {
      *badKey = key;
      return 0;
    }
    if (row.kind != kParamList) {
      StoreParamValue(row, x);
    } else if (x >= 0 && x < row.count) {
      row.value = static_cast<int32_t>(x);
    } else {
      // A choice beyond the list is no choice at all: the row keeps its
      // value, as a number outside its limits does.
      Warn(MeterSetup().ui, 21520, 21521);
    }
  }
  return 1;
}

}  // namespace

const char* MdpWordText(int id) {
  for (const WordEntry& w : kWords)
    if (w.id == id) return w.text;
  return "";
}

std::string ProfileFile::Word(int id) { return LibraryString(id); }

// Searches backwards for the last filled line, so inner blank lines survive and trailing ones are
// dropped: "a", "", "c", "", "" gives a, a blank line and c.
std::string LoadCommentLines(ProfileFile& file, const std::string& section, const int keys[5]) {
  int last = 0;
  for (int n = 4; n >= 1; --n) {
    if (!file.Read(section, file.Word(keys[n]), kCommentMost).empty()) {
      last = n;
      break;
    }
  }
  std::string comment;
  for (int n = 0; n <= last; ++n) {
    const std::string line = file.Read(section, file.Word(keys[n]), kCommentMost);
    const std::string joined = n == 0 ? line : comment + "\r\n" + line;
    // The limit counts the CR LF pairs too; a line that would pass it is left out, and a shorter
    // later one may still fit.
    if (joined.size() > kCommentMost) continue;
    comment = joined;
  }
  return comment;
}

bool SaveCommentLines(ProfileFile& file, const std::string& section, const int keys[5], const std::string& comment) {
  bool ok = true;
  for (int n = 0; n < 5; ++n) ok = file.Write(section, file.Word(keys[n]), CommentLine(comment, n, kCommentMost)) && ok;
  return ok;
}

// LoadMdpFile holds the reverse mapping, where -1 becomes class 1; change both together.
int DeviceMakeOf(uint8_t kindClass) {
  switch (kindClass) {
    case 8: return 2;
    case 4: return 1;
    case 2: return 0;
    default: return -1;
  }
}

// Lines count from 0 and end at CR, with a following LF swallowed; an LF alone does not split. A
// line beyond the end gives empty text, and a long one is cut at most characters.
std::string CommentLine(const std::string& comment, int n, int most) {
  size_t at = 0;
  for (int skip = 0; skip < n; ++skip) {
    while (at < comment.size() && comment[at] != '\r') ++at;
    if (at >= comment.size()) return "";
    ++at;
    if (at < comment.size() && comment[at] == '\n') ++at;
  }
  size_t end = at;
  while (end < comment.size() && comment[end] != '\r' && end - at < static_cast<size_t>(most)) ++end;
  return comment.substr(at, end - at);
}

std::string MdpValueText(double x, bool wholeDigits) {
  if (!wholeDigits || std::fabs(x) < 1e6) {
    char text[48];
    FormatEngineering(text, sizeof text, x);
    return text;
  }
  // Dates are seconds in the thousands of millions: the usual five decimals
  // would move them by hours, so every digit is written.
  std::string sign = x < 0 ? "-" : "";
  x = std::fabs(x);
  int e = 0;
  while (x >= 1000) {
    x /= 1000;
    e += 3;
  }
  char text[48];
  // The exponent doubles as the number of decimals, which reaches the units digit: 1234567890
  // becomes 1.234567890E9.
  std::snprintf(text, sizeof text, "%s%.*fE%d", sign.c_str(), e, x, e);
  return text;
}

bool SaveMdpFile(ProfileFile& file, const std::string& comment) {
  const std::string general = file.Word(kSectionGeneral);
  char make[8];
  std::snprintf(make, sizeof make, "%d", DeviceMakeOf(MeterSetup().kindClass));
  bool ok = file.Write(general, file.Word(kKeyDeviceMake), make);
  ok = SaveCommentLines(file, general, kCommentKeys, comment) && ok;
  for (int t = 0; t < kMeterTables; ++t) ok = SaveParamSection(file, t, file.Word(kSections[t])) && ok;
  return ok;
}

// Returns 1 when loaded, else 0. An unknown make, or a class differing from the current one while
// devicesListed is set, is refused before anything changes.
int LoadMdpFile(ProfileFile& file, bool clearFirst, std::string* comment, bool devicesListed, int64_t now) {
  MeterSetupState& s = MeterSetup();
  const std::string general = file.Word(kSectionGeneral);
  const std::string make = file.Read(general, file.Word(kKeyDeviceMake), 49);
  uint8_t cls;
  if (make == "2") cls = 8;
  else if (make == "1") cls = 4;
  else if (make == "0") cls = 2;
  else if (make == "-1") cls = 1;
  else {
    Warn(s.ui, kTextNotASetupFile, kCaptionOpen);
    return 0;
  }
  if (devicesListed && cls != s.kindClass) {
    if (s.ui) {
      std::string text = s.ui->Text(kTextRefusedClass, 79) + DeviceClassText(cls);
      s.ui->Warning(text, kCaptionOpen);
    }
    return 0;
  }
  if (clearFirst) {
    if (comment) comment->clear();
    ResetMeterSetup(now);
  }
  // Set after the reset, so the file's class stands whatever the reset leaves, and before the
  // sections, whose rows are filtered by it.
  s.kindClass = cls;
  if (comment) *comment = LoadCommentLines(file, general, kCommentKeys);
  for (int t = 0; t < kMeterTables; ++t) {
    std::string badKey;
    if (!LoadParamSection(file, t, file.Word(kSections[t]), &badKey)) {
      if (s.ui) s.ui->Warning(s.ui->Text(kTextNotANumber, 255) + " " + badKey, kCaptionOpen);
      return 0;
    }
  }
  s.rememberedUnit = static_cast<int16_t>(MeterRow(kSensorTable, kSensUnit).value);
  return 1;
}

}  // namespace family_i
