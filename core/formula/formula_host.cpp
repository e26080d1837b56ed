#include "core/formula/formula_host.h"

#include <cstring>

#include "common/platform.h"
#include "core/model/language_store.h"

namespace {

int DefaultMessageBox(void* owner, unsigned type, int textId, const char* argument) {
  char format[250];
  char text[1000];
  FormulaServices().loadText(textId, format, sizeof format);
  FormatMessageText(text, sizeof text, format, argument);
  return PlatformMessageBox(text, "Veltrano", type);
}

// Texts come from the language store; boxes go straight to the platform
// until the program connects its MsgBoxId.
FormulaHost MakeDefaults() { return FormulaHost{LoadStringX, DefaultMessageBox, nullptr}; }

FormulaHost g_host = MakeDefaults();

}  // namespace

FormulaHost& FormulaServices() { return g_host; }

void ResetFormulaServices() { g_host = MakeDefaults(); }

void FormatMessageText(char* out, int size, const char* format, const char* argument) {
  if (size <= 0) return;
  int n = 0;
  int used = 0;
  auto put = [&](char c) {
    if (n < size - 1) out[n++] = c;
  };
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      // One argument: a second placeholder stays empty.
      if (!used)
        for (const char* a = argument ? argument : ""; *a; ++a) put(*a);
      used = 1;
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = 0;
}
