/*
 * Exports the selected memory records into one output file through the record driver, and opens
 * the driver's own displays for a single record. ExportMemRecords checks the driver, then the
 * selection, then lets ChooseOutput settle the name and create the file empty, and after that
 * hands the records over in directory order. The records come from the shared state behind
 * MemReadout(), whose ItemSelected bytes must be set beforehand. A handle obtained from MemFileDir
 * is given back with FreeHandle before the next record is opened.
 */
#include "readout/mem_exports.h"

#include <cstdio>
#include <cstring>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/model/time_base.h"
#include "readout/mem_names.h"

namespace {

constexpr int kMsgNothingSelected = 7414;
constexpr int kMsgNameAdjusted = 7221;
constexpr int kMsgReplace = 6005;
constexpr int kMsgDriverWarning = 6157;
constexpr int kMsgExportDone = 6143;
constexpr int kTitleSize = 36;

// Data points are selected item by item, so one chosen item is enough; the event kinds use the
// first selection byte as a flag for the whole record.
bool Selected(const MemDirEntry& e, int kind) {
  return kind == kExportDataPoints ? AnyItemSelected(e) : e.ItemSelected[0] != 0;
}

// "%d/%lu %s" or "%d/ %s" with the record's event or data time, at most 35
// characters.
void RecordTitle(const MemDirEntry& e, int kind, char* out) {
  char time[kTimeTextSize] = "";
  const bool events = kind != kExportDataPoints;
  // Without the matching block the time stays empty and the title ends after its blank.
  if (events ? e.HasEvents == 1 : e.HasData == 1) {
    const double t = events ? e.EventTime : e.DataTime;
    CopyBounded(time, FormatTime(static_cast<double>(static_cast<int64_t>(t)), nullptr, -4), sizeof time);
  }
  char title[96];
  if (DeviceSerial(e))
    std::snprintf(title, sizeof title, "%d/%lu %s", RecordNumber(e), static_cast<unsigned long>(DeviceSerial(e)),
                  time);
  else
    std::snprintf(title, sizeof title, "%d/ %s", RecordNumber(e), time);
  CopyBounded(out, title, kTitleSize);
}

// Folds a to z alone. The loop ends at the first terminator, so the last comparison tells "AB"
// from "ABC": it meets 0 against 'C'.
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// The output name: 1 with the path (created empty), 0 stop.
int ChooseOutput(MemExportUi& ui, void* owner, int kind, char* path, size_t size) {
  const bool automatic = ui.AutoLetter() != 0;
  const char* extension = kind == kExportEventText ? ".HUE" : ".DBF";
  if (automatic) {
    if (!AutoExportFileName(ui.AutoResultName(), kind, ui.AutoSubStep() != 0, path, size)) {
      ui.Message(nullptr, kMbOk | kMbIconError, text_id::kMsgCannotCreate, ui.AutoResultName(), nullptr);
      return 0;
    }
    // Opening and closing here shows that the path can be written before a record is read, and
    // leaves the empty file for the driver.
    FileHandle f = FileOpenWrite(path, nullptr, 1);
    if (f == kNoFile) {
      ui.Message(nullptr, kMbOk | kMbIconError, text_id::kMsgCannotCreate, path, nullptr);
      return 0;
    }
    FileClose(f);
    return 1;
  }
  const char* proposal = kind == kExportDataPoints ? "S*.DBF" : kind == kExportEvents ? "E*.DBF" : "*.HUE";
  // A refused question or a failed create goes back to the dialog, at most 100 times; a cancelled
  // dialog or an empty name ends the export.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char chosen[300];
    if (!ui.SaveFileDialog(extension, proposal, chosen) || !chosen[0]) return 0;
    ExportFileName(chosen, kind, path, size);
    // A difference in case alone raises no question: for events "eabc.dbf" becomes "Eabc.DBF"
    // silently, while "abc.dbf" becomes "Eabc.DBF" and has to be confirmed.
    if (!SameIgnoringCase(path, chosen) &&
        ui.Message(owner, kMbOkCancel | kMbIconQuestion, kMsgNameAdjusted, path, nullptr) != kIdOk)
      continue;
    // Has to be asked before the open below, which creates the file and would make the test true
    // for a new name.
    if (ui.FileExists(path) &&
        ui.Message(owner, kMbYesNo | kMbIconQuestion, kMsgReplace, path, nullptr) != kIdYes)
      continue;
    FileHandle f = FileOpenWrite(path, nullptr, 1);
    if (f == kNoFile) {
      ui.Message(owner, kMbOk | kMbIconError, text_id::kMsgCannotCreate, path, nullptr);
      continue;
    }
    FileClose(f);
    return 1;
  }
  return 0;
}

int ShowRecordDisplay(MemRecordDriver& driver, void* owner, int caret, const char* entryPoint, bool daily) {
  MemReadoutState& s = MemReadout();
  if (!driver.Has(entryPoint) || !driver.Has("MEMFILEDIR")) return 0;
  if (caret < 0 || caret >= s.MemDirCount) return 0;
  MemDirEntry& e = s.Dir[caret];
  MemHandle h = driver.MemFileDir(s.Path[e.FileIndex], &e, e.RecordIndex, nullptr, s.Vintlim);
  if (!h) return 0;
  // Daily values need all three blocks, statistics one length above zero, the same tests by which
  // ReadoutButtonStates enables the buttons. A record that fails them still has its handle
  // released and gives 0.
  const bool has = daily ? DailyBlockLength(e, 0) > 0 && DailyBlockLength(e, 1) > 0 && DailyBlockLength(e, 2) > 0
                         : StatisticsLength(e) > 0;
  int shown = 0;
  if (has) shown = driver.Display(entryPoint, owner, h) ? 1 : 0;
  driver.FreeHandle(h);
  return shown;
}

}  // namespace

int ExportMemRecords(MemRecordDriver& driver, MemExportUi& ui, void* owner, int kind) {
  MemReadoutState& s = MemReadout();
  const char* entry = kind == kExportEventText ? "XTRACTTOSPA" : "XTRACTTODBF";
  if (driver.Family() != kMemFamilyK || !driver.Has(entry) || !driver.Has("MEMFILEDIR")) {
    ui.Message(nullptr, kMbOk, text_id::kDriverLibraryWrong, "VELTD_K.DLL", nullptr);
    return 0;
  }
  // Settled before ChooseOutput, so that an empty selection creates no file; it counts as success
  // and is reported in the automatic mode alone.
  bool any = false;
  for (int d = 0; d < s.MemDirCount && !any; ++d) any = Selected(s.Dir[d], kind);
  if (!any) {
    if (ui.AutoLetter()) ui.Message(nullptr, kMbOk, kMsgNothingSelected, nullptr, nullptr);
    return 1;
  }
  char path[300];
  if (!ChooseOutput(ui, owner, kind, path, sizeof path)) return 0;
  ui.SetWaitCursor(1);
  int written = 0;
  for (int d = 0; d < s.MemDirCount; ++d) {
    MemDirEntry& e = s.Dir[d];
    if (!Selected(e, kind)) continue;
    const char* memPath = s.Path[e.FileIndex];
    MemHandle h = driver.MemFileDir(memPath, &e, e.RecordIndex, nullptr, s.Vintlim);
    // A null handle skips both export branches and ends as a read error that names the memory
    // file.
    bool ok = h != nullptr;
    bool writeFailed = false;
    char title[kTitleSize];
    RecordTitle(e, kind, title);
    if (ok && kind != kExportEventText) {
      int32_t warning = 0;
      // The third argument is 0 for the first record and 1 once a record has been written, because
      // all records share one table.
      ok = driver.XtractToDbf(h, path, written ? 1 : 0, title, kind, &warning, s.Vintlim) != 0;
      if (ok && warning) ui.Message(owner, kMbOk | kMbIconInformation, kMsgDriverWarning, nullptr, nullptr);
      // The driver refuses a record without the block it is to export before
      // it touches the table; with the block there, its failure is the
      // table's write (a full disk). Such a table is cut short and its header
      // was never corrected: it goes, and the message names it.
      writeFailed = !ok && (kind == kExportEvents ? e.HasEvents == 1 : e.HasData == 1);
      if (writeFailed) FileDelete(path);
    } else if (ok) {
      char eight[9];
      // Pads or cuts to exactly 8 characters: a title of 5 gets 3 blanks, and "12/4711 " followed
      // by a time keeps just those eight.
      std::snprintf(eight, sizeof eight, "%-8.8s", title);
      if (!ui.TitleDialog(eight)) {
        driver.FreeHandle(h);
        // The text form holds this one record: nothing was written.
        FileDelete(path);
        ui.SetWaitCursor(0);
        return 0;
      }
      ok = driver.XtractToSpa(h, path, eight, s.Vintlim) != 0;
      if (!ok) FileDelete(path);
    }
    if (h) driver.FreeHandle(h);
    // When a later record cannot be opened or lacks its block, the file stays with the records
    // already written; after a write failure it is already deleted.
    if (!ok) {
      // The file made for the first record holds nothing of the driver's.
      if (written == 0) FileDelete(path);
      ui.SetWaitCursor(0);
      if (writeFailed)
        ui.Message(owner, kMbOk | kMbIconError, text_id::kMsgWriteError, path, nullptr);
      else
        ui.Message(owner, kMbOk | kMbIconError, text_id::kMsgReadError, memPath, nullptr);
      return 0;
    }
    ++written;
    // Bit 0 stands for data points, bit 1 for either form of events. It is set per record, so a
    // later failure does not take it back.
    if (ui.AutoLetter()) ui.SetAutoStatusBit(kind == kExportDataPoints ? 0 : 1);
    if (kind == kExportEventText) break;  // the text form holds one record
  }
  ui.SetWaitCursor(0);
  if (!ui.AutoLetter()) ui.Message(owner, kMbOk | kMbIconInformation, kMsgExportDone, nullptr, nullptr);
  return 1;
}

// Gives 0 alike for a missing entry point, a caret outside the list, an unopened record and one
// without daily values; no message is shown.
int ShowDailyValues(MemRecordDriver& driver, MemExportUi&, void* owner, int caret) {
  return ShowRecordDisplay(driver, owner, caret, "DISPLAYDAILY", true);
}

int ShowStatistics(MemRecordDriver& driver, MemExportUi&, void* owner, int caret) {
  return ShowRecordDisplay(driver, owner, caret, "DISPLAYSTAT", false);
}
