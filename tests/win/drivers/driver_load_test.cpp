// Loads every driver library by file name, as the main program does, and
// checks the identity handshake, the build label and the floating-point guard.
#include <windows.h>

#include <float.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using DemoFunFn = int(__stdcall*)(int);
using LampFn = void(__stdcall*)(int);
using VerFunFn = const char*(__stdcall*)(HWND, LampFn, int, int);
using DllFPErrorFn = int(__stdcall*)(int);

struct Family {
  char letter;
  int index;
  int nameTextId;
};

const Family kFamilies[] = {
    {'A', 0, 4201}, {'I', 8, 6258}, {'K', 10, 6260}, {'O', 14, 6264}, {'R', 17, 6267}};

class DriverLibrary {
 public:
  explicit DriverLibrary(char letter) {
    std::string name = std::string("VELTD_") + letter + ".DLL";
    module_ = LoadLibraryA(name.c_str());
  }
  ~DriverLibrary() {
    if (module_) FreeLibrary(module_);
  }
  template <typename Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  HMODULE module() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

void __stdcall IgnoreLamp(int) {}

TEST(DriverLibraries, AnswerTheIdentityHandshake) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(std::string("family ") + f.letter);
    DriverLibrary lib(f.letter);
    ASSERT_NE(lib.module(), nullptr);
    auto demoFun = lib.Bind<DemoFunFn>("DemoFun");
    ASSERT_NE(demoFun, nullptr);
    EXPECT_EQ(demoFun(0), 10006);
    EXPECT_EQ(demoFun(1), 2100 + f.index);
    for (int other : {2, -5, 99}) EXPECT_EQ(demoFun(other), f.nameTextId);
    // Decorated stdcall names must not be what the main program finds.
    EXPECT_EQ(lib.Bind<DemoFunFn>("DemoFun@4"), nullptr);
  }
}

TEST(DriverLibraries, VerFunReturnsTheBuildLabel) {
  for (const Family& f : kFamilies) {
    DriverLibrary lib(f.letter);
    auto verFun = lib.Bind<VerFunFn>("VerFun");
    ASSERT_NE(verFun, nullptr);
    const char* label = verFun(nullptr, IgnoreLamp, 0, 0);
    ASSERT_NE(label, nullptr);
    EXPECT_NE(std::string(label).find(std::string("VELTD_") + f.letter), std::string::npos);
    EXPECT_STREQ(verFun(GetDesktopWindow(), IgnoreLamp, 1, 0), label);
  }
}

TEST(DriverLibraries, AttachSetsTheLibrariesTimeZoneToGmt) {
  // The libraries work their C time functions in GMT: attaching sets the
  // process's "TZ" (the run-time library is shared) to GMT0.
  for (char letter : {'A', 'I', 'O', 'R'}) {
    SCOPED_TRACE(std::string("family ") + letter);
    _putenv("TZ=EST5");
    DriverLibrary lib(letter);
    ASSERT_NE(lib.module(), nullptr);
    const char* tz = getenv("TZ");
    EXPECT_STREQ(tz ? tz : "", "GMT0");
  }
  _putenv("TZ=");
}

volatile double g_zero = 0.0;

TEST(DriverLibraries, FloatingPointGuardTrapsDivisionByZero) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(std::string("family ") + f.letter);
    DriverLibrary lib(f.letter);
    auto guard = lib.Bind<DllFPErrorFn>("DllFPError");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard(1), 0);
    volatile double result = 1.0 / g_zero;  // masked: gives infinity, sets the flag
    (void)result;
    EXPECT_EQ(guard(-1), 1);
    EXPECT_EQ(guard(-1), 1);  // asking does not clear
    EXPECT_EQ(guard(0), 0);
    EXPECT_EQ(guard(-1), 0);
  }
  // The process goes on.
  SUCCEED();
}

// The exception masks of the unit this build computes on (x87 in the 32-bit
// build, SSE in the 64-bit one), as the run time reads them.
unsigned FpMasks() { return _control87(0, 0) & _MCW_EM; }

// A caller that runs with some exceptions unmasked: after the guard was
// installed and removed, every exception stays masked, because the guard
// restores the masks it recorded after masking, not the caller's.
TEST(DriverLibraries, FloatingPointGuardLeavesAllExceptionsMasked) {
  const unsigned original = FpMasks();
  const unsigned unmasked = _EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW;
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(std::string("family ") + f.letter);
    DriverLibrary lib(f.letter);
    auto guard = lib.Bind<DllFPErrorFn>("DllFPError");
    ASSERT_NE(guard, nullptr);
    _clearfp();
    _control87(_MCW_EM & ~unmasked, _MCW_EM);
    const unsigned before = FpMasks();
    int installed = guard(1);
    const unsigned during = FpMasks();
    int removed = guard(0);
    const unsigned after = FpMasks();
    _control87(original, _MCW_EM);
    EXPECT_EQ(before, _MCW_EM & ~unmasked);
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(during, static_cast<unsigned>(_MCW_EM));
    EXPECT_EQ(after, static_cast<unsigned>(_MCW_EM));
  }
}

volatile double g_three = 3.0;

TEST(DriverLibraries, RoundedResultsAreNoFault) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(std::string("family ") + f.letter);
    DriverLibrary lib(f.letter);
    auto guard = lib.Bind<DllFPErrorFn>("DllFPError");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard(1), 0);
    // 1/3 is inexact: the precision flag goes up, which no computation avoids.
    volatile double third = 1.0 / g_three;
    (void)third;
    EXPECT_EQ(guard(-1), 0);
    EXPECT_EQ(guard(0), 0);
  }
}

TEST(DriverLibraries, OnlyFamilyKLoadsTheNetworkBoxClientForItsLinks) {
  // The program asks its driver at every start which remote links the family
  // offers (OpenIC with no address). Only family K's answer depends on the
  // network-box client, so no other family loads LANCAB.DLL for it.
  using OpenIcFn = int(__stdcall*)(const char*, const char*, int, int, int, int, int, int, int);
  ASSERT_EQ(GetModuleHandleA("LANCAB.DLL"), nullptr);
  const struct {
    char letter;
    int mask;  // bit 0 modem, bit 1 network box
  } kCases[] = {{'A', 0}, {'I', 1}, {'O', 0}, {'R', 0}, {'K', 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("family ") + c.letter);
    DriverLibrary lib(c.letter);
    auto openIc = lib.Bind<OpenIcFn>("OpenIC");
    ASSERT_NE(openIc, nullptr);
    EXPECT_EQ(openIc(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), c.mask);
    // Family K finds the client beside its library (the test's folder).
    EXPECT_EQ(GetModuleHandleA("LANCAB.DLL") != nullptr, c.letter == 'K');
  }
}

}  // namespace
