// setup.exe: checks its distribution folder, then leads the user through the
// wizard "SETUPMAIN" and installs.
#include <windows.h>
#include <shlobj.h>

#include "setup/setup_state.h"
#include "setup/win/setup_win.h"

namespace {
HINSTANCE g_instance;
}  // namespace

HINSTANCE SetupInstance() { return g_instance; }

// The wizard (setup_wizard.cpp).
INT_PTR CALLBACK MainWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SetSetupPicture(HBITMAP picture);
void FreeSetupResources();

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  g_instance = instance;
  // Loaded before the dialog opens, because the picture control is drawn from it.
  SetSetupPicture(LoadBitmapA(instance, "IDB_BITMAP1"));
  // Zeroed and one byte longer than the size passed on, so the path stays terminated even when it
  // is cut.
  char self[MAX_PATH + 1] = "";
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  SetupState().folder = DistributionFolderOf(self);
  char programs[MAX_PATH + 1] = "";
  // An empty string tells CheckDistribution that the folder cannot be had.
  if (!SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE)) programs[0] = 0;
  if (CheckDistribution(programs)) {
    DialogBoxParamA(instance, "SETUPMAIN", nullptr, MainWndProc, 0);
  } else if (!SetupMessage(setup_text::kFilesMissing, MB_OK | MB_ICONWARNING)) {
    // Reached only when SetupMessage returned 0, as it does without a language file.
    MessageBoxA(nullptr, kFilesMissingText, kFilesMissingCaption, MB_OK | MB_ICONWARNING);
  }
  FreeSetupResources();
  return 0;
}
