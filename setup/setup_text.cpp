/*
 * Sums, checks and loads texts that carry their own checksum as a last line, and builds and judges
 * the install record that follows the same scheme. Loading reads a whole file, splits it behind
 * its last line break and hands back only the part the sum covers. The record is built with the
 * same sum, so a later run can load it, pick out its version line by number and turn that line
 * into a decision. Nothing is kept between calls.
 */
#include "setup/setup_text.h"

#include <cstdio>
#include <cstdlib>

// The column as factor makes the order of characters count: "AB" gives 10314 + 65 x 1 + 66 x 2 =
// 10511, "BA" gives 10510.
uint16_t TextChecksum(const char* text, size_t length) {
  uint16_t sum = kTextChecksumStart;
  unsigned column = 1;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      column = 1;
      continue;
    }
    // Bytes above 127 count negative, as the files were summed with signed chars.
    sum = static_cast<uint16_t>(sum + static_cast<int>(static_cast<signed char>(c)) * static_cast<int>(column));
    ++column;
  }
  return sum;
}

std::string ChecksumLine(uint16_t sum) {
  char line[8];
  // Sixteen bits need at most four digits, so the buffer suffices: 10511 becomes "290F", 255
  // becomes "  FF".
  std::snprintf(line, sizeof line, "%4X", static_cast<unsigned>(sum));
  return line;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads up to four characters: leading blanks, then at least one hexadecimal
// digit; whatever follows the digits within the four characters must be
// nothing. -1 when the line holds no such value.
long ReadChecksumValue(const char* line, size_t length) {
  const size_t n = length < 4 ? length : 4;
  size_t i = 0;
  while (i < n && line[i] == ' ') ++i;
  // Blanks alone are no value; -1 cannot be mixed up with a sum, which is 0 to 65535.
  if (i == n) return -1;
  long value = 0;
  for (; i < n; ++i) {
    const int d = HexDigit(line[i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

int VerifyTextChecksum(const char* text, size_t length, size_t* bodyLength) {
  // length stands for "no break found", since a real position is at most length - 1.
  size_t breakAt = length;
  for (size_t i = length; i > 0; --i) {
    if (text[i - 1] == '\r' || text[i - 1] == '\n') {
      breakAt = i - 1;
      break;
    }
  }
  if (breakAt == length) return 0;
  // With "\r\n" the break found is the line feed, so both characters belong to the body. A text
  // that ends in a break has an empty checksum line and fails.
  const size_t body = breakAt + 1;
  const long value = ReadChecksumValue(text + body, length - body);
  if (value < 0 || value != TextChecksum(text, body)) return 0;
  if (bodyLength) *bodyLength = body;
  return 1;
}

int LoadCheckedTextFile(const char* path, std::string& text) {
  // Cleared first, so that every failure leaves the caller an empty text.
  text.clear();
  // Binary mode, because text mode on Windows could end the reading at a Ctrl-Z byte.
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  std::string data;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  size_t body = 0;
  if (failed || !VerifyTextChecksum(data.data(), data.size(), &body)) return 0;
  text = data.substr(0, body);
  return 1;
}

std::string FirstTextLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string TextLine(const std::string& text, int n) {
  size_t start = 0;
  for (int line = 1; line < n; ++line) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) return "";
    start = end + 1;
    // "\r\n" counts as one break; two equal characters in a row enclose an empty line.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  if (start > text.size()) return "";
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string SetupVersionText() {
  char text[16];
  std::snprintf(text, sizeof text, "V%d.%02d", kSetupVersionMajor, kSetupVersionMinor);
  return text;
}

std::string MakeInstallRecord(const std::string& productLine, const std::string& group,
                              const std::string& version) {
  // The version must stay the third line: CheckExistingInstall reads it by that number.
  std::string record = productLine + "\r\n" + group + "\r\n" + version + "\r\n";
  return record + ChecksumLine(TextChecksum(record.data(), record.size()));
}

ExistingInstall DecideExistingInstall(const std::string& line) {
  if (line.empty() || line[0] != 'V') return ExistingInstall::kGoOn;
  // "V6.22" -> 622; the 0.1 keeps 6.22 x 100 = 621.99.. from cutting to 621.
  const double number = std::strtod(line.c_str() + 1, nullptr);
  const double scaled = number * 100.0 + 0.1;
  // Written as a negation so that a NaN from strtod also ends here.
  if (!(scaled >= 500.0 && scaled < 2001.0)) return ExistingInstall::kGoOn;
  const int v = static_cast<int>(scaled);
  const int ours = kSetupVersionMajor * 100 + kSetupVersionMinor;
  if (v == ours) return ExistingInstall::kAskSameVersion;
  // With 622 as our own number, "V5.99" is refused, "V6.21" goes on and "V6.3" counts as 630, thus
  // newer.
  if (v / 100 != kSetupVersionMajor) return ExistingInstall::kRefuse;
  if (v < ours) return ExistingInstall::kGoOn;
  return ExistingInstall::kAskNewer;
}
