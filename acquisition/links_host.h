// What the instrument links need from the rest of the program: the main
// window, message boxes by text id, the status-line lamps, the run state of
// the program and the protocols that other modules provide. The program
// installs its implementation; the default keeps values to itself and shows
// message boxes through PlatformMessageBox, so that the links work alone and
// tests can drive them.
#pragma once

#include <cstdint>

struct ComPort;

// Window handles cross this interface as opaque pointers (HWND on Windows).
using WindowRef = void*;

class LinksHost {
 public:
  virtual ~LinksHost() = default;

  // ---- program state
  virtual int DemoMode() = 0;              // the drivers simulate instruments
  virtual int ShowState() = 0;             // 3 while the demonstration show runs
  virtual int AutoMode() = 0;              // automatic read-out mode
  virtual int AutoModeAddress() = 0;       // bus address of its command line
  virtual int TraceOff() = 0;              // 1 unless "dumpon" switched the trace on
  virtual int OptionBits() = 0;            // bit 0 "specdll", bit 1 "specdl2"
  virtual double SamplingInterval() = 0;   // seconds, 0 = as fast as possible
  virtual double TimeNow() = 0;            // time base seconds (GetTimeNow)
  virtual void Delay(uint32_t ms) = 0;     // busy wait without pumping messages
  virtual int NetBoxTunnelMode() = 0;      // 1 when the network box runs in tunnel mode

  // ---- main window and message boxes
  virtual WindowRef MainWindow() = 0;
  virtual void* ProgramInstance() = 0;
  virtual WindowRef FocusWindow() = 0;
  virtual void DestroyMainWindow() = 0;
  // Copies the language text of id (at most size - 1 characters).
  virtual void LoadText(int id, char* out, int size) = 0;
  // Shows a box with an already formatted text; owner may be nullptr. The id
  // tells tests which message it was.
  virtual int ShowMessage(WindowRef owner, int textId, const char* text, unsigned type) = 0;
  virtual void WaitCursor(int on) = 0;
  virtual void ShowCommLeds() = 0;  // redraw the port lamp from CommLampState()
  virtual void ProgramFolder(char* out, int size) = 0;
  virtual void ChannelLabel(int channel, char* out, int size) = 0;
  // Runs a modal dialog of the main program's resources; -1 when it cannot.
  virtual intptr_t RunDialog(WindowRef owner, int templateId, void* dialogProc) = 0;
  // Switches the floating-point guard of the formula engine (CheckFPError).
  virtual void FloatingPointGuard(int on) = 0;
  // The modeless progress windows (printing, adapter readout, driver memory
  // download), which never own a message box.
  virtual int IsProgressWindow(WindowRef window) = 0;
  // A dialog of the main program's resources translates its texts and
  // registers its status-bar hints on opening, and removes them on closing.
  virtual void DialogOpened(WindowRef dialog, int templateId) = 0;
  virtual void DialogClosed(WindowRef dialog) = 0;

  // ---- callbacks handed to the driver libraries (stdcall function pointers)
  virtual void* LoadStringCallback() = 0;  // LoadStringXfar
  virtual void* FileNameCallback() = 0;    // GetFnameFar
  virtual void* DialogTipCallback() = 0;   // DlgInitTipFar
  virtual void* PrinterDcCallback() = 0;   // GetPrinterDCfar

  // ---- other modules' parts of a connection
  // Modem or network-box link of the current connection type; nullptr when
  // it cannot be made.
  virtual ComPort* ConnectRemoteLink(WindowRef owner) = 0;
  virtual int RemoteLinkState() = 0;
  virtual void SetRemoteLinkState(int state) = 0;
  // The next byte of the demonstration adapter stream; -1 when none is due.
  virtual int DemoAdapterByte() = 0;
  // Warning words and masks of the acquisition step cleared with the links'.
  virtual void ResetAcquisitionWarnings() = 0;
  virtual void RunAdapterSetupDialog(WindowRef owner) = 0;  // dialog 4201
  virtual void RestoreIniSnapshot() = 0;
  virtual void LeaveDemoMode() = 0;
  virtual void DestroyDemoPopup() = 0;
  // Language file name and its own label, for the hidden information box.
  virtual void LanguageFileName(char* out, int size) = 0;
  virtual void LanguageLabel(char* out, int size) = 0;
  virtual void ProgramCaption(char* out, int size) = 0;

  // ---- searches over the instrument line (BusLink's SearchBegins,
  // SearchGoesOn and SearchEnds): the program shows a long search's progress
  // with a Cancel; without a window a search always goes on.
  virtual void SearchBegins(bool longSearch) { (void)longSearch; }
  virtual bool SearchGoesOn() { return true; }
  virtual void SearchEnds() {}
};

// Installs the program's host (nullptr: the default). Returns the old one.
LinksHost* SetLinksHost(LinksHost* host);
LinksHost& Links();

// The default, public so that tests can derive from it and change a little.
class DefaultLinksHost : public LinksHost {
 public:
  int demoMode = 0;
  int showState = 4;
  int autoMode = 0;
  int autoModeAddress = 0;
  int traceOff = 1;
  int optionBits = 0;
  double samplingInterval = 0.0;
  int netBoxTunnel = 0;
  int remoteLinkState = 0;
  WindowRef mainWindow = nullptr;

  int DemoMode() override { return demoMode; }
  int ShowState() override { return showState; }
  int AutoMode() override { return autoMode; }
  int AutoModeAddress() override { return autoModeAddress; }
  int TraceOff() override { return traceOff; }
  int OptionBits() override { return optionBits; }
  double SamplingInterval() override { return samplingInterval; }
  double TimeNow() override;
  void Delay(uint32_t ms) override;
  int NetBoxTunnelMode() override { return netBoxTunnel; }
  WindowRef MainWindow() override { return mainWindow; }
  void* ProgramInstance() override { return nullptr; }
  WindowRef FocusWindow() override { return nullptr; }
  void DestroyMainWindow() override { mainWindow = nullptr; }
  void LoadText(int id, char* out, int size) override;
  int ShowMessage(WindowRef owner, int textId, const char* text, unsigned type) override;
  void WaitCursor(int) override {}
  void ShowCommLeds() override {}
  void ProgramFolder(char* out, int size) override;
  void ChannelLabel(int channel, char* out, int size) override;
  intptr_t RunDialog(WindowRef, int, void*) override { return -1; }
  void FloatingPointGuard(int) override {}
  int IsProgressWindow(WindowRef) override { return 0; }
  void DialogOpened(WindowRef, int) override {}
  void DialogClosed(WindowRef) override {}
  void* LoadStringCallback() override;
  void* FileNameCallback() override { return nullptr; }
  void* DialogTipCallback() override { return nullptr; }
  void* PrinterDcCallback() override { return nullptr; }
  ComPort* ConnectRemoteLink(WindowRef) override { return nullptr; }
  int RemoteLinkState() override { return remoteLinkState; }
  void SetRemoteLinkState(int state) override { remoteLinkState = state; }
  int DemoAdapterByte() override { return -1; }
  void ResetAcquisitionWarnings() override {}
  void RunAdapterSetupDialog(WindowRef) override {}
  void RestoreIniSnapshot() override {}
  void LeaveDemoMode() override { demoMode = 0; }
  void DestroyDemoPopup() override {}
  void LanguageFileName(char* out, int size) override;
  void LanguageLabel(char* out, int size) override;
  void ProgramCaption(char* out, int size) override;
};

// Waits ms milliseconds on the tick count without letting messages through,
// as the protocols' waits do.
void TickWait(uint32_t ms);

// A message box by text id: the language text is the printf format.
int LinkMessage(WindowRef owner, unsigned type, int textId, ...);
