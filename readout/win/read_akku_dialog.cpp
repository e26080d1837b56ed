// The memory read-out dialog of families A, I and R (templates 4203 and
// 6113): it lists the instruments on the port with their byte counts, reads
// the checked memories into an adapter image file (".MDA") or a memory dump
// file (".MDM"), clears memories, opens saved memory files, lists their
// recordings and hands the chosen ones to the conversion into a data file.
// The reading, listing and conversion themselves are portable (readout/);
// this procedure moves their results to and from the controls.
#include "readout/win/read_akku_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "acquisition/acq_session.h"
#include "acquisition/bus_port.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "readout/win/multi_device_host_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "common/file_helpers.h"
#include "common/text_ids.h"
#include "common/text_ids/adapter_readout.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"
#include "protocols/akku_protocol.h"
#include "protocols/bus_procedures.h"
#include "protocols/dump_file.h"
#include "protocols/line_protocol.h"
#include "readout/adapter_files.h"
#include "readout/adapter_memory_read.h"
#include "readout/akku_conversion.h"
#include "readout/readout_state.h"

namespace {

// The check box and the list of a row are found by adding the row to kRowCheck and kRowList. The
// ranges leave room for ten rows: row 10 would turn 4250 into 4260, the first list, and 4260 into
// 4270, the Read button.
enum : int {
  kRowCheck = 4250,
  kRowList = 4260,
  kPortBox = 4274,
  kListButton = 4221,
  kReadButton = 4270,
  kOpenButton = 4272,
  kAddButton = 4273,
  kConvertButton = 4271,
  kClearButton = 4225,
  kStatusText = 4275,
  kGridCheck = 4288,
  kClockCheck = 4289,
  kAdapterTemplate = 4203,
};

// Decides what the rows show and which buttons work: reading and clearing need kStateInstruments,
// converting works on the files of kStateFiles.
enum : int { kStateNothing = -1, kStateInstruments = 0, kStateFiles = 1 };

// State of the one dialog that can run at a time. RunAkkuReadDialog resets it before each run, so
// nothing carries over from the previous one.
struct ReadDialog {
  int templateId = kAdapterTemplate;
  int family = kLinkFamilyA;
  int state = kStateNothing;
  // Non-zero until a first file is chosen; while it is set, cancelling the file dialog also closes
  // this dialog.
  int openAtOnce = 0;
  // Result of the run; stays 0 unless Convert gets a positive result.
  int records = 0;
};
ReadDialog g_dlg;

bool FamilyR() { return g_dlg.family == kLinkFamilyR; }
bool FamilyI() { return g_dlg.family == kLinkFamilyI; }
const char* FileExtension() { return g_dlg.family == kLinkFamilyA ? ".MDA" : ".MDM"; }

// The range test comes first because the index is used to look into the Open table.
bool PortOpen() {
  const int index = LinkComIndex();
  return index >= 0 && index < kPortSlots && AcqPorts().Open[index] != 0;
}

// The link to the instruments on the read-out port (family R reaches its
// meters through the driver, whatever the port).
ComBusLink& ReadLink() {
  // One link object serves every caller. The port is set again at each call because the port box
  // may have changed the index since the last one.
  static ComBusLink link;
  link.SetPort(SlotPort(LinkComIndex()));
  return link;
}

void FamilyRPortName(char* out, int size) { std::snprintf(out, size, "%s", SelComList() ? "SEL-COM" : "USB-COM"); }

// The progress callback of the line-protocol reader: Esc ends the progress
// and cancels.
int ReadInfProc(int unit, double fraction) {
  // The display is ended before the cancel is reported, and ReadFailed later tells a cancel from a
  // failure by that.
  if (PumpBusyMessages()) {
    ShowReadProgress(0, 0);
    return 1;
  }
  // The low word carries the unit and the high word the percentage: unit 3 at 0.25 gives 3 + 25 *
  // 65536 = 1638403.
  ShowReadProgress(2, (unit & 0xFFFF) | (static_cast<int>(fraction * 100) << 16));
  return 0;
}

// Progress of the adapter read-out, with the same cancel rule and the same packing as ReadInfProc.
// Percent is not told the slot, so Step keeps it in step_.
class DialogReadProgress : public AdapterReadProgress {
 public:
  bool Pump() override {
    if (!PumpBusyMessages()) return false;
    ShowReadProgress(0, 0);
    return true;
  }
  void Step(int slot) override {
    step_ = slot;
    ShowReadProgress(2, step_ | (0 << 16));
  }
  void Percent(int percent) override { ShowReadProgress(2, step_ | (percent << 16)); }

 private:
  int step_ = 0;
};

// Called both on closing and before a conversion, so the choice is kept even when nothing is
// converted.
void SaveGridOption(HWND dialog) {
  Settings().Link.ReadoutOption = IsDlgButtonChecked(dialog, kGridCheck) == BST_CHECKED ? 1 : 0;
}

// ---- rows

void EmptyRow(HWND dialog, int row) {
  // Emptying also unchecks and disables the row, so whoever fills it must enable its controls
  // again.
  SendDlgItemMessageA(dialog, kRowList + row, CB_RESETCONTENT, 0, 0);
  CheckDlgButton(dialog, kRowCheck + row, BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, kRowCheck + row), FALSE);
  EnableWindow(GetDlgItem(dialog, kRowList + row), FALSE);
}

// Replaces the row's list by a single selected line; null or empty text leaves the list empty. The
// enabled state of the row is left to the caller.
void SetRowText(HWND dialog, int row, const char* text) {
  HWND list = GetDlgItem(dialog, kRowList + row);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  if (text && *text) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(list, CB_SETCURSEL, 0, 0);
}

// Receives the recordings that FillRecordingList finds and puts them into the dialog's rows.
// Several lines may go to the same row, where the user picks one from the list.
class DialogRows : public RecordingListView {
 public:
  explicit DialogRows(HWND dialog) : dialog_(dialog) {}
  void ClearRows() override {
    for (int row = 0; row < kAkkuUnits; ++row) EmptyRow(dialog_, row);
  }
  void AddLine(int row, const char* line) override {
    // A row outside the range would address other controls, since their ids follow directly after
    // the lists.
    if (row < 0 || row >= kAkkuUnits) return;
    HWND list = GetDlgItem(dialog_, kRowList + row);
    const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    // Each added line becomes the selection, so a row ends up showing its last recording, and it
    // is checked for conversion by default.
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    EnableWindow(list, TRUE);
    EnableWindow(GetDlgItem(dialog_, kRowCheck + row), TRUE);
    CheckDlgButton(dialog_, kRowCheck + row, BST_CHECKED);
  }

 private:
  HWND dialog_;
};

// MemoryFlag is added to the distance between the two addresses: start 100, end 299 and flag 1
// give 200 bytes, flag 0 gives 199.
int32_t BytesHeld(const AkkuUnit& u) { return u.MemoryEnd + u.MemoryFlag - u.MemoryStart; }

// State 0: the instruments that answer, in the order bus instruments,
// adapter units, line-protocol meters, each by rising address; at most ten.
// Returns the rows listed; anyData: a row holds data.
int ListInstruments(HWND dialog, bool* anyData) {
  ComBusLink& link = ReadLink();
  SetWaitCursor(1);
  uint32_t adapters = 0, bus = 0, meters = 0;
  int sending = 0;
  if (FamilyR()) {
    meters = static_cast<uint32_t>(AkkuDetectUnits(link, 17, &sending));
  } else {
    adapters = static_cast<uint32_t>(AkkuDetectUnits(link, 0, &sending));
    if (FamilyI()) {
      const uint32_t found = static_cast<uint32_t>(AkkuDetectUnits(link, 8, &sending));
      // One answer holds two masks of 15 bits. For example 0x8005 means bus instruments at index 0
      // and 2 and, from bit 15, the meter at index 0.
      bus = found & 0x7FFF;
      meters = (found >> 15) & 0x7FFF;
    }
  }
  char prefixAdapter[32] = "", prefixBus[32] = "", prefixMeter[32] = "", countFormat[64] = "";
  // Family A lists a single kind of unit, so its prefix stays empty.
  if (g_dlg.family != kLinkFamilyA) LoadStringX(text_id::kAdapterUnitPrefix, prefixAdapter, sizeof prefixAdapter);
  LoadStringX(text_id::kBusMeterPrefix, prefixBus, sizeof prefixBus);
  if (FamilyR())
    std::snprintf(prefixMeter, sizeof prefixMeter, "QX:");
  else
    LoadStringX(text_id::kTextMemoryPrefix, prefixMeter, sizeof prefixMeter);
  LoadStringX(text_id::kReadDlgByteCount, countFormat, sizeof countFormat);

  *anyData = false;
  int row = 0;
  // k runs through three groups of ten, which gives the display order: k = 12 is the adapter unit
  // at index 2. Once the rows are full, the remaining instruments are left out.
  for (int k = 0; k < 30 && row < kAkkuUnits; ++k) {
    int index = 0, source = 0;
    const char* prefix = "";
    if (k < 10) {
      if (!((bus >> k) & 1)) continue;
      index = k, source = 8, prefix = prefixBus;
    } else if (k < 20) {
      if (!((adapters >> (k - 10)) & 1)) continue;
      index = k - 10, source = 0, prefix = prefixAdapter;
    } else {
      if (!((meters >> (k - 20)) & 1)) continue;
      index = k - 20, source = 20, prefix = prefixMeter;
    }
    // The placeholder is painted at once because the read that follows holds up the message loop.
    SetRowText(dialog, row, "...");
    UpdateWindow(GetDlgItem(dialog, kRowList + row));
    char text[160] = "";
    // Fills Units[row], which AkkuReadMemory uses later, so row numbers and unit slots must stay
    // the same. A unit that was detected but fails here still takes a row, with empty text and a
    // disabled list.
    if (AkkuReadUnit(link, index, row, source) > 0) {
      const AkkuUnit& u = AkkuState().Units[row];
      char count[64];
      std::snprintf(count, sizeof count, countFormat, static_cast<long>(BytesHeld(u)));
      std::snprintf(text, sizeof text, "%s%d %s", prefix, u.Unit, count);
      // The check box stays disabled, as EmptyRow left it, for an instrument without data.
      if (BytesHeld(u) > 0) {
        EnableWindow(GetDlgItem(dialog, kRowCheck + row), TRUE);
        CheckDlgButton(dialog, kRowCheck + row, BST_CHECKED);
        *anyData = true;
      }
    }
    SetRowText(dialog, row, text);
    EnableWindow(GetDlgItem(dialog, kRowList + row), text[0] != 0);
    ++row;
  }
  const int listed = row;
  // The slots left over are zeroed so that units of an earlier listing cannot be read;
  // AkkuReadMemory skips a slot whose Source is 0.
  for (; row < kAkkuUnits; ++row) {
    std::memset(&AkkuState().Units[row], 0, sizeof(AkkuUnit));
    SetRowText(dialog, row, nullptr);
  }
  SetWaitCursor(0);
  return listed;
}

// A listing that nobody answered: the family's message that nothing
// answers, so that an empty list does not end the search without a word.
void SayNothingAnswered(HWND dialog) {
  const int id = FamilyR()   ? text_id::kLinkNoMeters
                 : FamilyI() ? text_id::kMsgNoBusAnswer
                             : text_id::kMsgNoUnitAnswers;
  MsgBoxId(dialog, MB_ICONINFORMATION | MB_OK, id);
}

// Rebuilds the whole dialog from g_dlg.state, so a command changes the state and the file list
// first and then calls this. In kStateInstruments it talks to the instruments again, which makes
// it more than a repaint.
void RefreshAkkuReadDlg(HWND dialog) {
  for (int row = 0; row < kAkkuUnits; ++row) EmptyRow(dialog, row);
  ImageFileListState& files = ImageFileList();
  auto enable = [dialog](int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); };
  if (g_dlg.state == kStateNothing) {
    SetDlgItemTextA(dialog, kStatusText, "");
    for (int id : {kReadButton, kConvertButton, kAddButton, kClearButton}) enable(id, false);
    SetFocus(GetDlgItem(dialog, kOpenButton));
    return;
  }
  if (g_dlg.state == kStateFiles) {
    enable(kReadButton, false);
    enable(kClearButton, false);
    DialogRows rows(dialog);
    RecordingListOptions options;
    options.Window = dialog;
    options.Family = g_dlg.family;
    options.Now = static_cast<int64_t>(std::time(nullptr));
    // When no recording can be listed, the files are dropped from the list too, so a later Add
    // does not build on them.
    if (FillRecordingList(rows, options) < 1) {
      files.Count = 0;
      files.UnitCount = 0;
      rows.ClearRows();
      enable(kConvertButton, false);
    } else {
      enable(kConvertButton, true);
      enable(kAddButton, true);
    }
    char line[400];
    // The label is limited to 24 characters, which leaves most of the buffer for the file names.
    LoadStringX(text_id::kStatusDataFile, line, 25);
    std::strcat(line, " ");
    for (int n = 0; n < files.Count; ++n) {
      const size_t used = std::strlen(line);
      const size_t add = std::strlen(files.Shown[n]) + (n ? 1 : 0);
      // Stops well below the 400 bytes of the buffer. With 350 characters used, a 12-character
      // name and its comma would make 363, so that name and those after it are not shown; they
      // stay in the file list.
      if (used + add >= 360) break;
      if (n) std::strcat(line, ",");
      std::strcat(line, files.Shown[n]);
    }
    SetDlgItemTextA(dialog, kStatusText, line);
    SetFocus(GetDlgItem(dialog, kConvertButton));
    return;
  }
  char title[128], line[200];
  LoadStringX(text_id::kReadDlgPortsTitle, title, sizeof title);
  if (FamilyR()) {
    char port[32];
    FamilyRPortName(port, sizeof port);
    std::snprintf(line, sizeof line, "%s - %s", title, port);
  } else {
    std::snprintf(line, sizeof line, "%s - COM%d", title, LinkComIndex() + 1);
  }
  SetDlgItemTextA(dialog, kStatusText, line);
  enable(kConvertButton, false);
  enable(kAddButton, false);
  bool anyData = false;
  // A closed port gives -1 rather than 0, so the message that nothing answered appears only after
  // a search that really took place.
  const int listed = PortOpen() ? ListInstruments(dialog, &anyData) : -1;
  // Reading and clearing need at least one row with data; otherwise the focus goes to the list
  // button for another search.
  enable(kReadButton, anyData);
  enable(kClearButton, anyData);
  SetFocus(GetDlgItem(dialog, anyData ? kReadButton : kListButton));
  if (listed == 0) SayNothingAnswered(dialog);
}

// ---- reading

bool RowChecked(HWND dialog, int row) { return IsDlgButtonChecked(dialog, kRowCheck + row) == BST_CHECKED; }

// Collects memory images already read, to be handed to the dump writer. data owns the bytes and
// entries describes them, with the same index in both.
struct DumpEntries {
  std::vector<std::vector<uint8_t>> data;
  std::vector<PreparedDumpEntry> entries;
  // Takes over the block. The size is read from data.back() because the argument has been moved
  // from by then.
  void Add(int address, std::vector<uint8_t>&& block) {
    data.push_back(std::move(block));
    entries.push_back(PreparedDumpEntry{static_cast<int16_t>(address), static_cast<int32_t>(data.back().size()),
                                        nullptr});
  }
  // The pointers are set once every block is in place.
  const PreparedDumpEntry* Bind() {
    // The pointers refer to memory owned by data, so this object must outlive their use and
    // nothing may be added in between.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].Data = data[i].data();
    return entries.data();
  }
};

// A file chosen for writing that can be created; false when the user gave
// no name.
bool ChooseOutputFile(HWND dialog, char* path) {
  // Creating the file is the test whether the path can be written, and an existing file is emptied
  // by it. After a failure the user is asked for another name.
  for (;;) {
    path[0] = 0;
    SaveFileDlg(Shell.instance, dialog, path, FileExtension(), 0);
    if (!path[0]) return false;
    FILE* f = std::fopen(path, "wb");
    if (f) {
      std::fclose(f);
      return true;
    }
    MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgCannotCreate, path);
  }
}

// The adapter part: the chosen units into the image file at `path`; family
// I reads each image back into a dump entry. false after a failure (the
// file is deleted and the message shown).
bool ReadAdapterPart(HWND dialog, const std::vector<int>& slots, const char* path, DumpEntries& dump) {
  SetReadOutKind(0);
  ShowReadProgress(1, 0);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  DialogReadProgress progress;
  // The results refer to positions in slots: image m belongs to slots[m], as the loop below relies
  // on.
  const AdapterReadResult r =
      ReadAdapterMemories(ReadLink(), slots.data(), static_cast<int>(slots.size()), path, FamilyI(), progress);
  // A cancel has already ended the display through Pump, so it is ended here just when it is still
  // active.
  if (ReadOutActive()) ShowReadProgress(0, 0);
  switch (r.Status) {
    case AdapterReadStatus::kOk: break;
    case AdapterReadStatus::kCreateFailed:
      MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgCannotCreate, path);
      return false;
    case AdapterReadStatus::kWriteFailed:
      MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgWriteError, path);
      return false;
    case AdapterReadStatus::kBlockFailed:
      MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgUnitNoAnswer, r.Slot + 1, AkkuState().ErrorCode + 1000);
      return false;
    // The user ended the read-out, so no message is shown.
    case AdapterReadStatus::kCancelled: return false;
  }
  if (!FamilyI()) return true;
  FILE* f = std::fopen(path, "rb");
  bool ok = f != nullptr;
  for (int m = 0; ok && m < r.Images; ++m) {
    std::vector<uint8_t> image;
    // The length comes from the instruments and can exceed the free memory; the file is closed and
    // removed before the message.
    try {
      image.assign(r.ImageLength[m], 0);
    } catch (...) {
      std::fclose(f);
      std::remove(path);
      MsgBoxIdTask(MB_ICONWARNING | MB_OK, text_id::kNoMemory);
      return false;
    }
    ok = std::fseek(f, static_cast<long>(r.ImageOffset[m]), SEEK_SET) == 0;
    // Reads in pieces of at most 20000 bytes: 45000 bytes take 20000, 20000 and 5000. A short
    // piece counts as a read error.
    for (size_t at = 0; ok && at < image.size(); at += 20000) {
      const size_t n = image.size() - at < 20000 ? image.size() - at : 20000;
      ok = std::fread(image.data() + at, 1, n, f) == n;
    }
    if (ok) dump.Add(AkkuState().Units[slots[m]].Unit, std::move(image));
  }
  if (f) std::fclose(f);
  std::remove(path);
  if (!ok) MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgReadError, path);
  return ok;
}

// The failure message of a line-protocol or dump-writer call: 7460 when the
// progress display was ended by a cancel (or never started), else 7461,
// which names the output file.
void ReadFailed(HWND dialog, const char* path) {
  // The message is chosen before the display is ended, because ending it would make a failure look
  // like a cancel.
  const int id = ReadOutActive() ? text_id::kMsgReadFailed : text_id::kMsgReadCancelled;
  if (ReadOutActive()) ShowReadProgress(0, 0);
  MsgBoxId(dialog, MB_ICONERROR | MB_OK, id, path);
}

// The file just read becomes the dialog's only listed file, ready to convert.
int ListReadFile(HWND dialog, const char* path) {
  // Leaves the instrument state for the file state and lists the recordings; any files listed
  // before are replaced. Returns 1 as the success result of AkkuReadMemory.
  ImageFileListState& files = ImageFileList();
  FullPathName(path, files.Path[0]);
  std::snprintf(files.Shown[0], kImagePathSize, "%s", files.Path[0]);
  StripFolder(files.Shown[0]);
  files.Count = 1;
  files.UnitCount = 0;
  g_dlg.state = kStateFiles;
  RefreshAkkuReadDlg(dialog);
  return 1;
}

int AkkuReadMemory(HWND dialog) {
  ComBusLink& link = ReadLink();
  AkkuWakeUp(link);
  AkkuUnit* units = AkkuState().Units;
  uint32_t dumpMask = 0;
  std::vector<int> busAddresses, unreadAdapters, adapterSlots, meterSlots;
  int busNumber = 0;
  for (int slot = 0; slot < kAkkuUnits; ++slot) {
    const AkkuUnit& u = units[slot];
    // Source 0 marks an empty slot; 1 is an adapter unit, 2 a bus instrument and 3 a line-protocol
    // meter.
    if (u.Source == 0 || (FamilyR() && u.Source != 3)) continue;
    const bool checked = RowChecked(dialog, slot);
    if (u.Source == 2) {
      if (checked) {
        // The bit is the instrument's position among the listed bus instruments, not its address.
        // With three listed and the first and third checked the mask is 5, which is why busNumber
        // also counts unchecked ones.
        dumpMask |= 1u << busNumber;
        busAddresses.push_back(u.Unit);
      }
      ++busNumber;
    } else if (u.Source == 3) {
      if (checked) meterSlots.push_back(slot);
    } else if (u.Source == 1) {
      if (checked) {
        SetWaitCursor(1);
        // Refreshes the unit's data in its slot before its memory is read, since time may have
        // passed since the listing. Unit numbers start at 1 and the index at 0.
        const int r = AkkuReadUnit(link, u.Unit - 1, slot, 0);
        SetWaitCursor(0);
        if (r > 0) {
          adapterSlots.push_back(slot);
        } else {
          MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgUnitNoAnswer, slot + 1,
                   AkkuState().ErrorCode + 1000);
          // A unit that no longer answers is taken out of the choice, and the remaining rows are
          // still read.
          CheckDlgButton(dialog, kRowCheck + slot, BST_UNCHECKED);
          EnableWindow(GetDlgItem(dialog, kRowCheck + slot), FALSE);
        }
      } else if (BytesHeld(u) > 0) {
        // Unchecked adapter units that hold data are remembered for the address check below.
        unreadAdapters.push_back(u.Unit);
      }
    }
  }
  if (busAddresses.empty() && adapterSlots.empty() && meterSlots.empty()) return 0;
  // A chosen bus instrument may have the same address as an adapter unit left unread. The user is
  // asked once, for the first such address, and anything but OK ends the read-out before a file is
  // created.
  for (int address : busAddresses) {
    bool taken = false;
    for (int a : unreadAdapters) taken = taken || a == address;
    if (!taken) continue;
    if (MsgBoxId(dialog, MB_ICONERROR | MB_OKCANCEL, text_id::kAskBusAddressTaken, address) != IDOK) return 0;
    break;
  }
  char path[MAX_PATH + 1];
  if (!ChooseOutputFile(dialog, path)) return 0;

  DumpEntries dump;
  if (!adapterSlots.empty() && !ReadAdapterPart(dialog, adapterSlots, path, dump)) return 0;
  if (g_dlg.family == kLinkFamilyA) {
    return ListReadFile(dialog, path);
  }
  // Families I and R: the line-protocol meters, then the dump writer.
  SetReadOutKind(3);
  // The meters are read one at a time into memory, and the first failure or cancel gives up the
  // whole file.
  for (int slot : meterSlots) {
    ShowReadProgress(1, 0);
    ShowReadProgress(2, slot | (1000 << 16));
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<uint8_t> image;
    // Without a progress display there is no callback, so the read cannot be cancelled through
    // ReadInfProc.
    const int r = ReadAsciiMemory(&link, units[slot].Unit, &image, ReadOutActive() ? ReadInfProc : nullptr);
    EnableWindow(dialog, TRUE);
    if (r <= 0) {
      ReadFailed(dialog, path);
      std::remove(path);
      return 0;
    }
    ShowReadProgress(0, 0);
    // Meter addresses are raised by 100, so meter 3 is entered as 103 and stays distinct from
    // adapter unit 3. An empty image adds no entry.
    if (!image.empty()) dump.Add(units[slot].Unit + 100, std::move(image));
  }
  SetReadOutKind(1);
  if (!busAddresses.empty()) {
    ShowReadProgress(1, 0);
    ShowReadProgress(2, (busAddresses[0] - 1) | (1000 << 16));
  }
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const int prepared = static_cast<int>(dump.entries.size());
  // Writes the bus instruments of dumpMask and the prepared images into one dump file. It is also
  // called with an empty mask, as for family R, where the images are all there is.
  const int r = AllK75toFile(link, path, &dumpMask, 0, prepared, dump.Bind());
  EnableWindow(dialog, TRUE);
  const int adapterAndMeters = static_cast<int>(adapterSlots.size() + meterSlots.size());
  if (r < 0) {
    if (ReadOutActive()) ShowReadProgress(0, 0);
    MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgNoBusAnswer);
    std::remove(path);
    return 0;
  }
  // Results just above 1000 keep the file, with a message that it is partial. With two adapter
  // units and one meter these are 1001 to 1003, while 1000 and 1004 upwards delete the file.
  if (r > 1000 && r <= 1000 + adapterAndMeters) {
    if (ReadOutActive()) ShowReadProgress(0, 0);
    MsgBoxId(dialog, MB_ICONERROR | MB_OK, text_id::kMsgDumpPartly);
  } else if (r >= 1000) {
    ReadFailed(dialog, path);
    std::remove(path);
    return 0;
  }
  if (ReadOutActive()) ShowReadProgress(0, 0);
  return ListReadFile(dialog, path);
}

// ---- commands

void ClearMemories(HWND dialog) {
  // Acts on the instruments themselves whatever rows are checked, so it goes no further without a
  // Yes.
  if (MsgBoxId(dialog, MB_ICONSTOP | MB_YESNO, text_id::kAskClearMemories) != IDYES) return;
  SetWaitCursor(1);
  if (FamilyR()) {
    using ClearFn = int(__stdcall*)(int);
    // Family R is cleared through the driver; when the driver has no such function, nothing is
    // sent.
    if (const auto clear = reinterpret_cast<ClearFn>(DriverProc("CLEARMEM"))) clear(-1);
  } else {
    ComBusLink& link = ReadLink();
    if (FamilyI()) ClearAllMemories(link, 0xFFFFFFFFu);
    uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
    AkkuTransact(link, 0, 2, 0, request, answer);
  }
  SetWaitCursor(0);
  // Lists the instruments again, so the byte counts shown are read anew.
  RefreshAkkuReadDlg(dialog);
}

// Starts a new file list with the chosen file. A cancel empties the dialog, or closes it when it
// was started just to open a file.
void OpenMemoryFile(HWND dialog) {
  ImageFileListState& files = ImageFileList();
  files.UnitCount = 0;
  char path[MAX_PATH + 1] = "";
  OpenFileDlg(Shell.instance, dialog, path, FileExtension(), 0);
  if (path[0]) {
    // From here on a cancelled file dialog no longer closes the read-out dialog.
    g_dlg.openAtOnce = 0;
    FullPathName(path, files.Path[0]);
    std::snprintf(files.Shown[0], kImagePathSize, "%s", files.Path[0]);
    StripFolder(files.Shown[0]);
    g_dlg.state = kStateFiles;
    files.Count = 1;
  } else {
    if (g_dlg.openAtOnce) {
      EndDialog(dialog, 1);
      return;
    }
    g_dlg.state = kStateNothing;
    files.Count = 0;
  }
  RefreshAkkuReadDlg(dialog);
}

void AddMemoryFile(HWND dialog) {
  ImageFileListState& files = ImageFileList();
  // Count is also the index of the next free entry, so a file can be added at 1 to 9, which makes
  // ten files at most.
  if (files.Count < 1 || files.Count > 9 || files.UnitCount > 9) return;
  char path[MAX_PATH + 1] = "";
  OpenFileDlg(Shell.instance, dialog, path, FileExtension(), 0);
  if (!path[0]) return;
  FullPathName(path, files.Path[files.Count]);
  std::snprintf(files.Shown[files.Count], kImagePathSize, "%s", files.Path[files.Count]);
  StripFolder(files.Shown[files.Count]);
  ++files.Count;
  RefreshAkkuReadDlg(dialog);
}

// Hands the checked rows and their selected recordings to the conversion. The dialog closes on
// success and otherwise stays open for another choice.
void Convert(HWND dialog) {
  // The setting must be up to date before the conversion starts.
  SaveGridOption(dialog);
  if (!Links().TraceOff() && OpenConversionLog()) {
    char when[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", std::localtime(&now));
    ConversionLogPrintf("\r\n---- AkkuReadDataFile %s -----\r\n", when);
  }
  ConversionChoice choices[kSourceSlots];
  for (int row = 0; row < kSourceSlots; ++row) {
    choices[row].Checked = RowChecked(dialog, row) ? 1 : 0;
    const LRESULT at = SendDlgItemMessageA(dialog, kRowList + row, CB_GETCURSEL, 0, 0);
    // An empty list has no selection and is passed on as -1.
    choices[row].Recording = at == CB_ERR ? -1 : static_cast<int>(at);
  }
  // The clock option is forced to 0 for family R, whose check box is hidden by InitDialog.
  const int clock = !FamilyR() && IsDlgButtonChecked(dialog, kClockCheck) == BST_CHECKED ? 1 : 0;
  // Binds the logger decoders of the driver that is loaded now, before an entry is read from a
  // dump file.
  PrepareDumpEntryLoading();
  const int result = AkkuReadDataFile(dialog, clock, choices);
  CloseConversionLog();
  if (result > 0) {
    // Stored for RunAkkuReadDialog, which returns it; the value given to EndDialog is not used.
    g_dlg.records = result;
    EndDialog(dialog, 1);
    return;
  }
  if (g_dlg.family != kLinkFamilyA) RefreshAkkuReadDlg(dialog);
}

void InitDialog(HWND dialog) {
  DlgInitTexts(dialog, g_dlg.templateId);
  // Cleared at the start so that DeleteTempImages removes just the files named during this run.
  for (auto& name : TempImageList().Name) name[0] = 0;
  SetReadoutConnection(g_dlg.family);
  // Four bytes hold three characters of a weekday and the terminator.
  for (int d = 0; d < 7; ++d) LoadStringX(kFirstWeekdayTextId + d, WeekdayTexts()[d], 4);
  HWND ports = GetDlgItem(dialog, kPortBox);
  char text[32];
  if (FamilyR()) {
    FamilyRPortName(text, sizeof text);
    SendMessageA(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(ports, CB_SETCURSEL, 0, 0);
    EnableWindow(ports, FALSE);
  } else {
    for (int n = 1; n <= 8; ++n) {
      std::snprintf(text, sizeof text, "COM%d", n);
      SendMessageA(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // The list starts at COM1, so its positions match the port index, which counts from 0.
    SendMessageA(ports, CB_SETCURSEL, static_cast<WPARAM>(LinkComIndex()), 0);
    // The port can be changed here just for a direct connection; the handler of the port box tests
    // the same condition.
    EnableWindow(ports, LinkConnectionType() == kConnectionDirect);
  }
  g_dlg.state = kStateNothing;
  ImageFileList().UnitCount = 0;
  ImageFileList().Count = 0;
  RefreshAkkuReadDlg(dialog);
  CheckDlgButton(dialog, kGridCheck, Settings().Link.ReadoutOption ? BST_CHECKED : BST_UNCHECKED);
  // The control may be absent from the template, in which case the option reads as unchecked.
  if (HWND clock = GetDlgItem(dialog, kClockCheck)) {
    if (FamilyR())
      ShowWindow(clock, SW_HIDE);
    else
      CheckDlgButton(dialog, kClockCheck, FamilyI() ? BST_CHECKED : BST_UNCHECKED);
  }
  // Posted rather than called, so the file dialog opens after the initialisation has returned.
  if (g_dlg.openAtOnce) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kOpenButton, BN_CLICKED), 0);
}

// Emptying each name after its file is deleted makes a second call harmless.
void DeleteTempImages() {
  for (auto& name : TempImageList().Name) {
    if (name[0]) FileDelete(name);
    name[0] = 0;
  }
}

}  // namespace

// Dialog procedure of both templates; lp of WM_INITDIALOG carries the template id. Commands that
// change the contents set the state in g_dlg and leave the display to RefreshAkkuReadDlg.
extern "C" INT_PTR CALLBACK ReadAkkuDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      g_dlg.templateId = static_cast<int>(lp);
      InitDialog(dialog);
      // FALSE keeps the focus that RefreshAkkuReadDlg has set; TRUE would let Windows move it to
      // the first control.
      return FALSE;
    case WM_DESTROY:
      OpenCloseImageFiles(1);
      DeleteTempImages();
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      switch (id) {
        case IDOK:
        // OK and Cancel both just close, since converting has its own button; the result is
        // whatever g_dlg.records holds.
        case IDCANCEL:
          SaveGridOption(dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case kListButton:
          // The session is set up before the search, because the listing needs an open port.
          if (LinkConnectionType() == kConnectionDirect || FamilyR()) SetCommSession(dialog, kSessionDriverDialog);
          g_dlg.state = kStateInstruments;
          RefreshAkkuReadDlg(dialog);
          break;
        case kPortBox: {
          // Choosing a port can send both notifications. The second finds the index unchanged
          // below and does nothing.
          if ((HIWORD(wp) != CBN_SELCHANGE && HIWORD(wp) != CBN_CLOSEUP) || FamilyR() || LinkConnectionType() != kConnectionDirect) return TRUE;
          const int index = static_cast<int>(SendDlgItemMessageA(dialog, kPortBox, CB_GETCURSEL, 0, 0));
          // CB_GETCURSEL gives -1 without a selection, which must not become the port index.
          if (index >= 0 && index != LinkComIndex()) {
            SetLinkComIndex(index);
            SetCommSession(dialog, kSessionDriverDialog);
            if (g_dlg.state == kStateInstruments) RefreshAkkuReadDlg(dialog);
          }
          break;
        }
        case kReadButton:
          // The state is tested again here because the slots in AkkuState match the rows just
          // while instruments are listed.
          if (g_dlg.state == kStateInstruments && PortOpen()) AkkuReadMemory(dialog);
          break;
        case kClearButton:
          if (g_dlg.state == kStateInstruments && PortOpen()) ClearMemories(dialog);
          break;
        case kOpenButton: OpenMemoryFile(dialog); break;
        case kAddButton: AddMemoryFile(dialog); break;
        case kConvertButton: Convert(dialog); break;
        default: return FALSE;
      }
      FocusFirstEnabled(dialog, 0);
      return TRUE;
    }
  }
  return FALSE;
}

// Runs the dialog modally and returns the positive result of the conversion, or 0 when the dialog
// was closed without one. The state must be set before ShowDialog, since InitDialog already reads
// the family and openAtOnce.
int RunAkkuReadDialog(HWND owner, int family, int openFileAtOnce) {
  g_dlg = ReadDialog();
  g_dlg.family = family;
  g_dlg.templateId = family == kLinkFamilyA ? kAdapterTemplate : 6113;
  g_dlg.openAtOnce = openFileAtOnce;
  AkkuState().Family = family;
  ShowDialog(g_dlg.templateId, owner, ReadAkkuDlg);
  return g_dlg.records;
}
