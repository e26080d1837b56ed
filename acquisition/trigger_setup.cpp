/*
 * Turns the texts typed for a triggered recording into checked values: a start time, a limit value
 * with its unit, and the folder, name and count of a numbered file series. Limit parsing and the
 * unit list both read the function table of ChannelModel(), whose entries count from 1. The start
 * parser hands its message id back to the caller, while the file check shows its messages itself
 * through LinkMessage. CheckAutoFileNames yields the first number to write, and
 * StoreAutoFileChoice puts a choice into the settings and the running series.
 */
#include "acquisition/trigger_setup.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/links_host.h"
#include "common/file_helpers.h"
#include "common/folder_helpers.h"
#include "common/platform.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/sample_text.h"
#include "core/settings/settings_state.h"

namespace {

enum : int {
  kMsgBadStart = 6065,
  kMsgStartTooFar = 6066,
  kMsgStartTooNear = 6067,
  kMsgNoFolder = 7203,
  kMsgNoName = 7204,
  kMsgBadCount = 7205,
  kMsgSeriesOne = 7206,
  kMsgSeriesMany = 7207,
  kMsgContinueSeries = 7208,
  kMsgContinueSeriesOne = 7217,  // one file can still follow
  kMsgCannotDelete = 7209,
  kMsgCannotCreate = 6003,
  kMsgCannotMakeFolder = 7219,
};

// Letters are compared through unsigned char because toupper is undefined for negative values,
// which signs above 127 can have. The closing comparison is true only when both texts ended
// together, so "mV" and "mVx" differ.
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// A function's unit text without its blanks (" V" -> "V").
std::string UnitWord(const FunctionEntry& f) {
  std::string s;
  for (const char* p = f.Unit; *p && p < f.Unit + sizeof f.Unit; ++p)
    if (*p != ' ') s += *p;
  return s;
}

// The short forms users type: "O" for Ohm (after a k or M prefix too), a
// leading U for micro and "C" for degrees Celsius. The letter case of the
// prefix is kept: it tells milli from mega.
std::string ExpandUnitAliases(std::string w) {
  // A prefix is skipped only when something follows it: "kO" has its O at index 1 and becomes
  // "kOhm", while a lone "O" is matched at index 0.
  size_t at = (w.size() > 1 && std::strchr("mMkK", w[0])) ? 1 : 0;
  if (w.size() == at + 1 && (w[at] == 'O' || w[at] == 'o')) w = w.substr(0, at) + "Ohm";
  if (!w.empty() && (w[0] == 'U' || w[0] == 'u')) w[0] = kMicroSign;
  if (w == "C" || w == "c") w = std::string(1, kDegreeSign) + "C";
  return w;
}

// The function whose unit is the word: the exact spelling first; in any
// letter case only when that leaves no doubt (no "mW" beside "MW").
int FindUnitFunction(const std::string& word) {
  const ChannelModelState& m = ChannelModel();
  if (!m.Functions) return -1;
  for (int i = 1; i <= m.FunctionCount; ++i)
    if (UnitWord(m.Functions[i]) == word) return i;
  // Several functions may share one unit spelling. The first of them is returned, and only a
  // differently spelled match makes the word ambiguous.
  int found = -1;
  std::string foundWord;
  for (int i = 1; i <= m.FunctionCount; ++i) {
    std::string u = UnitWord(m.Functions[i]);
    if (!SameIgnoringCase(u.c_str(), word.c_str())) continue;
    if (found < 0) {
      found = i;
      foundWord = u;
    } else if (u != foundWord) {
      return -1;  // "MW" and "mW" both fit "mw": the user must say which
    }
  }
  return found;
}

// Family I lists its voltage and current functions per coupling; a limit
// always names the DC function of its range.
int FamilyIFunction(int i) {
  // The DC functions 3, 4 and 7 to 9 map to themselves, so applying this twice does no harm.
  switch (i) {
    case 1:
    case 5: return 3;
    case 2:
    case 6: return 4;
    case 10: return 7;
    case 11: return 8;
    case 12: return 9;
    default: return i;
  }
}

// True for the last two entries of the function table, so it depends on their staying at its end.
bool IsLutOrCal(int i) {
  const ChannelModelState& m = ChannelModel();
  return i >= m.FunctionCount - 1;
}

}  // namespace

// Goes to the next higher multiple of ten: 25 gives 30 and 30 gives 40. At 100 the step would
// leave the range, so the share stays.
int PreTriggerStepUp(int share) {
  if (share < 0) share = 0;
  if (share > 100) share = 100;
  int next = share / 10 * 10 + 10;
  return next > 100 ? share : next;
}

// Rounds up to a ten before subtracting one, so 25 gives 20 and 30 also gives 20. At 0 the share
// stays.
int PreTriggerStepDown(int share) {
  if (share < 0) share = 0;
  if (share > 100) share = 100;
  int next = (share + 9) / 10 * 10 - 10;
  return next < 0 ? share : next;
}

// Result is 0 for a start taken as entered or for no start at all (Start stays 0), 1 when the
// moment differs from the entry, and -1 with a MessageId when it is refused. Missing date parts
// come from now, missing time parts are zero.
TriggerStart ParseTriggerStartText(const char* dateText, const char* timeText, const WallClock& now) {
  TriggerStart r{};
  char date[64];
  std::snprintf(date, sizeof date, "%s", dateText ? dateText : "");
  for (char* p = date; *p; ++p)
    if (*p == '/') *p = '.';
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  int nd = std::sscanf(date, "%d.%d.%d", &day, &month, &year);
  int nt = std::sscanf(timeText ? timeText : "", "%d:%d:%d", &hour, &minute, &second);
  // sscanf returns EOF, a negative number, for an empty text; it counts as no fields here.
  if (nd < 0) nd = 0;
  if (nt < 0) nt = 0;
  if (nd == 0 && nt == 0) return r;  // no start time

  int y = now.year, mo = now.month, d = now.day;
  bool valid = true;
  if (nd >= 3) {
    // A short year counts from 1900, so 125 means 2025. The common check below still limits the
    // result to 1996 to 2030.
    if (year >= 96 && year <= 200)
      y = 1900 + year;
    else if (year >= 1996 && year <= 2030)
      y = year;
    else
      valid = false;
  }
  if (nd >= 2) mo = month;
  if (nd >= 1) d = day;
  if (nt < 3) second = 0;
  if (nt < 2) minute = 0;
  if (nt < 1) hour = 0;
  // The day is only checked against 31, whatever the month. A date such as 31.4. passes here and
  // shows up in the comparison after SplitTime.
  valid = valid && y >= 1996 && y <= 2030 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && hour >= 0 &&
          hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
  if (!valid) {
    r.Result = -1;
    r.MessageId = kMsgBadStart;
    return r;
  }
  // Kept before any move forward, so that the final comparison reports a moved date as well as one
  // the calendar changed.
  const int enteredY = y, enteredMo = mo, enteredD = d;
  const double nowTime = MakeTimeOf(now.year, now.month, now.day, now.hour, now.minute, now.second);
  double t = MakeTimeOf(y, mo, d, hour, minute, second);
  // A date typed with its year is not moved and goes on to the range check. With a day alone the
  // month advances: on the 15th, "10" means the 10th of next month. With a time alone the day
  // advances.
  if (t <= nowTime && nd < 3) {
    // A past moment without a year means the next time it comes round.
    if (nd == 2) {
      ++y;
    } else if (nd == 1) {
      if (++mo > 12) mo = 1, ++y;
    } else if (++d > 31) {
      d = 1;
      if (++mo > 12) mo = 1, ++y;
    }
    t = MakeTimeOf(y, mo, d, hour, minute, second);
  }
  const double ahead = t - nowTime;
  if (ahead < kTriggerMinStartAhead || ahead > kTriggerMaxStartAhead) {
    r.Result = -1;
    r.MessageId = ahead < kTriggerMinStartAhead ? kMsgStartTooNear : kMsgStartTooFar;
    return r;
  }
  TimeParts tp;
  DateParts dp;
  SplitTime(t, &tp, &dp);
  r.Start = t;
  r.Year = dp.year, r.Month = dp.month, r.Day = dp.day;
  r.Hour = tp.hour, r.Minute = tp.minute, r.Second = tp.second;
  r.Result = (r.Year != enteredY || r.Month != enteredMo || r.Day != enteredD || r.Hour != hour ||
              r.Minute != minute || r.Second != second)
                 ? 1
                 : 0;
  return r;
}

// A blank text is no error: it returns 0 and leaves *out as the caller set it. Text that cannot be
// read as a limit returns -1, also without touching *out.
int ParseLimitValue(SampleValue* out, const char* text, int width) {
  std::string s = text ? text : "";
  if (s.find_first_not_of(' ') == std::string::npos) return 0;
  for (char& c : s)
    if (c == ',') c = '.';
  double number = 0;
  char word[64] = "", extra[64] = "";
  // Exactly two fields are required. A bare number gives 1 and a further word gives 3, so both are
  // refused.
  if (std::sscanf(s.c_str(), "%lf %63s %63s", &number, word, extra) != 2) return -1;
  const ChannelModelState& m = ChannelModel();
  // The limit applies to the number as typed, before the unit's factor. The 0.1 lets a value
  // slightly above the largest number through.
  if (!std::isfinite(number) || std::fabs(number) > m.Display.LargestNumber + 0.1) return -1;
  int i = FindUnitFunction(ExpandUnitAliases(word));
  if (i < 0) return -1;
  // Must come before the factor, range and coupling are read, so that all three belong to the DC
  // function.
  if (m.Family == kFamilyI) i = FamilyIFunction(i);

  SampleValue v{};
  v.Value = number * m.Functions[i].Factor;
  v.Range = i;
  const double a = std::fabs(number);
  const double F = m.Display.LargestNumber;
  // Chosen from the typed number, not the scaled value. If F were 4000, 250 would give 3, 25 would
  // give 2 and 1.5 would give 1; a number just above F, let in by the tolerance, gives 0.
  v.DecPos = a > F ? 0 : a > F / 10 ? 4 : a > F / 100 ? 3 : a > F / 1000 ? 2 : 1;
  v.Coupling = m.Functions[i].DefCoupling;
  v.State = kStateValid;
  FormatSampleValue(v, width);
  *out = v;
  return 0;
}

// Lists the units by quantity, then by function, and returns how many were written, at most max.
// The last two table entries are left out.
int LimitUnitEntries(char (*out)[kLimitUnitTextSize], int max) {
  const ChannelModelState& m = ChannelModel();
  int n = 0;
  if (!m.Functions || !m.Quantities) return 0;
  for (int q = 0; q < m.QuantityCount; ++q)
    for (int i = 1; i <= m.FunctionCount; ++i) {
      const FunctionEntry& f = m.Functions[i];
      if (f.Quantity != q || IsLutOrCal(i)) continue;
      const QuantityEntry& qe = m.Quantities[q];
      for (int p = 0; p < qe.PrefixCount && p < kMaxPrefixes; ++p) {
        char entry[kLimitUnitTextSize];
        // The unit's first character is the prefix place: " V" with the prefix m becomes "mV".
        std::snprintf(entry, sizeof entry, "%c%s", qe.Prefixes[p], f.Unit[0] ? f.Unit + 1 : "");
        bool known = false;
        for (int k = 0; k < n && !known; ++k) known = std::strcmp(out[k], entry) == 0;
        // Repeats are dropped before the space check, so a full list ends the search only when a
        // new unit turns up.
        if (known) continue;
        if (n >= max) return n;
        std::memcpy(out[n++], entry, sizeof entry);
      }
    }
  return n;
}

// Returns a position counted from 1, with 0 for no match. The comparison includes the prefix
// place, so a blank there must also stand in the entry.
int LimitUnitEntryOf(const SampleValue& v, const char (*entries)[kLimitUnitTextSize], int count) {
  const ChannelModelState& m = ChannelModel();
  if (v.Range <= 0 || v.Range > m.FunctionCount || !m.Functions) return 0;
  const char* unit = m.Functions[v.Range].Unit;
  for (int k = 0; k < count; ++k)
    if (std::strcmp(entries[k], unit) == 0) return k + 1;
  return 0;
}

// Takes the last function's unit, which LimitUnitEntries leaves out.
const char* PercentLimitUnit() {
  const ChannelModelState& m = ChannelModel();
  return m.Functions ? m.Functions[m.FunctionCount].Unit : "";
}

// Returns the first file number of the series, 1 to 999, or 0 when the input is refused or the
// user cancels. It can create the folder and delete existing files of the series on the way.
int CheckAutoFileNames(void* owner, const char* folder, const char* name, int count) {
  if (!folder || !*folder) return LinkMessage(owner, kMbIconWarning, kMsgNoFolder), 0;
  if (!name || !*name) return LinkMessage(owner, kMbIconWarning, kMsgNoName), 0;
  if (count < 1 || count > 999) return LinkMessage(owner, kMbIconWarning, kMsgBadCount), 0;

  // A relative folder lies beside the program, as the recording writer
  // takes it: the current folder follows the file dialogs.
  char programFolder[kMaxPath + 16], resolved[kMaxPath + 1];
  FileHost().ProgramFolder(programFolder);
  if (!PathInFolder(programFolder, folder, resolved, sizeof resolved))
    return LinkMessage(owner, kMbIconWarning, kMsgNoFolder), 0;
  std::string dir = resolved;
  if (dir.back() != '\\' && dir.back() != '/') dir += kPathSeparator;
  char full[kMaxPath + 1];
  std::string nameOnly = std::string(name) + "001.MDF";
  // The name is tried alone first, so that a bad name gets its own message and a failure of the
  // joined path can be put down to the folder.
  if (!FullPathName(nameOnly.c_str(), full)) return LinkMessage(owner, kMbIconWarning, kMsgNoName), 0;
  std::string first = dir + nameOnly;
  if (first.size() >= kMaxPath || !FullPathName(first.c_str(), full))
    return LinkMessage(owner, kMbIconWarning, kMsgNoFolder), 0;

  // A folder that is not there yet is made, with its missing parents, so
  // that the series can begin in it.
  if (!FolderExists(dir.c_str()) && !MakeFolderPath(dir.c_str())) {
    // Trailing separators are cut for the message, but one character is kept so that a root folder
    // still shows.
    std::string shown = FullPathName(dir.c_str(), full) ? full : dir;
    while (shown.size() > 1 && IsPathSeparator(shown.back())) shown.pop_back();
    return LinkMessage(owner, kMbIconError, kMsgCannotMakeFolder, shown.c_str()), 0;
  }

  // The series already in the folder: name, three digits, ".MDF" in any case.
  const size_t nameLen = std::strlen(name);
  // Indexed by file number, 1 to 999; slot 0 stays empty because 000 is skipped and a lowest of 0
  // means none found yet.
  std::string present[1000];
  int lowest = 0, highest = 0;
  for (const std::string& f : FolderFileNames(dir.c_str())) {
    // Seven characters follow the name: three digits and ".MDF". The length test comes first and
    // keeps both substr calls in range.
    if (f.size() != nameLen + 7 || !SameIgnoringCase(f.substr(0, nameLen).c_str(), name) ||
        !SameIgnoringCase(f.substr(nameLen + 3).c_str(), ".MDF"))
      continue;
    const char* num = f.c_str() + nameLen;
    if (!std::isdigit(static_cast<unsigned char>(num[0])) ||
        !std::isdigit(static_cast<unsigned char>(num[1])) ||
        !std::isdigit(static_cast<unsigned char>(num[2])))
      continue;
    int n = (num[0] - '0') * 100 + (num[1] - '0') * 10 + (num[2] - '0');
    if (n <= 0) continue;
    present[n] = f;
    if (lowest == 0 || n < lowest) lowest = n;
    if (n > highest) highest = n;
  }
  if (highest > 0) {
    int answer = LinkMessage(owner, kMbYesNo | kMbIconWarning,
                             lowest == highest ? kMsgSeriesOne : kMsgSeriesMany, lowest, highest);
    if (answer == kIdYes) {
      // Ends as the highest file that could not be deleted, or 0. If 001 to 005 exist and only 003
      // resists, the series goes on at 004. Cancelling midway does not bring back files already
      // deleted.
      int kept = 0;
      for (int n = 1; n <= 999; ++n) {
        if (present[n].empty()) continue;
        std::string path = dir + present[n];
        if (FileDelete(path.c_str())) continue;
        if (LinkMessage(owner, kMbOkCancel | kMbIconError, kMsgCannotDelete, path.c_str()) != kIdOk) return 0;
        kept = n;
      }
      highest = kept;
    }
  }
  int firstNumber = 1;
  if (highest > 0) {
    if (highest > 998) return 0;
    // With 995 as the highest number four are left, so a count of 10 is asked about as 4.
    int left = 999 - highest;
    if (count > left) count = left;
    const int message = count == 1 ? kMsgContinueSeriesOne : kMsgContinueSeries;
    if (LinkMessage(owner, kMbOkCancel | kMbIconWarning, message, highest + 1, count) != kIdOk) return 0;
    firstNumber = highest + 1;
  }
  char path[kMaxPath + 16];
  std::snprintf(path, sizeof path, "%s%s%03d.MDF", dir.c_str(), name, firstNumber);
  // A trial creation shows that the folder accepts the file before recording starts. The number
  // lies above the series files found, so none of them is touched.
  FileHandle f = FileOpenWrite(path, nullptr, 1);
  if (f == kNoFile) return LinkMessage(owner, kMbIconError, kMsgCannotCreate, path), 0;
  FileClose(f);
  FileDelete(path);
  return firstNumber;
}

// The series copies are made from the settings fields after these were cut to size, so both hold
// the same text. A null folder or name is stored as empty.
void StoreAutoFileChoice(const AutoFileChoice& c) {
  RecordingSettings& r = Settings().Recording;
  AutoRecordSetup& series = FileHost().AutoSetup();
  std::snprintf(r.AutoDir, sizeof r.AutoDir, "%.*s", static_cast<int>(kTriggerFolderSize),
                c.Folder ? c.Folder : "");
  std::snprintf(r.AutoName, sizeof r.AutoName, "%.*s", static_cast<int>(kTriggerBaseNameSize),
                c.Name ? c.Name : "");
  std::snprintf(series.Folder, sizeof series.Folder, "%s", r.AutoDir);
  std::snprintf(series.BaseName, sizeof series.BaseName, "%s", r.AutoName);
  r.AutoFileCount = c.Count;
  r.TableTwin = c.Table != 0;
  series.DbaseTwin = r.TableTwin;
  series.AutoNaming = c.On != 0;
  // The file count is the repeat counter of the main loop: the series of
  // numbered files runs it down from here.
  series.FilesToWrite = c.Count;
  // With automatic naming off, the series keeps its previous file number.
  if (c.On) series.FileNumber = c.FirstNumber;
}
