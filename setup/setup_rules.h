// The installer wizard's rules that need no window: the language and
// component tables, the page layout, the summary text and the splitting of
// folder paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr int kSetupLanguageCount = 6;
constexpr int kSetupComponentCount = 19;
constexpr int kSetupPageCount = 8;

// "ENG", "GER", "FRE", "ITA", "SPA", "CZE" for 0..5, else nullptr.
const char* SetupLanguageCode(int i);
// The language chosen at the start: the first available language whose code
// equals wanted (without regard to case); else language 0 when available, else
// the last available one; -1 when none is available.
int ChooseSetupLanguage(const char* wanted, const int available[kSetupLanguageCount]);

// Package names of component i (letter 'a' + i): "veltd_a.zip" and "veltd_ad.zip".
std::string ComponentProgramPackage(int i);
std::string ComponentDataPackage(int i);
// Component i is offered when both of its packages exist; returns how many are.
int OfferComponents(const std::function<bool(const std::string&)>& exists, int offered[kSetupComponentCount]);

// Text ids of the wizard.
namespace setup_text {
enum : int {
  kBack = 20001,
  kBrowse = 20004,
  kCaption = 20026,
  kLanguageName = 20027,   // + language index
  kComponentName = 20033,  // + component index
  kNoComponent = 20052,
  kFilesMissing = 20053,
  kAskCancel = 20054,
  kBrowseTitle = 20100,
  kErrorNumber = 20101,
  kAskCreateFolder = 20102,
  kSummaryHead = 20103,
  kSummaryTarget = 20104,
  kSummaryGroup = 20105,
  kSummaryComponents = 20106,
  kAskNewerInstalled = 20108,
  kOtherVersionInstalled = 20109,
  kAskSameInstalled = 20110,
  kCancelled = 20111,
  kAskStopInstall = 20112,
  kCopying = 20120,
};
}  // namespace setup_text

// Controls of the dialog "SETUPMAIN".
namespace setup_control {
enum : int {
  kNext = 1,
  kCancel = 2,
  kBack = 101,
  kText = 102,
  kEdit = 103,
  kTitle = 104,
  kHint = 105,
  kLastText = 106,
  kPicture = 107,
  kLanguages = 108,
  kBrowse = 109,
  kFrame = 110,
  kComponents = 111,
};
}  // namespace setup_control

// What one page shows: which controls and the text ids of its buttons and
// titles (0: the control keeps no text from the page).
struct SetupPageLayout {
  bool title, frame, lastText, languages, components, text, edit, browse, back, next, cancel;
  int nextText, cancelText, titleText, hint1, hint2, lastTextId;
};
SetupPageLayout SetupPage(int page);

// The hint of a page: its one or two texts, joined by one line feed.
std::string SetupHintText(const SetupPageLayout& page, const std::function<std::string(int)>& text);

// The summary page's text.
std::string SetupSummaryText(const std::function<std::string(int)>& text, const std::string& target,
                             const std::string& group, const int selected[kSetupComponentCount]);

// Splits a target folder at its last backslash (searched after a drive "X:"
// prefix) into the parent and the last element, which the folder browser
// keeps. Without a backslash the parent is the drive prefix or empty.
void SplitTargetFolder(const std::string& target, std::string& parent, std::string& last);
// The parent, a backslash unless it ends in one, and the kept last element;
// just the element when the parent is empty.
std::string JoinTargetFolder(const std::string& parent, const std::string& last);

// The folders to make, from the top, for a path with its missing parents: every
// level below the drive ("X:") or the share ("\\server\share"), which are never
// made. A trailing backslash is ignored.
std::vector<std::string> FolderPathLevels(const std::string& path);

// A folder and a file name joined with one backslash.
std::string JoinWindowsPath(const std::string& folder, const std::string& name);
