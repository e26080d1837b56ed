// lha_pack: writes an LHA archive (level-1 headers, -lh0- or -lh5-) of files.
//
//   lha_pack OUT.ZIP [-b N] [-0|-5] [-x] [-n NAME] FILE [[-0|-5] [-x] [-n NAME] FILE]...
//
// -b sets the symbols per -lh5- block (32768 by default); -0 and -5 choose the method for the files that follow (-lh5- by default);
// -x gives the next file an extended header; -n names the next member
// (otherwise the file's name without its folder). Members keep the files'
// modification times.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/lha_pack/lha_writer.h"

namespace {

bool ReadFileBytes(const char* path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + got);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

void DosStamp(const char* path, LhaPackMember* m) {
  struct stat st;
  if (stat(path, &st) != 0) return;
  const time_t when = st.st_mtime;
  const struct tm* t = localtime(&when);
  if (!t || t->tm_year < 80) return;
  m->dosDate = static_cast<uint16_t>((t->tm_year - 80) << 9 | (t->tm_mon + 1) << 5 | t->tm_mday);
  m->dosTime = static_cast<uint16_t>(t->tm_hour << 11 | t->tm_min << 5 | t->tm_sec / 2);
}

std::string BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: lha_pack OUT [-b N] [-0|-5] [-x] [-n NAME] FILE...\n");
    return 2;
  }
  std::vector<LhaPackMember> members;
  int method = 5;
  bool extended = false;
  std::string name;
  LhaPackOptions options;
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    if (!strcmp(a, "-b") && i + 1 < argc) {
      options.blockSymbols = atoi(argv[++i]);
    } else if (!strcmp(a, "-0") || !strcmp(a, "-5")) {
      method = a[1] - '0';
    } else if (!strcmp(a, "-x")) {
      extended = true;
    } else if (!strcmp(a, "-n") && i + 1 < argc) {
      name = argv[++i];
    } else {
      LhaPackMember m;
      if (!ReadFileBytes(a, &m.data)) {
        fprintf(stderr, "lha_pack: cannot read %s\n", a);
        return 1;
      }
      m.name = name.empty() ? BaseName(a) : name;
      if (m.name.size() > 230) {
        fprintf(stderr, "lha_pack: member name too long: %s\n", m.name.c_str());
        return 1;
      }
      m.method = method;
      m.extendedHeader = extended;
      DosStamp(a, &m);
      members.push_back(std::move(m));
      extended = false;
      name.clear();
    }
  }
  const std::vector<uint8_t> archive = LhaPackArchive(members, options);
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(archive.data(), 1, archive.size(), f) != archive.size() || fclose(f) != 0) {
    fprintf(stderr, "lha_pack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
