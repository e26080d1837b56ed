// The status line between the toolbar and the views: two rows of texts and
// the state picture, link lamp and port lamp. What the rows say is decided
// in core/status_line_model.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "common/win/draw_helpers.h"
#include "common/win/gdi_holders.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_state.h"
#include "core/shell/status_lamps.h"
#include "core/shell/status_line_model.h"
#include "core/model/time_base.h"
#include "core/shell/win/status_line_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"

namespace {

struct StatusLineState {
  CommLampModel lamp;
  double lastSecond = -1;
  int blink = 1;
  char drawn[4][201] = {};
  StatusLineHooks hooks;
  int closedLamp = -1;  // the lamp's state while no link reports one
};
StatusLineState g_line;

StatusLineLinks CurrentLinks() {
  StatusLineLinks links;
  links.lampState = &g_line.closedLamp;
  if (g_line.hooks.ReadLinks) g_line.hooks.ReadLinks(&links);
  return links;
}

const int kLampSize = 32;

void DrawLamp(HDC dc, int bitmap, int x, int y) {
  int w = kLampSize, h = kLampSize;
  DrawKeyedBitmap(dc, Shell.instance, MAKEINTRESOURCEA(bitmap), GetSysColor(COLOR_BTNFACE), x, y, &w, &h);
  if (bitmap == kLampClosed)
    SetHintRegion(Shell.mainWindow, nullptr, text_id::kHintPortLamp, nullptr);
  else
    SetHintRect(Shell.mainWindow, x, y, w, h, text_id::kHintPortLamp, nullptr);
}

// A modem or network-box link is connected: position A shows its lamp.
bool RemoteLinkShown() { return CurrentLinks().remoteLink != 0; }

void DrawLinkLamp(HDC dc, int bitmap, COLORREF background) {
  int x = 20 * Ui.digitWidth - Shell.scrollX, y = Shell.toolbarHeight + 1 - Shell.scrollY;
  int w = kLampSize, h = kLampSize;
  DrawKeyedBitmap(dc, Shell.instance, MAKEINTRESOURCEA(bitmap), background, x, y, &w, &h);
  SetHintRect(Shell.mainWindow, x, y, w, h, text_id::kHintLinkLamp, nullptr);
}

int LinkLampBitmap(int reported) {
  if (CurrentLinks().remoteLink == 1) return kLampModem;
  return NetworkLampBitmap(reported, PlatformTickCount());
}

const char* FamilyName() {
  static char name[100];
  const ChannelModelState& m = ChannelModel();
  LoadStringX(m.FamilyNameId ? m.FamilyNameId : 6250 + m.Family, name, sizeof name);
  return name;
}

// What the status line shows, gathered from the program.
StatusLineInput CurrentStatus() {
  StatusLineInput in;
  const RecordingInfo& r = Recording();
  const RecordingSettings& set = Settings().Recording;
  DataFileHost& files = FileHost();
  const RecordingTriggerState& trigger = files.Trigger();
  const AutoRecordSetup& series = files.AutoSetup();
  in.state = Program.state;
  in.recording = Program.recording;
  in.storedDataView = Program.StoredDataView;
  in.liveHarmonics = Program.LiveHarmonicsMode;
  in.recordCount = r.recordCount;
  in.ringSize = set.RecordCount;
  in.interval = ChannelHost().SamplingInterval();
  in.fileInterval = r.fileInterval;
  in.thresholdOn = set.ThresholdOn;
  in.threshold = set.Threshold;
  in.familyName = FamilyName();
  in.filePath = r.fileName[0] ? r.fileName : r.fullPath;
  in.fileChannels = r.lChn;
  in.liveMask = ChannelModel().ActiveChannelMask;
  in.fileMask = ChannelModel().FileChannelMask;
  // The harmonics mode measures on the live mask.
  in.harmonicsMask = ChannelModel().ActiveChannelMask;
  const StatusLineLinks links = CurrentLinks();
  in.noDataWarning = links.noDataWarning;
  in.unitChangeWarning = links.unitChangeWarning;
  in.blink = g_line.blink;
  in.recordingStart = files.BegTime();
  in.autoNaming = series.AutoNaming;
  in.fileCount = series.FilesToWrite;
  in.fileNumber = series.FileNumber;
  in.numberReduced = series.NumberReduced;
  in.triggerKind = Program.recording ? trigger.Mode : set.TriggerMode;
  in.triggerOption = set.TriggerOption;
  in.triggerFired = trigger.Countdown != -1;
  in.triggerChannel = trigger.EventChannel;
  in.triggerTime = trigger.EventTime;
  return in;
}

}  // namespace

StatusLineHooks& StatusLineUi() { return g_line.hooks; }

void ShowCommLeds(int redraw) {
  if (!Shell.mainWindow) return;
  HDC dc = GetDCFont(Shell.mainWindow);
  const StatusLineLinks links = CurrentLinks();
  if (links.remoteLink == 2) {
    // The network box's lamp stands in for the port lamp; a report older
    // than a second counts as idle.
    int& reported = *links.lampState;
    if (PlatformTickCount() - links.lastLampEvent > 1000) reported = -1;
    DrawLinkLamp(dc, NetworkLampBitmap(reported, PlatformTickCount()), GetSysColor(COLOR_BTNFACE));
    ReleaseDCFont(Shell.mainWindow, dc);
    return;
  }
  int x = 20 * Ui.digitWidth + 52 - Shell.scrollX;
  int y = Shell.toolbarHeight + 1 - Shell.scrollY;
  if (redraw) {
    DrawLamp(dc, ShownLampBitmap(g_line.lamp), x, y);
  } else {
    int bitmap = AdvanceCommLamp(links.lampState, g_line.lamp, PlatformTickCount());
    if (bitmap) DrawLamp(dc, bitmap, x, y);
  }
  ReleaseDCFont(Shell.mainWindow, dc);
}

namespace {

// x of the channel list in row 2. The list has room for its 12 characters of
// one digit width each at the end of the left field; a long label pushes it
// further right. Padding the label with blanks alone would make the list
// depend on the width of a blank in the font, which cuts it off in fonts
// with wide blanks.
int ChannelListX(HDC dc, const char* paddedLabel) {
  char label[kStatusTextSize];
  snprintf(label, sizeof label, "%s", paddedLabel);
  TrimBlanks(label);
  const int leftX = 4 - Shell.scrollX, leftW = 20 * Ui.digitWidth - 6;
  int x = leftX + leftW - 12 * Ui.digitWidth;
  int afterLabel = leftX + GetTextWidth(dc, label) + Ui.digitWidth;
  return afterLabel > x ? afterLabel : x;
}

// Frames the trigger channel's digit in the channel list of row 2, whose
// characters start at x.
void DrawTriggerFrame(HDC dc, int x) {
  StatusLineInput in = CurrentStatus();
  StatusLineTexts t;
  BuildStatusLine(in, ShortLabel, &t);
  if (t.frameCount <= 0) return;
  const int w = Ui.digitWidth, h = Ui.lineHeight;
  const int y = Shell.toolbarHeight + h + 3 - Shell.scrollY;
  const int left = x + t.frameFirst * w;
  SelectedObject pen(dc, GetStockObject(BLACK_PEN));
  SelectedObject brush(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, left - 1, y - 1, left + t.frameCount * w + 1, y + h + 1);
}

}  // namespace

void PaintStatusLine(HDC dc, int mode) {
  if (!Shell.mainWindow) return;
  // While a picture is printed the window's own status line waits; the
  // print-out's copy (mode 2, into its memory bitmap) is drawn.
  if (Program.printing && mode != 2) {
    Program.suspend = 2;
    return;
  }
  if (Program.ShowState != 0 && Program.ShowState != 3 && Program.ShowState != 4) return;
  COLORREF background = mode == 2 ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE);
  const int w = Ui.digitWidth, h = Ui.lineHeight, T = Shell.toolbarHeight;
  const int sx = Shell.scrollX, sy = Shell.scrollY;
  const int ax = 20 * w - sx, ay = T + 1 - sy;
  double second = FloorTime(GetTimeNow(0));
  if (mode == 0) {
    if (g_line.lastSecond >= 0 && second - g_line.lastSecond < 1e-7 && g_line.lastSecond - second < 1e-7)
      return;
    g_line.blink = !g_line.blink;
    g_line.lastSecond = second;
    // The state picture: the instruments' two flag groups.
    const uint32_t flags = CurrentLinks().instrumentFlags;
    int picture = 100 + ((flags & 0xFFF) ? 1 : 0) + ((flags & 0xFFF000) ? 2 : 0);
    if (picture != 100 || !RemoteLinkShown()) {
      int wd = kLampSize, ht = kLampSize;
      DrawKeyedBitmap(dc, Shell.instance, MAKEINTRESOURCEA(picture), background, ax, ay, &wd, &ht);
      if (picture == 100)
        SetHintRegion(Shell.mainWindow, nullptr, text_id::kHintInstrumentFlags, nullptr);
      else
        SetHintRect(Shell.mainWindow, ax, ay, wd, ht, text_id::kHintInstrumentFlags, nullptr);
    }
  } else {
    g_line.blink = 1;
  }
  if (RemoteLinkShown())
    DrawLinkLamp(dc, LinkLampBitmap(*CurrentLinks().lampState), background);
  else
    SetHintRegion(Shell.mainWindow, nullptr, text_id::kHintLinkLamp, nullptr);
  ShowCommLeds(1);

  StatusLineInput in = CurrentStatus();
  StatusLineTexts t;
  BuildStatusLine(in, ShortLabel, &t);

  bool changed = mode != 0;
  for (int i = 0; i < 4; ++i)
    if (strcmp(t.text[i], g_line.drawn[i]) != 0) changed = true;
  if (changed) {
    SetBkColor(dc, background);
    RECT client;
    GetClientRect(Shell.mainWindow, &client);
    const int leftX = 4 - sx, leftW = 20 * w - 6;
    const int rightX = 20 * w + 108 - sx;
    int rightW = client.right - 72 - rightX;
    if (rightW < 0) rightW = 0;
    const int y1 = T + 1 - sy, y2 = T + h + 3 - sy;
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextFit(dc, leftX, y1, leftW, t.text[0], 0);
    // Row 2: the label, then the channel list in its own column.
    char label[kStatusTextSize];
    snprintf(label, sizeof label, "%.*s", t.listStart, t.text[1]);
    const int listX = ChannelListX(dc, label);
    DrawTextFit(dc, leftX, y2, listX - leftX, label, 0);
    DrawTextFit(dc, listX, y2, leftX + leftW - listX, t.text[1] + t.listStart, 0);
    // The right texts share what the main window leaves them: in a narrow
    // one they show their leading parts whole, or nothing, never a label
    // without its value nor a cut word. A row with nothing to show is drawn
    // as a blank, which clears what it showed before.
    char right[2][kStatusTextSize];
    for (int k = 0; k < 2; ++k) {
      const int n = StatusWholeParts(t.text[2 + k], t.partEnds[k], t.partCount[k], rightW, DcTextWidth, dc);
      snprintf(right[k], sizeof right[k], "%.*s", n ? n : 1, n ? t.text[2 + k] : " ");
    }
    SetTextColor(dc, t.red ? RGB(255, 0, 0) : RGB(0, 0, 0));
    DrawTextFit(dc, rightX, y1, rightW, right[0], 0);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextFit(dc, rightX, y2, rightW, right[1], 0);
    for (int i = 0; i < 4; ++i) strcpy(g_line.drawn[i], t.text[i]);

    char trimmed[kStatusTextSize];
    auto width = [&](const char* text) {
      snprintf(trimmed, sizeof trimmed, "%s", text);
      TrimBlanks(trimmed);
      return GetTextWidth(dc, trimmed);
    };
    SetHintRect(Shell.mainWindow, leftX, y1, width(t.text[0]), h, text_id::kHintTrigger, nullptr);
    for (int id : {text_id::kHintChannelsFile, text_id::kHintChannels, text_id::kHintChannelsWarning})
      if (id != t.channelsHint) SetHintRegion(Shell.mainWindow, nullptr, id, nullptr);
    SetHintRect(Shell.mainWindow, leftX, y2, width(t.text[1]), h, t.channelsHint, nullptr);
    SetHintRect(Shell.mainWindow, rightX, y1, width(t.text[2]), h, text_id::kHintRowRight1, nullptr);
    SetHintRect(Shell.mainWindow, rightX, y2, width(t.text[3]), h, text_id::kHintRowRight2, nullptr);
  }
  if (in.fileChannels <= 10) {
    char label[kStatusTextSize];
    snprintf(label, sizeof label, "%.*s", t.listStart, t.text[1]);
    DrawTriggerFrame(dc, ChannelListX(dc, label));
  }
  if (g_line.hooks.PlaceControls) g_line.hooks.PlaceControls();
}

void RedrawStatusLine(HWND window, int mode) {
  if (!window) return;
  HDC dc = GetDCFont(window);
  PaintStatusLine(dc, mode);
  ReleaseDCFont(window, dc);
}
