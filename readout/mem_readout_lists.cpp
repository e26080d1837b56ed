/*
 * Turns the shared record directory into the lines and button states of the read-out dialog, and
 * carries the list selections back into it. The line functions format one entry or device into the
 * caller's buffer and change nothing else. TakeRecordSelection and TakeItemSelection write the
 * ItemSelected bytes, which AnyDataPointSelected and the exports read later, so they have to run
 * before those. ReadoutButtonStates derives the buttons from its arguments and the directory
 * without storing anything.
 */
#include "readout/mem_readout_lists.h"

#include <cstdio>
#include <cstring>

#include "acquisition/rx_rings.h"
#include "common/text_helpers.h"
#include "core/model/time_base.h"
#include "readout/sample_fit.h"

namespace {

// FormatTime of the whole seconds of t in form `code`.
void TimeText(double t, int code, char* out, size_t size) {
  CopyBounded(out, FormatTime(static_cast<double>(static_cast<int64_t>(t)), nullptr, code), size);
}

// "%3d/%lu " with the device serial, or "%3d. " without one.
void RecordNumberText(const MemDirEntry& e, char* out, size_t size) {
  if (DeviceSerial(e))
    std::snprintf(out, size, "%3d/%lu ", RecordNumber(e), static_cast<unsigned long>(DeviceSerial(e)));
  else
    std::snprintf(out, size, "%3d. ", RecordNumber(e));
}

}  // namespace

void DeviceLine(int family, int32_t address, const int16_t* flags, const DeviceLineTexts& texts, char* out,
                size_t size) {
  if (family != kMemFamilyK) {
    std::snprintf(out, size, "%s %3d.", texts.meter, static_cast<int>(address));
    return;
  }
  char line[200];
  int n = std::snprintf(line, sizeof line, "%3d. ", static_cast<int>(address));
  // A null pointer marks a kind the device lacks. Flags {1, 0, 1} give the events text, ", " and
  // the spectrum text.
  const char* parts[3] = {flags[0] ? texts.events : nullptr, flags[1] ? texts.dataPoints : nullptr,
                          flags[2] ? texts.spectrum : nullptr};
  bool any = false;
  for (const char* p : parts) {
    // snprintf returns the length it wanted, so n can pass the buffer's end after a long text;
    // without this test the remaining size would wrap to a huge value.
    if (!p || n >= static_cast<int>(sizeof line)) continue;
    n += std::snprintf(line + n, sizeof line - n, "%s%s", any ? ", " : "", p);
    any = true;
  }
  if (!any) std::snprintf(line + n, sizeof line - n, "---");
  CopyBounded(out, line, size);
}

void RecordLine(int family, int kind, int index, char* out, size_t size) {
  const MemReadoutState& s = MemReadout();
  // The index is not checked here and must lie below MemDirCount.
  const MemDirEntry& e = s.Dir[index];
  char number[48], time[kTimeTextSize] = "";
  RecordNumberText(e, number, sizeof number);
  if (kind == kReadoutDataPoints && family != kMemFamilyK) {
    const char* shown = e.FileIndex >= 0 && e.FileIndex < kMemFileMax ? s.Shown[e.FileIndex] : "";
    // RecordTime counts from another origin than FormatTime expects, so the 1990 epoch is taken
    // off; doing it in double rules out an integer wrap.
    TimeText(static_cast<double>(RecordTime(e)) - static_cast<double>(GetEpoch1990()), -5, time, sizeof time);
    std::snprintf(out, size, "   %2d- %s %s", index + 1, shown, time);
    return;
  }
  if (kind == kReadoutSpectrum) {
    // With neither of these two bits set the line holds the record number alone.
    if (FftFlags(e) & 0x09)
      TimeText(static_cast<double>(RecordTime(e)) - static_cast<double>(GetEpoch1990()), -4, time, sizeof time);
    std::snprintf(out, size, "%s%s", number, time);
    return;
  }
  const bool events = kind == kReadoutEvents;
  // A record without the block keeps its line, with the time left empty, so that line numbers and
  // directory indexes stay equal.
  if (events ? e.HasEvents == 1 : e.HasData == 1) TimeText(events ? e.EventTime : e.DataTime, -4, time, sizeof time);
  // "%3d/%lu %s" or "%3d. %s"; the data-point lines are indented for the mark.
  std::snprintf(out, size, "%s%s%s", events ? "" : "   ", number, time);
}

void ItemLine(MemRecordDriver& driver, int family, int index, int k, char* out, size_t size) {
  const MemDirEntry& e = MemReadout().Dir[index];
  if (family == kMemFamilyK) {
    const char* name = DataPointName(driver, e.Items[k], 49, 0);
    CopyBounded(out, name ? name : "", size);
    return;
  }
  const FitFamily fit = CurrentFitFamily();
  // Function codes are read for the first 15 items; a later item, or a function outside the
  // table's range, falls back to entry 0.
  int function = k < 15 ? FamilyOModeFunction(e.ItemFunctionCodes[k]) : -1;
  if (function < 0 || function > fit.functionCount) function = 0;
  const char* unit = fit.functions ? fit.functions[function].Unit : "";
  // Numbered as the meter numbers its banks (empty banks are not listed).
  std::snprintf(out, size, "#%d %s", e.Items[k] + 1, unit);
}

void MarkRecordLine(char* line, bool marked) {
  // The data-point lines begin with three blanks, so the mark covers no digit. Stopping at the
  // terminator keeps a shorter line from growing.
  for (int i = 0; i < 2 && line[i]; ++i) line[i] = marked ? static_cast<char>(0xBB) : ' ';
}

bool TakeRecordSelection(int kind, char* selected, int count) {
  MemReadoutState& s = MemReadout();
  bool any = false;
  for (int i = 0; i < count && i < s.MemDirCount; ++i) {
    // Corrected before it is stored and counted, so the caller's list, the directory and the
    // result agree.
    if (kind == kReadoutEvents && s.Dir[i].HasEvents == 0) selected[i] = 0;
    // The same byte is item 0's flag in TakeItemSelection, so whichever of the two ran last
    // decides it.
    s.Dir[i].ItemSelected[0] = selected[i] ? 1 : 0;
    any = any || selected[i];
  }
  return any;
}

int TakeItemSelection(int family, int current, char* selected, int count) {
  MemReadoutState& s = MemReadout();
  if (current < 0 || current >= s.MemDirCount) return 0;
  MemDirEntry& e = s.Dir[current];
  // The stored count may exceed the array, hence the cap.
  const int items = e.ItemCount < kMemItemsPerEntry ? e.ItemCount : kMemItemsPerEntry;
  int n = 0;
  for (int k = 0; k < items; ++k) {
    // Items the list did not cover are cleared rather than left: with 4 items and a count of 2,
    // items 2 and 3 lose their selection.
    if (k >= count || (family == kMemFamilyK && e.HasData == 0)) {
      if (k < count) selected[k] = 0;
      e.ItemSelected[k] = 0;
      continue;
    }
    e.ItemSelected[k] = selected[k] ? 1 : 0;
    if (selected[k]) ++n;
  }
  return n;
}

bool AnyDataPointSelected() {
  const MemReadoutState& s = MemReadout();
  for (int i = 0; i < s.MemDirCount; ++i)
    if (AnyItemSelected(s.Dir[i])) return true;
  return false;
}

ReadoutButtons ReadoutButtonStates(int family, bool fileMode, int kind, bool somethingSelected, int current,
                                   int devicesSelected, bool automatic) {
  ReadoutButtons b;
  const MemReadoutState& s = MemReadout();
  // Another file can be added once one is loaded, while at most 63 are and the directory has room.
  b.addFile = !automatic && fileMode && s.MemFileCount >= 1 && s.MemFileCount <= 63 && s.MemDirCount < kMemDirLimit;
  // In the automatic mode every button stays off, addFile included, since its condition asks for
  // the opposite.
  if (automatic) return b;
  const bool k = family == kMemFamilyK;
  if (fileMode) {
    b.convert = somethingSelected;
    b.exportDbf = somethingSelected && k && (kind == kReadoutEvents || kind == kReadoutDataPoints);
    b.exportText = somethingSelected && k && kind == kReadoutEvents;
    b.kinds = k;
    // The current line may be none or stale, so it is checked before it indexes the directory.
    if (k && current >= 0 && current < s.MemDirCount) {
      const MemDirEntry& e = s.Dir[current];
      b.daily = DailyBlockLength(e, 0) > 0 && DailyBlockLength(e, 1) > 0 && DailyBlockLength(e, 2) > 0;
      b.statistics = StatisticsLength(e) > 0;
    }
  } else {
    // Reading needs a selected device, and reading from a date family K as well; the file buttons
    // keep their false defaults.
    b.read = devicesSelected > 0;
    b.readFrom = k && devicesSelected > 0;
  }
  return b;
}
