// Small services whose implementation differs between the Windows build and
// the native build that the unit tests run in. Everything else in common/ and
// core/ is written once over these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Message box types and answers, with the values that the Windows API uses.
enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbTaskModal = 0x2000,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
uint32_t PlatformTickCount();

// Shows a message box without an owner window and returns the answer.
int PlatformMessageBox(const char* text, const char* caption, unsigned type);

// Tests replace the box (and the clock) so that nothing waits for a user.
using MessageBoxHook = int (*)(const char* text, const char* caption, unsigned type);
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
using TickCountHook = uint32_t (*)();
TickCountHook SetTickCountHook(TickCountHook hook);

// Profile strings. Section/key lookup is case-insensitive, as in Windows.
// Returns the number of characters stored (at most size - 1).
int ProfileReadString(const char* section, const char* key, const char* def, char* out,
                      int size, const char* path);
int ProfileWriteString(const char* section, const char* key, const char* value, const char* path);
// Every entry of a section as Windows lists it: "key=value" (or "key" where
// the line has no '='), each ended by a 0 and the list by a second 0, with
// keys and values trimmed and quotes left as written. Empty when the file or
// section is missing.
std::vector<char> ProfileReadSection(const char* section, const char* path);
// The user's locale profile (win.ini on Windows; empty in the native build
// unless a test set it with SetUserProfileValue).
int ProfileReadUserString(const char* section, const char* key, const char* def, char* out,
                          int size);
void SetUserProfileValue(const char* section, const char* key, const char* value);

// A text of the system's ANSI code page as UTF-8: the bytes that the
// system's profile functions write into a settings file saved in UTF-8 or
// UTF-16 for the text (the native build takes Windows-1252).
std::string AnsiToUtf8(const std::string& text);

// Full file name of the module that contains this code: the program, or the
// driver library the code is linked into.
int ModuleFileName(char* out, int size);
