#include "acquisition/links_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/file_helpers.h"
#include "common/text_helpers.h"

namespace {

DefaultLinksHost g_default;
LinksHost* g_host = &g_default;

// Text callback handed to drivers while no language store is installed: every
// text is empty, so a driver shows its own fallback.
#ifdef _WIN32
extern "C" int __stdcall DefaultLoadString(int, char* buffer, int size) {
#else
extern "C" int DefaultLoadString(int, char* buffer, int size) {
#endif
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}

}  // namespace

LinksHost* SetLinksHost(LinksHost* host) {
  LinksHost* old = g_host;
  g_host = host ? host : &g_default;
  return old == &g_default ? nullptr : old;
}

LinksHost& Links() { return *g_host; }

double DefaultLinksHost::TimeNow() { return PlatformTickCount() / 1000.0; }

void TickWait(uint32_t ms) {
  uint32_t start = PlatformTickCount();
  while (PlatformTickCount() - start < ms) {
  }
}

void DefaultLinksHost::Delay(uint32_t ms) { TickWait(ms); }

void DefaultLinksHost::LoadText(int id, char* out, int size) {
  if (size > 0) snprintf(out, static_cast<size_t>(size), "[%d]", id);
}

int DefaultLinksHost::ShowMessage(WindowRef, int, const char* text, unsigned type) {
  return PlatformMessageBox(text, "Veltrano", type);
}

void DefaultLinksHost::ProgramFolder(char* out, int size) {
  char path[kMaxPath + 1];
  int n = ModuleFileName(path, sizeof path);
  while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') --n;
  path[n] = 0;
  CopyBounded(out, path, size);
}

void DefaultLinksHost::ChannelLabel(int channel, char* out, int size) {
  if (size > 0) snprintf(out, static_cast<size_t>(size), "%d", channel + 1);
}

void* DefaultLinksHost::LoadStringCallback() { return reinterpret_cast<void*>(&DefaultLoadString); }

void DefaultLinksHost::LanguageFileName(char* out, int size) { CopyBounded(out, "MULTIENG.DLS", size); }
void DefaultLinksHost::LanguageLabel(char* out, int size) { CopyBounded(out, "", size); }
void DefaultLinksHost::ProgramCaption(char* out, int size) { CopyBounded(out, "Veltrano", size); }

int LinkMessage(WindowRef owner, unsigned type, int textId, ...) {
  char format[256];
  char text[512];
  Links().LoadText(textId, format, sizeof format);
  va_list args;
  va_start(args, textId);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Links().ShowMessage(owner, textId, text, type);
}
