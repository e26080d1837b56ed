#include "core/settings/ini_text.h"

#include <cctype>
#include <cstring>

#include "common/platform.h"
#include "common/unicode_text.h"

namespace {

// The characters that the profile functions trim around names and values:
// the white space of the C library and the old end-of-file mark ^Z.
bool IsProfileSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1a; }

bool IsBlankLine(const std::string& line) {
  for (char c : line)
    if (!IsProfileSpace(c)) return false;
  return true;
}

// The line without the profile spaces at both ends.
std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsProfileSpace(text[begin])) ++begin;
  while (end > begin && IsProfileSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A section's head: "[name]", the name up to the line's last ']' without
// the blanks around it ("[ Veltrano ]" is the program's section).
bool SectionName(const std::string& line, std::string* name) {
  const std::string t = Trimmed(line);
  const size_t close = t.rfind(']');
  if (t.empty() || t[0] != '[' || close == std::string::npos) return false;
  *name = Trimmed(t.substr(1, close - 1));
  return true;
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LeMark[] = "\xFF\xFE";
constexpr char kUtf16BeMark[] = "\xFE\xFF";

// Any other line that is not blank is a key: the name before its first '='
// (the whole line without one, as a comment is), the value after it.
void KeyOf(const std::string& line, std::string* name, std::string* value, bool* hasValue) {
  const std::string t = Trimmed(line);
  const size_t equals = t.find('=');
  *hasValue = equals != std::string::npos;
  *name = Trimmed(t.substr(0, equals));
  *value = *hasValue ? Trimmed(t.substr(equals + 1)) : std::string();
}

}  // namespace

IniText::IniText(const std::string& bytes) {
  std::string text = bytes;
  if (bytes.compare(0, 3, kUtf8Mark) == 0) {
    encoding_ = Encoding::kUtf8;
    text = bytes.substr(3);
  } else if (bytes.compare(0, 2, kUtf16LeMark) == 0 || bytes.compare(0, 2, kUtf16BeMark) == 0) {
    encoding_ = bytes[0] == kUtf16LeMark[0] ? Encoding::kUtf16Le : Encoding::kUtf16Be;
    text = Utf16ToUtf8(bytes.substr(2), encoding_ == Encoding::kUtf16Be);
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines_.push_back(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void IniText::Put(const char* section, const char* key, const char* value) {
  auto own = [this](const char* ansi) { return encoding_ == Encoding::kAnsi ? std::string(ansi) : AnsiToUtf8(ansi); };
  const std::string wanted = own(Trimmed(section).c_str());
  const std::string wantedKey = own(Trimmed(key).c_str());
  const std::string newValue = value ? own(value) : std::string();
  // The first section of the name: its head and the line after its last
  // line that is not blank.
  size_t head = lines_.size(), after = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string name;
    if (SectionName(lines_[i], &name)) {
      if (head < lines_.size()) break;
      if (SameName(name, wanted.c_str())) {
        head = i;
        after = i + 1;
      }
      continue;
    }
    if (head == lines_.size() || IsBlankLine(lines_[i])) continue;
    std::string found, old;
    bool hasValue = false;
    KeyOf(lines_[i], &found, &old, &hasValue);
    if (SameName(found, wantedKey.c_str())) {
      if (!value)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      else if (!hasValue || old != newValue)
        lines_[i] = found + "=" + newValue;
      return;
    }
    after = i + 1;
  }
  if (!value) return;
  if (head == lines_.size()) {
    lines_.push_back("[" + wanted + "]");
    after = lines_.size();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after), wantedKey + "=" + newValue);
}

std::string IniText::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  switch (encoding_) {
    case Encoding::kUtf8: return kUtf8Mark + text;
    case Encoding::kUtf16Le: return kUtf16LeMark + Utf8ToUtf16(text, false);
    case Encoding::kUtf16Be: return kUtf16BeMark + Utf8ToUtf16(text, true);
    default: return text;
  }
}
