// The memory read-out dialog of families K (template 4311) and O (4300):
// searching the line, reading device memories into memory files through the
// driver's MEMTOFILE, listing the records of memory files and converting or
// exporting them; and the progress dialog of a family K read (4291). The
// lines, selections and button states come from readout/mem_readout_lists.
#include "readout/win/read_tsl_dialog_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "acquisition/acq_session.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "readout/win/mem_readout_win.h"
#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/ui_win.h"
#include "common/file_helpers.h"
#include "common/text_ids/adapter_readout.h"
#include "common/text_helpers.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "core/shell/command_line.h"
#include "core/shell/menu_commands.h"
#include "readout/mem_convert.h"
#include "readout/mem_exports.h"
#include "readout/mem_names.h"
#include "readout/mem_readout_lists.h"
#include "readout/win/mem_driver_win.h"

namespace {

// The kinds kReadoutEvents to kReadoutSpectrum, defined elsewhere, also serve as ids of the radio
// buttons in template 4311. The progress dialog reuses kCount for its counter and kRecordList for
// its byte field, and takes kProgressSet and kProgressBytes as WM_COMMAND ids next to IDCANCEL.
enum : int {
  kTemplateK = 4311,
  kTemplateO = 4300,
  kTemplateProgress = 4291,
  kRecordList = 4260,
  kItemList = 4310,
  kCount = 4250,
  kTitle = 4275,
  kPort = 4274,
  kSearch = 4221,
  kRead = 4270,
  kOpen = 4272,
  kAdd = 4273,
  kConvert = 4271,
  kExport = 4285,
  kReadFrom = 4292,
  kReadFromText = 4293,
  kVintlimOff = 4298,
  kVintlimOn = 4299,
  kVintlimValue = 4297,
  kDaily = 4294,
  kStatistics = 4295,
  kExportText = 4296,
  kOption = 4288,
  kProgressSet = 6,
  kProgressBytes = 7,
  kMaxDevices = 32,
  kAddressListO = 15,
};

constexpr int kMsgCannotCreate = 6003;
constexpr int kMsgContent = 6023;
constexpr int kMsgNoData = 6139;
constexpr int kMsgDriverError = 7461;
constexpr int kMsgPerDevice = 6135;
constexpr int kMsgNameTooLong = 6136;
constexpr int kMsgNumberedExist = 6137;
constexpr int kMsgBadDate = 6140;
constexpr int kMsgConfirmDate = 6141;
constexpr int kMsgNoDevice = 6147;
constexpr int kMsgNoBusDevice = 6148;
constexpr int kMsgClockWarning = 6158;
constexpr int kMsgVintlimRange = 6162;
constexpr int kMsgStopRead = 7411;
constexpr int kMsgNothingRead = 7414;
constexpr int kMsgReadCancelled = 7481;

// Module state: it outlives the dialog.
struct ReadTslState {
  int kind = kReadoutEvents;
  // Start time handed to the family K driver read. It stays 0 unless ReadDevices accepted and
  // confirmed a date.
  double startTime = 0;
  // Set while the dialog was started to open a file at once; cancelling that first file choice
  // then closes the dialog. A chosen file or a failed conversion clears it.
  int openAtStart = 0;
  // Nesting counter. While it is not 0, selection changes in the two lists and clicks on the kind
  // buttons are ignored, so code that rebuilds the lists is not re-entered.
  int busy = 0;
  // Makes OpenFile take the names already stored in Shown and Path instead of asking for a file.
  int programmaticOpen = 0;
  HWND progress = nullptr;
  // Set by the progress dialog's cancel button and handed to the driver as the return value of
  // TslInfProc.
  int cancel = 0;
  // The kind the record list was last built for. Setting it to -1 forces the next BuildLists in
  // file mode to refill the list.
  int shownKind = -1;
  // The record whose items fill the item list, or -1 when that list must be refilled before its
  // selection can be read.
  int shownItemRecord = -1;
  int autoSubStep = 0;
  // Number of valid entries in the two arrays below, which is also the number of rows in the
  // record list in device mode. Row i, address i and mask bit i mean the same device.
  int devices = 0;
  int16_t deviceFlags[kMaxDevices][3] = {};
  int32_t deviceAddresses[kMaxDevices] = {};
  int fullWidth = 0, narrowWidth = 0;
  int converted = 0;
};
ReadTslState g;

int Family() { return ChannelModel().Family; }
bool FamilyK() { return Family() == kMemFamilyK; }
bool Automatic() { return AutoModeLetter() != 0; }

class DialogUi : public MemRecordUi {
 public:
  int Message(void* owner, unsigned type, int textId, const char* a, const char* b) override {
    return MsgBoxId(static_cast<HWND>(owner), type, textId, a ? a : "", b ? b : "");
  }
  int MakeTempFileName(const char* prefix, char* out) override { return ProgramSpectrumUi().MakeTempFileName(prefix, out); }
};
DialogUi g_ui;

void Text(int id, char* out, int size) { LoadStringX(id, out, size); }

void Enable(HWND dlg, int id, bool on) { EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE); }

// Fills flags with 0 or 1 for the first max rows and returns how many are 1. Entries past the end
// of the list are not written, so callers clear the array first. An LB_GETSEL error is negative
// and counts as not selected.
int ListSelected(HWND list, char* flags, int max) {
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  int count = 0;
  for (int i = 0; i < n && i < max; ++i) {
    flags[i] = SendMessageA(list, LB_GETSEL, i, 0) > 0 ? 1 : 0;
    count += flags[i];
  }
  return count;
}

// The caret and not the selection decides the current record, because the list allows several
// selected rows. Without a valid caret the result is 0, even when the directory is empty, so a
// caller that needs a real record must check MemDirCount too.
int CurrentRecord(HWND dlg) {
  const int caret = static_cast<int>(SendDlgItemMessageA(dlg, kRecordList, LB_GETCARETINDEX, 0, 0));
  return caret >= 0 && caret < MemReadout().MemDirCount ? caret : 0;
}

// GetWindowRect gives screen coordinates while MoveWindow wants those of the parent, so both
// corners are mapped first. Position and height stay as they are.
void SetListWidth(HWND dlg, int width) {
  HWND list = GetDlgItem(dlg, kRecordList);
  RECT r;
  GetWindowRect(list, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  MoveWindow(list, r.left, r.top, width, r.bottom - r.top, TRUE);
}

// With 63 files as the upper bound, one more brings the list to at most 64. OpenFile tests the
// same file and directory limits again, as it is also called without the button.
void UpdateAddButton(HWND dlg) {
  const MemReadoutState& s = MemReadout();
  Enable(dlg, kAdd,
         !Automatic() && s.FileMode && s.MemFileCount >= 1 && s.MemFileCount <= 63 &&
             s.MemDirCount < kMemDirLimit);
}

// List building for the current mode; restore: the saved selection was just
// applied to the directory.
void BuildLists(HWND dlg, bool restore) {
  HWND records = GetDlgItem(dlg, kRecordList);
  HWND items = GetDlgItem(dlg, kItemList);
  MemReadoutState& s = MemReadout();
  const int family = Family();
  const int kind = family == kMemFamilyK ? g.kind : kReadoutDataPoints;
  bool something = false;
  int current = 0;
  int count = 0;
  if (s.FileMode) {
    // The record list is refilled only for a new kind or a restored selection. A plain click skips
    // this block, so the user's selection survives to be read further down.
    if (kind != g.shownKind || restore) {
      SendMessageA(records, LB_RESETCONTENT, 0, 0);
      for (int i = 0; i < s.MemDirCount; ++i) {
        char line[400];
        RecordLine(family, kind, i, line, sizeof line);
        if (kind == kReadoutDataPoints && restore) MarkRecordLine(line, AnyItemSelected(s.Dir[i]));
        // A fresh data point view starts with no items chosen. With restore the flags hold the
        // saved choice and must be kept.
        if (kind == kReadoutDataPoints && !restore)
          for (int k = 0; k < kMemItemsPerEntry; ++k) s.Dir[i].ItemSelected[k] = 0;
        SendMessageA(records, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
      }
      // This is skipped for restored data points, since clearing here would wipe the selection
      // that was just applied. For the other kinds a restore copies flag 0 of each record to the
      // list.
      if (!restore || kind != kReadoutDataPoints) {
        for (int i = 0; i < s.MemDirCount; ++i) {
          if (kind == kReadoutDataPoints) {
            for (int k = 0; k < kMemItemsPerEntry; ++k) s.Dir[i].ItemSelected[k] = 0;
          } else if (restore) {
            SendMessageA(records, LB_SETSEL, s.Dir[i].ItemSelected[0] ? TRUE : FALSE, i);
          }
        }
      }
      // A fresh view starts on the first record, and the caret set next to it makes CurrentRecord
      // return 0.
      if (!restore) SendMessageA(records, LB_SETSEL, TRUE, 0);
      SendMessageA(records, LB_SETCARETINDEX, 0, FALSE);
      g.shownItemRecord = -1;
      g.shownKind = kind;
    }
    current = CurrentRecord(dlg);
    char selected[kMemDirSlots] = {};
    if (kind == kReadoutDataPoints || kind == kReadoutSpectrum) {
      // Index -1 addresses all rows. These two kinds work on one current record, so the rest of
      // the highlighting is removed even though the list box permits it.
      SendMessageA(records, LB_SETSEL, FALSE, -1);
      // In family K a record without data is left unhighlighted in the data point view.
      const bool keep = !(family == kMemFamilyK && kind == kReadoutDataPoints && s.Dir[current].HasData == 0);
      if (s.MemDirCount > 0 && keep) SendMessageA(records, LB_SETSEL, TRUE, current);
      // The spectrum view keeps exactly the current record flagged, so moving the caret moves the
      // choice.
      if (kind == kReadoutSpectrum)
        for (int i = 0; i < s.MemDirCount; ++i) s.Dir[i].ItemSelected[0] = i == current ? 1 : 0;
    }
    if (kind == kReadoutDataPoints && s.MemDirCount > 0) {
      const MemDirEntry& e = s.Dir[current];
      const int n = e.ItemCount < kMemItemsPerEntry ? e.ItemCount : kMemItemsPerEntry;
      // The item list is refilled only when another record becomes current. Refilling on each call
      // would discard the click that is about to be read by ListSelected.
      if (g.shownItemRecord != current) {
        SendMessageA(items, LB_RESETCONTENT, 0, 0);
        for (int k = 0; k < n; ++k) {
          char line[200];
          ItemLine(ProgramMemDriver(), family, current, k, line, sizeof line);
          SendMessageA(items, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
          if (e.ItemSelected[k]) SendMessageA(items, LB_SETSEL, TRUE, k);
        }
        g.shownItemRecord = current;
      }
      char itemFlags[kMemItemsPerEntry] = {};
      ListSelected(items, itemFlags, kMemItemsPerEntry);
      count = TakeItemSelection(family, current, itemFlags, n);
      // The flags are written back to the list after TakeItemSelection, so the box shows what they
      // hold after that call rather than the raw clicks.
      for (int k = 0; k < n; ++k) SendMessageA(items, LB_SETSEL, itemFlags[k] ? TRUE : FALSE, k);
      char line[400];
      RecordLine(family, kind, current, line, sizeof line);
      MarkRecordLine(line, count > 0);
      // A list box cannot change the text of a row in place, so the row is deleted and inserted
      // again at the same index. That loses its selection and the caret, which are set again, and
      // busy keeps any notification from starting another rebuild.
      g.busy++;
      SendMessageA(records, LB_DELETESTRING, current, 0);
      SendMessageA(records, LB_INSERTSTRING, current, reinterpret_cast<LPARAM>(line));
      SendMessageA(records, LB_SETSEL, TRUE, current);
      SendMessageA(records, LB_SETCARETINDEX, current, FALSE);
      g.busy--;
      something = AnyDataPointSelected();
    } else {
      ListSelected(records, selected, kMemDirSlots);
      something = TakeRecordSelection(kind, selected, s.MemDirCount);
      // Rows whose flag is 0 after TakeRecordSelection are deselected in the box. Nothing is
      // selected here, so a flag can only take highlighting away.
      for (int i = 0; i < s.MemDirCount; ++i)
        if (!selected[i]) SendMessageA(records, LB_SETSEL, FALSE, i);
    }
    const bool narrow = kind == kReadoutDataPoints;
    SetListWidth(dlg, narrow ? g.narrowWidth : g.fullWidth);
    ShowWindow(items, narrow ? SW_SHOW : SW_HIDE);
    // The item list is hidden now; forgetting its record makes the next data point view fill it
    // afresh.
    if (!narrow) g.shownItemRecord = -1;
  } else {
    SetListWidth(dlg, g.fullWidth);
    ShowWindow(items, SW_HIDE);
    // The rows are devices in this mode, so both markers are dropped and a later switch to file
    // mode starts with a full rebuild.
    g.shownKind = -1;
    g.shownItemRecord = -1;
    char selected[kMaxDevices] = {};
    count = ListSelected(records, selected, kMaxDevices);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%d", count);
  SetDlgItemTextA(dlg, kCount, number);
  // The automatic mode keeps the controls greyed by AutoDisable; going on would enable some of
  // them again.
  if (Automatic()) return;
  const ReadoutButtons b =
      ReadoutButtonStates(family, s.FileMode != 0, kind, something, current, s.FileMode ? 0 : count, false);
  Enable(dlg, kConvert, b.convert);
  Enable(dlg, kExport, b.exportDbf);
  Enable(dlg, kRead, b.read);
  if (family == kMemFamilyK) {
    Enable(dlg, kExportText, b.exportText);
    Enable(dlg, kReadFrom, b.readFrom);
    Enable(dlg, kReadFromText, b.readFrom);
    // The kinds double as control ids, which is why the loop can run over them directly.
    for (int id = kReadoutEvents; id <= kReadoutSpectrum; ++id) Enable(dlg, id, b.kinds);
    Enable(dlg, kDaily, b.daily);
    Enable(dlg, kStatistics, b.statistics);
  }
}

// After a search, a read, opening or adding a file.
void Refresh(HWND dlg) {
  MemReadoutState& s = MemReadout();
  bool clockWarning = false;
  // The directory is about to change, so BuildLists at the end must not reuse rows of the old
  // contents, even if the kind is the same.
  g.shownKind = -1;
  s.MemDirCount = 0;
  SendDlgItemMessageA(dlg, kRecordList, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageA(dlg, kItemList, LB_RESETCONTENT, 0, 0);
  if (FamilyK()) {
    g.kind = kReadoutEvents;
    CheckRadioButton(dlg, kReadoutEvents, kReadoutSpectrum, kReadoutEvents);
  }
  if (MemReadout().FileMode) {
    char title[400], part[32];
    Text(kMsgContent, part, 25);
    std::snprintf(title, sizeof title, "%s ", part);
    for (int f = 0; f < s.MemFileCount; ++f) {
      // The sum counts the title so far, the next name and a comma. At 360 or more the remaining
      // names are left out: a title of 300 characters still takes a name of 58 but not one of 59.
      // The files themselves are loaded all the same.
      const size_t need = std::strlen(title) + std::strlen(s.Shown[f]) + 1;
      if (need >= 360) break;
      if (f) std::strcat(title, ",");
      std::strcat(title, s.Shown[f]);
    }
    SetDlgItemTextA(dlg, kTitle, title);
    SetWaitCursor(1);
    // The count is replaced by what the loader returns, so callers that raised it beforehand must
    // look at it again. Reinitialise does so after each file.
    s.MemFileCount = LoadAllMemFiles(ProgramMemDriver(), g_ui, dlg);
    SetWaitCursor(0);
  } else {
    char title[120], part[50];
    Text(text_id::kReadDlgPortsTitle, part, 50);  // shared with the adapter read-out
    std::snprintf(title, sizeof title, "%s - COM%d", part, LinkComIndex() + 1);
    SetDlgItemTextA(dlg, kTitle, title);
    Enable(dlg, kConvert, false);
    Enable(dlg, kExport, false);
    if (FamilyK()) Enable(dlg, kExportText, false);
    g.devices = 0;
    int32_t clock = 0;
    int found;
    if (FamilyK()) {
      std::memset(g.deviceFlags, 0, sizeof g.deviceFlags);
      // With mask 0 and no path this call searches instead of storing, filling the flags and
      // addresses. A direct connection is named by its COM index, other connections by
      // RemotePortCode.
      found = ProgramMemDriver().MemToFileK(LinkConnectionType() == kConnectionDirect ? LinkComIndex() : RemotePortCode(),
                                            SlotPort(LinkComIndex()), 0, nullptr, &g.deviceFlags[0][0],
                                            g.deviceAddresses, nullptr, DevbdSpeeds()[1], AdrTab(), 0, &clock,
                                            MemReadout().Vintlim);
    } else {
      int32_t list[kAddressListO] = {};
      // Without a path the last argument receives up to 15 addresses. ReadInto passes the device
      // mask through the same argument when there is a path.
      found = ProgramMemDriver().MemToFileO(LinkComIndex(), nullptr, DevbdSpeeds()[2], list);
      for (int i = 0; i < found && i < kAddressListO; ++i) g.deviceAddresses[i] = list[i];
    }
    // A negative driver result counts as no device, and the upper bound keeps rows and mask bits
    // within 32.
    g.devices = found > 0 ? (found > kMaxDevices ? kMaxDevices : found) : 0;
    DeviceLineTexts texts;
    char t1[60], t2[60], t3[60], t4[60];
    Text(6131, t1, sizeof t1);
    Text(6132, t2, sizeof t2);
    Text(6133, t3, sizeof t3);
    Text(6134, t4, sizeof t4);
    texts = {t1, t2, t3, t4};
    for (int i = 0; i < g.devices; ++i) {
      char line[200];
      DeviceLine(Family(), g.deviceAddresses[i], g.deviceFlags[i], texts, line, sizeof line);
      SendDlgItemMessageA(dlg, kRecordList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    // The first device is preselected, so a read can follow the search without a click; the
    // automatic mode depends on this, because ReadDevices does nothing with an empty selection.
    if (g.devices) SendDlgItemMessageA(dlg, kRecordList, LB_SETSEL, TRUE, 0);
    clockWarning = clock != 0;
  }
  BuildLists(dlg, false);
  // The count and the buttons already show the devices found behind the box.
  if (clockWarning) MsgBoxId(dlg, MB_ICONINFORMATION | MB_OK, kMsgClockWarning);
}

// MEMTOFILE of the device mask into path: > 0 stored.
int ReadInto(HWND dlg, const char* path, uint32_t mask) {
  if (!FamilyK()) {
    int32_t m = static_cast<int32_t>(mask);
    return ProgramMemDriver().MemToFileO(LinkComIndex(), path, DevbdSpeeds()[2], &m);
  }
  // An earlier cancel must not stop this read at its first progress call.
  g.cancel = 0;
  g.progress = CreateDialogParamA(Shell.instance, MAKEINTRESOURCEA(kTemplateProgress), dlg, TslInfPrcDlg, 0);
  // Shown and painted before the driver takes the thread: its cancel button
  // is the only way to stop a read whose logger has fallen silent.
  if (g.progress) {
    ShowWindow(g.progress, SW_SHOW);
    UpdateWindow(g.progress);
  }
  // The progress dialog is modeless, so the parent is disabled by hand to keep its commands from
  // running during the driver call.
  EnableWindow(dlg, FALSE);
  int32_t clock = 0;
  const int result = ProgramMemDriver().MemToFileK(
      LinkConnectionType() == kConnectionDirect ? LinkComIndex() : RemotePortCode(), SlotPort(LinkComIndex()), mask,
      path, nullptr, nullptr, reinterpret_cast<void*>(&TslInfProc), DevbdSpeeds()[1], AdrTab(), g.startTime, &clock,
      MemReadout().Vintlim);
  // The parent is enabled before the progress window goes. In the other order Windows finds no
  // enabled owner to activate and may bring another program to the front.
  EnableWindow(dlg, TRUE);
  if (g.progress) DestroyWindow(g.progress);
  g.progress = nullptr;
  return result;
}

// Creates the file and closes it at once, so a path that cannot be written is reported before a
// device is read. When the read then fails, ReadDevices deletes the empty file.
bool CreateEmpty(HWND dlg, const char* path) {
  FileHandle f = FileOpenWrite(path, nullptr, 1);
  if (f == kNoFile) {
    MsgBoxId(dlg, MB_ICONERROR | MB_OK, kMsgCannotCreate, path);
    return false;
  }
  FileClose(f);
  return true;
}

// Command 4270 in device mode: 1 when the memories went into files.
int ReadDevices(HWND dlg) {
  char selected[kMaxDevices] = {};
  const int n = ListSelected(GetDlgItem(dlg, kRecordList), selected, g.devices);
  if (n == 0) return 0;
  uint32_t mask = 0;
  // Row i becomes bit i: with rows 0 and 2 selected the mask is 1 + 4 = 5. The limit of 32 devices
  // keeps the shift inside the 32 bits.
  for (int i = 0; i < g.devices; ++i)
    if (selected[i]) mask |= 1u << i;
  g.startTime = 0;
  if (FamilyK() && IsDlgButtonChecked(dlg, kReadFrom) == BST_CHECKED) {
    char text[50], normal[32];
    GetDlgItemTextA(dlg, kReadFromText, text, sizeof text);
    TrimBlanks(text);
    double t;
    if (!ParseReadFromDate(text, GetTimeNow(0), &t, normal, sizeof normal)) {
      MsgBoxId(dlg, MB_ICONERROR | MB_OK, kMsgBadDate);
      return 0;
    }
    // The user confirms the date as it was understood, not as it was typed. Any answer but yes
    // ends the command before a file is created.
    if (MsgBoxId(dlg, MB_ICONQUESTION | MB_YESNO, kMsgConfirmDate, normal) != IDYES) return 0;
    g.startTime = t;
  }
  const char* ext = FamilyK() ? ".MDV" : ".MDN";
  // The question comes up only for several family K devices outside the automatic mode. In all
  // other cases one file takes the whole mask.
  const bool perDevice =
      FamilyK() && n > 1 && !Automatic() && MsgBoxId(dlg, MB_ICONQUESTION | MB_YESNO, kMsgPerDevice) == IDYES;
  MemReadoutState& s = MemReadout();
  // Outside the automatic mode a failure leads back to the file choice, and cancelling that choice
  // is the way out. A completed read returns from inside the loop.
  for (;;) {
    char chosen[kMemPathSize] = "";
    if (Automatic()) {
      std::snprintf(chosen, sizeof chosen, "%.250s.MDV", AutoMode().resultName);
    } else {
      SaveFileDlg(Shell.instance, dlg, chosen, ext, 0);
      if (!chosen[0]) return 0;
    }
    char full[kMemPathSize];
    FullPathName(chosen, full);
    if (!perDevice) {
      // A file that cannot be created is a failed read like any other: the
      // automatic mode ends it with its own message below.
      if (CreateEmpty(dlg, full)) {
        const int result = ReadInto(dlg, full, mask);
        if (result > 0) {
          // The names are stored and FileMode is set before Refresh, which loads whatever Path and
          // MemFileCount describe at that moment.
          s.MemFileCount = 1;
          CopyBounded(s.Shown[0], chosen, kMemPathSize);
          CopyBounded(s.Path[0], full, kMemPathSize);
          MemReadout().FileMode = 1;
          Refresh(dlg);
          return 1;
        }
        // A negative result is a driver error and 0 means there was nothing to store. Either way
        // the file made by CreateEmpty is removed.
        MsgBoxId(dlg, MB_ICONERROR | MB_OK, result < 0 ? kMsgDriverError : kMsgNoData, full);
        FileDelete(full);
      }
    } else {
      char base[kMemPathSize], extension[8];
      if (!SplitPerDeviceName(full, base, sizeof base, extension, sizeof extension)) {
        MsgBoxId(dlg, MB_ICONERROR | MB_OK, kMsgNameTooLong);
        continue;
      }
      char pattern[kMemPathSize + 8];
      std::snprintf(pattern, sizeof pattern, "%s??%s", base, extension);
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA(pattern, &found);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        if (MsgBoxId(dlg, MB_ICONSTOP | MB_YESNO, kMsgNumberedExist) != IDYES) continue;
      }
      int k = 0;
      bool failed = false;
      for (int i = 0; i < g.devices && !failed; ++i) {
        if (!selected[i]) continue;
        char path[kMemPathSize];
        PerDeviceFileName(base, extension, k, path, sizeof path);
        // A device whose file cannot be created is passed over after the message. Since k does not
        // advance, the next device takes that number and the entries in Shown and Path stay
        // without gaps.
        if (!CreateEmpty(dlg, path)) continue;
        const int result = ReadInto(dlg, path, 1u << i);
        // The first failed read ends the series. Only its own file is deleted; those already
        // written for earlier devices stay on disk, but the dialog does not switch to file mode.
        if (result <= 0) {
          MsgBoxId(dlg, MB_ICONERROR | MB_OK, result < 0 ? kMsgDriverError : kMsgNoData, path);
          FileDelete(path);
          failed = true;
          break;
        }
        const char* name = std::strrchr(path, '\\');
        CopyBounded(s.Shown[k], name ? name + 1 : path, kMemPathSize);
        CopyBounded(s.Path[k], path, kMemPathSize);
        ++k;
      }
      if (!failed && k > 0) {
        s.MemFileCount = k;
        MemReadout().FileMode = 1;
        Refresh(dlg);
        return 1;
      }
    }
    // The automatic mode has a fixed file name and nobody to choose another, so it gets one
    // attempt.
    if (Automatic()) {
      MsgBoxId(dlg, MB_OK, kMsgNothingRead);
      return 0;
    }
  }
}

// Family O has no kind buttons, so only the state changes there; BuildLists shows data points for
// it whatever g.kind holds.
void SetKind(HWND dlg, int kind) {
  g.kind = kind;
  if (FamilyK()) CheckRadioButton(dlg, kReadoutEvents, kReadoutSpectrum, kind);
}

// The automatic mode's exports after the read.
void AutomaticExports(HWND dlg) {
  const int letter = AutoModeLetter();
  // Each export gets a freshly built list, forced by shownKind = -1. One export that returns 1 is
  // enough to set success, and a later failure does not take it back.
  auto run = [&](int subStep, int kind, int exportKind) {
    g.autoSubStep = subStep;
    SetKind(dlg, kind);
    g.shownKind = -1;
    BuildLists(dlg, false);
    // This has to follow BuildLists, which clears all item flags of a fresh data point view. It
    // chooses the first item of the first record so that the export has a selection.
    if (kind == kReadoutDataPoints && MemReadout().MemDirCount > 0) MemReadout().Dir[0].ItemSelected[0] = 1;
    if (ExportMemRecords(ProgramMemDriver(), ProgramMemExportUi(), dlg, exportKind) == 1) AutoMode().success = 1;
  };
  // X runs both exports, events first; E runs only the events and S only the data points. Other
  // letters export nothing.
  if (letter == 'X') {
    run(1, kReadoutEvents, kExportEvents);
    run(2, kReadoutDataPoints, kExportDataPoints);
  } else if (letter == 'E') {
    run(1, kReadoutEvents, kExportEvents);
  } else if (letter == 'S') {
    run(2, kReadoutDataPoints, kExportDataPoints);
  }
  g.autoSubStep = 0;
}

void StoreOption(HWND dlg) {
  Settings().Link.ReadoutOption = FamilyK() ? 0 : (IsDlgButtonChecked(dlg, kOption) == BST_CHECKED ? 1 : 0);
}

// Stores 0 when the limit is off, otherwise a value from 90 to 100. An entry of 85 brings the
// message, is stored as 90 and replaces the text in the field, so field and state agree.
void ReadVintlim(HWND dlg) {
  if (IsDlgButtonChecked(dlg, kVintlimOn) == BST_CHECKED) {
    Enable(dlg, kVintlimValue, true);
    char text[100];
    GetDlgItemTextA(dlg, kVintlimValue, text, sizeof text);
    const int v = ParseVintlimValue(text);
    if (v < 90 || v > 100) MsgBoxId(dlg, MB_ICONERROR | MB_OK, kMsgVintlimRange);
    MemReadout().Vintlim = v < 90 ? 90 : v > 100 ? 100 : v;
    std::snprintf(text, sizeof text, "%d", MemReadout().Vintlim);
    SetDlgItemTextA(dlg, kVintlimValue, text);
  } else {
    Enable(dlg, kVintlimValue, false);
    MemReadout().Vintlim = 0;
  }
}

// Opens file 0 (first) or appends one; 1 when the files are listed.
void OpenFile(HWND dlg, bool add) {
  MemReadoutState& s = MemReadout();
  // Reinitialise calls this directly, so the limits of the Add button are checked here as well.
  if (add && !(s.FileMode && s.MemFileCount >= 1 && s.MemFileCount <= 63 && s.MemDirCount < kMemDirLimit))
    return;
  // Opening replaces the list from slot 0, adding writes the first free slot. The count is raised
  // only after a file has been chosen, so a cancelled choice changes nothing.
  const int f = add ? s.MemFileCount : 0;
  if (!g.programmaticOpen) {
    char chosen[kMemPathSize] = "";
    OpenFileDlg(Shell.instance, dlg, chosen, FamilyK() ? ".MDV" : ".MDN", 0);
    if (!chosen[0]) {
      // If the dialog was started just to open a file, giving up the first choice closes it with
      // result 0.
      if (!add && g.openAtStart) EndDialog(dlg, 0);
      return;
    }
    if (!add) g.openAtStart = 0;
    const char* name = std::strrchr(chosen, '\\');
    CopyBounded(s.Shown[f], name ? name + 1 : chosen, kMemPathSize);
    FullPathName(chosen, s.Path[f]);
  }
  g.busy++;
  // Refresh loads all files again, not just the new one, so the directory is rebuilt in file
  // order.
  if (add) {
    s.MemFileCount++;
    Refresh(dlg);
  } else if (s.Path[0][0]) {
    s.MemFileCount = 1;
    MemReadout().FileMode = 1;
    Refresh(dlg);
  } else {
    MemReadout().FileMode = 0;
    s.MemFileCount = 0;
    s.MemDirCount = 0;
    SendDlgItemMessageA(dlg, kRecordList, LB_RESETCONTENT, 0, 0);
    SetKind(dlg, kReadoutEvents);
    BuildLists(dlg, false);
  }
  g.busy--;
}

// Step 5 of the initialisation and every re-initialisation.
void Reinitialise(HWND dlg) {
  MemReadoutState& s = MemReadout();
  s.MemDirCount = 0;
  if (FamilyK()) SetKind(dlg, g.kind);
  // FileMode is switched off for one BuildLists call, which brings the dialog to its neutral
  // layout with the wide list and no item list, and is then put back to decide whether files are
  // reopened.
  const int fileMode = s.FileMode;
  s.FileMode = 0;
  BuildLists(dlg, false);
  g.busy = 0;
  s.FileMode = fileMode;
  if (s.FileMode && s.MemFileCount > 0) {
    const int files = s.MemFileCount;
    g.programmaticOpen = 1;
    OpenFile(dlg, false);
    // The remaining files are added one at a time. Each must leave the count at f + 1 and bring at
    // least one new record; otherwise the loop stops.
    for (int f = 1; f < files; ++f) {
      const int before = s.MemDirCount;
      s.MemFileCount = f;
      OpenFile(dlg, true);
      if (s.MemFileCount != f + 1 || s.MemDirCount == before) break;
    }
    g.programmaticOpen = 0;
    // Saved selections are record positions in the joined directory, so they are applied only when
    // the file count is the one it started with.
    if (s.MemFileCount == files) {
      const int kind = FamilyK() ? g.kind : kReadoutDataPoints;
      if (kind == kReadoutDataPoints) {
        for (int i = 0; i < s.MemDirCount; ++i)
          for (int k = 0; k < kMemItemsPerEntry; ++k) s.Dir[i].ItemSelected[k] = 0;
        for (int j = 0; j < s.SavedCount; ++j) {
          // Record and item are packed as record * 100 + item: 305 is item 5 of record 3. Values
          // beyond the present directory are dropped.
          const int r = s.Saved[j] / 100, k = s.Saved[j] % 100;
          if (r < s.MemDirCount && k < s.Dir[r].ItemCount && k < kMemItemsPerEntry) s.Dir[r].ItemSelected[k] = 1;
        }
      } else {
        for (int i = 0; i < s.MemDirCount; ++i) s.Dir[i].ItemSelected[0] = 0;
        for (int j = 0; j < s.SavedCount; ++j)
          if (s.Saved[j] >= 0 && s.Saved[j] < s.MemDirCount) s.Dir[s.Saved[j]].ItemSelected[0] = 1;
      }
      BuildLists(dlg, true);
    }
    // The saved selection is used up here, whether or not it could be applied.
    s.SavedCount = 0;
  } else {
    MemReadout().FileMode = 0;
    s.MemFileCount = 0;
  }
}

// The option is stored before converting. The result is 0 when nothing was converted, on which
// Command reloads the files and keeps the dialog open.
int RunConversion(HWND dlg) {
  StoreOption(dlg);
  const int kind = FamilyK() ? g.kind : kReadoutDataPoints;
  SpectrumUi& ui = ProgramSpectrumUi();
  int result;
  if (kind == kReadoutEvents)
    result = ConvertMemEvents(ProgramMemDriver(), ui);
  else if (kind == kReadoutDataPoints)
    result = ConvertMemData(ProgramMemDriver(), ui);
  else
    result = StoredSpectrumToDataFile(ProgramMemDriver(), ui);
  return result;
}

// These controls stay grey through the whole automatic run, because BuildLists returns before its
// button part and UpdateAddButton yields false in that mode.
void AutoDisable(HWND dlg) {
  const int ids[] = {IDCANCEL, kRecordList, kItemList, kPort, kSearch, kRead, kOpen, kAdd, kConvert, kExport};
  for (int id : ids) Enable(dlg, id, false);
  if (FamilyK()) {
    const int k[] = {kExportText, kReadoutEvents, kReadoutDataPoints, kReadoutSpectrum, kReadFrom, kReadFromText,
                     kDaily, kStatistics};
    for (int id : k) Enable(dlg, id, false);
  } else {
    Enable(dlg, kOption, false);
  }
}

void InitDialog(HWND dlg) {
  DlgInitTexts(dlg, FamilyK() ? kTemplateK : kTemplateO);
  g.autoSubStep = 0;
  g.converted = 0;
  if (!FamilyK()) ShowWindow(GetDlgItem(dlg, kExport), SW_HIDE);
  MemReadoutState& s = MemReadout();
  if (FamilyK()) {
    // Reading from a date is unavailable until BuildLists enables it for the devices found.
    Enable(dlg, kReadFrom, false);
    Enable(dlg, kReadFromText, false);
    // The automatic mode passes its start date through the same two controls a user would fill, so
    // ReadDevices needs no separate path for it.
    if (Automatic() && AutoMode().text[0]) {
      CheckDlgButton(dlg, kReadFrom, BST_CHECKED);
      SetDlgItemTextA(dlg, kReadFromText, AutoMode().text);
    }
    if (s.Vintlim) s.Vintlim = s.Vintlim < 90 ? 90 : s.Vintlim > 100 ? 100 : s.Vintlim;
    char text[16];
    // With the limit off, 99 is only a suggestion in the greyed field; the stored value stays 0.
    std::snprintf(text, sizeof text, "%d", s.Vintlim ? s.Vintlim : 99);
    SetDlgItemTextA(dlg, kVintlimValue, text);
    CheckRadioButton(dlg, kVintlimOff, kVintlimOn, s.Vintlim ? kVintlimOn : kVintlimOff);
    Enable(dlg, kVintlimValue, s.Vintlim != 0);
  }
  s.MemDirLimit = kMemDirLimit;
  // Keeps notifications out during the set-up. Reinitialise sets it back to 0.
  g.busy = 1;
  RECT list, items;
  GetWindowRect(GetDlgItem(dlg, kRecordList), &list);
  GetWindowRect(GetDlgItem(dlg, kItemList), &items);
  g.fullWidth = list.right - list.left;
  // The narrow list ends 10 pixels before the item list: left edges at 20 and 220 give a width of
  // 190. Both widths must be measured before Reinitialise, as BuildLists resizes the list.
  g.narrowWidth = items.left - list.left - 10;
  if (g.narrowWidth < 10) g.narrowWidth = 10;
  HWND port = GetDlgItem(dlg, kPort);
  for (int i = 1; i <= 8; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "COM%d", i);
    SendMessageA(port, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  // Row 0 is COM1, so the row number equals the COM index used by the link state.
  SendMessageA(port, CB_SETCURSEL, LinkComIndex(), 0);
  if (LinkConnectionType() != kConnectionDirect) Enable(dlg, kPort, false);
  if (!FamilyK()) CheckDlgButton(dlg, kOption, Settings().Link.ReadoutOption ? BST_CHECKED : BST_UNCHECKED);
  Reinitialise(dlg);
  UpdateAddButton(dlg);
  if (g.openAtStart) {
    // The command is posted, not called, so that it runs after WM_INITDIALOG has returned. Opening
    // a file takes precedence over the automatic mode.
    PostMessageA(dlg, WM_COMMAND, kOpen, 0);
  } else if (Automatic()) {
    AutoDisable(dlg);
    PostMessageA(dlg, WM_COMMAND, kSearch, 0);
  }
}

void Command(HWND dlg, int id, int code) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      // The automatic run cannot be closed by the user; its own steps end the dialog.
      if (Automatic()) return;
      StoreOption(dlg);
      EndDialog(dlg, 0);
      return;
    case kSearch: {
      MemReadout().FileMode = 0;
      // On a direct line the port is opened once as a test and closed again before the driver
      // works on it. A failure ends the search, and in automatic mode the dialog too.
      if (LinkConnectionType() == kConnectionDirect) {
        if (!SetCommSession(dlg, kSessionDriverDialog)) {
          if (Automatic()) EndDialog(dlg, 0);
          return;
        }
        SetCommSession(dlg, kSessionClose);
      }
      g.busy++;
      Refresh(dlg);
      g.busy--;
      if (Automatic()) {
        if (g.devices == 0) {
          MsgBoxId(dlg, MB_OK, kMsgNoDevice);
          EndDialog(dlg, 0);
          return;
        }
        // The automatic mode is a chain of posted commands: search, then read, then the exports
        // and the end of the dialog.
        PostMessageA(dlg, WM_COMMAND, kRead, 0);
      } else if (g.devices == 0) {
        // A search that found nothing says so (over a modem or the network
        // box no port was opened first that could have told).
        MsgBoxId(dlg, MB_ICONINFORMATION | MB_OK, FamilyK() ? kMsgNoBusDevice : kMsgNoDevice);
      }
      break;
    }
    case kRecordList:
    case kItemList:
      if (code == LBN_SELCHANGE && !g.busy) BuildLists(dlg, false);
      return;
    case kRead:
      g.busy++;
      if (!MemReadout().FileMode && g.devices > 0) ReadDevices(dlg);
      if (Automatic()) {
        // The search set FileMode to 0, so a nonzero value here means that ReadDevices has stored
        // and loaded a file.
        if (MemReadout().FileMode && MemReadout().MemFileCount > 0) AutomaticExports(dlg);
        g.busy--;
        EndDialog(dlg, 0);
        return;
      }
      g.busy--;
      break;
    case kConvert: {
      g.busy++;
      const int result = RunConversion(dlg);
      g.busy--;
      if (result) {
        if (GetDataRecord(-2, nullptr, 0) != 0) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kClose, 0);
        const int32_t n = Recording().recordCount;
        // At least 1 is returned, because RunReadTslDialog treats 0 as nothing converted.
        EndDialog(dlg, n > 0 ? n : 1);
        return;
      }
      g.openAtStart = 0;
      g.busy = 1;
      // The files are loaded anew after a conversion that gave nothing, so the lists match the
      // directory again.
      Reinitialise(dlg);
      break;
    }
    case kOpen:
      OpenFile(dlg, false);
      break;
    case kAdd:
      OpenFile(dlg, true);
      break;
    case kPort:
      if (code == CBN_SELCHANGE) SetLinkComIndex(static_cast<int>(SendDlgItemMessageA(dlg, kPort, CB_GETCURSEL, 0, 0)));
      break;
    case kExport:
      g.busy++;
      ExportMemRecords(ProgramMemDriver(), ProgramMemExportUi(), dlg,
                       g.kind == kReadoutDataPoints ? kExportDataPoints : kExportEvents);
      g.busy--;
      break;
    case kDaily:
    case kStatistics:
      g.busy++;
      if (id == kDaily)
        ShowDailyValues(ProgramMemDriver(), ProgramMemExportUi(), dlg, CurrentRecord(dlg));
      else
        ShowStatistics(ProgramMemDriver(), ProgramMemExportUi(), dlg, CurrentRecord(dlg));
      g.busy--;
      break;
    case kExportText:
      if (g.kind == kReadoutEvents) ExportMemRecords(ProgramMemDriver(), ProgramMemExportUi(), dlg, kExportEventText);
      break;
    case kVintlimOff:
    case kVintlimOn:
      ReadVintlim(dlg);
      break;
    case kVintlimValue:
      // The value is checked when the field loses focus, not at each key, since a half-typed
      // number would be out of range. The return leaves the focus where the user put it.
      if (code == EN_KILLFOCUS && IsDlgButtonChecked(dlg, kVintlimOn) == BST_CHECKED) ReadVintlim(dlg);
      return;
    case kReadoutEvents:
    case kReadoutDataPoints:
    case kReadoutSpectrum:
      // Only the button that is now checked counts, and its id is taken over as the kind.
      if (MemReadout().FileMode && !g.busy && IsDlgButtonChecked(dlg, id) == BST_CHECKED) {
        g.kind = id;
        BuildLists(dlg, false);
      }
      break;
    default:
      return;
  }
  // Commands that end in break come here; the list clicks and the limit field return earlier, so
  // they do not move the focus.
  UpdateAddButton(dlg);
  FocusFirstEnabled(dlg, kRecordList, kSearch, kOpen, 0);
}

}  // namespace

extern "C" INT_PTR CALLBACK ReadTslDlg(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dlg);
      return TRUE;
    case WM_COMMAND:
      Command(dlg, LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_CLOSE:
      // Closing the window takes the route of Cancel, so the automatic mode ignores it as well and
      // the option is stored otherwise.
      Command(dlg, IDCANCEL, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

extern "C" INT_PTR CALLBACK TslInfPrcDlg(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      DlgInitTexts(dlg, kTemplateProgress);
      g.cancel = 0;
      return TRUE;
    case WM_COMMAND: {
      char text[32];
      switch (LOWORD(wp)) {
        case kProgressSet:
          std::snprintf(text, sizeof text, "%d", static_cast<int>(lp & 0xFFFF));
          SetDlgItemTextA(dlg, kCount, text);
          return TRUE;
        case kProgressBytes:
          std::snprintf(text, sizeof text, "%ld", static_cast<long>(lp));
          SetDlgItemTextA(dlg, kRecordList, text);
          return TRUE;
        case IDCANCEL:
          if (Automatic()) {
            MsgBoxId(dlg, MB_OK, kMsgReadCancelled);
            g.cancel = 1;
          } else if (MsgBoxId(dlg, MB_ICONSTOP | MB_YESNO, kMsgStopRead) != IDNO) {
            g.cancel = 1;
          }
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// The progress callback the driver gets from ReadInto; a result of 1 asks it to stop. SendMessage
// updates both fields before control goes back to the driver. Only the low 8 bits of count are
// shown, so 300 would appear as 44.
extern "C" int __stdcall TslInfProc(unsigned count, double bytes) {
  if (!g.progress) return 0;
  SendMessageA(g.progress, WM_COMMAND, kProgressSet, static_cast<LPARAM>(count & 0xFF));
  // The 0.1 guards against truncation of a value just under a whole number: 1023.95 becomes
  // 1024.05 and is shown as 1024.
  SendMessageA(g.progress, WM_COMMAND, kProgressBytes, static_cast<LPARAM>(static_cast<long>(bytes + 0.1)));
  return g.cancel ? 1 : 0;
}

int RunReadTslDialog(int openAtStart) {
  g.openAtStart = openAtStart;
  const int templateId = FamilyK() ? kTemplateK : kTemplateO;
  const INT_PTR result = ShowDialog(templateId, Shell.mainWindow, ReadTslDlg);
  // ShowDialog results of 0 or below, a cancelled dialog among them, are reported as 0. A positive
  // result is the record count that Command passed to EndDialog, or 1.
  return result > 0 ? static_cast<int>(result) : 0;
}
