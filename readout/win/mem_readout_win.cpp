/*
 * Connects the portable read-out, export and conversion code to the program's window, settings and
 * dialogs. Three small classes implement the abstract interfaces, mostly by forwarding each call
 * to a program function, and the accessors hand out one static object per interface. The trigger
 * reset is a function pointer shared by two of the classes, and it has to be set before a new file
 * can reset the trigger. The live harmonics capture uses the same message interface to turn a
 * meter's spectrum into the data file.
 */
#include "readout/win/mem_readout_win.h"

#include <windows.h>

#include "acquisition/link_state.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_access.h"
#include "core/shell/win/file_dialogs_win.h"
#include "common/text_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_save.h"
#include "core/shell/command_line.h"
#include "core/settings/settings_state.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/shell/menu_commands.h"
#include "acquisition/acq_step.h"
#include "core/datafile/mdf_save.h"
#include "readout/akku_conversion.h"
#include "readout/win/mem_driver_win.h"
#include "views/print/win/print_title_win.h"
#include "views/xy/xy_labels.h"
#include "views/yt/yt_labels.h"

namespace {

void (*g_resetTrigger)() = nullptr;

// Does nothing until SetReadoutTriggerReset has supplied a function, so a read-out without one
// still runs.
void ResetRecordingTrigger() {
  if (g_resetTrigger) g_resetTrigger();
}

class ProgramUi : public SpectrumUi {
 public:
  void RemoveWaitCursor() override { SetWaitCursor(0); }
  void CloseImageFiles(int) override {}
  void FileMessage(int textId, const char* name) override {
    MsgBoxId(nullptr, MB_ICONERROR | MB_OK, textId, name);
  }
  void LoadText(int id, char* out, int size) override { LoadStringX(id, out, size); }
  void NumberMessage(int textId, int number) override { MsgBoxId(nullptr, MB_ICONERROR | MB_OK, textId, number); }
  int Question(int textId, int number) override {
    return MsgBoxId(nullptr, MB_ICONQUESTION | MB_YESNO, textId, number);
  }
  int MakeTempFileName(const char* prefix, char* out) override { return FileHost().MakeTempFileName(prefix, out); }
  // The leading :: reaches the program's function; without it this override would call itself
  // without end.
  void SetWaitCursor(int on) override { ::SetWaitCursor(on); }
  // Reads the setting that SaveGridOption of the read-out dialog stores from its grid check box.
  bool SnapToGrid() override { return Settings().Link.ReadoutOption != 0; }
  void ResetForNewFile() override {
    ResetRecordingTrigger();
    ClearRecLabels();
    ClearXyrLabels();
  }
  int Question3(int textId) override { return MsgBoxId(nullptr, MB_ICONQUESTION | MB_YESNOCANCEL, textId); }
  // A full file of the event conversion is marked written and saved through
  // the save dialog.
  int SaveConvertedFile() override {
    Recording().recordingFlag = 1;
    return SaveRecording(Shell.mainWindow, 0) == kSaveDone;
  }
};

class ProgramExportUi : public MemExportUi {
 public:
  int Message(void* owner, unsigned type, int textId, const char* a, const char* b) override {
    // A null text goes into the message as an empty one.
    return MsgBoxId(static_cast<HWND>(owner), type, textId, a ? a : "", b ? b : "");
  }
  int MakeTempFileName(const char* prefix, char* out) override { return FileHost().MakeTempFileName(prefix, out); }
  int SaveFileDialog(const char* extension, const char* proposal, char* out) override {
    // The buffer carries the proposal into the dialog and the chosen path out of it, so out must
    // hold kMemPathSize bytes; an empty path afterwards is reported as 0.
    CopyBounded(out, proposal, kMemPathSize);
    SaveFileDlg(Shell.instance, Shell.mainWindow, out, extension, 0);
    return out[0] != 0;
  }
  // Dialog 3402 offers the eight-character title of the text export.
  int TitleDialog(char* title) override { return AskConversionName(title); }
  void SetWaitCursor(int on) override { ::SetWaitCursor(on); }
  bool FileExists(const char* path) override {
    const DWORD a = GetFileAttributesA(path);
    // A folder of that name does not count as an existing file.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  int AutoLetter() override { return AutoModeLetter(); }
  const char* AutoResultName() override { return AutoMode().resultName; }
  // Letter X runs both exports, each into a table named with its kind letter.
  int AutoSubStep() override { return AutoModeLetter() == 'X'; }
  // The argument is a bit position, not a mask: 3 sets the value 8. Bits set earlier stay set.
  void SetAutoStatusBit(int bit) override { AutoMode().outcome |= 1 << bit; }
};

// The conversion of families A, I and R: a full data file is saved as the
// user chooses, and a new one starts with the acquisition, trigger and
// labels reset.
class ProgramConversionHost : public ConversionHost {
 public:
  // Passes on the save result itself, whereas SaveConvertedFile of ProgramUi reduces it to 1 or 0.
  int SaveRecording() override { return ::SaveRecording(Shell.mainWindow, 0); }
  void ResetAcquisition() override { ::ResetAcquisition(); }
  void ResetTrigger() override { ResetRecordingTrigger(); }
  void ClearRecorderLabels() override {
    ClearRecLabels();
    ClearXyrLabels();
  }
};

}  // namespace

void SetReadoutTriggerReset(void (*reset)()) { g_resetTrigger = reset; }

// The host is static because SetConversionHost receives its address, which must stay valid after
// this function returns.
void InstallConversionHost() {
  static ProgramConversionHost host;
  SetConversionHost(&host);
}

SpectrumUi& ProgramSpectrumUi() {
  static ProgramUi ui;
  return ui;
}

MemExportUi& ProgramMemExportUi() {
  static ProgramExportUi ui;
  return ui;
}

int LiveHarmonicsCapture() {
  // The meter behind the first active channel 0..8, else behind channel 9.
  const uint32_t mask = ChannelModel().ActiveChannelMask;
  int channel = 9;
  for (int c = 0; c < 9; ++c)
    if (mask & (1u << c)) {
      channel = c;
      break;
    }
  // The table entry divided by 32 gives the device, so entries 64 to 95 all lead to device 2.
  const int device = FamilyRSourceTable()[channel] / 32;
  if (!MonitorFftToDataFile(ProgramMemDriver(), ProgramSpectrumUi(), device)) return 0;
  // The file has been written by now, so the result stays 1 even when this check posts the close
  // command. Posting lets the caller finish before the command is handled.
  if (GetDataRecord(-2, nullptr, 0) != 0) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kClose, 0);
  return 1;
}
