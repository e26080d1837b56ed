// What the formula engine and the calculated channels need from the rest of
// the main program: language texts, message boxes and the loaded driver's
// floating-point check. Texts come from the language store (LoadStringX);
// the program connects its message boxes (MsgBoxId) and the driver's
// DllFPError when it has them; until then boxes go straight to the platform.
#pragma once

struct FormulaHost {
  // LoadStringX: the text of an id, at most size - 1 characters, always
  // terminated.
  void (*loadText)(int id, char* buffer, int size);
  // MsgBoxId with at most one text argument: the language text of the id is
  // the format, its "%s" (if any) takes the argument. owner is the window the
  // box belongs to (nullptr: none). Returns the answer (kIdOk, kIdYes, ...).
  int (*messageBox)(void* owner, unsigned type, int textId, const char* argument);
  // The loaded driver's DllFPError export, or nullptr when none is bound.
  int (*driverFpError)(int mode);
};

// The host in use; assign its members to connect the program's services.
FormulaHost& FormulaServices();
// Puts the default services back (tests).
void ResetFormulaServices();

// Formats a message the way the default box does: the first "%s" of the
// format takes the argument, any further one stays empty, "%%" becomes "%";
// the result is cut to size - 1.
void FormatMessageText(char* out, int size, const char* format, const char* argument);
