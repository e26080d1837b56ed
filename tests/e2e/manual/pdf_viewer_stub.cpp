// Stands in for the system's PDF viewer in the manual checks: registered as
// the program that opens .pdf files, it appends the file it was asked to open
// (its second argument) to the log named by its first argument, one a line,
// and ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 3) return 2;
  FILE* log = std::fopen(__argv[1], "ab");
  if (!log) return 1;
  std::fprintf(log, "%s\n", __argv[2]);
  std::fclose(log);
  return 0;
}
