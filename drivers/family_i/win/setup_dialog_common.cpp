#include "drivers/family_i/win/setup_dialog_common.h"

#include <cstdlib>
#include <cstring>

#include "common/win/driver_dialogs.h"
#include "drivers/family_i/portable/library_strings.h"
#include "drivers/family_i/win/family_i_trace.h"

namespace {

constexpr char kNoValue[] = "- - - -";

bool IsCombo(HWND control) {
  char name[32] = "";
  GetClassNameA(control, name, sizeof name);
  return _stricmp(name, "ComboBox") == 0;
}

std::string ResourceString(int id) {
  char text[256] = "";
  LoadStringA(FamilyInstance(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

// The library reads its own strings from its resources once it is loaded.
struct InstallStringReader {
  InstallStringReader() { family_i::SetLibraryStringReader(&ResourceString); }
};
InstallStringReader g_installStringReader;

}  // namespace

std::string DialogTexts::Text(int id, int size) {
  char buffer[512] = "";
  if (size > static_cast<int>(sizeof buffer)) size = sizeof buffer;
  if (size < 1) return "";
  if (texts) texts(id, buffer, size);
  buffer[size - 1] = 0;
  return buffer;
}

void DialogTexts::Warning(const std::string& text, int caption) {
  MessageBoxA(GetFocus(), text.c_str(), Text(caption, 99).c_str(), MB_OK | MB_ICONWARNING);
}

bool DialogTexts::Ask(const std::string& text, int caption) {
  return MessageBoxA(GetFocus(), text.c_str(), Text(caption, 99).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void BlankSetupControl(HWND dialog, int control, int spin) {
  HWND window = GetDlgItem(dialog, control);
  if (!window) return;
  if (IsCombo(window)) {
    SendMessageA(window, CB_RESETCONTENT, 0, 0);
    SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNoValue));
    SendMessageA(window, CB_SETCURSEL, 0, 0);
  } else {
    SetWindowTextA(window, kNoValue);
  }
  EnableWindow(window, FALSE);
  if (spin) EnableDlgItem(dialog, spin, FALSE);
}

void FillSetupList(HWND dialog, int control, int firstText, int count, int value, DialogTexts& texts) {
  HWND window = GetDlgItem(dialog, control);
  if (!window) return;
  SendMessageA(window, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const std::string text = texts.Text(firstText + i, 100);
    SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
  EnableWindow(window, TRUE);
}

void ShowSetupNumber(HWND dialog, int control, int spin, const std::string& text) {
  SetDlgItemTextA(dialog, control, text.c_str());
  EnableDlgItem(dialog, control, TRUE);
  if (spin) EnableDlgItem(dialog, spin, TRUE);
}

std::string DlgItemString(HWND dialog, int control, int size) {
  std::string text(static_cast<size_t>(size) + 1, '\0');
  GetDlgItemTextA(dialog, control, &text[0], size + 1);
  text.resize(strlen(text.c_str()));
  return text;
}

int ComboSelection(HWND dialog, int control) {
  return static_cast<int>(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
}

int64_t PcNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SecondsFromCalendar(st.wYear, st.wMonth - 1, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

std::string PrivateProfile::Read(const std::string& section, const std::string& key, int size) {
  std::string value(static_cast<size_t>(size), '\0');
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "", &value[0], static_cast<DWORD>(size), path_);
  value.resize(strlen(value.c_str()));
  return value;
}

bool PrivateProfile::Write(const std::string& section, const std::string& key, const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_) != 0;
}

std::string PrivateProfile::Word(int id) {
  char text[49] = "";
  LoadStringA(FamilyInstance(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

int ParseBusAddress(const std::string& text) {
  char* end = nullptr;
  const long n = strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  while (*end && IsBlankChar(*end)) ++end;
  if (*end) return 0;
  return n >= 1 && n <= 15 ? static_cast<int>(n) : 0;
}
