// The text of a settings file, changed key by key in memory as the system's
// profile writer changes the file, and given back whole: a save then writes
// the file once instead of once for every key.
#pragma once

#include <string>
#include <vector>

class IniText {
 public:
  // The file's bytes. An editor may have saved the file with a byte-order
  // mark: UTF-8, or UTF-16 of either byte order; the profile functions then
  // read it in that encoding, and the text keeps it. Lines end in CR LF, a
  // lone CR or a lone LF, each (as the profile functions read them); bytes
  // of any value stay as they are.
  explicit IniText(const std::string& bytes);

  // Sets the key of the section to the value, or removes it (value null),
  // as WritePrivateProfileString does: sections and keys are found without
  // regard to case, a section's name without the blanks around it in its
  // brackets, the first of a name counting; a key keeps its line and its
  // own spelling, and the line stays as it was when the value is the same;
  // a new key goes after the section's last line that is not blank, a new
  // section at the end of the text. Every other line (comments, blank
  // lines, other sections, lines before the first section) stays
  // untouched. Names and value are in the system's ANSI code page; a file
  // in UTF-8 or UTF-16 gets them in its own encoding.
  void Put(const char* section, const char* key, const char* value);

  // The whole text, every line ended by CR LF, in the file's encoding and
  // with its byte-order mark.
  std::string Text() const;

 private:
  enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };
  Encoding encoding_ = Encoding::kAnsi;
  // The lines in the system's ANSI code page, or in UTF-8 for a file in
  // UTF-8 or UTF-16.
  std::vector<std::string> lines_;
};
