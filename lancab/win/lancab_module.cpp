// LANCAB.DLL: attach and detach, the log file.
#include "lancab/win/lancab_module.h"

#include <cstdarg>
#include <cstdio>

#include "lancab/win/tunnel_session.h"

namespace lancab {

LancabModule g_lancab;

const char* ResultName(int code) {
  static const char* const kNames[] = {"OK",          "ERR_BUSY", "ERR_INVALID_URL", "ERR_CANT_CONNECT",
                                       "ERR_TIMEOUT", "ERR_COMM", "ERR_NOTAVAL",     "ERR_WRONGPASSW",
                                       "ERR_FULL"};
  return (code >= 0 && code <= 8) ? kNames[code] : "?";
}

// Longest wait for the log lock; an entry that finds no lock in time is
// dropped. Writes take microseconds, so only a thread stuck inside one ever
// makes this run out.
static constexpr DWORD kLogLockWaitMs = 1000;

// While a reader thread that did not stop is still running, the log lock is
// not waited for at all: that thread may be the one holding it.
static bool TakeLogLock() {
  if (TryEnterCriticalSection(&g_lancab.logLock)) return true;
  if (g_lancab.readerLeftRunning) return false;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < kLogLockWaitMs) {
    Sleep(1);
    if (TryEnterCriticalSection(&g_lancab.logLock)) return true;
  }
  return false;
}

static void WriteLogEntry(const char* text, int length) {
  if (g_lancab.log == INVALID_HANDLE_VALUE) return;
  char entry[1100];
  int n = std::snprintf(entry, sizeof entry, "%lu ", static_cast<unsigned long>(GetTickCount()));
  if (length > 1024) length = 1024;
  memcpy(entry + n, text, length);
  n += length;
  if (!TakeLogLock()) return;
  DWORD written = 0;
  WriteFile(g_lancab.log, entry, n, &written, nullptr);
  LeaveCriticalSection(&g_lancab.logLock);
}

void LancabLog(const char* format, ...) {
  if (g_lancab.log == INVALID_HANDLE_VALUE) return;
  char text[1025];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > 1024) n = 1024;
  WriteLogEntry(text, n);
}

void LancabLogText(const std::string& text) {
  for (size_t at = 0; at < text.size(); at += 1000) {
    std::string part = text.substr(at, 1000);
    if (at + 1000 >= text.size()) part += "\r\n";
    WriteLogEntry(part.data(), static_cast<int>(part.size()));
  }
}

int LogResult(const char* what, int code) {
  LancabLog("%s ret=%d %s\r\n", what, code, ResultName(code));
  return code;
}

}  // namespace lancab

using namespace lancab;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_lancab.instance = instance;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 0), &wsa);
    g_lancab.timeoutSeconds = 15;
    InitializeCriticalSection(&g_lancab.logLock);
    g_lancab.log = CreateFileA("C:\\Temp\\LancabDump.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LancabLog("Dll started\r\n");
  } else if (reason == DLL_PROCESS_DETACH) {
    // A tunnel still open here has a reader thread that holds its own
    // reference to this library, so detach only comes after it ended;
    // what is left is the session memory.
    if (g_lancab.log != INVALID_HANDLE_VALUE) {
      CloseHandle(g_lancab.log);
      g_lancab.log = INVALID_HANDLE_VALUE;
    }
    DeleteCriticalSection(&g_lancab.logLock);
    if (g_lancab.stuckReader) CloseHandle(g_lancab.stuckReader);
    if (reserved == nullptr) WSACleanup();
    g_lancab.boxHost.clear();
    g_lancab.boxHost.shrink_to_fit();
  }
  return TRUE;
}
