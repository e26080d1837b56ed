// The Y-t recorder's labels on the screen: the label dialog 3820, the label
// commands of the menu, selection and dragging with the mouse, moves with
// the arrow keys, drawing in the recorder's paint and the status-bar hints of
// the recorder and its panel. The rules are in views/yt/yt_labels.h.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/model/language_store.h"
#include "core/shell/menu_commands.h"
#include "views/common/view_state.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_labels.h"
#include "views/yt/yt_panel.h"
#include "views/yt/yt_recorder.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/ui_win.h"
#include "views/yt/win/yt_labels_win.h"
#include "views/yt/win/yt_panel_win.h"
#include "views/yt/win/yt_recorder_win.h"

namespace {

// The two ids of each radio pair must stay adjacent and in order, because CheckRadioButton clears
// the whole range between the ids it is given.
enum : int {
  kDialogId = 3820,
  kTextEdit = 3821,
  kAttached = 3822,
  kFixed = 3823,
  kFramed = 3824,
  kInFront = 3825,
  kBehind = 3826,
};

// Lets the label rules measure and draw through a device context. It only borrows dc; whoever
// obtained it releases it.
struct LabelDc : YtLabelCanvas {
  explicit LabelDc(HDC d) : dc(d) {}
  int TextWidth(const char* text) override {
    SIZE s;
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
    return s.cx;
  }
  int TextHeight() override {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
  }
  void Frame(int left, int top, int right, int bottom) override {
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Rectangle leaves out its right and bottom edges, so 1 is added to make the given box
    // inclusive. The null brush keeps what lies inside the frame.
    Rectangle(dc, left, top, right + 1, bottom + 1);
    SelectObject(dc, old);
  }
  void Text(int x, int y, int width, const char* text, bool selected) override {
    if (width <= 0) return;
    const COLORREF oldText = SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, selected ? RGB(0, 0, 0) : RGB(255, 255, 255));
    const int oldMode = SetBkMode(dc, selected ? OPAQUE : TRANSPARENT);
    RECT r = {x, y, x + width, y + TextHeight()};
    // DT_NOPREFIX shows '&' as typed, and text wider than the box ends in an ellipsis. The colours
    // and mode are put back afterwards because the recorder's painting shares this context.
    DrawTextA(dc, text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
  }
  void Line(int x0, int y0, int x1, int y1) override {
    MoveToEx(dc, x0, y0, nullptr);
    // LineTo does not draw the end pixel itself.
    LineTo(dc, x1, y1);
  }
  HDC dc;
};

struct RecorderLabelWindow : YtLabelWindow {
  void Invalidate(const int32_t box[4]) override {
    HWND w = RecorderWindow();
    if (!w) return;
    RECT r = {box[0], box[1], box[2], box[3]};
    InvalidateRect(w, &r, TRUE);
  }
  void EndDrag() override {
    HWND w = RecorderWindow();
    // Capture is released only while the recorder holds it, so another window's capture is not
    // broken.
    if (w && GetCapture() == w) ReleaseCapture();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
  }
};
RecorderLabelWindow g_window;

// Carries the index from OpenDialog to ProcRecLabel, which reads it on opening and again on OK.
int g_dialogLabel = -1;  // the label dialog's label; -1 a new one

// Labels can be edited only in file mode and while nothing is being recorded.
bool LabelsApply() { return ProgramRecorderHost().FileMode() && !Program.recording; }

// Gives the label rules the window through which they invalidate boxes and end drags; the entry
// points below that change labels call it first.
void Bind() { SetYtLabelWindow(&g_window); }

INT_PTR CALLBACK ProcRecLabel(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(d, kDialogId);
      SendDlgItemMessageA(d, kTextEdit, EM_LIMITTEXT, kRecLabelTextSize, 0);
      const RecorderLabels& labels = RecLabels();
      if (g_dialogLabel >= 0 && g_dialogLabel < labels.RecCount) {
        const RecLabel& l = labels.Rec[g_dialogLabel];
        SetDlgItemTextA(d, kTextEdit, l.Text);
        CheckDlgButton(d, kFramed, (l.Flags & kLabelFramed) ? BST_CHECKED : BST_UNCHECKED);
        CheckRadioButton(d, kAttached, kFixed, (l.Flags & kLabelAttached) ? kAttached : kFixed);
        CheckRadioButton(d, kInFront, kBehind, (l.Flags & kLabelInFront) ? kInFront : kBehind);
      } else {
        // A new label starts attached and in front, with no frame.
        CheckRadioButton(d, kAttached, kFixed, kAttached);
        CheckRadioButton(d, kInFront, kBehind, kInFront);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        char text[kRecLabelTextSize + 2] = {};
        GetDlgItemTextA(d, kTextEdit, text, sizeof text);
        // Returns 0 on success, otherwise the number of the message to show; the dialog then stays
        // open so the text can be corrected.
        const int result = ApplyRecLabelDialog(g_dialogLabel, text, IsDlgButtonChecked(d, kAttached) == BST_CHECKED,
                                               IsDlgButtonChecked(d, kFramed) == BST_CHECKED,
                                               IsDlgButtonChecked(d, kInFront) == BST_CHECKED);
        if (result) {
          MsgBoxId(d, MB_ICONERROR | MB_OK, result);
          return TRUE;
        }
        if (RecorderWindow()) InvalidateRect(RecorderWindow(), nullptr, TRUE);
        EndDialog(d, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}

void OpenDialog(HWND owner, int label) {
  g_dialogLabel = label;
  ShowDialog(kDialogId, owner, ProcRecLabel);
  // Reset after the dialog closes, so no old index is left for a later opening.
  g_dialogLabel = -1;
}

}  // namespace

int RecLabelCommand(HWND recorder, int command) {
  if (!LabelsApply()) return 0;
  Bind();
  RecorderLabels& labels = RecLabels();
  switch (command) {
    case 1072:
      if (labels.RecCount >= kMaxRecLabels) {
        MsgBoxId(recorder, MB_ICONERROR | MB_OK, kLabelTooMany);
        break;
      }
      // The old selection is dropped before a new label is entered.
      SelectRecLabel(-1);
      OpenDialog(recorder, -1);
      break;
    case 1073: SelectNextRecLabel(); break;
    case 1074:
      if (labels.SelectedLabel >= 0) OpenDialog(recorder, labels.SelectedLabel);
      break;
    case 1075: DeleteRecLabel(); break;
    default: break;
  }
  // Reached from each case, including the refused ones, so the menu follows the current selection
  // and count.
  SetMenuState(-1);
  return 0;
}

void DrawRecorderLabels(HDC dc, int pass) {
  Bind();
  // Done only in pass 0, so a paint has to begin with that pass; a later pass must not discard the
  // placements made in it.
  if (pass == 0) UnplaceRecLabels();
  LabelDc canvas(dc);
  DrawRecLabels(canvas, pass);
}

// Returns true when the message was used for a label and false when the recorder should handle it
// itself. A drag runs from button down through moves to button up, with LabelDragging and
// LabelDragPoint holding its state.
bool RecorderLabelMouse(HWND recorder, UINT msg, int x, int y) {
  if (!LabelsApply()) return false;
  Bind();
  RecorderLabels& labels = RecLabels();
  switch (msg) {
    case WM_LBUTTONDOWN: {
      const int found = FindRecLabelAt(x, y);
      if (found < 0) {
        if (labels.SelectedLabel >= 0) {
          SelectRecLabel(-1);
          SetMenuState(-1);
        }
        // The click still goes on to the recorder, even when it has just removed the selection.
        return false;
      }
      SelectRecLabel(found);
      labels.LabelDragging = 1;
      labels.LabelDragPoint[0] = x;
      labels.LabelDragPoint[1] = y;
      // Capture keeps the moves and the button release coming when the pointer leaves the window.
      SetCapture(recorder);
      SetMenuState(-1);
      return true;
    }
    case WM_MOUSEMOVE: {
      if (!labels.LabelDragging) return false;
      HDC dc = GetDCFont(recorder);
      LabelDc canvas(dc);
      // Key 0 stands for a mouse move; the canvas supplies the text measurements in the recorder's
      // font.
      MoveRecLabel(canvas, 0, x, y);
      ReleaseDCFont(recorder, dc);
      // Paints the invalidated boxes at once, so the label keeps up with the pointer.
      UpdateWindow(recorder);
      return true;
    }
    case WM_LBUTTONUP:
      if (!labels.LabelDragging) return false;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away; a handler then
      // already sees the drag as finished.
      labels.LabelDragging = 0;
      if (GetCapture() == recorder) ReleaseCapture();
      return true;
    default: return false;
  }
}

void DeselectRecorderLabel() {
  Bind();
  if (RecLabels().SelectedLabel < 0) return;
  SelectRecLabel(-1);
  SetMenuState(-1);
}

bool RecorderLabelSelected() {
  Bind();
  return RecLabels().SelectedLabel >= 0;
}

bool RecorderLabelKey(HWND recorder, WPARAM key) {
  if (key == VK_DELETE) {
    // Delete removes the selected label, as command 1075 does.
    Bind();
    if (LabelsApply() && RecLabels().SelectedLabel >= 0) SendMessageA(recorder, WM_COMMAND, 1075, 0);
    // Delete counts as handled even when no label is selected.
    return true;
  }
  // The arrow key codes are consecutive (left, up, right, down), so one range test covers them.
  if (key < VK_LEFT || key > VK_DOWN || !LabelsApply()) return false;
  Bind();
  if (RecLabels().SelectedLabel < 0) return false;
  HDC dc = GetDCFont(recorder);
  LabelDc canvas(dc);
  const int moved = MoveRecLabel(canvas, static_cast<int>(key), 0, 0);
  ReleaseDCFont(recorder, dc);
  if (moved) UpdateWindow(recorder);
  // An arrow key that moved nothing is reported as unhandled.
  return moved != 0;
}

// Returns the number of the hint text for the pointer position, or 0 for none; out is only
// emptied. Both the recorder and its panel must exist.
int RecorderHint(HWND window, LPARAM point, char* out, int size) {
  if (size > 0) out[0] = 0;
  HWND recorder = RecorderWindow(), panel = RecorderPanelWindow();
  if (!recorder || !panel) return 0;
  // The casts keep the sign, since coordinates left of or above the client area are negative.
  const int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
  if (window == recorder) {
    const int found = FindRecLabelAt(x, y);
    if (found >= 0) return found == RecLabels().SelectedLabel ? 12054 : 12053;
    const YtRecorderState& s = YtState();
    if (x < s.PlotLeft - 2)
      for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t)
        for (int row = 0; row < 2; ++row) {
          // Each trace can have two name rows; a negative position is skipped.
          const int ry = s.NameRowY[t][row];
          if (ry >= 0 && y >= ry && y < ry + s.NameRowHeight) return 12050;
        }
    return 0;
  }
  if (window != panel) return 0;
  const YtPanelColumns& c = YtPanel().Columns;
  if (y < Ui.lineHeight) {
    if (x >= c.HeadX && x <= c.HeadX + 2 * c.StatPitch + c.HeadWidth) return 12052;
    return 0;
  }
  if (y < c.RowTop || c.RowHeight <= 0) return 0;
  // With RowTop 40 and RowHeight 16, y 75 falls in row 2. The test above keeps out the heading and
  // a zero height.
  const int row = (y - c.RowTop) / c.RowHeight;
  if (row >= YtState().TraceCount || row >= kYtMaxTraces) return 0;
  const bool file = ProgramRecorderHost().FileMode() != 0;
  // In file mode a row needs computed statistics that are not empty; otherwise only input channels
  // have hints.
  const bool shown = file ? YtPanel().StatsFirstRecord >= 0 && YtPanel().PanelStats[row][0].State != kStateEmpty
                          : YtTraces().Slots[row].Channel < kInputChannels;
  if (!shown) return 0;
  // With NamesEnd 60 and StatPitch 50, x up to 60 gives 12050, 61 to 109 gives 12055 and 161 to
  // 209 gives 12056; the column between has no hint.
  if (x <= c.NamesEnd) return 12050;
  if (x < c.NamesEnd + c.StatPitch) return 12055;
  if (x > c.NamesEnd + 2 * c.StatPitch && x < c.NamesEnd + 3 * c.StatPitch) return 12056;
  return 0;
}
