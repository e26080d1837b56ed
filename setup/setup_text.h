// Checksummed texts of the installer: the agreement texts and the install
// record carry a last line with a 16-bit sum of the text above it, so that a
// damaged or edited file is noticed before it is shown or trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t kTextChecksumStart = 10314;

// The sum of a text: starts at 10314; a carriage return or line feed sets the
// column to 1 and adds nothing; any other byte adds (byte as signed 8-bit) x
// column and moves the column on. Kept in 16 bits.
uint16_t TextChecksum(const char* text, size_t length);

// The checksum line as the files carry it: "%4X" (upper-case hexadecimal,
// padded on the left with blanks to four characters).
std::string ChecksumLine(uint16_t sum);

// Checks a protected text. The checksum line is what follows the last carriage
// return or line feed; at most its first four characters are read as
// hexadecimal. The text before that line (its line break included) must sum
// to the value. 1 valid, with *bodyLength the length of that text; 0 when there
// is no line break, no hexadecimal value or the sums differ.
int VerifyTextChecksum(const char* text, size_t length, size_t* bodyLength);

// Reads a whole file and checks it; 1 with the text without its checksum line,
// 0 when the file is missing, unreadable or the check fails.
int LoadCheckedTextFile(const char* path, std::string& text);

// The first line of a text (up to the first carriage return or line feed).
std::string FirstTextLine(const std::string& text);
// Line n (1-based) of a text whose lines end in "\r\n", "\n" or "\r"; empty
// when the text has fewer lines.
std::string TextLine(const std::string& text, int n);

// The version of the installed product.
constexpr int kSetupVersionMajor = 6;
constexpr int kSetupVersionMinor = 22;
// "V6.22".
std::string SetupVersionText();

// The install record written into the target folder: the distribution
// record's first line, the program group and the version text, each ended by
// "\r\n", then the checksum of those three lines without a line break.
std::string MakeInstallRecord(const std::string& productLine, const std::string& group,
                              const std::string& version);

// What to do when the target folder already holds an installation, from the
// version line of its install record.
enum class ExistingInstall {
  kGoOn,            // no question
  kAskSameVersion,  // the same version: question 20110
  kAskNewer,        // a newer 6.x: question 20108
  kRefuse,          // another major version: message 20109, back to the summary
};
// line is the record's third line. A line "V<number>" gives v = number x 100
// + 0.1 cut to a whole number; only v from 500 to 2000 decides anything.
ExistingInstall DecideExistingInstall(const std::string& line);
