// The text of a settings file, changed key by key in memory as the system's
// profile writer changes the file, and given back whole: a save then writes
// the file once instead of once for every key.
#pragma once

#include <string>
#include <vector>

class IniText {
 public:
  // Lines end in LF or CR LF (in a text without any LF, in CR); bytes of
  // any value stay as they are.
  explicit IniText(const std::string& bytes);

  // Sets the key of the section to the value, or removes it (value null),
  // as WritePrivateProfileString does: sections and keys are found without
  // regard to case, the first of a name counting; a key keeps its line and
  // its own spelling, and the line stays as it was when the value is the
  // same; a new key goes after the section's last line that is not blank,
  // a new section at the end of the text. Every other line (comments, blank
  // lines, other sections, lines before the first section) stays untouched.
  void Put(const char* section, const char* key, const char* value);

  // The whole text, every line ended by CR LF.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};
