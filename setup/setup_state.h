// The installer's state and its distribution check: which languages, which
// components and which defaults the distribution folder gives.
#pragma once

#include <string>

#include "setup/setup_rules.h"

constexpr char kProductName[] = "Zentavis 10";
constexpr char kProductId[] = "Zentavis10";
constexpr char kDefaultTargetTail[] = "Pelvik-Dransholm\\Zentavis10";
constexpr char kDefaultGroup[] = "Pelvik-Dransholm\\Zentavis 10";
constexpr char kFallbackProgramsFolder[] = "C:\\PROGRAMME";
// Shown when no language file can be loaded.
constexpr char kFilesMissingText[] = "Setup files missing or corrupted!";
constexpr char kFilesMissingCaption[] = "Error";
constexpr int kSetupPathSize = 260;

struct SetupWizardState {
  std::string folder;  // the distribution folder, without a trailing separator
  int available[kSetupLanguageCount] = {};
  int chosen = -1;  // the chosen language
  int offered[kSetupComponentCount] = {};
  int selected[kSetupComponentCount] = {};
  std::string target;        // target folder
  std::string group;         // program group
  std::string version;       // "V6.22"
  std::string title;         // window title: product, a blank, version
  std::string uninstallKey;  // "Zentavis10 6"
  std::string productLine;   // the distribution record's first line
  std::string languageFile;  // "set_XXX.dls" of the last language loaded
  int languageLoaded = 0;
  int page = 0;
  int cancelRequest = 0;
};
SetupWizardState& SetupState();
// Back to the start values (tests).
void ResetSetupState();

// The distribution folder from setup's own file name: everything before the
// last separator; a bare drive keeps "X:".
std::string DistributionFolderOf(const std::string& programFile);
// A file of the distribution folder.
std::string DistributionPath(const std::string& name);
// True when the file opens for reading.
bool SetupFileExists(const std::string& path);

// "set_%s.dls" / "lic_%s.txt" of a language code.
std::string SetupLanguageFileName(int language);
std::string AgreementFileName(int language);

// Loads "set_%s.dls" of language 0..5 from the distribution folder, always
// freeing the table held first; errors are reported as the program's own
// language loader reports them. 1 loaded.
int LoadSetupLanguage(int language);

// The checks of the distribution folder, in order, stopping at the first that
// fails; sets the languages, the chosen language, the defaults and the
// offered components. programsFolder is the system's programs folder ("" when
// it cannot be had). 1 passed.
int CheckDistribution(const std::string& programsFolder);

// The text of an id in the loaded installer language.
std::string SetupText(int id);
