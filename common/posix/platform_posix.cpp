// Native versions of the Windows services of platform.h, used by the unit
// tests. The profile functions follow the rules of the Windows private
// profile functions closely enough for the settings code to be tested here.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSection(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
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
  std::string want = Lower(section), wantKey = Lower(key);
  bool inSection = false;
  for (const std::string& line : ReadLines(path)) {
    std::string name, k, v;
    if (IsSection(line, &name)) {
      inSection = Lower(name) == want;
    } else if (inSection && SplitKey(line, &k, &v) && Lower(k) == wantKey) {
      // Windows strips one pair of matching quotes around a value.
      if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
      return CopyOut(v, out, size);
    }
  }
  return CopyOut(def ? def : "", out, size);
}

std::vector<char> ProfileReadSection(const char* section, const char* path) {
  // The entries ProfileReadString looks through, in its order.
  std::string want = Lower(section);
  std::vector<char> entries;
  bool inSection = false;
  for (const std::string& line : ReadLines(path)) {
    std::string name, k, v;
    if (IsSection(line, &name)) {
      inSection = Lower(name) == want;
    } else if (inSection && SplitKey(line, &k, &v)) {
      std::string entry = k + "=" + v;
      entries.insert(entries.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
  }
  if (entries.empty()) entries.push_back(0);
  entries.push_back(0);
  return entries;
}

int ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  std::vector<std::string> lines = ReadLines(path);
  std::string want = Lower(section), wantKey = Lower(key);
  std::string entry = std::string(key) + "=" + (value ? value : "");
  int sectionAt = -1, lastInSection = -1;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (IsSection(lines[i], &name)) {
      inSection = Lower(name) == want;
      if (inSection) sectionAt = lastInSection = static_cast<int>(i);
      continue;
    }
    if (!inSection) continue;
    if (!Trim(lines[i]).empty()) lastInSection = static_cast<int>(i);
    if (SplitKey(lines[i], &k, &v) && Lower(k) == wantKey) {
      if (value)
        lines[i] = entry;
      else
        lines.erase(lines.begin() + static_cast<long>(i));
      sectionAt = -2;
      break;
    }
  }
  if (sectionAt == -1) {
    if (!value) return 1;
    lines.push_back(std::string("[") + section + "]");
    lines.push_back(entry);
  } else if (sectionAt >= 0 && value) {
    lines.insert(lines.begin() + lastInSection + 1, entry);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  for (const std::string& line : lines) out << line << "\r\n";
  return out.good() ? 1 : 0;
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

int ModuleFileName(char* out, int size) {
  ssize_t n = readlink("/proc/self/exe", out, static_cast<size_t>(size - 1));
  if (n <= 0) return 0;
  out[n] = 0;
  return static_cast<int>(n);
}
