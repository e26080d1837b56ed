#include "tests/win/common/file_printer.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
const char kPrinter[] = "Veltrano Test File Printer";
const char kDriver[] = "Veltrano Test PostScript";
const char kPpd[] = "vt_famk_test.ppd";
const char kPortsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

// The file ports (their names are the files' paths) of the prefix whose
// folder is gone: a run ended before its printer was taken out left them.
void RemoveOrphanedFilePorts(HKEY ports) {
  for (DWORD index = 0;;) {
    char name[MAX_PATH + 1];
    DWORD size = sizeof name;
    if (RegEnumValueA(ports, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return;
    std::string folder(name);
    const size_t cut = folder.find_last_of('\\');
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    if (!folder.empty() && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
        RegDeleteValueA(ports, name) == ERROR_SUCCESS)
      continue;  // the next value now has this index
    ++index;
  }
}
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
  snprintf(copy, sizeof copy, "%s\\%s", folder, kPpd);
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
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kPortsKey, &ports) == ERROR_SUCCESS) {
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

// The printer goes whole: the printer, its port, its driver and the driver's
// copy of the PPD, so that nothing of it points into the folder of its file
// once that folder is gone.
void RemoveFilePrinter() {
  std::string port;
  HANDLE printer;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterA(const_cast<char*>(kPrinter), &printer, &access)) {
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (needed && GetPrinterA(printer, 2, info.data(), needed, &needed)) {
      const char* name = reinterpret_cast<PRINTER_INFO_2A*>(info.data())->pPortName;
      if (name) port = name;
    }
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  HKEY ports;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &ports) == ERROR_SUCCESS) {
    if (!port.empty()) RegDeleteValueA(ports, port.c_str());
    RemoveOrphanedFilePorts(ports);
    RegCloseKey(ports);
  }
  DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>(kDriver));
  char folder[MAX_PATH], copy[2 * MAX_PATH];
  DWORD needed = 0;
  if (GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &needed)) {
    // The copy made for the driver, and the spooler's own in the folder of
    // the driver's version.
    for (const char* version : {"", "\\3"}) {
      snprintf(copy, sizeof copy, "%s%s\\%s", folder, version, kPpd);
      DeleteFileA(copy);
    }
  }
}
