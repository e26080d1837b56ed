// The family I multimeter set-up window as the program opens it: ECONENTRY
// bound by name on VELTD_I.DLL, the window driven from a second thread as a
// user would (its texts are "T" and the text id).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "acquisition/comm_port.h"

namespace {

using EconFn = int(__stdcall*)(HWND, void*, void*, void*, int, ComPort*, void*);

int __stdcall Texts(int id, char* buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "T%d", id);
  return static_cast<int>(strlen(buffer));
}

HWND WaitForDialog(const char* caption) {
  for (int i = 0; i < 200; ++i) {
    HWND w = FindWindowA("#32770", caption);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

std::string Text(HWND dialog, int id) {
  char text[256] = "";
  SendDlgItemMessageA(dialog, id, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

int Count(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0)); }

void Click(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

class SetupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("VELTD_I.DLL");
    ASSERT_NE(module_, nullptr);
    econ_ = reinterpret_cast<EconFn>(reinterpret_cast<void*>(GetProcAddress(module_, "ECONENTRY")));
    ASSERT_NE(econ_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // Runs ECONENTRY while a second thread checks the window and closes it.
  int Run(int portCode, ComPort* port, const std::function<void(HWND)>& checks, const char* firstBox = nullptr) {
    std::thread user([&] {
      if (firstBox) {
        HWND box = WaitForDialog(firstBox);
        EXPECT_NE(box, nullptr) << firstBox;
        if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
      }
      HWND dialog = WaitForDialog("T21546");
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return;
      checks(dialog);
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const int result = econ_(nullptr, reinterpret_cast<void*>(&Texts), nullptr, nullptr, portCode, port, nullptr);
    user.join();
    return result;
  }
  HMODULE module_ = nullptr;
  EconFn econ_ = nullptr;
};

TEST_F(SetupWindow, TheProgramsLinkOffersNoPortAndKeepsIt) {
  ComPort port = {InvalidPortHandle(), {}, {}};
  const int result = Run(2000, &port, [](HWND dialog) {
    EXPECT_EQ("- - - -", Text(dialog, 1001));
    EXPECT_FALSE(Enabled(dialog, 1001));
    EXPECT_FALSE(Enabled(dialog, 1627));
    EXPECT_FALSE(Enabled(dialog, 1628));
    EXPECT_FALSE(Enabled(dialog, 1605));
    EXPECT_EQ("- - - -", Text(dialog, 1103));
    EXPECT_EQ("T21546", [&] {
      char caption[64] = "";
      GetWindowTextA(dialog, caption, sizeof caption);
      return std::string(caption);
    }());
  });
  EXPECT_EQ(-1, result);
  EXPECT_EQ(InvalidPortHandle(), port.Handle);
}

TEST_F(SetupWindow, DemonstrationModeFindsEightDevicesAndReads) {
  const int result = Run(-1, nullptr, [](HWND dialog) {
    EXPECT_EQ("T21011", Text(dialog, 1001));
    Click(dialog, 1601);
    EXPECT_EQ(8, Count(dialog, 1002));
    EXPECT_EQ("8", Text(dialog, 1508));
    EXPECT_EQ("3", Text(dialog, 1002));
    EXPECT_EQ("T21001 1.1", Text(dialog, 1509));
    EXPECT_TRUE(Enabled(dialog, 1602));
    EXPECT_FALSE(Enabled(dialog, 1605));
    Click(dialog, 1602);
    EXPECT_TRUE(Enabled(dialog, 1605));
    EXPECT_TRUE(Enabled(dialog, 1614));
    EXPECT_EQ("T21040", Text(dialog, 1008));  // the defaults: the first rate
    EXPECT_EQ("- - - -", Text(dialog, 1010));  // the phase box never applies
  });
  EXPECT_EQ(1, result);
  // The list survives until the next search: the window opens with it.
  Run(-1, nullptr, [](HWND dialog) {
    EXPECT_EQ(8, Count(dialog, 1002));
    EXPECT_FALSE(Enabled(dialog, 1605));  // nothing shown yet
  });
}

TEST_F(SetupWindow, APortThatCannotBeOpenedIsReported) {
  // COM31 does not exist in the prefix: the warning, then the window
  // without a port, which still returns the index.
  const int result = Run(
      30, nullptr, [](HWND dialog) { EXPECT_TRUE(Enabled(dialog, 1001)); }, "T21541");
  EXPECT_EQ(30, result);
}

}  // namespace
