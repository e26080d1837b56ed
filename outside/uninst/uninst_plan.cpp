/*
 * Turns the two lists of unpacked names into a plan of relative paths, without touching the disk.
 * Names are brought to backslashes, filtered and prefixed while their parent folders are
 * collected; the fixed files follow, and the folders are sorted last.
 */
#include "outside/uninst/uninst_plan.h"

#include <algorithm>

#include "outside/veltxls/zip_store.h"

std::vector<std::string> InstallerFiles() {
  std::vector<std::string> files = {"veltrano.id", "VELTRANO.INI", "scrubo.exe"};
  for (const char* code : {"ENG", "GER", "FRE", "ITA", "SPA", "CZE"}) {
    files.push_back(std::string("set_") + code + ".dls");
    files.push_back(std::string("lic_") + code + ".txt");
  }
  return files;
}

namespace {
// For "a\b\c.txt" this adds "a" and then "a\b"; a name without a backslash adds nothing.
void AddFolders(const std::string& file, std::vector<std::string>& folders) {
  for (size_t cut = file.find('\\'); cut != std::string::npos; cut = file.find('\\', cut + 1)) {
    const std::string folder = file.substr(0, cut);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
}
}  // namespace

UninstallPlan MakeUninstallPlan(const std::string& targetList, const std::string& dataList) {
  UninstallPlan plan;
  const auto add = [&](const std::string& list, const std::string& prefix) {
    for (std::string name : NameListLines(list)) {
      std::replace(name.begin(), name.end(), '/', '\\');
      if (!IsSafeZipName(name)) continue;
      plan.files.push_back(prefix + name);
      AddFolders(prefix + name, plan.folders);
    }
  };
  add(targetList, "");
  add(dataList, "Data\\");
  plan.files.push_back("unzipped.lst");
  plan.files.push_back("Data\\unzipped.lst");
  for (const std::string& name : InstallerFiles()) plan.files.push_back(name);
  // With an empty data list no name has brought in "Data", so it is added here.
  if (std::find(plan.folders.begin(), plan.folders.end(), "Data") == plan.folders.end()) plan.folders.push_back("Data");
  // Deepest first, so that a folder is empty when its turn comes.
  std::stable_sort(plan.folders.begin(), plan.folders.end(), [](const std::string& a, const std::string& b) {
    // Depth is the number of backslashes: "Data\x" with one goes before "Data" with none.
    return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
  });
  return plan;
}
