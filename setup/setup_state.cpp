/*
 * Holds the wizard's one state object and fills it from the installer's own folder.
 * CheckDistribution tries the languages, chooses one, requires the fixed files and then sets the
 * default target, group, version and offered components. The state's folder must be set before
 * that, because DistributionPath puts it in front of each file name.
 */
#include "setup/setup_state.h"

#include <cstdio>

#include "common/platform.h"
#include "core/model/language_store.h"
#include "setup/setup_text.h"

namespace {
SetupWizardState g_setup;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
}  // namespace

SetupWizardState& SetupState() { return g_setup; }
void ResetSetupState() {
  LoadDlsFile(nullptr);
  // This empties the folder too, so it must be set again before the next CheckDistribution.
  g_setup = SetupWizardState();
}

std::string DistributionFolderOf(const std::string& programFile) {
  const size_t cut = programFile.find_last_of(std::string("\\/") + kSeparator);
  // Without a slash just a drive can remain: "C:setup.exe" gives "C:", and "setup.exe" gives an
  // empty text.
  if (cut == std::string::npos) return programFile.size() >= 2 && programFile[1] == ':' ? programFile.substr(0, 2) : "";
  return programFile.substr(0, cut);
}

std::string DistributionPath(const std::string& name) {
  const std::string& folder = g_setup.folder;
  if (folder.empty()) return name;
  if (folder.back() == kSeparator || folder.back() == '/') return folder + name;
  return folder + kSeparator + name;
}

// A file counts as present when it can be opened for reading, so one that is locked or not
// readable counts as absent.
bool SetupFileExists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

std::string SetupLanguageFileName(int language) {
  // The language must be 0..5: outside it the code is a null pointer, which may not be appended to
  // a string. LoadSetupLanguage checks this first.
  return std::string("set_") + SetupLanguageCode(language) + ".dls";
}
std::string AgreementFileName(int language) { return std::string("lic_") + SetupLanguageCode(language) + ".txt"; }

int LoadSetupLanguage(int language) {
  if (!SetupLanguageCode(language)) return 0;
  const std::string name = SetupLanguageFileName(language);
  const std::string path = DistributionPath(name);
  // A fresh load even for the same file: the wizard reloads when the user
  // clicks the language that is already shown.
  LoadDlsFile(nullptr);
  g_setup.languageFile = name;
  g_setup.languageLoaded = LoadDlsFile(path.c_str());
  return g_setup.languageLoaded;
}

int CheckDistribution(const std::string& programsFolder) {
  SetupWizardState& s = g_setup;
  int any = 0;
  for (int i = 0; i < kSetupLanguageCount; ++i) {
    // Each probe replaces the loaded texts, so the chosen language has to be loaded again after
    // the loop.
    s.available[i] = LoadSetupLanguage(i);
    if (!s.available[i]) continue;
    any = 1;
    // A language file without its agreement fails the whole check instead of just dropping that
    // language.
    if (!SetupFileExists(DistributionPath(AgreementFileName(i)))) return 0;
  }
  if (!any) return 0;

  char wanted[50] = "";
  ProfileReadUserString("VELTRANO", "Language", "", wanted, sizeof wanted);
  s.chosen = ChooseSetupLanguage(wanted, s.available);
  if (s.chosen < 0 || !LoadSetupLanguage(s.chosen)) return 0;

  for (const char* name : {"uninst.exe", "scrubo.exe", "veltrano.zip"})
    if (!SetupFileExists(DistributionPath(name))) return 0;

  std::string record;
  if (!LoadCheckedTextFile(DistributionPath("veltrano.id").c_str(), record) || record.empty() || record[0] != '"')
    return 0;
  s.productLine = FirstTextLine(record);

  const std::string programs = programsFolder.empty() ? kFallbackProgramsFolder : programsFolder;
  s.target = JoinWindowsPath(programs, kDefaultTargetTail);
  s.group = kDefaultGroup;
  s.version = SetupVersionText();
  s.title = std::string(kProductName) + " " + s.version;
  // Only the major version enters the key, so releases that differ in the minor number share it.
  s.uninstallKey = std::string(kProductId) + " " + std::to_string(kSetupVersionMajor);

  const int offered =
      OfferComponents([](const std::string& name) { return SetupFileExists(DistributionPath(name)); }, s.offered);
  return offered > 0 ? 1 : 0;
}

std::string SetupText(int id) {
  char text[kDlsMaxText + 1];
  LoadStringX(id, text, sizeof text);
  return text;
}
