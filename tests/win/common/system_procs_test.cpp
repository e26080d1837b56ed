// System functions found at their first use instead of imported: the library
// is loaded then and only then, from the system folder only, and a missing
// library or function gives nullptr rather than a crash.
#include <windows.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include "common/win/system_procs.h"

namespace {

using AnyProc = void(WINAPI*)();

// The address the system gives for a library the process holds.
AnyProc Loaded(const char* library, const char* name) {
  return ModuleProc<AnyProc>(GetModuleHandleA(library), name);
}

// Runs first (tests run in file order): neither this program nor anything it
// links imports SetupAPI.
TEST(SystemProcTest, LoadsTheLibraryAtTheFirstUseAndKeepsTheFunction) {
  SystemProc<decltype(&SetupDiDestroyDeviceInfoList)> destroy{"setupapi.dll", "SetupDiDestroyDeviceInfoList"};
  ASSERT_EQ(GetModuleHandleA("setupapi.dll"), nullptr) << "SetupAPI was loaded before its first use";
  const auto first = destroy.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(GetModuleHandleA("setupapi.dll"), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(first),
            reinterpret_cast<void*>(Loaded("setupapi.dll", "SetupDiDestroyDeviceInfoList")));
  EXPECT_EQ(destroy.Get(), first);
}

TEST(SystemProcTest, FindsSystemFunctionsAndNothingElse) {
  struct Case {
    const char* library;
    const char* name;
    bool found;
    const char* why;
  };
  const Case cases[] = {
      {"kernel32.dll", "GetTickCount", true, "a library the process holds"},
      {"wininet.dll", "InternetOpenA", true, "a library loaded from the system folder"},
      {"WININET.DLL", "InternetCloseHandle", true, "the name without regard to case"},
      {"kernel32.dll", "NoSuchFunctionAnywhere", false, "a missing function"},
      {"vt_no_such_library.dll", "GetTickCount", false, "a missing library"},
      // Beside this program and in its working folder, but no system library:
      // a copy outside the system folder is never loaded in its place.
      {"VELTD_A.DLL", "VerFun", false, "a library outside the system folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SystemProc<AnyProc> proc{c.library, c.name};
    const AnyProc found = proc.Get();
    if (c.found) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(reinterpret_cast<void*>(found), reinterpret_cast<void*>(Loaded(c.library, c.name)));
    } else {
      EXPECT_EQ(found, nullptr);
    }
    EXPECT_EQ(proc.Get(), found) << "asked again";
  }
  EXPECT_EQ(GetModuleHandleA("VELTD_A.DLL"), nullptr);
}

}  // namespace
