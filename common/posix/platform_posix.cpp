// Native versions of the Windows services of platform.h, used by the unit
// tests. The profile functions follow the rules of the Windows private
// profile functions closely enough for the settings code to be tested here.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/unicode_text.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The characters that the profile functions trim around names and values.
bool IsProfileSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1a; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsProfileSpace(s[b])) ++b;
  while (e > b && IsProfileSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Windows-1252: the characters of the bytes 0x80 to 0x9F (the others are
// those of their own value).
const unsigned kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                  0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

// UTF-8 in Windows-1252, as the profile functions hand a Unicode file's
// texts to the ANSI calls: a character the code page lacks, and each byte
// that begins no character, becomes '?'.
std::string Utf8ToAnsi(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const unsigned code = NextUtf8(text, at, &length);
    const bool character = length > 1 || code < 0x80;
    at += length;
    int byte = character && (code < 0x80 || (code >= 0xA0 && code < 0x100)) ? static_cast<int>(code) : -1;
    for (int i = 0; character && byte < 0 && i < 32; ++i)
      if (kCp1252High[i] == code) byte = 0x80 + i;
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

// A settings file as the profile functions read it: its encoding by its
// byte-order mark, its text (UTF-8 for the Unicode encodings, else the
// bytes) and its lines, each ended by CR LF, a lone CR or a lone LF.
enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };
struct ProfileFile {
  Encoding encoding = Encoding::kAnsi;
  std::vector<std::string> lines;
};

ProfileFile ReadProfileFile(const char* path) {
  ProfileFile file;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text = bytes;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    file.encoding = Encoding::kUtf8;
    text = bytes.substr(3);
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
    file.encoding = bytes[0] == '\xFF' ? Encoding::kUtf16Le : Encoding::kUtf16Be;
    text = Utf16ToUtf8(bytes.substr(2), file.encoding == Encoding::kUtf16Be);
  }
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      file.lines.push_back(text.substr(at));
      break;
    }
    file.lines.push_back(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return file;
}

// The lines as the ANSI calls see them.
std::vector<std::string> ReadLines(const char* path) {
  ProfileFile file = ReadProfileFile(path);
  if (file.encoding != Encoding::kAnsi)
    for (std::string& line : file.lines) line = Utf8ToAnsi(line);
  return file.lines;
}

// A section's head: the name between '[' and the line's last ']', trimmed.
bool IsSection(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.rfind(']');
  if (close == 0) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

bool SplitKey(const std::string& line, std::string* key, std::string* value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

// Calls visit(line index) for the lines of the first section of the name
// (of that name only the first counts, as in the profile functions); the
// index of its head, -1 when there is none.
template <typename Visit>
int ForEachLineOfSection(const std::vector<std::string>& lines, const std::string& section, Visit visit) {
  const std::string want = Lower(Trim(section));
  int head = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (IsSection(lines[i], &name)) {
      if (head >= 0) break;
      if (Lower(name) == want) head = static_cast<int>(i);
      continue;
    }
    if (head >= 0 && !visit(i)) break;
  }
  return head;
}

int CopyOut(const std::string& value, char* out, int size) {
  if (size <= 0) return 0;
  int n = static_cast<int>(value.size());
  if (n > size - 1) n = size - 1;
  memcpy(out, value.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

std::map<std::string, std::string>& UserProfile() {
  static std::map<std::string, std::string> values;
  return values;
}

}  // namespace

uint32_t PlatformTickCountRaw() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000ULL + ts.tv_nsec / 1000000ULL);
}

int PlatformMessageBoxRaw(const char* text, const char* caption, unsigned type) {
  fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "", text ? text : "");
  return kIdOk;
}

int ProfileReadString(const char* section, const char* key, const char* def, char* out,
                      int size, const char* path) {
  const std::vector<std::string> lines = ReadLines(path);
  const std::string wantKey = Lower(Trim(key));
  std::string value;
  bool found = false;
  ForEachLineOfSection(lines, section, [&](size_t i) {
    std::string k, v;
    if (!SplitKey(lines[i], &k, &v) || Lower(k) != wantKey) return true;
    // Windows strips one pair of matching quotes around a value.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    value = v;
    found = true;
    return false;
  });
  return CopyOut(found ? value : std::string(def ? def : ""), out, size);
}

std::vector<char> ProfileReadSection(const char* section, const char* path) {
  // The entries ProfileReadString looks through, in its order.
  const std::vector<std::string> lines = ReadLines(path);
  std::vector<char> entries;
  ForEachLineOfSection(lines, section, [&](size_t i) {
    std::string k, v;
    if (SplitKey(lines[i], &k, &v)) {
      std::string entry = k + "=" + v;
      entries.insert(entries.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    return true;
  });
  if (entries.empty()) entries.push_back(0);
  entries.push_back(0);
  return entries;
}

// Changes the file's lines in its own encoding, as the profile functions do
// (they write a Unicode file's texts in it).
int ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  ProfileFile file = ReadProfileFile(path);
  std::vector<std::string>& lines = file.lines;
  const bool unicode = file.encoding != Encoding::kAnsi;
  auto text = [&](const char* ansi) { return unicode ? AnsiToUtf8(ansi) : std::string(ansi); };
  const std::string wantKey = Lower(Trim(key));
  const std::string entry = text(key) + "=" + text(value ? value : "");
  int lastInSection = -1;
  bool done = false;
  const int head = ForEachLineOfSection(lines, section, [&](size_t i) {
    std::string k, v;
    if (SplitKey(lines[i], &k, &v) && Lower(k) == wantKey) {
      if (value)
        lines[i] = entry;
      else
        lines.erase(lines.begin() + static_cast<long>(i));
      done = true;
      return false;
    }
    if (!Trim(lines[i]).empty()) lastInSection = static_cast<int>(i);
    return true;
  });
  if (!done && !value) return 1;
  if (!done && head < 0) {
    lines.push_back(text("[") + text(section) + "]");
    lines.push_back(entry);
  } else if (!done) {
    lines.insert(lines.begin() + (lastInSection >= 0 ? lastInSection : head) + 1, entry);
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  if (file.encoding == Encoding::kUtf8) out = "\xEF\xBB\xBF" + out;
  if (file.encoding == Encoding::kUtf16Le) out = "\xFF\xFE" + Utf8ToUtf16(out, false);
  if (file.encoding == Encoding::kUtf16Be) out = "\xFE\xFF" + Utf8ToUtf16(out, true);
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  if (!stream) return 0;
  stream << out;
  return stream.good() ? 1 : 0;
}

int ProfileReadUserString(const char* section, const char* key, const char* def, char* out,
                          int size) {
  auto it = UserProfile().find(Lower(section) + "/" + Lower(key));
  return CopyOut(it != UserProfile().end() ? it->second : std::string(def ? def : ""), out, size);
}

void SetUserProfileValue(const char* section, const char* key, const char* value) {
  std::string k = Lower(section) + "/" + Lower(key);
  if (value)
    UserProfile()[k] = value;
  else
    UserProfile().erase(k);
}

std::string AnsiToUtf8(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned byte = static_cast<unsigned char>(c);
    AppendUtf8(&out, byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
  }
  return out;
}

int ModuleFileName(char* out, int size) {
  ssize_t n = readlink("/proc/self/exe", out, static_cast<size_t>(size - 1));
  if (n <= 0) return 0;
  out[n] = 0;
  return static_cast<int>(n);
}
