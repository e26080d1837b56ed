// Adds the test file printer to the prefix as its default printer, or
// removes it again, for an end-to-end run of the real program:
//   file_printer_fixture add C:\out.ps /host/path/printer.ppd
//   file_printer_fixture remove
#include <cstdio>
#include <cstring>

#include "tests/win/common/file_printer.h"

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "add") == 0) return AddFilePrinter(argv[2], argv[3]) ? 0 : 1;
  if (argc == 2 && strcmp(argv[1], "remove") == 0) {
    RemoveFilePrinter();
    return 0;
  }
  fprintf(stderr, "usage: file_printer_fixture add PORTFILE PPD | remove\n");
  return 2;
}
