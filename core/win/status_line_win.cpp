// The status line between the toolbar and the views: two rows of texts and
// the state picture and port lamp.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "acquisition/comm_port.h"
#include "common/platform.h"
#include "common/text_ids.h"
#include "common/win/draw_helpers.h"
#include "core/channel_model.h"
#include "core/interval_text.h"
#include "core/language_store.h"
#include "core/settings_state.h"
#include "core/status_lamps.h"
#include "core/time_base.h"
#include "core/win/shell_win.h"

namespace {

// What the status line remembers between calls. lastSecond starts at -1 so that the first timed
// call is not taken for a repeat, and drawn holds the four texts last painted so that a timed call
// can leave unchanged ones alone.
struct StatusLineState {
  CommLampModel lamp;
  double lastSecond = -1;
  int blink = 1;
  char drawn[4][201] = {};
};
StatusLineState g_line;

// Stops at width or at size - 1 characters, whichever comes first; a text that is already longer
// keeps its full length.
void Pad(char* text, int width, int size) {
  int n = static_cast<int>(strlen(text));
  while (n < width && n < size - 1) text[n++] = ' ';
  text[n] = 0;
}

// Appends text and n blanks within 199 characters.
void Add(char* out, const char* text, int blanks) {
  // On entry out may hold at most 200 characters: 200 - len is unsigned and would wrap beyond
  // that. A text that does not fit is cut.
  size_t len = strlen(out);
  snprintf(out + len, 200 - len, "%s%*s", text, blanks, "");
}

void AddId(char* out, int id, int blanks) {
  char text[100];
  LoadStringX(id, text, sizeof text);
  Add(out, text, blanks);
}

void DrawLamp(HDC dc, int bitmap, int x, int y) {
  int w = 32, h = 32;
  DrawKeyedBitmap(dc, Shell.instance, MAKEINTRESOURCEA(bitmap), GetSysColor(COLOR_BTNFACE), x, y, &w, &h);
  // Every lamp but the closed one gets a hint rectangle, in the size that w and h have after the
  // drawing call.
  if (bitmap == kLampClosed) SetHintRegion(Shell.mainWindow, nullptr, text_id::kHintPortLamp, nullptr);
  else SetHintRect(Shell.mainWindow, x, y, w, h, text_id::kHintPortLamp, nullptr);
}

void ChannelList(char* out, uint32_t mask) {
  int n = 0;
  // Bit 0 shows as 1 and bit 9 as 0, so mask 0x207 gives "1230". Ten digits and the end mark need
  // 11 bytes in out.
  for (int c = 0; c < 10 && n < 12; ++c)
    if (mask & (1u << c)) out[n++] = c == 9 ? '0' : static_cast<char>('1' + c);
  out[n] = 0;
}

void IntervalText(char* out, int size) {
  double t = ChannelHost().SamplingInterval();
  if (t < 1e-7) snprintf(out, size, "~~~");
  else FormatElapsed(out, size, t);
}

void HysteresisPart(char* out) {
  const RecordingSettings& r = Settings().Recording;
  if (!r.ThresholdOn) return;
  char label[20], part[40];
  LoadStringX(6064, label, sizeof label);
  snprintf(part, sizeof part, "%s%d", label, static_cast<int>(r.Threshold));
  Add(out, part, 3);
}

}  // namespace

// With redraw set, the lamp already shown is painted again and its model stays as it is. With 0
// the model advances by the tick count, and drawing happens only when that yields a bitmap.
void ShowCommLeds(int redraw) {
  if (!Shell.mainWindow) return;
  int x = 20 * Ui.digitWidth + 52 - Shell.scrollX;
  int y = Shell.toolbarHeight + 1 - Shell.scrollY;
  HDC dc = GetDCFont(Shell.mainWindow);
  if (redraw) {
    DrawLamp(dc, ShownLampBitmap(g_line.lamp), x, y);
  } else {
    int bitmap = AdvanceCommLamp(&CommLampState.State, g_line.lamp, PlatformTickCount());
    if (bitmap) DrawLamp(dc, bitmap, x, y);
  }
  ReleaseDCFont(Shell.mainWindow, dc);
}

// Mode 0 is the timed call, which works at most once per second and rewrites the texts only if one
// differs. Any other mode repaints them at once, and mode 2 does so on white instead of the button
// colour.
void PaintStatusLine(HDC dc, int mode) {
  if (!Shell.mainWindow) return;
  if (Program.printing) {
    Program.suspend = 2;
    return;
  }
  if (Program.ShowState != 0 && Program.ShowState != 3 && Program.ShowState != 4) return;
  COLORREF background = mode == 2 ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE);
  const int w = Ui.digitWidth, h = Ui.lineHeight, T = Shell.toolbarHeight;
  const int sx = Shell.scrollX, sy = Shell.scrollY;
  double second = FloorTime(GetTimeNow(0));
  if (mode == 0) {
    // Seconds are compared as doubles, so two within 1e-7 of each other count as the same one.
    if (g_line.lastSecond >= 0 && second - g_line.lastSecond < 1e-7 && g_line.lastSecond - second < 1e-7) return;
    g_line.blink = !g_line.blink;
    g_line.lastSecond = second;
    int wd = 32, ht = 32;
    DrawKeyedBitmap(dc, Shell.instance, MAKEINTRESOURCEA(100), background, 20 * w - sx, T + 1 - sy, &wd, &ht);
    SetHintRegion(Shell.mainWindow, nullptr, text_id::kHintInstrumentFlags, nullptr);
  } else {
    g_line.blink = 1;
  }
  ShowCommLeds(1);

  char texts[4][201] = {};
  // Row 1 left: the trigger.
  {
    char label[40], state[40];
    LoadStringX(text_id::kStatusTrigger, label, sizeof label);
    LoadStringX(text_id::kStatusNoTrigger, state, sizeof state);
    // Size 19 cuts the text to 18 characters and Pad then fills it to 19, so at least one blank
    // ends it.
    snprintf(texts[0], 19, "%s %s", label, state);
    Pad(texts[0], 19, sizeof texts[0]);
  }
  // Row 2 left: the channels.
  {
    snprintf(texts[1], sizeof texts[1], "%s", ShortLabel(text_id::kStatusChannels));
    Pad(texts[1], 19, sizeof texts[1]);
    char list[16];
    ChannelList(list, ChannelModel().ActiveChannelMask);
    Add(texts[1], list, 0);
  }
  // Right rows by program state; until the dispatcher runs measurements the
  // program is idle.
  char interval[60];
  IntervalText(interval, sizeof interval);
  if (Program.state == 0) {
    AddId(texts[2], text_id::kStatusState, 3);
    AddId(texts[2], text_id::kStatusIdle, 3);
    char family[100] = "";
    // A model without its own name id falls back on its family's: family 2 would load text 6252.
    LoadStringX(ChannelModel().FamilyNameId ? ChannelModel().FamilyNameId : 6250 + ChannelModel().Family, family,
                sizeof family);
    Add(texts[2], family, 3);
    char number[24];
    AddId(texts[3], text_id::kStatusRecords, 1);
    snprintf(number, sizeof number, "%ld", Settings().Recording.RecordCount);
    Add(texts[3], number, 3);
    AddId(texts[3], text_id::kStatusInterval, 1);
    Add(texts[3], interval, 3);
    HysteresisPart(texts[3]);
  } else {
    AddId(texts[2], text_id::kStatusState, 1);
    AddId(texts[2], 6016, 3);
    char number[24];
    AddId(texts[3], text_id::kStatusRecords, 1);
    // The record count can be negative here; its size is shown without the sign.
    snprintf(number, sizeof number, "%ld", Program.records < 0 ? -Program.records : Program.records);
    Add(texts[3], number, 3);
    AddId(texts[3], text_id::kStatusInterval, 1);
    Add(texts[3], interval, 3);
    HysteresisPart(texts[3]);
  }

  bool changed = mode != 0;
  for (int i = 0; i < 4; ++i)
    if (strcmp(texts[i], g_line.drawn[i]) != 0) changed = true;
  if (!changed) return;
  SetBkColor(dc, background);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT client;
  GetClientRect(Shell.mainWindow, &client);
  const int leftX = 4 - sx, leftW = 20 * w - 6;
  // The picture starts at 20 digit widths, the lamp 52 pixels further and the right texts at 108.
  // With w = 8, no scrolling and a client width of 800, rightX is 268 and rightW 460.
  const int rightX = 20 * w + 108 - sx;
  const int rightW = client.right - 72 - rightX;
  const int y1 = T + 1 - sy, y2 = T + h + 3 - sy;
  DrawTextFit(dc, leftX, y1, leftW, texts[0], 0);
  DrawTextFit(dc, leftX, y2, leftW, texts[1], 0);
  DrawTextFit(dc, rightX, y1, rightW > 0 ? rightW : 0, texts[2], 0);
  DrawTextFit(dc, rightX, y2, rightW > 0 ? rightW : 0, texts[3], 0);
  for (int i = 0; i < 4; ++i) strcpy(g_line.drawn[i], texts[i]);
  SetHintRect(Shell.mainWindow, leftX, y1, GetTextWidth(dc, texts[0]), h, text_id::kHintTrigger, nullptr);
  SetHintRect(Shell.mainWindow, leftX, y2, GetTextWidth(dc, texts[1]), h, text_id::kHintChannels, nullptr);
  SetHintRect(Shell.mainWindow, rightX, y1, GetTextWidth(dc, texts[2]), h, text_id::kHintRowRight1, nullptr);
  SetHintRect(Shell.mainWindow, rightX, y2, GetTextWidth(dc, texts[3]), h, text_id::kHintRowRight2, nullptr);
}

// Pass the main window: PaintStatusLine takes its sizes and hint areas from Shell.mainWindow,
// whatever dc it draws on.
void RedrawStatusLine(HWND window, int mode) {
  if (!window) return;
  HDC dc = GetDCFont(window);
  PaintStatusLine(dc, mode);
  ReleaseDCFont(window, dc);
}
