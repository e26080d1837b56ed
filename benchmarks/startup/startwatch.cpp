// startwatch: how long a program takes from its start until its main window
// is shown and the program waits for the user's input.
//
//   startwatch CLASS RUNS PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM RUNS times. Each time it measures from just before the
// process is created until a shown top-level window of CLASS exists, the
// program waits for input (WaitForInputIdle) and has answered a message sent
// to that window, and no shown window of the program's thread, nor any of
// their child windows, has an area left to paint. WaitForInputIdle alone may
// return before the first paint (once the program has looked at its queue
// while it starts), so the painted windows are what ends the time. Then it
// closes the window and waits for the program to end. Prints every time in
// milliseconds and the median, one line each. Exit code 1 when a start
// failed or timed out.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Child-window callback: notes a shown window whose area is still to paint
// and ends the enumeration.
BOOL CALLBACK NoteUnpainted(HWND window, LPARAM pending) {
  if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(pending) = true;
    return FALSE;
  }
  return TRUE;
}

// Top-level callback: the window and all its descendants.
BOOL CALLBACK NoteUnpaintedTree(HWND top, LPARAM pending) {
  if (!IsWindowVisible(top)) return TRUE;
  NoteUnpainted(top, pending);
  if (!*reinterpret_cast<bool*>(pending)) EnumChildWindows(top, NoteUnpainted, pending);
  return !*reinterpret_cast<bool*>(pending);
}

// Whether every shown window of the thread that owns WINDOW is painted.
bool ThreadWindowsPainted(HWND window) {
  bool pending = false;
  EnumThreadWindows(GetWindowThreadProcessId(window, nullptr), NoteUnpaintedTree,
                    reinterpret_cast<LPARAM>(&pending));
  return !pending;
}

// Waits until the program's message loop has taken a message sent to WINDOW
// and its shown windows are painted; false on a timeout or an ended program.
bool WaitPainted(HWND window, HANDLE process, DWORD deadline) {
  for (;;) {
    const int left = static_cast<int>(deadline - GetTickCount());
    if (left <= 0) return false;
    DWORD_PTR answer;
    if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(left), &answer)) return false;
    if (IsWindowVisible(window) && ThreadWindowsPainted(window)) return true;
    if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0) return false;
  }
}

// One start; the time in milliseconds, or a negative number on failure.
double TimeOneStart(const char* windowClass, std::string commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER begin, end;
  QueryPerformanceCounter(&begin);
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  double result = -2;
  const DWORD deadline = GetTickCount() + 30000;
  HWND window = nullptr;
  for (;;) {
    window = FindWindowA(windowClass, nullptr);
    if (window && IsWindowVisible(window)) break;
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;  // ended without a window
    if (static_cast<int>(GetTickCount() - deadline) >= 0) break;
  }
  if (window && IsWindowVisible(window) && WaitForInputIdle(process.hProcess, 30000) == 0 &&
      WaitPainted(window, process.hProcess, deadline)) {
    QueryPerformanceCounter(&end);
    result = Milliseconds(begin, end);
  }
  if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startwatch CLASS RUNS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[2]);
  std::string commandLine;
  for (int i = 3; i < argc; ++i) {
    if (i > 3) commandLine += ' ';
    commandLine += '"';
    commandLine += argv[i];
    commandLine += '"';
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const double ms = TimeOneStart(argv[1], commandLine);
    if (ms < 0) {
      std::printf("start %d failed\n", run + 1);
      return 1;
    }
    std::printf("%.1f\n", ms);
    std::fflush(stdout);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("median %.1f\n", times[times.size() / 2]);
  return 0;
}
