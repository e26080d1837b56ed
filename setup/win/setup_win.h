// The Windows half of the installer: the wizard dialog, its message boxes and
// the installation steps.
#pragma once

#include <windows.h>

#include <string>

HINSTANCE SetupInstance();
// The wizard while it is open, else nullptr.
HWND SetupWizardWindow();

// Message boxes owned by the focus window, captioned with text 20026 and the
// product name. SetupMessage shows nothing and returns 0 while no language
// file is loaded.
int SetupMessage(int textId, UINT type);
void SetupErrorNumberMessage(int number);
int SetupAskYesNo(int textId);
int SetupAskYesNoPath(int textId, const std::string& path);

// Existing installation in the target folder: 1 go on, 0 back to the summary.
int CheckExistingInstall();
// The installation; 1 done, 0 failed with *errorNumber set.
int RunInstallation(HWND wizard, int* errorNumber);
// Unpacks a package of the source folder into the destination through the
// unzip library of the distribution folder; its result, -1 when the package
// or the library is missing.
int UnzipPackage(const std::string& source, const std::string& destination, const std::string& package, int mode);
// Makes a folder and its missing parents; 1 when the folder exists afterwards.
int CreateFolderPath(const std::string& path);
