/*
 * Derives the wizard's choices, page contents and paths from the arguments alone. File checks and
 * text lookup come in as callbacks, and no state is kept between calls. Languages and components
 * are plain indices, and the same index selects the code or package letter, the array slot and the
 * text id, so their orders must stay in step.
 */
#include "setup/setup_rules.h"

#include <cctype>
#include <cstring>

namespace {
const char* const kCodes[kSetupLanguageCount] = {"ENG", "GER", "FRE", "ITA", "SPA", "CZE"};

bool SameCode(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  // Equal only when both strings end together: "EN" against "ENG" stops at the end of the first
  // and fails here.
  return *a == *b;
}
}  // namespace

const char* SetupLanguageCode(int i) { return i >= 0 && i < kSetupLanguageCount ? kCodes[i] : nullptr; }

// With languages 2 and 4 available, "fre" gives 2, while an unknown code or a null gives 4,
// because language 0 is missing and the search then runs from the end.
int ChooseSetupLanguage(const char* wanted, const int available[kSetupLanguageCount]) {
  for (int i = 0; i < kSetupLanguageCount; ++i)
    if (available[i] && wanted && SameCode(wanted, kCodes[i])) return i;
  if (available[0]) return 0;
  for (int i = kSetupLanguageCount - 1; i >= 0; --i)
    if (available[i]) return i;
  return -1;
}

// The index is not checked; 0..18 gives the letters 'a' to 's', so component 18 is "veltd_s.zip"
// with "veltd_sd.zip".
std::string ComponentProgramPackage(int i) { return std::string("veltd_") + static_cast<char>('a' + i) + ".zip"; }
std::string ComponentDataPackage(int i) { return std::string("veltd_") + static_cast<char>('a' + i) + "d.zip"; }

int OfferComponents(const std::function<bool(const std::string&)>& exists, int offered[kSetupComponentCount]) {
  int count = 0;
  for (int i = 0; i < kSetupComponentCount; ++i) {
    // Each slot is written, 0 or 1, so the caller need not clear the array; one package without
    // its partner does not count.
    offered[i] = exists(ComponentProgramPackage(i)) && exists(ComponentDataPackage(i)) ? 1 : 0;
    count += offered[i];
  }
  return count;
}

SetupPageLayout SetupPage(int page) {
  SetupPageLayout p = {};
  p.title = p.frame = page >= 0 && page <= 6;
  p.lastText = page == 7;
  p.languages = page == 0;
  p.components = page == 2;
  p.text = page == 1 || page == 5 || page == 6;
  p.edit = page == 3 || page == 4;
  p.browse = page == 3;
  p.back = page >= 1 && page <= 5;
  // Page 6 has neither back nor next, which leaves only cancel; page 7 has next alone.
  p.next = page != 6;
  p.cancel = page != 7;
  // Applies to each page unless its case replaces it, as page 1 does. Ids that a case leaves out
  // stay 0 from the initialization.
  p.cancelText = 20000;
  switch (page) {
    case 0: p.nextText = 20002; p.titleText = 20008; p.hint1 = 20009; p.hint2 = 20010; break;
    case 1: p.nextText = 20005; p.cancelText = 20006; p.titleText = 20011; p.hint1 = 20012; p.hint2 = 20013; break;
    case 2: p.nextText = 20002; p.titleText = 20014; p.hint1 = 20015; p.hint2 = 20010; break;
    case 3: p.nextText = 20002; p.titleText = 20016; p.hint1 = 20017; p.hint2 = 20010; break;
    case 4: p.nextText = 20002; p.titleText = 20018; p.hint1 = 20019; p.hint2 = 20010; break;
    case 5: p.nextText = 20007; p.titleText = 20020; p.hint1 = 20021; break;
    case 6: p.nextText = 20007; p.titleText = 20022; p.hint1 = 20023; break;
    case 7: p.nextText = 20003; p.hint1 = 20025; p.lastTextId = 20024; break;
    default: break;
  }
  return p;
}

std::string SetupHintText(const SetupPageLayout& page, const std::function<std::string(int)>& text) {
  std::string hint = page.hint1 ? text(page.hint1) : "";
  if (page.hint2) hint += "\n" + text(page.hint2);
  return hint;
}

std::string SetupSummaryText(const std::function<std::string(int)>& text, const std::string& target,
                             const std::string& group, const int selected[kSetupComponentCount]) {
  std::string s = text(setup_text::kSummaryHead) + "\r\n\r\n" + text(setup_text::kSummaryTarget) + "\r\n   " +
                  target + "\r\n" + text(setup_text::kSummaryGroup) + "\r\n   " + group + "\r\n" +
                  text(setup_text::kSummaryComponents);
  for (int i = 0; i < kSetupComponentCount; ++i)
    if (selected[i]) s += "\r\n   " + text(setup_text::kComponentName + i);
  return s;
}

namespace {
bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}
}  // namespace

void SplitTargetFolder(const std::string& target, std::string& parent, std::string& last) {
  // "C:\Apps\Tool" splits into "C:\Apps" and "Tool", and "C:\Tool" into "C:" and "Tool".
  const size_t from = HasDrive(target) ? 2 : 0;
  const size_t cut = target.find_last_of('\\');
  if (cut == std::string::npos || cut < from) {
    parent = target.substr(0, from);
    last = target.substr(from);
    return;
  }
  parent = target.substr(0, cut);
  last = target.substr(cut + 1);
}

std::string JoinTargetFolder(const std::string& parent, const std::string& last) {
  if (parent.empty()) return last;
  // A parent such as "D:\" already ends in a backslash and must not get a second.
  return parent.back() == '\\' ? parent + last : parent + "\\" + last;
}

std::vector<std::string> FolderPathLevels(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  size_t start = 0;
  if (HasDrive(p)) {
    start = 2;
  } else if (p.compare(0, 2, "\\\\") == 0) {
    // "\\server\share" is the root of a network path.
    const size_t server = p.find('\\', 2);
    const size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
    // Scanning begins at the backslash after the share, so "\\srv\share\A\B" gives "\\srv\share\A"
    // and "\\srv\share\A\B". With nothing below the share it begins at the end and the list is
    // empty.
    start = share == std::string::npos ? p.size() : share;
  }
  std::vector<std::string> levels;
  for (size_t i = start; i < p.size(); ++i) {
    // A level ends at a character followed by a backslash or the end, so doubled backslashes add
    // no empty level. "C:\A\B" gives "C:\A", then "C:\A\B".
    if (p[i] != '\\' && (i + 1 == p.size() || p[i + 1] == '\\')) levels.push_back(p.substr(0, i + 1));
  }
  return levels;
}

std::string JoinWindowsPath(const std::string& folder, const std::string& name) {
  // An empty folder returns the bare name; a leading backslash would turn it into a path from the
  // drive root.
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}
