// The uninstaller's portable half: from the lists of unpacked names to the
// files and folders to remove, and the fixed files the installer itself
// wrote.
#pragma once

#include <string>
#include <vector>

// The files the installer copies or writes into the target folder besides the
// packages' contents (the language file and agreement of any language).
std::vector<std::string> InstallerFiles();

struct UninstallPlan {
  std::vector<std::string> files;    // relative to the target folder, '\\' between folders
  std::vector<std::string> folders;  // to remove when empty, deepest first
};

// targetList and dataList are the "unzipped.lst" texts of the target folder
// and of its "Data" folder. Names that would leave the target folder are
// left out.
UninstallPlan MakeUninstallPlan(const std::string& targetList, const std::string& dataList);
