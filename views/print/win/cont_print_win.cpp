#include "views/print/win/cont_print_win.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/shell/win/menus_win.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/ui_win.h"
#include "core/formula/calc_channels.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "core/shell/menu_commands.h"
#include "core/shell/trace_log.h"
#include "core/shell/ui_utils.h"
#include "common/settings_helpers.h"
#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/common/win/view_windows_win.h"
#include "views/print/cont_print.h"
#include "views/print/cont_print_page.h"
#include "views/print/print_progress.h"
#include "views/print/print_title.h"
#include "views/print/win/print_job_win.h"

namespace {

constexpr char kClassName[] = "MultPrnCont";
constexpr UINT_PTR kTimerId = 12347;
constexpr int kPenTextChars = 16;

// Widths of the print font on the printer, and the records of a played
// recording through the calculated channels' data access.
class WinContHost : public ContPrintHost {
 public:
  HDC dc = nullptr;
  uint32_t mask = 0x3ff;
  int TextWidth(const char* text) override {
    SIZE s = {};
    if (!dc || !GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s)) return 0;
    return s.cx;
  }
  void RequestStop() override {
    // A second press of the dialog's button closes it and aborts the job.
    if (PrintJob().stopRequested) return;
    if (PrintJob().dialog) SendMessageA(PrintJob().dialog, WM_COMMAND, IDOK, 0);
    PrintJob().stopRequested = 1;
  }
  void ShowProgress() override;
  void CloseMeasurement() override { PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kClose, 0); }
  double NominalInterval() override { return 1; }
  uint32_t RecordedMask() override { return mask; }
  int ReadRecord(int index, CalcState* state, double* time) override {
    CalcChannelsHost& h = CalcHost();
    if (h.ReadRecord(index) <= 0) return 0;
    *time = h.RecordTime();
    for (int c = 0; c < 10; ++c) {
      if (!(mask & (1u << c))) continue;
      SampleValue v = {};
      if (h.DecodeMainValue(c, &v) == 0) state->Slots[c] = v;
    }
    return 1;
  }
};

struct ContPrintWinState {
  HWND engine = nullptr;
  int busy = 0;
  uint32_t lastTick = 0;
  HDC dc = nullptr;
  HFONT font = nullptr;
  HPEN pens[33] = {};
  int penSet = 0;
  int jobStarted = 0;
  int dcPushed = 0;  // the page's DC state is saved (PushDC)
  int dataEnd = 0, headerEnd = 0, traceStart = 0;
  int firstRecord = 0, lastRecord = -1;
  int colour = 0;
  ContPrintEngine e;
  WinContHost host;
};
ContPrintWinState g;
ContPrintPageCall g_startPage = StartPrintPage, g_endPage = EndPrintPage;

int AtLeast(int v, int low) { return v < low ? low : v; }

void WinContHost::ShowProgress() {
  PrintJob().progress = g.e.Page.Progress;
  ShowPrintProgress(g.e.Page.Progress, kProgressContinuous);
}

// The working speed in its display unit (or a coarser one) and that unit's text.
void SpeedTexts(char* value, int size, char unit[kSpeedUnitTextSize]) {
  const int u = FormatSpeed(value, size, g.e.Speed, g.e.Set.UnitIndex, DecimalSeparator());
  char table[kSpeedUnits][kSpeedUnitTextSize], hour[16], minute[16];
  LoadStringX(7893, hour, sizeof hour);
  LoadStringX(7894, minute, sizeof minute);
  BuildSpeedUnitTable(table, hour, minute);
  snprintf(unit, kSpeedUnitTextSize, "%s", table[u]);
}

void ProgressInfo(ContinuousProgressInfo* info) {
  info->page = g.e.Page.Number;
  char unit[kSpeedUnitTextSize];
  SpeedTexts(info->speed, sizeof info->speed, unit);
  snprintf(info->unit, sizeof info->unit, "%s", unit);
  info->pageWidth = g.e.Page.Width;
  info->rangeStart = g.e.Page.RangeStart;
  info->rangeEnd = g.e.Page.RangeEnd;
}

// The print font: Times New Roman sized by the resolution, shrunk until "0"
// is no wider than wanted (LOGPIXELSX x 0.063). The font keeps its natural
// proportions (width 0): some printer drivers (Wine's PostScript driver among
// them) measure a narrowed font narrow but print it at its full width, so the
// texts measured to fit would overlap on paper. Only the height is chosen,
// from the measured width of "0".
HFONT MakePrintFont(HDC dc) {
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  LOGFONTA lf = {};
  lf.lfHeight = static_cast<LONG>(dpiY * 0.186);
  const int wanted = AtLeast(static_cast<int>(dpiX * 0.063), 1);
  lf.lfWeight = 400;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfPitchAndFamily = FF_ROMAN;
  strcpy(lf.lfFaceName, "Times New Roman");
  HFONT font = CreateFontIndirectA(&lf);
  for (int i = 0; i < 10 && font; ++i) {
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s = {};
    GetTextExtentPoint32A(dc, "0", 1, &s);
    SelectObject(dc, old);
    if (s.cx <= wanted || s.cx <= 0) break;
    const LONG h = static_cast<LONG>(lf.lfHeight * (static_cast<double>(wanted) / s.cx));
    lf.lfHeight = h < lf.lfHeight ? h : lf.lfHeight - 1;
    if (lf.lfHeight < 1) break;
    DeleteObject(font);
    font = CreateFontIndirectA(&lf);
  }
  return font;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// The colour index of a pen's channel.
int PenColourIndex(int pen) {
  const int c = g.e.Set.Pens[pen].Channel;
  return ChannelColors()[c >= 0 && c < 20 ? c : 0] & 15;
}

HPEN PenOf(int pen) { return g.colour ? g.pens[PenColourIndex(pen)] : g.pens[32]; }

COLORREF PenColour(int pen) {
  if (!g.colour) return RGB(0, 0, 0);
  const ColorRgb& rgb = ColorTable[PenColourIndex(pen)];
  return RGB(rgb.r, rgb.g, rgb.b);
}

// A pen's scale text with its range, cut from the end until it is no wider
// than the room left of its right edge.
void PenText(int pen, const char* scale, int room, char* out) {
  const ContPrintPen& p = g.e.Set.Pens[pen];
  snprintf(out, kPenTextChars + 1, "%s %s", scale, p.RangeText);
  for (size_t n = strlen(out); n > 0 && g.host.TextWidth(out) > room;) out[--n] = 0;
}

bool Aborted(const char* trace) {
  if (AbortProc(g.dc, 0)) return false;
  Tescik("%s", trace);
  return true;
}

// Draws one band: edges, scale, grid, pen texts, value labels, margin line,
// speed text, time labels and pen names.
void DrawBand(int band, int left, int right) {
  HDC dc = g.dc;
  ContPrintPage& p = g.e.Page;
  const ContPrintPen* pens[kContPrintPens];
  int penIndex[kContPrintPens], m = 0;
  for (int i = 0; i < kContPrintPens; ++i)
    if (g.e.Set.Pens[i].Channel >= 0 && g.e.BandOfPen[i] == band) {
      pens[m] = &g.e.Set.Pens[i];
      penIndex[m++] = i;
    }
  if (m == 0) return;
  const int centre = g.e.BandCentre[penIndex[0]], half = g.e.BandHalf[penIndex[0]];
  const int top = centre - half, bottom = centre + half;
  const int t = g.e.TextHeight;
  const int gap = AtLeast(p.DpiY / 25, 1), space = AtLeast(p.DpiX / 25, 1),
            labelSpace = AtLeast(p.DpiX / 5, 1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Line(dc, left, top, right, top);
  Line(dc, left, bottom, right, bottom);

  static ContBandScale scale;
  BuildBandScale(pens, m, top, bottom, &scale, MsToText);
  const int margin = left;
  const int tickLen[3] = {AtLeast(p.DpiX / 25, 1), AtLeast(p.DpiX / 12, 2), p.DpiX < 24 ? 3 : p.DpiX / 8};
  if (margin > 0)
    for (int i = 0; i < scale.TickCount; ++i)
      Line(dc, margin - tickLen[scale.Ticks[i].Class], scale.Ticks[i].y, margin, scale.Ticks[i].y);

  // grid
  const bool lines = g.e.Set.Options[kOptGridLines] != 0;
  auto markAllowed = [&](int x) {
    return x >= p.RangeStart && x <= p.RangeEnd && x > left && (!g.e.StopRequested || x < g.dataEnd);
  };
  if (lines) {
    for (int i = 0; i < scale.DivisionCount; ++i)
      Line(dc, left, scale.Divisions[i], right, scale.Divisions[i]);
    for (int i = 0; i < p.GridCount; ++i)
      if (markAllowed(p.Grid[i].x)) Line(dc, p.Grid[i].x, top, p.Grid[i].x, bottom + 1);
  } else {
    const int mh = AtLeast(p.DpiX / 25, 1), mv = AtLeast(p.DpiY / 25, 1);
    for (int i = 0; i < p.GridCount; ++i) {
      const int x = p.Grid[i].x;
      if (!markAllowed(x)) continue;
      for (int d = 0; d < scale.DivisionCount; ++d) {
        Line(dc, x - mh, scale.Divisions[d], x + mh + 1, scale.Divisions[d]);
        Line(dc, x, scale.Divisions[d] - mv, x, scale.Divisions[d] + mv + 1);
      }
    }
    // dots along the divisions between the grid lines
    const int dot = AtLeast(p.DpiX / 120, 1);
    const double step = p.SubSpacing / (p.DotCount > 0 ? p.DotCount : 1);
    if (step >= 1 && p.GridCount > 0) {
      const double start = p.GridBefore != kContNoGridLine ? p.GridBefore : p.Grid[0].x;
      for (int d = 0; d < scale.DivisionCount; ++d) {
        const int y = scale.Divisions[d];
        if (y <= top + 3 && d != 0) continue;
        for (double x = start; x < right; x += step)
          if (markAllowed(static_cast<int>(x)))
            Line(dc, static_cast<int>(x), y, static_cast<int>(x) + dot, y);
      }
    }
  }

  // pen texts in the left margin and the value labels
  ContSpan taken[2 * kContPrintPens];
  int takenCount = 0;
  if (margin > 0) {
    const int maxPens = t > 0 ? (half - t) / t : 0;
    for (int k = 0; k < m && k < maxPens; ++k) {
      char text[kPenTextChars + 1];
      SetTextColor(dc, PenColour(penIndex[k]));
      SetTextAlign(dc, TA_RIGHT | TA_TOP);
      const int x = margin - tickLen[2] - space;
      PenText(penIndex[k], pens[k]->ScaleEnd, x, text);
      TextOutA(dc, x, top + k * t, text, static_cast<int>(strlen(text)));
      taken[takenCount++] = {top + k * t, top + (k + 1) * t};
      PenText(penIndex[k], pens[k]->ScaleStart, x, text);
      TextOutA(dc, x, bottom - (k + 1) * t, text, static_cast<int>(strlen(text)));
      taken[takenCount++] = {bottom - (k + 1) * t, bottom - k * t};
    }
    SetTextColor(dc, RGB(0, 0, 0));
    ContLabel zero[1];
    const ContLabel* labels = scale.Labels;
    int labelCount = scale.LabelCount;
    if (labelCount == 0) {
      const int zy = CommonZeroY(pens, m, top, bottom);
      if (zy >= 0) {
        strcpy(zero[0].Text, "0");
        zero[0].y = zy;
        labels = zero;
        labelCount = 1;
      }
    }
    int drawn[kContMaxLabels];
    PlaceValueLabels(labels, labelCount, t, taken, takenCount, drawn);
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int i = 0; i < labelCount; ++i)
      if (drawn[i])
        TextOutA(dc, margin - tickLen[2] - space, labels[i].y - t / 2, labels[i].Text,
                 static_cast<int>(strlen(labels[i].Text)));
    Line(dc, margin - 1, top, margin - 1, bottom + 1);
  }

  // speed text above the band, and the time labels
  char speed[40], unit[kSpeedUnitTextSize];
  SpeedTexts(speed, 24, unit);
  snprintf(speed + strlen(speed), sizeof speed - strlen(speed), " %s", unit);
  const int textY = top - gap - t;
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  if (margin > 0) {
    TextOutA(dc, space, textY, speed, static_cast<int>(strlen(speed)));
  } else if (p.SpeedChangedMark) {
    Line(dc, 0, textY, 0, top);
  }
  for (int i = 0; i < p.GridCount; ++i) {
    const int x = p.Grid[i].x;
    if (x >= right || x < left) continue;
    Line(dc, x, top, x, textY);
    const char* label = FormatTime(p.Grid[i].time, nullptr, 0);
    if (x + space + g.host.TextWidth(label) <= p.Width)
      TextOutA(dc, x + space, textY, label, static_cast<int>(strlen(label)));
  }

  // pen names in the pens' colours, along the band's top edge (the line above
  // it holds the time labels)
  int nameX = left + labelSpace;
  const bool stacked = g.e.Set.Options[kOptBandLabels] && !g.colour && m > 1;
  for (int k = 0; k < m; ++k) {
    const int c = pens[k]->Channel;
    const char* name = c >= 10 ? CalcChannelLabel(c - 10) : InputChannelLabel(c, 1);
    SetTextColor(dc, PenColour(penIndex[k]));
    if (stacked) {
      int y = g.e.Ring.Y[penIndex[k]][g.traceStart];
      if (y < top) y = top;
      if (y > bottom - t) y = bottom - t;
      TextOutA(dc, left + labelSpace, y, name, static_cast<int>(strlen(name)));
      continue;
    }
    char text[80];
    snprintf(text, sizeof text, k + 1 < m ? "%s,  " : "%s", name);
    TextOutA(dc, nameX, top + 1, text, static_cast<int>(strlen(text)));
    nameX += g.host.TextWidth(text);
  }
  SetTextColor(dc, RGB(0, 0, 0));
}

bool DrawTraces() {
  PaperRing& r = g.e.Ring;
  const int width = g.e.Page.Width;
  if (g.traceStart == r.Next || r.X[g.traceStart] >= width) return true;
  for (int pen = 0; pen < kContPrintPens; ++pen) {
    if (g.e.Set.Pens[pen].Channel < 0) continue;
    SelectObject(g.dc, PenOf(pen));
    int n = 0;
    auto flush = [&]() {
      if (n == 1) r.Points[n++] = {r.Points[0].x + 2, r.Points[0].y};
      if (n > 1) Polyline(g.dc, reinterpret_cast<const POINT*>(r.Points.get()), n);
      n = 0;
    };
    static_assert(sizeof(ContPoint) == sizeof(POINT), "the ring's points are drawn as POINTs");
    for (int i = g.traceStart; i != r.Next; i = RingNextIndex(i)) {
      const int y = r.Y[pen][i];
      if (y < 0) {
        flush();
        continue;
      }
      r.Points[n++] = {r.X[i], y};
      if (Aborted("")) {
        Tescik("x2\r\n");
        return false;
      }
    }
    flush();
  }
  return true;
}

// A page cut short leaves its DC state saved and the repaints held.
void ReleasePageState() {
  if (g.dcPushed && g.dc) PopDC(g.dc);
  g.dcPushed = 0;
  if (ViewRepaintHold()) HoldViewRepaints(0);
}

void EndPrintOut() {
  Tescik("ContPrn Abort\r\n");
  ReleasePageState();
  if (g.engine) DestroyWindow(g.engine);
}

// One timer step: feed, decide whether the page is due, print it.
void ContPrintStep() {
  if (!AbortProc(g.dc, 0)) return EndPrintOut();
  g.e.StopRequested |= PrintJob().stopRequested;
  ContPrintPage& p = g.e.Page;
  PaperRing& r = g.e.Ring;
  if (g.e.Playing && !g.e.StopRequested) FeedFromRecording(g.e);
  bool complete = false;
  g.traceStart = r.First;
  for (int i = r.First; i != r.Next; i = RingNextIndex(i)) {
    if (r.X[i] + 1 > g.dataEnd) g.dataEnd = r.X[i] + 1;
    if (r.X[i] <= p.RangeStart) g.traceStart = i;
    if (r.X[i] >= p.Width) complete = true;
  }
  const int left = MarginOnPage(g.e, p.Number) ? p.LeftMargin : 0;
  if (g.dataEnd > left && g.dataEnd < g.headerEnd) g.dataEnd = g.headerEnd;
  if (!g.e.StopRequested) {
    if (!complete && left < p.Width) return;
  } else if (g.dataEnd == 0) {
    Tescik("ContPrn no pr to finish\r\n");
    return EndPrintOut();
  }
  HoldViewRepaints(1);
  // A page the printer refuses to start ends the job (marked failed): no
  // further pages go into a job that can no longer succeed.
  if (g_startPage(g.dc) <= 0) return EndPrintOut();
  PushDC(g.dc);
  g.dcPushed = 1;
  SelectObject(g.dc, g.font);
  SetBkMode(g.dc, TRANSPARENT);
  int right = g.e.StopRequested ? g.dataEnd : p.Width;
  if (right > p.RangeEnd) right = p.RangeEnd;
  if (g.dataEnd > right) right = g.dataEnd < p.Width ? g.dataEnd : p.Width;

  char header[120], word[40];
  LoadStringX(kTextPageWord, word, sizeof word);
  // The page word stands before the number with a blank, as in the
  // progress line that shares it.
  snprintf(header, sizeof header, "%s %d", word, p.Number);
  SetTextAlign(g.dc, TA_LEFT | TA_TOP);
  TextOutA(g.dc, 1, 1, header, static_cast<int>(strlen(header)));
  const char* title = PrintTitle().title;
  TextOutA(g.dc, 1 + g.host.TextWidth(header) + AtLeast(p.DpiX / 5, 1) + 2, 1, title,
           static_cast<int>(strlen(title)));

  for (int band = 0; band < g.e.BandCount; ++band) {
    if (Aborted("x1\r\n")) return EndPrintOut();
    DrawBand(band, left, right);
  }
  if (!DrawTraces()) return EndPrintOut();
  if (Aborted("x3\r\n")) return EndPrintOut();
  SetTextColor(g.dc, RGB(0, 0, 0));
  HoldViewRepaints(0);
  if (Aborted("x4\r\n")) return EndPrintOut();
  // A refused page marks the job failed: it is aborted and reported, never
  // ended as a success.
  const int rc = g_endPage(g.dc);
  if (rc <= 0) {
    Tescik("NEWFRAME > %d\r\n", rc);
    TraceLastError();
    return EndPrintOut();
  }
  PopDC(g.dc);
  g.dcPushed = 0;
  g.dataEnd = 0;
  if (g.e.StopRequested || !ContPrnNextPage(g.e)) {
    Tescik("next page stop\r\n");
    return EndPrintOut();
  }
  g.headerEnd = p.HeaderEnd;
}

void ReleaseAll() {
  // The window may go while a page is drawn (the main window closing).
  ReleasePageState();
  if (g.font) DeleteObject(g.font);
  g.font = nullptr;
  if (g.penSet) CreatePenSet(nullptr, g.pens, 0);
  g.penSet = 0;
  SetContinuousProgressSource(nullptr);
  PrintJob().continuousRunning = 0;
  if (g.jobStarted) FinishPrintJob(g.dc, Shell.mainWindow, "");
  g.jobStarted = 0;
  g.dc = nullptr;
  g.host.dc = nullptr;
  ContPrintEnd(g.e);
  // The views missed repaints while pages were drawn: rebuild them.
  for (int slot : {kSlotYtRecorder, kSlotXyRecorder})
    if (ViewPresent[slot]) SendMessageA(ViewWindows[slot], WM_COMMAND, 6005, 0);
  for (int slot = 0; slot < kSlotYtRecorder; ++slot)
    if (ViewPresent[slot]) SendMessageA(ViewWindows[slot], WM_COMMAND, 6001, 0);
}

}  // namespace

int RegisterPrnContClass(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PrintContWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  return RegisterClassA(&wc) != 0;
}

void ContPrnStart(HWND engine) {
  if (!engine) return ReleaseAll();
  PrintJob().stopRequested = 0;
  g.e.StopRequested = 0;
  g.dataEnd = g.headerEnd = 0;
  g.dc = BeginPrintJob(Shell.mainWindow, Shell.instance, "", -2);
  if (!g.dc) return (void)DestroyWindow(engine);
  g.jobStarted = 1;  // from here on the job is finished when the window goes
  PrintJob().continuousRunning = 1;
  if (StartPrintDocument(g.dc) <= 0) return (void)DestroyWindow(engine);
  g.font = MakePrintFont(g.dc);
  HGDIOBJ old = SelectObject(g.dc, g.font);
  g.host.dc = g.dc;
  SIZE zero = {};
  GetTextExtentPoint32A(g.dc, "0", 1, &zero);
  SelectObject(g.dc, old);
  g.e.Host = &g.host;
  g.e.Set = Settings().ContPrint;
  g.colour = IsColorDC(g.dc);  // a PostScript printer reports no colour count
  // The engine measures its texts with the print font selected.
  SelectObject(g.dc, g.font);
  if (!ContPrintBegin(g.e, GetDeviceCaps(g.dc, HORZRES), GetDeviceCaps(g.dc, VERTRES),
                      GetDeviceCaps(g.dc, LOGPIXELSX), GetDeviceCaps(g.dc, LOGPIXELSY), zero.cy)) {
    DestroyWindow(engine);
    MsgBoxIdTask(MB_ICONEXCLAMATION, 6042);
    return;
  }
  g.e.Playing = g.firstRecord <= g.lastRecord;
  g.e.NextRecord = g.firstRecord;
  g.e.LastRecord = g.lastRecord;
  CreatePenSet(g.dc, g.pens, 1);
  g.penSet = 1;
  g.headerEnd = g.e.Page.HeaderEnd;
  SetContinuousProgressSource(ProgressInfo);
  g.engine = engine;
  // The menus see the running print-out through this mark.
  SetPropA(Shell.mainWindow, kClassName, reinterpret_cast<HANDLE>(1));
}

extern "C" LRESULT CALLBACK PrintContWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      g.busy = 0;
      g.lastTick = GetTickCount() - 500;
      SetTimer(window, kTimerId, 1000, nullptr);
      return 0;
    case WM_TIMER:
      if (!g.busy && g.engine) {
        g.busy = 1;
        if (TicksSince(g.lastTick) > 500) {
          ContPrintStep();
          g.lastTick = GetTickCount();
        }
        g.busy = 0;
      }
      return 0;
    case WM_DESTROY:
      g.engine = nullptr;
      RemovePropA(Shell.mainWindow, kClassName);
      KillTimer(window, kTimerId);
      ContPrnStart(nullptr);
      SetMenuState(-1);
      return 0;
    default: return DefWindowProcA(window, msg, wp, lp);
  }
}

int CreateContPrintEngine(uint32_t recordedMask, int firstRecord, int lastRecord) {
  if (g.engine) return 0;
  g.host.mask = recordedMask;
  g.firstRecord = firstRecord;
  g.lastRecord = lastRecord;
  HWND w =
      CreateWindowA(kClassName, "", WS_CHILD, 0, 0, 0, 0, Shell.mainWindow, nullptr, Shell.instance, nullptr);
  if (!w) return 0;
  ContPrnStart(w);
  return g.engine != nullptr;
}

int ContPrintRunning() { return g.engine != nullptr; }

void StopContPrint() {
  if (g.engine && !PrintJob().stopRequested && PrintJob().dialog)
    SendMessageA(PrintJob().dialog, WM_COMMAND, IDOK, 0);
}

void SetContPrintPageCalls(ContPrintPageCall startPage, ContPrintPageCall endPage) {
  g_startPage = startPage ? startPage : StartPrintPage;
  g_endPage = endPage ? endPage : EndPrintPage;
}

int ContPrnAddLiveSample(CalcState* state, double time) {
  if (!g.engine) return -1;
  g.e.StopRequested |= PrintJob().stopRequested;
  return ContPrnAddSample(g.e, state, time, nullptr);
}
