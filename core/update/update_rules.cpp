/*
 * Finds newer program versions in a downloaded text index and holds the rules around fetching
 * them. ParseUpdateIndex cuts the page into lines, TakeLine searches each for an archive name, and
 * the best update (same major version) and upgrade (higher major version) end up in
 * UpdateCandidates. The remaining functions are independent of that parse: they decide when a
 * reminder is due, whether downloaded data is acceptable, and which paths and progress text to
 * use.
 */
#include "core/update/update_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"

const char kUpdateIndexAddress[] = "http://www.veltrano.example/update/zv1s.txt";

const char* SupportPageAddress(int language) {
  return language == 1 ? "https://www.veltrano.example/de/support" : "https://www.veltrano.example/support";
}

void ClearCandidates(UpdateCandidates* c) { memset(c, 0, sizeof *c); }

bool AnyCandidate(const UpdateCandidates& c) { return c.update.version > 0 || c.upgrade.version > 0; }

// Falls back to the upgrade even when its version is 0, so call AnyCandidate first to learn
// whether there is anything to choose.
const UpdateCandidate& ChosenCandidate(const UpdateCandidates& c, bool updateChecked) {
  return c.update.version > 0 && updateChecked ? c.update : c.upgrade;
}

namespace {

constexpr char kArchivePattern[] = "ZV1S#.ZIP";
constexpr int kPatternLength = sizeof kArchivePattern - 1;
constexpr int kMaxVersionDigits = 19;
constexpr int kMaxLine = 251;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The pattern at this position: the length of the matched text, the digits'
// start and count; 0 when it does not match.
int MatchAt(const char* line, int length, int at, int* digitsAt, int* digits) {
  int i = at;
  for (const char* p = kArchivePattern; *p; ++p) {
    if (*p == '#') {
      const int first = i;
      while (i < length && IsDigit(line[i])) ++i;
      const int n = i - first;
      if (n < 1 || n > kMaxVersionDigits) return 0;
      *digitsAt = first;
      *digits = n;
      continue;
    }
    // Only the line's character is converted, so the pattern itself must stay in upper case.
    if (i >= length || toupper(static_cast<unsigned char>(line[i])) != *p) return 0;
    ++i;
  }
  return i - at;
}

// A line ends at a control character; a tab belongs to the line.
bool EndsLine(unsigned char c) { return (c < 32 && c != '\t') || c == 127; }

void TakeLine(char* line, UpdateCandidates* out) {
  TrimBlanks(line);
  if (!line[0] || line[0] == ';') return;
  const int length = static_cast<int>(strlen(line));
  int start, matchLength, version;
  if (!FindArchiveName(line, length, &start, &matchLength, &version)) return;
  // This also drops the -1 that FindArchiveName reports for a name with too many digits.
  if (version < 600 || version > 2000) return;
  const int major = kProgramVersion / 100, minor = kProgramVersion % 100;
  UpdateCandidate* target = nullptr;
  // If the program were version 710, 712 would be an update and 800 an upgrade. The strict
  // comparisons keep the earlier line when two offer the same version.
  if (version / 100 == major && version % 100 > minor) {
    if (version > out->update.version) target = &out->update;
  } else if (version / 100 > major && version > out->upgrade.version) {
    target = &out->upgrade;
  }
  if (!target) return;
  target->version = version;
  snprintf(target->archive, sizeof target->archive, "%.*s", matchLength, line + start);
  // The address is everything before the name plus the name, and the rest of the line is dropped:
  // "pub/zv1s712.zip new" gives "pub/zv1s712.zip".
  snprintf(target->address, sizeof target->address, "%.*s%s", start, line, target->archive);
}

}  // namespace

int FindArchiveName(const char* line, int length, int* start, int* matchLength, int* version) {
  for (int at = 0; at <= length - kPatternLength - 1; ++at) {
    int digitsAt = 0, digits = 0;
    const int n = MatchAt(line, length, at, &digitsAt, &digits);
    if (!n) continue;
    *start = at;
    *matchLength = n;
    // More than four digits are beyond any version; they would not fit.
    int v = -1;
    if (digits <= 4) {
      v = 0;
      for (int i = 0; i < digits; ++i) v = v * 10 + (line[digitsAt + i] - '0');
    }
    *version = v;
    return 1;
  }
  return 0;
}

// The page needs no terminating zero, because size bounds every read, and a last line without a
// line end still counts.
void ParseUpdateIndex(const char* page, long size, UpdateCandidates* out) {
  ClearCandidates(out);
  long at = 0;
  while (at < size) {
    char line[kMaxLine + 1];
    int length = 0;
    // The line, cut at 251 characters: the rest of a longer one is skipped.
    while (at < size && !EndsLine(static_cast<unsigned char>(page[at]))) {
      if (length < kMaxLine) line[length++] = page[at];
      ++at;
    }
    // Then every control character, zero bytes included, up to the next line.
    while (at < size && EndsLine(static_cast<unsigned char>(page[at]))) ++at;
    line[length] = 0;
    TakeLine(line, out);
  }
}

void VersionText(int version, char* out, int size) {
  snprintf(out, static_cast<size_t>(size), "%d.%02d", version / 100, version % 100);
}

namespace {
const int32_t kReminderSeconds[kReminderEntries] = {604800, 1209600, 2592000, 5184000, 15552000, 31536000};
}  // namespace

int32_t ReminderSeconds(int entry) {
  return kReminderSeconds[entry >= 0 && entry < kReminderEntries ? entry : 0];
}

int ReminderEntryFor(int32_t interval) {
  // Picks the shortest entry that covers the interval: 1000000 seconds gives entry 1 (1209600). An
  // interval above the longest entry gives entry 0.
  for (int i = 0; i < kReminderEntries; ++i)
    if (kReminderSeconds[i] >= interval) return i;
  return 0;
}

bool UpdateReminderDue(int32_t interval, int64_t lastCheck, int64_t now) {
  // The upper bound is 367 days, so the longest reminder entry of 365 days still passes. The sum
  // is made in 64 bits and cannot overflow for ordinary times.
  return interval > 0 && interval < 31708800 && now >= lastCheck + interval;
}

bool DownloadHeadAccepted(int kind, const uint8_t* data, long n) {
  if (kind == kDownloadAny) return true;
  if (n < kDownloadHeadBytes) return false;
  if (kind == kDownloadProgram) return data[0] == 'M' && data[1] == 'Z';
  // An LHA header starts with its size and checksum bytes, so the method "-lh5-" begins at offset
  // 2 and its 'l' sits at 3. Archives whose first member uses -lh0- or -lh4- are refused here,
  // although ExtractMember can read them.
  return data[3] == 'l' && data[4] == 'h' && data[5] == '5';
}

// Subtracting from the limit instead of adding the piece avoids overflow for a huge piece. The
// total stays below kDownloadLimit.
bool DownloadPieceFits(long received, long piece) { return piece <= kDownloadLimit - 1 - received; }

void DownloadProgressText(long received, char* out, int size) {
  // Progress is measured against an assumed 2600000 bytes, so 1300000 gives 50, and larger
  // downloads stay at 99. Testing first also keeps the product within a 32-bit long.
  const long percent = received > 2599999 ? 99 : received * 100 / 2600000;
  snprintf(out, static_cast<size_t>(size), "%ld%%", percent);
}

int UpdatePaths(const char* tempFolder, const char* archive, char* setupFolder, char* archivePath, int size) {
  const size_t n = strlen(tempFolder);
  if (n == 0 || n > 160) return 0;
  // No separator is inserted, so tempFolder must already end in one.
  const int a = snprintf(setupFolder, static_cast<size_t>(size), "%sZVisSetup", tempFolder);
  const int b = snprintf(archivePath, static_cast<size_t>(size), "%s%s", tempFolder, archive);
  // snprintf returns the length the full text needs, so a result of size or more means the path
  // was cut.
  return a > 0 && a < size && b > 0 && b < size ? 1 : 0;
}
