// The interface test (3726): opens the connection the channel set-up chose
// in test mode, polls it twice a second as the acquisition step does, and
// shows which ports deliver and which channels give readings. The texts of
// its two fields come from acquisition/channel_setup.h.
#include <cstdio>
#include <string>

#include "acquisition/acq_session.h"
#include "acquisition/channel_setup.h"
#include "acquisition/driver_host.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/live_records.h"
#include "acquisition/send_mode.h"
#include "acquisition/win/channel_setup_dialog.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"

namespace {

// Runs a live connection test from a dialog timer. The first 500 ms tick opens the connection and
// clears the marks; later ticks poll the port or driver, collect the readings and rewrite two text
// fields. The dialog procedure steers this through the state in g_test, while g_outcome keeps what
// InterfaceTestOutcome hands out: the channels found, the speed tried and whether OK was pressed.
// A speed button reopens the session at once if the test is running. Destroying the dialog closes
// the session and stops the timer.
enum : int {
  kDialogId = 3726,
  kPortField = 3510,
  kChannelField = 3595,
  kSpeedFirst = 3727,
  kTimer = 1,
  kTextLabelK = 7472,
  kTextLabel = 6032,
  kTextNetBox = 10023,
};

// kTestStarting covers the time inside StartTest. A timer tick dispatched while the connection is
// being opened then matches neither branch of WM_TIMER and does nothing.
enum : int { kTestRunning = 0, kTestStartPending = 1, kTestStarting = 2 };

struct InterfaceTestState {
  int state = kTestStartPending;
  int speed = 0;  // the adapter speed the test tries
  int blink = 0;
  uint32_t delivering = 0;  // port indices that delivered bytes or values
  // -1 means that no reading with a value has come yet; Refresh then looks up no function row and
  // shows an empty unit.
  int range[kSetupChannels] = {};
  char coupling[kSetupChannels] = {};
  char label[8] = "";
};
InterfaceTestState g_test;
InterfaceTestResult g_outcome;

// The test speed matters only here: the same condition decides whether it is applied, whether the
// three speed buttons are shown and whether their clicks count.
bool AdapterFamily() {
  const int f = ChannelModel().Family;
  return (f == kLinkFamilyA || f == kLinkFamilyI) && LinkMode() == kLinkModeAdapter;
}

// Opens the test connection at the test speed; the settings keep theirs.
void OpenTestSession(HWND d) {
  // The speed index is a shared setting, so it is changed only around the open and put back
  // whether or not the open succeeds.
  const int kept = LinkSpeedIndex();
  if (AdapterFamily()) SetLinkSpeedIndex(g_test.speed);
  if (!SetCommSession(d, kSessionInterfaceTest)) SetCommSession(d, kSessionClose);
  SetLinkSpeedIndex(kept);
}

// The marks are cleared after the open and the state becomes running last, so Refresh starts from
// empty lists.
void StartTest(HWND d) {
  g_test.state = kTestStarting;
  g_outcome.FoundMask = 0;
  OpenTestSession(d);
  SetDlgItemTextA(d, kPortField, "---");
  SetDlgItemTextA(d, kChannelField, "---");
  for (double& t : AcqPorts().LastDataTime) t = 0;
  PortAliveMask() = 0;
  g_test.delivering = 0;
  for (int n = 0; n < kSetupChannels; ++n) {
    g_test.range[n] = -1;
    g_test.coupling[n] = ' ';
  }
  AdapterNoDataTime() = 4.0;
  g_test.state = kTestRunning;
}

uint32_t Poll() {
  const int family = ChannelModel().Family;
  const int index = LinkComIndex();
  const bool open = index >= 0 && index < kPortSlots && AcqPorts().Open[index];
  uint32_t got = 0;
  if (family == kLinkFamilyK || family == kLinkFamilyO || family == kLinkFamilyR) {
    // Family R is polled even when no port is open; K and O need the open port.
    if (open || family == kLinkFamilyR) got = PollDriverValues();
  } else if (family == kLinkFamilyI && LinkMode() == kLinkModeSendMode) {
    const int r = K74ReadCommBuffer();
    // A negative result must become 0. Cast directly, -1 would be 0xFFFFFFFF and would contain the
    // 0x1000 bit tested below.
    got = r > 0 ? static_cast<uint32_t>(r) : 0;
  } else if (open) {
    got = PollAdapterStream();
  }
  // The mark stays set until the next StartTest, so a port that delivered once keeps counting as
  // delivering. Index 2 sets the value 4.
  if ((got & 0x1000) && index >= 0 && index < kPortSlots) g_test.delivering |= 1u << index;
  return got;
}

void Refresh(HWND d) {
  Poll();
  g_test.blink = !g_test.blink;
  const int family = ChannelModel().Family;
  std::string ports;
  char netBox[64] = "";
  LoadStringX(kTextNetBox, netBox, sizeof netBox);
  for (int index = 0; index < kPortSlots; ++index) {
    if (!AcqPorts().Open[index]) continue;
    TestPortLine line{family, index + 1, Settings().MultiPort.On, LinkConnectionType() == kConnectionNetBox,
                      static_cast<int>((g_test.delivering >> index) & 1u), g_test.blink};
    char text[80];
    TestPortText(line, netBox, text, sizeof text);
    if (!ports.empty()) ports += "\r\n";
    ports += text;
  }
  SetDlgItemTextA(d, kPortField, ports.empty() ? "---" : ports.c_str());

  uint32_t produced = 0;
  if (LiveRecords()) {
    for (int n = 0; n < kSetupChannels; ++n) {
      if (!(LinkChannelMask() & (1u << n))) continue;
      // Reads until the channel has nothing more. A record without a value still counts as
      // produced but leaves range and coupling alone, so the unit of the last real value stays on
      // show.
      while (GetCommByte(n, 0)) {
        produced |= 1u << n;
        const ReadingRec& r = ReadingHistory(n)[0];
        if (r.State != kStateEmpty && r.State != kStateNoValue) {
          g_test.range[n] = r.Range;
          g_test.coupling[n] = r.Coupling;
        }
      }
    }
  }
  g_outcome.FoundMask = TestFoundMask(g_outcome.FoundMask, produced, AcqWarnings().NoDataWarning);

  std::string found;
  for (int n = 0; n < kSetupChannels; ++n) {
    if (!(g_outcome.FoundMask & (1u << n))) continue;
    const FunctionEntry* f = g_test.range[n] >= 0 ? FunctionRow(g_test.range[n]) : nullptr;
    const char* unit = f ? f->Unit : "";
    while (*unit == ' ') ++unit;
    // A channel without a source uses slot 0. From slot 10 on, address 0 is passed instead of
    // reading AdrTab.
    const int32_t source = LinkChannelSource(n);
    const int slot = source >= 0 ? source / kFamilyKItems : 0;
    char text[80];
    TestChannelText(family, g_test.label, n, slot < 10 ? AdrTab()[slot] : 0, unit, g_test.coupling[n], text,
                    sizeof text);
    if (!found.empty()) found += "\r\n";
    found += text;
  }
  SetDlgItemTextA(d, kChannelField, found.empty() ? "---" : found.c_str());
}

// Opens no connection itself. The session waits for the first tick, and the fresh g_outcome drops
// a TakeOver left from an earlier run.
void InitDialog(HWND d) {
  g_test.state = kTestStartPending;
  g_outcome = InterfaceTestResult{};
  DlgInitTexts(d, kDialogId);
  DlgInitTip(d, kDialogId);
  char text[64] = "";
  LoadStringX(ChannelModel().Family == kLinkFamilyK ? kTextLabelK : kTextLabel, text, sizeof text);
  TestLabelText(text, g_test.label, sizeof g_test.label);
  const int speed = LinkSpeedIndex();
  // There are three buttons, so an index outside 0..2 falls back to 0; 5 becomes 0, for example.
  g_test.speed = speed >= 0 && speed <= 2 ? speed : 0;
  g_outcome.TestSpeed = g_test.speed;
  for (int k = 0; k < 3; ++k) {
    ShowWindow(GetDlgItem(d, kSpeedFirst + k), AdapterFamily() ? SW_SHOWNA : SW_HIDE);
    CheckDlgButton(d, kSpeedFirst + k, k == g_test.speed ? BST_CHECKED : BST_UNCHECKED);
  }
  SetDlgItemTextA(d, kPortField, "---");
  SetDlgItemTextA(d, kChannelField, "---");
  SetTimer(d, kTimer, 500, nullptr);
}

}  // namespace

InterfaceTestResult& InterfaceTestOutcome() { return g_outcome; }

extern "C" INT_PTR CALLBACK InpTestDlgProc(HWND d, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitDialog(d); return TRUE;
    case WM_TIMER:
      if (wp != kTimer) break;
      if (g_test.state == kTestStartPending)
        StartTest(d);
      else if (g_test.state == kTestRunning)
        Refresh(d);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id >= kSpeedFirst && id < kSpeedFirst + 3) {
        if (!AdapterFamily()) return TRUE;
        // Before the test runs, the choice is only stored; StartTest uses it when it opens the
        // session.
        g_test.speed = id - kSpeedFirst;
        g_outcome.TestSpeed = g_test.speed;
        // The port is reopened at once at the new speed.
        if (g_test.state == kTestRunning) OpenTestSession(d);
        return TRUE;
      }
      if (id == IDOK) {
        g_outcome.TakeOver = 1;
        EndDialog(d, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      break;
    }
    // Reached after OK and Cancel alike, so the test connection does not outlive the dialog.
    case WM_DESTROY:
      DlgInitTip(d, 0);
      SetCommSession(d, kSessionClose);
      KillTimer(d, kTimer);
      break;
  }
  return FALSE;
}
