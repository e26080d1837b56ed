#include "tests/win/common/file_printer.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>

namespace {
const char kPrinter[] = "Veltrano Test File Printer";
const char kDriver[] = "Veltrano Test PostScript";
}  // namespace

bool HasDefaultPrinter() {
  char name[256];
  DWORD size = sizeof name;
  return GetDefaultPrinterA(name, &size) != 0;
}

bool AddFilePrinter(const char* portFile, const char* ppdPath) {
  char ppd[MAX_PATH];
  snprintf(ppd, sizeof ppd, "%s", ppdPath);
  for (char* p = ppd; *p; ++p)
    if (*p == '/') *p = '\\';
  // The spooler's driver folder must hold the PPD: Wine does not copy it.
  char folder[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &needed))
    return false;
  CreateDirectoryA(folder, nullptr);
  char zPath[MAX_PATH + 4], copy[2 * MAX_PATH];
  snprintf(zPath, sizeof zPath, "Z:%s", ppd);
  snprintf(copy, sizeof copy, "%s\\vt_famk_test.ppd", folder);
  if (!CopyFileA(zPath, copy, FALSE)) {
    fprintf(stderr, "copy %s -> %s: %lu\n", zPath, copy, GetLastError());
    return false;
  }
  DRIVER_INFO_3A driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>(kDriver);
  driver.pDriverPath = const_cast<char*>("wineps.drv");
  driver.pDataFile = copy;
  driver.pConfigFile = const_cast<char*>("wineps.drv");
  if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&driver), 0)) {
    fprintf(stderr, "AddPrinterDriverEx: %lu\n", GetLastError());
    return false;
  }
  HKEY ports;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports", &ports) ==
      ERROR_SUCCESS) {
    RegSetValueExA(ports, portFile, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(ports);
  }
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<char*>(kPrinter);
  info.pPortName = const_cast<char*>(portFile);
  info.pDriverName = const_cast<char*>(kDriver);
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) {
    // Already there from an earlier run: point it at this port.
    PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(kPrinter), &printer, &access)) {
      fprintf(stderr, "AddPrinter: %lu\n", GetLastError());
      return false;
    }
    SetPrinterA(printer, 2, reinterpret_cast<BYTE*>(&info), 0);
  }
  ClosePrinter(printer);
  return SetDefaultPrinterA(kPrinter) != 0;
}

void RemoveFilePrinter() {
  HANDLE printer;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterA(const_cast<char*>(kPrinter), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
}
