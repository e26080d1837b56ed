// The bar display window over a scripted family K recording, painted through
// its print hook into a 24-bit bitmap: in colour the bars take their
// channel's colour and an order above its limit a red mark; for a monochrome
// device the bars are grey, the limits black and nothing is red. The two
// pictures are kept in the test output.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "views/bar/bar_data.h"
#include "views/bar/win/bar_win.h"
#include "views/common/view_data.h"
#include "views/common/win/view_procs.h"

// The views the view-window table names and this test does not show.
#define VIEW_PROC(name)                                                    \
  extern "C" LRESULT CALLBACK name(HWND w, UINT m, WPARAM wp, LPARAM lp) { \
    return DefWindowProcA(w, m, wp, lp);                                   \
  }
VIEW_PROC(XyRecWndProc)
VIEW_PROC(XyRecAddWndProc)

namespace {

enum : int { kOrders = 10, kRangeVolt = 2, kRangeAmp = 6 };

// Channel 0 in amperes, channel 1 in volts; order 5 of the voltage is at 50 %
// of its fundamental, far above every limit.
class ScriptedRecording : public YtRecorderHost, public YtRecordSource {
 public:
  int FileMode() override { return 1; }
  int32_t RecordCount() override { return 3; }
  int32_t ViewPosition() override { return 0; }
  void SetViewPosition(int32_t) override {}
  YtRecordSource* Records() override { return this; }
  double RecordingInterval() override { return 1; }
  double TypeTimeResolution() override { return 1; }
  double FamilyMinInterval() override { return 1; }
  uint32_t ChannelMask() override { return 0x3; }
  int ReadRecord(int32_t n) override { return n >= 0 && n < 3 ? 1 : 0; }
  double RecordTime() override { return 0; }
  int RecordValue(int channel, int, SampleValue* out) override {
    *out = SampleValue{};
    const int n = Recording().blockSelector;
    const double fundamental = channel == 0 ? 10.0 : 230.0;
    double v = n == 1 ? fundamental : fundamental * 0.1 / (n + 1);
    if (channel == 1 && n == 5) v = fundamental * 0.5;
    out->State = kStateValid;
    out->Range = channel == 0 ? kRangeAmp : kRangeVolt;
    out->Value = v * 1000;  // the functions' base unit: mA and mV
    out->DecPos = 3;
    out->Mantissa = static_cast<int32_t>(v * 100);
    std::snprintf(out->Text, sizeof out->Text, " %03d.%02d", out->Mantissa / 100, out->Mantissa % 100);
    return 0;
  }
};

struct Picture {
  int width, height;
  std::vector<uint8_t> bgr;  // top-down rows, 3 bytes a pixel
  int Count(bool (*match)(int r, int g, int b)) const {
    int n = 0;
    for (int i = 0; i + 2 < static_cast<int>(bgr.size()); i += 3)
      if (match(bgr[i + 2], bgr[i + 1], bgr[i])) ++n;
    return n;
  }
};

Picture Paint(int colour, const char* file) {
  RECT c;
  HWND w = FindWindowA("MultBarWCl", nullptr);
  GetClientRect(w, &c);
  Picture p{c.right, c.bottom, {}};
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all = {0, 0, p.width, p.height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  PrintBarView(dc, 0, 0, colour);
  GdiFlush();
  const int stride = (p.width * 3 + 3) & ~3;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(bits) + y * stride;
    p.bgr.insert(p.bgr.end(), row, row + p.width * 3);
  }
  // The picture as a file to look at.
  CreateDirectoryA(VT_TEST_OUTPUT, nullptr);
  const std::string path = std::string(VT_TEST_OUTPUT) + "/" + file;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + stride * p.height;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
    std::fwrite(bits, stride, p.height, f);
    std::fclose(f);
  }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return p;
}

// Stored channel names longer than the label column, as a recording can
// carry them.
class LongNames : public CalcChannelsHost {
 public:
  const char* StoredChannelName(int stored) override { return stored == 0 ? "Phase current L1" : "Phase voltage L1"; }
};

// The window over the scripted family K recording, laid out by a size
// message.
class BarWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BarWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "MultBarWCl";
    RegisterClassA(&wc);
  }
  void SetUp() override {
    ChannelModel().Family = kFamilyK;
    M_Init();
    ASSERT_TRUE(AllocChannelTable());
    Recording().state = 1;
    Recording().bNum = kOrders;
    Recording().lChn = 2;
    Settings().Fft.LimitSet = 0;
    window = CreateWindowA("MultBarWCl", "", WS_OVERLAPPEDWINDOW | WS_HSCROLL, 0, 0, 640, 480, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window);
    // The window binds the program's record access when it is made; the
    // scripted recording takes its place, and a size message lays it out.
    program = SetYtRecorderHost(&recording);
    RECT c;
    GetClientRect(window, &c);
    SendMessageA(window, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
  }
  void TearDown() override {
    DestroyWindow(window);
    SetYtRecorderHost(program);
  }
  ScriptedRecording recording;
  YtRecorderHost* program = nullptr;
  HWND window = nullptr;
};

TEST_F(BarWindowTest, ColourAndMonochromePictures) {
  ASSERT_EQ(BarState().PaneCount, 2);
  EXPECT_EQ(BarState().OrderCount, kOrders);

  const Picture colour = Paint(1, "window_colour.bmp");
  const Picture mono = Paint(0, "window_monochrome.bmp");
  auto red = [](int r, int g, int b) { return r > 200 && g < 80 && b < 80; };
  auto grey = [](int r, int g, int b) { return r == 128 && g == 128 && b == 128; };
  auto tinted = [](int r, int g, int b) { return !(r == g && g == b); };
  EXPECT_GT(colour.Count(red), 0) << "colour: no red at all";
  EXPECT_EQ(mono.Count(red), 0) << "monochrome: red pixels";
  EXPECT_EQ(mono.Count(tinted), 0) << "monochrome: coloured pixels";
  EXPECT_GT(mono.Count(grey), 1000) << "monochrome: the bars are not grey";
}

// A channel label wider than its column breaks into lines inside it: the
// picture's first columns, left of the label column, hold nothing but the
// frame and the lines that run across the whole picture.
TEST_F(BarWindowTest, LongChannelLabelsStayInTheirColumn) {
  LongNames names;
  CalcChannelsHost* old = SetCalcChannelsHost(&names);
  const Picture p = Paint(1, "window_long_labels.bmp");
  SetCalcChannelsHost(old);
  int spilled = 0;
  for (int y = 0; y < p.height; ++y) {
    int dark = 0;
    for (int x = 0; x < p.width; ++x) dark += p.bgr[(y * p.width + x) * 3] < 128;
    if (dark > p.width / 2) continue;  // a line across the picture
    for (int x = 1; x <= 3; ++x) spilled += p.bgr[(y * p.width + x) * 3] < 128;
  }
  EXPECT_EQ(0, spilled) << "label pixels at the picture's left edge";
}

}  // namespace
