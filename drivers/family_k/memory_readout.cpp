/*
 * Reads the event or interval block of a logger into a word buffer, and packs and unpacks the
 * small daily and statistics tables. ReadMemoryBlock checks whether the device keeps the block,
 * prepares the interval column header and calls XGetEventsBlock, which tries the fast read on some
 * program versions and otherwise fetches pages through registers. With a cut-off above 0, a trim
 * scan over the new words ends the read at the first older record. Scan position, group size and
 * progress count sit in the shared g_readout, so block reads must not overlap.
 */
#include "drivers/family_k/memory_readout.h"

#include <algorithm>

#include "common/driver_text.h"
#include "common/platform.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/trace_log.h"

namespace {

// Memory-access registers of the loggers.
constexpr int kBlockSelect = 564;
constexpr int kReadPointer = 565;
constexpr int kPageSize = 567;
constexpr int kPageStart = 648;

// Parameter table rows of the memory definition.
constexpr int kParSpauf = kParMemory + 2;
constexpr int kParIs0 = kParMemory + 5;
constexpr int kParQs0 = kParIs0 + 40;

// Two records are "older" only when they differ by more than this.
constexpr double kTimeTolerance = 0.00001;

ReadoutState g_readout;

BusTransport* Port() { return BusLink().port; }

void Pump() {
  if (SessionHooks().pumpMessages) SessionHooks().pumpMessages();
}

// One word to a register, with the device's acknowledgement.
bool WriteAccepted(int address, int reg, int value, bool retry) {
  const uint16_t word = static_cast<uint16_t>(value);
  return WriteWordsRetry(Port(), address, &word, reg, 1, retry) == 1;
}

// Milliseconds lie in words 0 and 1 and the day in words 2 and 3, high word first. The top bit of
// word 2 is masked out because TrimEventsByTime reads it as the mark of a short record.
double EventRecordTime(const uint16_t* r) {
  const int32_t ms = static_cast<int32_t>((static_cast<uint32_t>(r[0]) << 16) | r[1]);
  const int32_t day = static_cast<int32_t>((static_cast<uint32_t>(r[2] & 0x7FFF) << 16) | r[3]);
  return DayMsToTime1990(day, ms);
}

// Time, interval code and interval length of an interval record.
double IntervalRecordTime(const uint16_t* r, int* seconds) {
  // The low 29 bits reach 536,870,911, enough for the 86,400,000 ms of a day; the three bits above
  // carry the interval code.
  const uint32_t stamp = (static_cast<uint32_t>(r[0]) << 16) | r[1];
  const int32_t day = static_cast<int32_t>((static_cast<uint32_t>(r[2]) << 16) | r[3]);
  *seconds = IntervalSeconds(static_cast<int>(stamp >> 29));
  return DayMsToTime1990(day, static_cast<int32_t>(stamp & 0x1FFFFFFF));
}

// A record exactly at the cut-off is kept; times are in seconds, so a difference of up to 10
// microseconds does not count as older.
bool Older(double t, double cutoff) { return t < cutoff - kTimeTolerance; }

// Stops the scan at a record that is not complete yet: the next page
// resumes there.
int ResumeAt(int position, bool* found) {
  // The position counts from the start of the whole buffer, so it stays valid when the next page
  // is appended. As the number of words to keep, it leaves out the unfinished record.
  g_readout.scanPosition = position;
  g_readout.scanResume = true;
  *found = false;
  return position;
}

int Trim(int kind, uint16_t* buffer, int start, int count, double cutoff, bool* found) {
  return kind == 0 ? TrimEventsByTime(buffer, start, count, cutoff, found)
                   : TrimIntervalsByTime(buffer, start, count, cutoff, found);
}

// The rows of a daily table kind.
bool DailyRows(int kind, DataPoint** table, int* first, int* rows) {
  switch (kind) {
    case 0: *table = DailyTable(), *first = 0, *rows = 6; return true;
    case 1: *table = DailyTable(), *first = 6, *rows = 2; return true;
    case 2: *table = DailyTable(), *first = 8, *rows = 7; return true;
    case 3: *table = ParameterTable(), *first = kParStatistics, *rows = kStatisticsRows; return true;
    default: return false;
  }
}

}  // namespace

bool EventBlockPresent(int spauf) { return spauf != 1; }
bool IntervalBlockPresent(int spauf) { return spauf != 0 && spauf != 3; }

int IntervalSeconds(int code) {
  static const int kSeconds[8] = {300, 60, 600, 900, 3600, 86400, 10, 1};
  return kSeconds[code & 7];
}

ReadoutState& Readout() { return g_readout; }

void IntervalPointCount(int points) {
  g_readout.groupPoints = points;
  g_readout.scanPosition = 0;
  g_readout.scanResume = false;
}

// Relies on records that lie newest first: the first one older than the cut-off ends the scan, and
// the words from there on are dropped.
int TrimEventsByTime(uint16_t* buffer, int start, int count, double cutoff, bool* found) {
  const int end = start + count;
  int p = g_readout.scanResume ? g_readout.scanPosition : start;
  g_readout.scanResume = false;
  for (;;) {
    if (end - p < 6) return ResumeAt(p, found);
    if (Older(EventRecordTime(buffer + p), cutoff)) {
      *found = true;
      return p;
    }
    // With the top bit of word 2 set the record is just 6 words long. Otherwise word 4 holds the
    // extra length plus one: 101 makes a record of 106 words, and 0 or 1 makes one of 6.
    if (buffer[p + 2] & 0x8000) {
      p += 6;
      continue;
    }
    const int n = std::max(0, buffer[p + 4] - 1);
    if (p + 6 + n > end) return ResumeAt(p, found);
    p += 6 + n;
  }
}

// A block has 5 header words, with the number of data words in word 4, followed by groups of
// groupPoints words. The header time belongs to the first group, and each later group is one
// interval older.
int TrimIntervalsByTime(uint16_t* buffer, int start, int count, double cutoff, bool* found) {
  const int end = start + count;
  const int columns = g_readout.groupPoints;
  *found = false;
  // Without columns no record has a group to date.
  if (columns <= 0) return end;
  int p = g_readout.scanResume ? g_readout.scanPosition : start;
  g_readout.scanResume = false;
  for (;;) {
    if (end - p < 6) return ResumeAt(p, found);
    int seconds;
    const double t = IntervalRecordTime(buffer + p, &seconds);
    const int m = buffer[p + 4];
    // A block that runs past the page is still checked for the groups already here, then scanned
    // again from its header when more words have arrived.
    const bool incomplete = p + 5 + m > end;
    const int groups = std::min(m, end - p - 5) / columns;
    for (int g = 0; g < groups; ++g) {
      if (!Older(t - static_cast<double>(g) * seconds, cutoff)) continue;
      *found = true;
      if (g == 0) return p;
      // A cut inside a block must also shorten its count, or the header would claim dropped words.
      // With 4 columns and group 3 as the first older one, word 4 becomes 12 and the block ends at
      // p + 17.
      buffer[p + 4] = static_cast<uint16_t>(g * columns);
      return p + 5 + g * columns;
    }
    if (incomplete) return ResumeAt(p, found);
    p += 5 + m;
  }
}

int WaitReadPointerZero(int address) {
  const uint32_t start = PlatformTickCount();
  uint16_t pointer = 0xFFFF;
  for (;;) {
    if (!ReadWordsRetry(Port(), address, &pointer, kReadPointer, 1)) return 0;
    if (pointer == 0) return 1;
    // The unsigned difference stays right when the tick counter wraps.
    if (PlatformTickCount() - start > 9999) return 0;
  }
}

std::vector<uint16_t> ReadMemoryBlock(int address, int* words, int kind, ReadoutProgress progress, double cutoff) {
  // Only the event read resets the count, so an interval read that follows it continues the
  // progress.
  if (kind == 0) g_readout.counter = 0;
  *words = -1;
  DataPoint* live = LiveTable();
  DataPoint* par = ParameterTable();
  if (BusLink().demo || !ReadDataPointRun(address, live, kLiveSnr, 4) ||
      !ReadDataPointRun(address, par, kParSpauf, 1))
    return {};
  const int spauf = par[kParSpauf].raw;
  if (!(kind == 0 ? EventBlockPresent(spauf) : IntervalBlockPresent(spauf))) {
    *words = 0;
    return {};
  }
  std::vector<uint16_t> buffer(kEventBufferWords + (kind == 1 ? kIntervalHeaderWords : 0), 0);
  int count = 0;
  if (kind == 1) {
    if (!ReadDataPointRun(address, par, kParIs0, 40) || !ReadDataPointRun(address, par, kParQs0, 40)) return {};
    int points = kIntervalHeaderWords;
    for (int k = 0; k < kIntervalHeaderWords; ++k) {
      // Each header word joins the point code in the low 14 bits with the phase in the top two:
      // code 5 in phase 2 gives 5 + 32768 = 32773.
      buffer[k] = static_cast<uint16_t>(par[kParIs0 + k].raw + par[kParQs0 + k].raw * 16384);
      // points stays at 40 until the first empty column, whose index becomes the group size.
      if ((buffer[k] & 0x3FFF) == 0 && points == kIntervalHeaderWords) points = k;
    }
    IntervalPointCount(points);
    count = kIntervalHeaderWords;
  } else {
    IntervalPointCount(0);
  }
  if (!XGetEventsBlock(buffer.data(), static_cast<int>(buffer.size()), address, &count, kind, progress, cutoff))
    return {};
  if (count == 0 || (kind == 1 && count == kIntervalHeaderWords)) {
    *words = 0;
    return {};
  }
  buffer.resize(count);
  *words = count;
  return buffer;
}

int XGetEventsBlock(uint16_t* buffer, int capacity, int address, int* words, int kind, ReadoutProgress progress,
                    double cutoff) {
  const int pver = LiveTable()[kLivePver].raw;
  const int before = *words;
  if (pver > 271 || (pver >= 172 && pver <= 199)) {
    const int fast = XGetEventsBlockFast(buffer, capacity, address, words, kind, progress, cutoff);
    if (fast == 1) return 1;
    // A cancel ends the read; a failed fast read is read again page by page.
    if (fast < 0) return 0;
    *words = before;
    // The group size stays the same; the call is here to clear the scan position, which may still
    // point into the abandoned fast data.
    IntervalPointCount(g_readout.groupPoints);
  }
  // The handshake selects the block, waits until the pointer register reads 0, and writes 1 for
  // the first page and later 2 for each next one. The register has to return to 0 before the size
  // and data of a page are read.
  if (!WriteAccepted(address, kBlockSelect, kind, true) || !WaitReadPointerZero(address) ||
      !WriteAccepted(address, kReadPointer, 1, false)) {
    KLog("## err\r\n");
    return 0;
  }
  int position = before;
  int keep = position;
  for (;;) {
    Pump();
    ++g_readout.counter;
    if (progress && progress(address, g_readout.counter) != 0) {
      KLog("## stopped\r\n");
      return 0;
    }
    uint16_t size = 0;
    if (!WaitReadPointerZero(address)) {
      KLog("## err\r\n");
      return 0;
    }
    KLog("block ready\r\n");
    if (!ReadWordsRetry(Port(), address, &size, kPageSize, 1)) {
      KLog("## err\r\n");
      return 0;
    }
    KLog("pack size = %d\r\n", size);
    if (size > kPageWords) {
      KLog("## err\r\n");
      return 0;
    }
    // The buffer's limit: the read ends before the page that would pass it.
    if (position + size > kReadLimitWords || position + size > capacity) {
      keep = position;
      break;
    }
    if (size > 0 && !ReadWordsRetry(Port(), address, buffer + position, kPageStart, size)) {
      KLog("## err\r\n");
      return 0;
    }
    keep = position + size;
    if (size == 0) break;
    if (cutoff > 0) {
      bool found = false;
      keep = Trim(kind, buffer, position, size, cutoff, &found);
      if (found) {
        KLog("treshTime=%lf quit\r\n", cutoff);
        break;
      }
    }
    // A page of fewer than 120 words is the last; a block that fills its last page exactly ends
    // with a page of size 0.
    if (size < kPageWords) break;
    if (!WriteAccepted(address, kReadPointer, 2, false)) {
      KLog("## err\r\n");
      return 0;
    }
    position += size;
    keep = position;
  }
  *words = keep;
  KLog("-- OK *wordCount=%d\r\n", *words);
  return 1;
}

int XGetEventsBlockFast(uint16_t* buffer, int capacity, int address, int* words, int kind,
                        ReadoutProgress progress, double cutoff) {
  KLog("%ld XGetEventsBlockFast %d\r\n", static_cast<long>(PlatformTickCount()), kind);
  if (!WriteAccepted(address, kBlockSelect, kind, true) || !WaitReadPointerZero(address))
    return BusLink().stopped ? -1 : 0;
  int position = *words;
  int keep = position;
  for (int request = 3; request <= 0xFFFF; ++request) {
    Pump();
    ++g_readout.counter;
    if (progress && progress(address, g_readout.counter) != 0) {
      KLog("## stopped\r\n");
      return -1;
    }
    // Without room n is 0, which ends the read in the same way as an empty answer.
    const int room = std::min(static_cast<int>(kFastBlockMaximum), capacity - position);
    const int n = room > 0 ? FastBlockRead(Port(), address, static_cast<uint16_t>(request), buffer + position, room)
                           : 0;
    if (n < 0) {
      // The user's cancel, taken up by the link, ends the block as the
      // progress report's does: no page read follows.
      if (BusLink().stopped) {
        KLog("## stopped\r\n");
        return -1;
      }
      KLog("%ld ## err\r\n", static_cast<long>(PlatformTickCount()));
      return 0;
    }
    if (n == 0) {
      // The empty answer brought no block, so its count is taken back.
      --g_readout.counter;
      keep = position;
      break;
    }
    keep = position + n;
    if (cutoff > 0) {
      bool found = false;
      keep = Trim(kind, buffer, position, n, cutoff, &found);
      if (found) {
        KLog("treshTime=%lf quit\r\n", cutoff);
        break;
      }
    }
    // Unlike in the page read, the limit is checked after the words are in the buffer; what keeps
    // the write inside the buffer is room.
    if (position + n > kReadLimitWords) {
      KLog("#buffer end = %d\r\n", position + n);
      break;
    }
    position += n;
    keep = position;
    KLog("#have read %d words (max=%d)\r\n", position, kReadLimitWords + 1);
  }
  *words = keep;
  KLog("%ld -- OK *wordCount=%d\r\n", static_cast<long>(PlatformTickCount()), *words);
  return 1;
}

std::vector<uint16_t> ReadDailyBlock(int address, int* words, int kind) {
  *words = -1;
  DataPoint* table;
  int first, rows;
  if (!DailyRows(kind, &table, &first, &rows) || !ReadDataPointRun(address, table, first, rows)) return {};
  std::vector<uint16_t> block;
  for (int i = first; i < first + rows; ++i) {
    const uint32_t raw = static_cast<uint32_t>(table[i].raw);
    // The low word goes first: 70000 is stored as 4464 and then 1.
    block.push_back(static_cast<uint16_t>(raw));
    if (DataPointWords(table[i]) == 2) block.push_back(static_cast<uint16_t>(raw >> 16));
  }
  *words = static_cast<int>(block.size());
  return block;
}

int DailyBlockWords(int kind) {
  DataPoint* table;
  int first, rows;
  if (!DailyRows(kind, &table, &first, &rows)) return 0;
  int words = 0;
  for (int i = first; i < first + rows; ++i) words += DataPointWords(table[i]);
  return words;
}

int LoadDailyBlock(int voltDecimals, int currentDecimals, const uint16_t* block, int kind, int words) {
  DataPoint* table;
  int first, rows;
  // The length is checked before unpacking, so a short block leaves the table untouched.
  if (!DailyRows(kind, &table, &first, &rows) || !block || words < DailyBlockWords(kind)) return 0;
  int at = 0;
  for (int i = first; i < first + rows; ++i) {
    if (DataPointWords(table[i]) == 2) {
      table[i].raw = static_cast<int32_t>(block[at] | (static_cast<uint32_t>(block[at + 1]) << 16));
      at += 2;
    } else {
      table[i].raw = block[at++];
    }
  }
  Scaling().voltDecimals = voltDecimals;
  Scaling().currentDecimals = currentDecimals;
  FormatTable(table + first, rows);
  return 1;
}
