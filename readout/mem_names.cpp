/*
 * Checks a typed start date and builds output file names by plain text work, without touching a
 * file or shared state. A per-device name is first taken apart by SplitPerDeviceName and then put
 * together by PerDeviceFileName for each device number. The export names get a kind letter and an
 * extension, with length limits that apply to the part after the last backslash and not to the
 * folder.
 */
#include "readout/mem_names.h"

#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"
#include "core/model/time_base.h"

namespace {

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table unchecked and must be 1 to 12.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Cuts the name part (after the last backslash) of a path to n characters.
void CutNamePart(char* path, size_t n) {
  // The extension counts towards n: "abc.dbf" has 7 characters here.
  char* slash = std::strrchr(path, '\\');
  char* name = slash ? slash + 1 : path;
  if (std::strlen(name) > n) name[n] = 0;
}

char KindLetter(int kind) { return kind == 0 ? 'S' : 'E'; }

}  // namespace

int ParseReadFromDate(const char* text, double now, double* time, char* normalized, size_t size) {
  char copy[50];
  CopyBounded(copy, text ? text : "", sizeof copy);
  TrimBlanks(copy);
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  char rest = 0;
  // The final %c catches text after the minutes: it makes the count 6, which is refused, as is 4,
  // an hour without minutes.
  const int n = std::sscanf(copy, "%d.%d.%d %d:%d %c", &day, &month, &year, &hour, &minute, &rest);
  if (n != 3 && n != 5) return 0;
  if (n == 3) hour = minute = 0;
  // So 5 becomes 2005 and 95 becomes 1995, which the range test below then refuses; 99 passes as
  // 1999.
  if (year >= 0 && year <= 89)
    year += 2000;
  else if (year >= 90 && year <= 99)
    year += 1900;
  // The month is tested before DaysInMonth is reached, which keeps its table index in range.
  if (year < 1999 || year > 2099 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return 0;
  const double t = MakeTimeOf(year, month, day, hour, minute, 0);
  // Written as negations so that a NaN fails too. Both outputs are still untouched at this point
  // and are set on success alone.
  if (!(t > 0) || !(t < now - 1e-7)) return 0;
  *time = t;
  std::snprintf(normalized, size, "%02d.%02d.%04d %02d:%02d", day, month, year, hour, minute);
  return 1;
}

int SplitPerDeviceName(const char* chosen, char* base, size_t baseSize, char* extension, size_t extSize) {
  CopyBounded(base, chosen, static_cast<int>(baseSize));
  extension[0] = 0;
  char* slash = std::strrchr(base, '\\');
  char* dot = std::strrchr(base, '.');
  // The dot must follow the last backslash, so one in a folder name is ignored. "C:\d\meter.bin"
  // splits into "C:\d\meter" and ".bin"; ".data" has 5 characters and stays in the name.
  if (dot && (!slash || dot > slash) && std::strlen(dot) <= 4) {
    CopyBounded(extension, dot, static_cast<int>(extSize));
    *dot = 0;
  }
  const char* name = slash ? slash + 1 : base;
  return std::strlen(name) <= 25 ? 1 : 0;
}

void PerDeviceFileName(const char* base, const char* extension, int k, char* out, size_t size) {
  std::snprintf(out, size, "%s%02d%s", base, k + 1, extension);
}

void ExportFileName(const char* chosen, int kind, char* out, size_t size) {
  char path[300];
  CopyBounded(path, chosen, sizeof path);
  CutNamePart(path, 25);
  char* slash = std::strrchr(path, '\\');
  char* name = slash ? slash + 1 : path;
  char* dot = std::strrchr(name, '.');
  // Event text keeps an extension the name already has and gets no letter.
  if (kind == 2) {
    if (!dot) {
      CutNamePart(path, 28);
      std::strcat(path, ".HUE");
    }
    CopyBounded(out, path, static_cast<int>(size));
    return;
  }
  if (dot) *dot = 0;
  const char letter = KindLetter(kind);
  char renamed[sizeof path + 1];  // the kind's letter and the name, whole
  // A name that already begins with the letter gets no second one: for kind 0 "summer.x" gives
  // "Summer.DBF", while "abc" gives "Sabc.DBF".
  if (name[0] == letter || name[0] == letter + ('a' - 'A'))
    std::snprintf(renamed, sizeof renamed, "%c%s", letter, name + 1);
  else
    std::snprintf(renamed, sizeof renamed, "%c%s", letter, name);
  *name = 0;
  // The name was copied to renamed first, because it lies inside path, which now holds just the
  // folder.
  std::snprintf(out, size, "%s%s", path, renamed);
  CutNamePart(out, 28);
  const size_t len = std::strlen(out);
  if (len + 5 <= size) std::strcat(out, ".DBF");
}

int AutoExportFileName(const char* resultName, int kind, int bothExports, char* out, size_t size) {
  char path[300];
  CopyBounded(path, resultName, 258);
  if (bothExports) {
    char* slash = std::strrchr(path, '\\');
    if (!slash) return 0;
    const size_t part = std::strlen(slash);
    // With the backslash counted, 2 to 27 means a name of 1 to 26 characters.
    if (part < 2 || part > 27) return 0;
    char name[300];
    // Copied out because the print below writes over the same place. "C:\r\res1" becomes
    // "C:\r\Eres1" for events.
    CopyBounded(name, slash + 1, sizeof name);
    std::snprintf(slash + 1, sizeof path - (slash + 1 - path), "%c%s", KindLetter(kind), name);
  }
  std::snprintf(out, size, "%s.DBF", path);
  return 1;
}
