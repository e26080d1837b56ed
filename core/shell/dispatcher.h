// The command dispatcher's portable half: the program's run state (idle, data
// file open, online; view mode; stored-data view; recording) and the commands
// that change it. The decisions live here; every action on windows, files,
// ports and other subsystems goes through DispatchHost, which the program
// implements on the Windows side and tests implement with a recorder.
#pragma once

#include <cstdint>

// The program state that menus, status line, views and the timer follow.
struct ProgramStatus {
  int state = 0;                  // 0 idle, 1 data file open, 2 online
  int viewMode = 0;               // 0 none, 1 channel windows, 2 Y-t, 3 logger, 4 X-Y, 5 bar display
  int defaultViewCommand = 1015;  // the view command used when none is forced (1014 or 1015)
  int StoredDataView = 0;         // the views show the recording or converted data
  int convertedData = 0;          // the data shown were converted (offered for saving on close)
  int ShowState = 0;              // 0 start panel, 3 demonstration show, 4 normal
  int LiveHarmonicsMode = 0;
  uint32_t savedChannelMask = 1;  // ActiveChannelMask kept while LiveHarmonicsMode runs
  int recording = 0;
  long records = 0;       // records of the recording; negative after saving
  // The repeat counter itself is the numbered files' count still to write
  // (AutoRecordSetup::FilesToWrite), armed by the trigger and recording set-up
  // and the settings; this is its value as the measurement started.
  int repeatAtStart = 0;
  int suspend = 0;  // keeps the timer's acquisition away
  int paused = 0;
  int printing = 0;
  int demo = 0;
  int autoMode = 0;
  int rightMenuMode = 0;
  int mouse = 1;
  int buildingPopup = 0;  // the right-button menu is being built
  int nesting = 0;        // depth of MainWndCommand calls
  int commandResult = 0;  // value returned for a "handled" command
};

// Types whose files open in the Y-t recorder.
bool IsYtDataType(int type);

// A sampling interval that is not 0 but above an hour or below the time grid
// becomes one second.
double NormaliseSamplingInterval(double interval, double timeGrid);

// The view command that shows an opened or switched data file: the bar display
// for files of several blocks, the Y-t recorder for the Y-t types; otherwise
// the command of the current view (3, 2 or 4) or the default view command.
// *resetView tells that the view mode goes to 0 first.
int ViewCommandForData(int type, int blocks, int viewMode, int defaultViewCommand, int* resetView);

// The view mode a view command selects (1012..1016), 0 for others.
int ViewModeOfCommand(int command);

// Cutting at the view's cursor record u of count records: 1303 keeps the
// records from u on, 1304 keeps them up to u. 1 and the argument of
// CutRecords in *n when the cut is possible, else 0.
int CutArgument(int command, long u, long count, int32_t* n);

// The data set that previous (9995), next (9996) or a choice (9998, index
// chosen) selects; -1 when there is none to switch to.
int DataSetChoice(int command, int current, int count, int chosen);

// The warning word after the answer to a deferred warning (6501 unit change,
// 6502 no data, 6503 data loss). ok is 1 for OK.
uint32_t WarningWordAfterAnswer(int command, int ok, uint32_t word);

// The manual-sample button shows online in the live view with interval 0.
bool ManualButtonWanted(double interval, int state, int storedDataView);

// Everything the dispatcher does to the rest of the program.
class DispatchHost {
 public:
  virtual ~DispatchHost() = default;
  virtual ProgramStatus& Status() = 0;

  // ---- frame
  virtual void SetMenuState(int state) = 0;
  virtual void RedrawStatusLine() = 0;
  virtual void DestroyViews() = 0;
  virtual void CreateViews() = 0;
  // A message box by text id with one optional text argument; the answer.
  virtual int Message(unsigned type, int textId, const char* argument) = 0;
  virtual void PostCommand(int command, long argument) = 0;
  virtual void DestroyMainWindow() = 0;
  virtual void ShowStartPanel() = 0;
  virtual void InvalidateMainWindow() = 0;
  virtual void UpdateManualButton() = 0;
  virtual void DestroyManualButton() = 0;
  virtual void CreateDataSetSelector() = 0;
  virtual void DestroyDataSetSelector() = 0;
  virtual int SelectorIndex() = 0;  // -1 when none
  virtual void SetSelectorIndex(int index) = 0;
  virtual void FocusMainWindow() = 0;
  // Interval dialog: starts from the value given, 1 with the chosen one.
  virtual int RunRateDialog(double* interval) = 0;
  virtual void FamilyName(int family, char* out, int size) = 0;
  virtual int FamilyEnabled(int family) = 0;
  // The Y-t recorder (1013) and the bar display (1016) exist for the data.
  virtual int ViewAvailable(int command) = 0;
  virtual void PostCloseWindow() = 0;  // the automatic mode ends

  // ---- data files
  virtual int OpenDataFile() = 0;            // 1 opened
  virtual int ReopenData() = 0;              // the caches reset: 0 ok
  virtual int SwitchDataSet(int index) = 0;  // 0 ok
  virtual void ReleaseData() = 0;            // caches invalidated and released
  virtual int SaveRecording(int mode) = 0;   // 6, 7 or 2
  virtual int SaveDataAs(int ask, int32_t first, int32_t count) = 0;
  virtual void CutRecords(int32_t n) = 0;
  virtual int CreateRecordingFile() = 0;  // 1 created
  virtual int FinishRecordingFile() = 0;  // 1 finished
  virtual void DeleteRecordingFile() = 0;
  // An unsaved recording is not kept: its temporary file goes (or is noted
  // when it cannot).
  virtual void DiscardRecording() = 0;
  // A conversion's temporary file, unless the data were saved elsewhere or
  // their last save failed.
  virtual void CloseConversionFile() = 0;
  virtual void ResetRecordLayout() = 0;
  virtual void SetRecordLayout(uint32_t mask) = 0;
  virtual void EnsureLoggerColumn(int choice) = 0;
  virtual void ResetTrigger() = 0;

  // ---- views and printing
  virtual void InitRecorderTimeAxis(int mode) = 0;
  // The whole-file zoom of the Y-t time axis, the recorder shown or not.
  virtual void ZoomRecorderWhole() = 0;
  virtual void ResetViewCursors() = 0;  // X-Y points and the row cursor
  virtual void ClearRecorderLabels() = 0;
  virtual void SetDefaultDispSets(int mode) = 0;
  virtual void ResetViewOffset() = 0;   // first shown record and cursor 0
  virtual long ViewCursorRecord() = 0;  // first shown record + cursor offset
  virtual int ContPrintRunning() = 0;
  virtual void StopContPrint() = 0;
  virtual void PrintViewPicture() = 0;  // 1007
  virtual void PrintEventList() = 0;    // 1523
  virtual int EventCount() = 0;         // events of the shown data

  // ---- acquisition
  virtual int OpenAcquisitionPorts() = 0;  // 1 opened
  virtual void CloseAcquisitionPorts() = 0;
  virtual void ResetAcquisition(int keepRecords) = 0;
  virtual void SetAcquisitionStartFlags() = 0;
  virtual void PrepareMeasurementStart() = 0;  // warnings and masks of a new start
  virtual void PauseSampling(int pause) = 0;
  virtual void RequestManualSample() = 0;
  virtual void ClearWarnings() = 0;  // unit change and data loss warnings
  virtual void ClearPendingLinearisationMessages() = 0;

  // ---- other subsystems
  // The read-out of the family; openFile (command 1061) begins with its
  // open-file dialog. Records converted, 0 none.
  virtual int RunMemoryReadout(int family, int openFile) = 0;
  // Before a read-out over a modem or network link: the link opened for the
  // read-out. 1 opened or nothing to open (a direct connection), 0 failed.
  virtual int OpenReadoutLink() = 0;
  virtual int LiveHarmonicsToDataFile() = 0;     // records, 0 none
  virtual int ReadLib(int family) = 0;           // 1 loaded
  virtual void EndRemoteConnection() = 0;
  virtual void FamilyChanged() = 0;  // M_Init, ClearChannelData

  // Language.
  virtual int ChooseLanguage() = 0;       // the language dialog: 1 when another one was chosen
  virtual void ApplyLanguage() = 0;       // menus, texts and channel names in the chosen language
  virtual void TellDriverLanguage() = 0;  // the loaded driver switches its texts too
};

// The commands of the state machine (DispatchCommand runs only these).
bool DispatcherHandles(int command);

// Runs one state-machine command. Returns 1 when the command is one of the
// dispatcher's (handled), 0 when the window side is to handle it.
int DispatchCommand(DispatchHost& host, int command, int notify, long argument);

// Message box types and answers the model uses (those of the platform).
enum : unsigned {
  kDispatchOk = 0x0,
  kDispatchOkCancel = 0x1,
  kDispatchYesNo = 0x4,
  kDispatchIconStop = 0x10,
  kDispatchIconWarning = 0x30,
  kDispatchIconInformation = 0x40,
  kDispatchTaskModal = 0x2000,
};
