// Multimeter set-up files (".mdp"): a settings file of key=value lines in
// four sections, one per set-up table, with the class of the meter
// ("DeviceMake") and a comment of up to five lines in the first section.
// Key words and section names come from the library's own strings; numbers
// are written with a point in engineering form.
#pragma once

#include <cstdint>
#include <string>

namespace family_i {

// The file as the platform's profile functions see it.
class ProfileFile {
 public:
  virtual ~ProfileFile() = default;
  // A key's value, at most size - 1 characters, blanks trimmed; "" when the
  // key or the section is missing.
  virtual std::string Read(const std::string& section, const std::string& key, int size) = 0;
  // false when the value could not be written.
  virtual bool Write(const std::string& section, const std::string& key, const std::string& value) = 0;
  // A key word or section name by string id (at most 48 characters): the
  // library's own string table.
  virtual std::string Word(int id);
};

// "2" class 8, "1" class 4, "0" class 2, "-1" any other.
int DeviceMakeOf(uint8_t kindClass);
// Line n (0 first) of a comment whose lines end in CR (and LF), at most
// `most` characters.
std::string CommentLine(const std::string& comment, int n, int most);
// The comment of a set-up file: five keys (string ids) of one section, one
// line each. Loading joins the lines up to the last one that is not empty
// with CR LF, leaving out a line that would make the comment longer than
// 400 characters; saving writes line k of the comment under key k (empty
// when the comment has fewer lines).
std::string LoadCommentLines(ProfileFile& file, const std::string& section, const int keys[5]);
bool SaveCommentLines(ProfileFile& file, const std::string& section, const int keys[5], const std::string& comment);

// Writes the current class, the comment and the rows of the current class
// of all four tables. false when a line could not be written.
bool SaveMdpFile(ProfileFile& file, const std::string& comment);
// 1 loaded (into the current class, which becomes the file's); 0 refused (a
// file of no known class, or of another class than the listed meters') or
// stopped at a value that is no number (rows read before keep their new
// values). clearFirst: the dialog showed nothing, so the tables and the
// comment start from their defaults. now: the PC time for those defaults.
int LoadMdpFile(ProfileFile& file, bool clearFirst, std::string* comment, bool devicesListed, int64_t now);

// The engineering text of a value as the files keep it (dates with every
// digit).
std::string MdpValueText(double x, bool wholeDigits);

}  // namespace family_i
