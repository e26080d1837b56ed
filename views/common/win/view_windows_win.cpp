// The view windows: their classes, the table of the windows that exist, and
// their creation in the layout of the current view.
#include <windows.h>

#include "common/text_ids.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "views/common/view_windows.h"
#include "views/common/win/view_windows_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_procs.h"
#include "core/shell/menu_commands.h"
#include "core/datafile/mdf_format.h"
#include "views/common/view_channel_sets.h"

// Makes the child windows of the current view in the main window, keeps them in a table by slot
// and takes them down again. The classes must be registered first, as slots are created by class
// name. CreateViewWindows prepares the scales and channel records, chooses slots by view mode,
// gets their rectangles from the layout, sends the new-data command and only then shows the
// windows. RefreshViewWindows either sends that command to the existing windows or destroys and
// creates them anew. The last functions choose the channel set on show and hand the program's
// state to the recorder host.
HWND ViewWindows[17];
// Nonzero where the slot has a window. Read this before ViewWindows, as the loops over the slots
// do.
int ViewPresent[17];
int ChannelWindowCount = 0;
int NewChannelWindowPos = 0;
ViewChannelSlot ActiveViewSet[12];

namespace {

// The guard is up only while the main window's sizer runs, and the sizer may be null, in which
// case the size is left alone.
struct ViewWinState {
  int creating = 0;  // the creation guard
  void (*ensureMinSize)(HWND main) = nullptr;
};
ViewWinState g_views;

struct ViewClass {
  const char* name;
  WNDPROC proc;
  UINT style;
  int extra;
};

// The names must match those in RegisterViewClasses, or CreateWindowExA fails. Slots without a
// case are channel windows.
const char* SlotClass(int slot) {
  switch (slot) {
    case kSlotYtRecorder: return "MultYtRecWCl";
    case kSlotYtPanel: return "MultYtRecAdWCl";
    case kSlotLogger: return "MultLogWCl";
    case kSlotLoggerHeader: return "MultLogAdWCl";
    case kSlotXyRecorder: return "MultXyRecWCl";
    case kSlotXyPanel: return "MultXyRecAdWCl";
    case kSlotBar: return "MultBarWCl";
    default: return "MultChWCl";
  }
}

DWORD SlotStyle(int slot) {
  switch (slot) {
    case kSlotYtRecorder:
    case kSlotXyRecorder:
    case kSlotBar: return WS_HSCROLL;
    case kSlotLogger: return WS_VSCROLL | WS_HSCROLL;
    default: return 0;
  }
}

// Sent, not posted, so the window has dealt with the command on return. Empty slots are skipped,
// which lets callers loop over the whole table.
void NewData(int slot) {
  if (ViewPresent[slot]) SendMessageA(ViewWindows[slot], WM_COMMAND, cmd::kNewData, 0);
}

// The window is made without WS_VISIBLE and stays hidden until CreateViewWindows shows it. The
// table is written after CreateWindowExA returns, so a window does not find itself there during
// its WM_CREATE. On failure the slot is left as it was.
bool CreateSlot(int slot, const ViewRect& r) {
  HWND w = CreateWindowExA(WS_EX_CLIENTEDGE, SlotClass(slot), nullptr,
                           WS_CHILD | WS_CLIPSIBLINGS | SlotStyle(slot), r.x, r.y, r.width, r.height,
                           Shell.mainWindow, nullptr, Shell.instance, nullptr);
  if (!w) return false;
  ViewWindows[slot] = w;
  ViewPresent[slot] = 1;
  return true;
}

// The UI font's maximum character width, the X-Y side panel's column unit.
int UiMaxCharWidth() {
  if (!Ui.UiFont) return 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Ui.UiFont);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  // The DC is handed back with its former font, so that the UI font is not left selected in it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return static_cast<int>(tm.tmMaxCharWidth);
}

ViewGeometry Geometry() {
  RECT v;
  GetViewRect(&v, Shell.fullSize);
  // The values are matched to the members by position, and the bottom comes before the width: a
  // view rectangle from (0, 30) to (800, 600) gives 0, 30, 600, 800, 570.
  return {v.left,
          v.top,
          v.bottom,
          v.right - v.left,
          v.bottom - v.top,
          Ui.StatusLineHeight + 4,
          StatusBarHeight(),
          Ui.lineHeight,
          Ui.digitWidth,
          UiMaxCharWidth()};
}

void MissingInput(char letter) {
  MsgBoxId(Shell.mainWindow, MB_ICONERROR | MB_OK, text_id::kCalcInputMissing, letter);
}

void CreateViewPair(int mode, int view, int panel) {
  ViewGeometry g = Geometry();
  ViewRect r;
  if (!ViewWindowRect(mode, view, g, &r) || !CreateSlot(view, r)) return;
  // A view whose panel is left out (the X-Y panel in a narrow main window)
  // gets its data all the same.
  const bool panelRect = panel >= 0 && ViewWindowRect(mode, panel, g, &r);
  // The panel is made before the view gets its data, so it already exists when the view handles
  // the command. A panel of -1 means the view has none.
  if (panelRect && CreateSlot(panel, r)) NewData(view);
  if (!panelRect) NewData(view);
}

}  // namespace

int RegisterViewClasses(HINSTANCE instance) {
  // CS_DBLCLKS is needed for a window to receive double-click messages, and the last number is the
  // extra memory kept per window.
  const ViewClass classes[9] = {
      {"MultChWCl", ChannelWndProc, 0, 8},
      {"MultYtRecWCl", RecorderWndProc, CS_DBLCLKS, 0},
      {"MultYtRecAdWCl", RecorderAddWndProc, 0, 0},
      {"MultLogWCl", LoggerWndProc, 0, 0},
      {"MultLogAdWCl", LoggerAddWndProc, 0, 0},
      {"MultXyRecWCl", XyRecWndProc, CS_DBLCLKS, 0},
      {"MultXyRecAdWCl", XyRecAddWndProc, CS_DBLCLKS, 0},
      {"MultBarWCl", BarWndProc, CS_DBLCLKS, 0},
      {"MultBarScWCl", BarScopeWndProc, CS_DBLCLKS, 0},
  };
  for (const ViewClass& c : classes) {
    WNDCLASSA wc = {};
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = c.extra;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = c.name;
    // Stops at the first failure; classes registered before it stay. A second call for the same
    // instance fails too, as Windows refuses a class name that exists.
    if (!RegisterClassA(&wc)) return 0;
  }
  return 1;
}

void SetMainWindowSizer(void (*ensureMinSize)(HWND main)) { g_views.ensureMinSize = ensureMinSize; }

void CreateViewWindows() {
  if (g_views.creating) return;
  ApplyAllScales();
  ChannelModelState& model = ChannelModel();
  bool xyFailed = false;
  if (Program.state != 0) {
    // The sizer can change the main window's size, and a size change can lead back into this
    // function. The guard makes that inner call return at once.
    g_views.creating = 1;
    if (g_views.ensureMinSize) g_views.ensureMinSize(Shell.mainWindow);
    g_views.creating = 0;
    if (model.Channels) {
      for (int c = 0; c < kInputChannels; ++c) {
        // Live views start from the working records. With stored data on show, the published
        // records are kept, as copying would overwrite them.
        if (!Program.StoredDataView) model.Channels->Published(c) = model.Channels->Working(c);
        // All bits are set while the new windows take their first data, so that every item counts
        // as changed; the loop near the end clears them.
        model.Channels->Published(c).ChangeWord = 0xFFFF;
      }
    }
    switch (Program.viewMode) {
      case 1:
        if (!Program.StoredDataView && Program.state == 2) {
          ChannelSelectInput in;
          in.programState = Program.state;
          in.activeMask = model.ActiveChannelMask;
          // The calculated display mode's live-data flag (value 2) puts the
          // calculated set of the channel windows on show.
          in.calcLiveMode = (Settings().View.CalcDisplayMode & 2) != 0;
          in.calcCount = CalcChannelCount();
          unsigned calcInputs[kCalcChannels] = {};
          // Only the low ten bits of a mask are kept: 0x1403 becomes 0x003. The array must outlive
          // the call below, since the input holds just a pointer to it.
          for (int k = 0; k < in.calcCount && k < kCalcChannels; ++k)
            calcInputs[k] = static_cast<unsigned>(CalcInputMask(k)) & 0x3FFu;
          in.calcInputMask = calcInputs;
          ChannelWindowCount = SelectChannelSlots(in, ActiveViewSet, model.ViewSets.ChannelWinInput,
                                                  model.ViewSets.ChannelWinCalc, MissingInput);
          ViewGeometry g = Geometry();
          for (int k = 0; k < ChannelWindowCount; ++k) {
            ViewRect r = ChannelWindowRect(k, ChannelWindowCount, Settings().View.SingleChannelWindow, g);
            // Set before the window is made, because CreateWindowExA runs the window procedure
            // before it returns.
            NewChannelWindowPos = k;
            // If one window fails, the loop ends and the ones made so far stay.
            if (!CreateSlot(k, r)) break;
            NewData(k);
          }
        }
        break;
      case 2: CreateViewPair(2, kSlotYtRecorder, kSlotYtPanel); break;
      case 3: CreateViewPair(3, kSlotLogger, kSlotLoggerHeader); break;
      case 4:
        CreateViewPair(4, kSlotXyRecorder, kSlotXyPanel);
        if (!ViewPresent[kSlotXyRecorder]) {
          // The Y-t recorder takes the place before the message is shown:
          // the box's message loop can make the views again (a size change
          // or a repaint of the main window), and that must find the Y-t
          // recorder, not try the X-Y recorder and report it once more.
          SetMenuState(cmd::kYtRecorder);
          Program.viewMode = 2;
          Program.defaultViewCommand = cmd::kYtRecorder;
          CreateViewPair(2, kSlotYtRecorder, kSlotYtPanel);
          xyFailed = true;
        }
        break;
      case 5: CreateViewPair(5, kSlotBar, -1); break;
      default: break;
    }
    // All channel windows exist in this mode, but only the first is shown. With a single window
    // the other branch does the same work.
    if (Program.viewMode == 1 && ChannelWindowCount > 1 && Settings().View.SingleChannelWindow) {
      if (ViewPresent[0]) ShowWindow(ViewWindows[0], SW_SHOWNORMAL);
    } else {
      for (int s = 0; s < kViewSlotCount; ++s)
        if (ViewPresent[s]) ShowWindow(ViewWindows[s], SW_SHOWNORMAL);
    }
  }
  // Also runs when no view was made, so no change mark is left over on the input channels.
  if (model.Channels)
    for (int c = 0; c < kInputChannels; ++c) model.Channels->Published(c).ChangeWord = 0;
  if (Shell.mainWindow) SetFocus(Shell.mainWindow);
  // Comes last, when the windows are shown and the change marks cleared, because the box handles
  // messages while it is open.
  if (xyFailed) MsgBoxId(Shell.mainWindow, MB_ICONERROR | MB_OK, text_id::kXyRecorderFailed);
}

void DestroyViewWindows() {
  for (int s = 0; s < kViewSlotCount; ++s) {
    if (!ViewPresent[s]) continue;
    // Cleared before DestroyWindow, which runs the window's procedure: a command to the slots at
    // that moment already passes this one over.
    ViewPresent[s] = 0;
    DestroyWindow(ViewWindows[s]);
    ViewWindows[s] = nullptr;
  }
  ChannelModelState& model = ChannelModel();
  if (model.Channels)
    for (int c = 0; c < kInputChannels; ++c) model.Channels->Published(c).ChangeWord = 0;
}

// A positive n keeps the windows and marks all channels, calculated ones included, before sending
// the command; a negative n rebuilds the windows; 0 does nothing.
void RefreshViewWindows(int n) {
  if (n > 0) {
    ChannelModelState& model = ChannelModel();
    if (model.Channels)
      for (int c = 0; c < kChannelCount; ++c) model.Channels->Published(c).ChangeWord |= 0x80;
    for (int s = 0; s < kViewSlotCount; ++s) NewData(s);
  } else if (n < 0) {
    DestroyViewWindows();
    CreateViewWindows();
  }
}

// Each display-mode bit counts only for its own kind of data: with just the live bit set, live
// data shows the calculated set and a file shows the input set. The caller learns through calc and
// mask what was chosen.
int TakeShownViewSet(bool file, const ViewChannelSlot* inputSet, ViewChannelSlot* calcSet, int slots,
                     ViewChannelSlot* taken, bool* calc, uint32_t* mask, bool everySlot) {
  const int calmode = Settings().View.CalcDisplayMode;
  *calc = ((calmode & kCalmodeLive) && !file) || ((calmode & kCalmodeFile) && file);
  int32_t calcInputs[kCalcChannels] = {};
  const int calcCount = CalcChannelCount();
  for (int k = 0; k < calcCount && k < kCalcChannels; ++k) calcInputs[k] = CalcInputMask(k);
  TakeSetInput in;
  in.set = *calc ? calcSet : inputSet;
  in.storedSet = *calc ? calcSet : nullptr;
  in.slots = slots;
  in.calcSet = *calc;
  // The mask follows the program state and not the file argument.
  in.mask = Program.state == 2 ? LiveMask() : FileMask();
  in.calcCount = calcCount;
  in.calcInputMask = calcInputs;
  in.reportMissing = MissingInput;
  in.everySlot = everySlot;
  *mask = in.mask;
  return TakeViewSet(in, taken, slots);
}

// Posted, so the close command is handled from the message queue after the caller has returned.
void PostCloseData() {
  if (Shell.mainWindow) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kClose, 0);
}

// The mode, state and recording values are copied at the moment of the call, so it has to be
// repeated after they change. The host returned is the shared one, not a new object.
ProgramYtHost& BindProgramRecorderHost() {
  ProgramYtHost& host = ProgramRecorderHost();
  host.postClose = PostCloseData;
  host.waitCursor = SetWaitCursor;
  host.fileMode = Program.StoredDataView;
  host.programState = Program.state;
  host.recording = Program.recording;
  return host;
}
