// The family I library's scanner decoder as the program reaches it: the
// exports bound by name, a scanner image in a movable block, the decoder's
// context handle kept and freed by the caller.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "protocols/scan_work_record.h"
#include "tests/drivers/family_i/scan_image_encoder.h"

namespace {

using StartFn = int(__stdcall*)(HGLOBAL, HGLOBAL*, int, BYTE*, int);
using SelectFn = void(__stdcall*)(int, HGLOBAL);
using NextFn = int(__stdcall*)(char*, double*, ScanWorkRecord*, HGLOBAL);

// Each test loads the library afresh and releases it afterwards, so the three bound pointers are
// valid only between SetUp and TearDown.
class FamilyI : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("VELTD_I.DLL");
    ASSERT_NE(module_, nullptr);
    start_ = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(module_, "STARTCVRTSCAN")));
    select_ = reinterpret_cast<SelectFn>(reinterpret_cast<void*>(GetProcAddress(module_, "SELECTSCANFILE")));
    next_ = reinterpret_cast<NextFn>(reinterpret_cast<void*>(GetProcAddress(module_, "NEXTCVRTSCAN")));
    // A failed assertion here skips the test body, but TearDown still runs, which is why it checks
    // the module handle.
    ASSERT_TRUE(start_ && select_ && next_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // A movable block is known by its handle, so the bytes are copied under a lock that is released
  // again before the handle is passed on. The caller frees the block.
  static HGLOBAL Block(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
  }
  HMODULE module_ = nullptr;
  StartFn start_ = nullptr;
  SelectFn select_ = nullptr;
  NextFn next_ = nullptr;
};

TEST_F(FamilyI, DecodesAScannerImageThroughTheExports) {
  ScanStreamWriter w;
  // The first reading differs per recording (1000, then 2000), so the decoded text shows which
  // recording was selected.
  for (int rec = 1; rec <= 2; ++rec) {
    ScanHeaderFields h;
    h.number = rec;
    h.function[1] = 4;
    w.Header(h);
    w.TimeTag(12, 30, 0);
    w.ChannelSet(4);
    w.Reading(rec * 1000);
    w.MoveTo(1);
    w.ChannelSet(6);
    w.Reading(12345);
  }
  HGLOBAL image = Block(w.Image());
  HGLOBAL ctx = nullptr;
  BYTE flags[1000];
  ASSERT_EQ(2, start_(image, &ctx, 5, flags, sizeof flags));
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(3, flags[0]);
  EXPECT_EQ(3, flags[1]);
  // The selection counts from 0: index 1 is the recording numbered 2, whose first reading 2 * 1000
  // comes back as "+002.000".
  select_(1, ctx);
  std::vector<std::string> texts;
  ScanWorkRecord rec{};
  int r = 0;
  // Results 1 and 2 deliver a text and anything else ends the loop. The limit of ten keeps a
  // decoder that never reports the end from hanging the test.
  for (int i = 0; i < 10; ++i) {
    char text[30];
    double time = -1;
    r = next_(text, &time, &rec, ctx);
    if (r != 1 && r != 2) break;
    texts.push_back(text);
  }
  EXPECT_EQ(4, r);
  EXPECT_EQ((std::vector<std::string>{"+002.000", "+012.345"}), texts);
  EXPECT_EQ(2, +rec.recording);
  EXPECT_EQ(12, +rec.startHour);
  EXPECT_EQ(30, +rec.startMinute);
  EXPECT_EQ(1, +rec.channel);
  EXPECT_STREQ("A", rec.unit[1]);
  GlobalFree(ctx);
  GlobalFree(image);
}

TEST_F(FamilyI, RefusesOtherImagesAndBadHandles) {
  HGLOBAL meter = Block({0x10, 0, 0, 0, 0xFF, 0xFF});
  // Starts as a non-null value, so the null check below proves that a refused start overwrites the
  // handle.
  HGLOBAL ctx = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(-2, start_(meter, &ctx, 0, nullptr, 0));
  EXPECT_EQ(nullptr, ctx);
  GlobalFree(meter);
  EXPECT_EQ(-1, start_(nullptr, &ctx, 0, nullptr, 0));
  char text[30];
  double time;
  ScanWorkRecord rec;
  EXPECT_EQ(6, next_(text, &time, &rec, nullptr));
}

using VerFunFn = const char*(__stdcall*)(HWND, void(__stdcall*)(int), int, int);
// VerFun stores the trace setting only when it gets both a window and a callback, so the trace
// test passes this empty one.
void __stdcall NoLamp(int) {}

// The call trace: nothing under c:\temp while tracing is off; with it on,
// one entry line per export call and a "ret=" line when it ends.
TEST_F(FamilyI, TracesExportCallsOnlyWhileTracingIsOn) {
  CreateDirectoryA("c:\\temp", nullptr);
  // A file left by an earlier run would defeat the check that nothing is written while tracing is
  // off.
  DeleteFileA("c:\\temp\\k74dump");
  auto verFun = reinterpret_cast<VerFunFn>(reinterpret_cast<void*>(GetProcAddress(module_, "VerFun")));
  ASSERT_NE(verFun, nullptr);
  HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The third argument switches tracing off with 1 and on with 0.
  verFun(window, NoLamp, 1, 0);
  char text[30];
  double time;
  ScanWorkRecord rec;
  // A null context is enough here: the call returns 6 at once, and the traced repeat logs that as
  // "ret=6".
  next_(text, &time, &rec, nullptr);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("c:\\temp\\k74dump"));
  verFun(window, NoLamp, 0, 0);
  next_(text, &time, &rec, nullptr);
  verFun(window, NoLamp, 1, 0);
  FILE* f = fopen("c:\\temp\\k74dump", "rb");
  ASSERT_NE(f, nullptr);
  char buffer[512] = {};
  fread(buffer, 1, sizeof buffer - 1, f);
  fclose(f);
  const std::string trace = buffer;
  // Position 0 means the traced call's entry line opens the file, with nothing before it.
  EXPECT_EQ(0u, trace.find("NEXTCVRTSCAN | ")) << trace;
  EXPECT_NE(std::string::npos, trace.find("ret=6 | ")) << trace;
  DeleteFileA("c:\\temp\\k74dump");
  DestroyWindow(window);
}

}  // namespace
