/*
 * Routes the tick count and the message box through replaceable hooks: a hook that is set answers
 * in place of the platform's raw function, and while it is null the raw function runs.
 */
#include "common/platform.h"

// The hooks live here, shared by both platform halves.
namespace {
struct PlatformHooks {
  MessageBoxHook messageBox = nullptr;
  TickCountHook tickCount = nullptr;
};
PlatformHooks g_hooks;
}  // namespace

uint32_t PlatformTickCountRaw();
int PlatformMessageBoxRaw(const char* text, const char* caption, unsigned type);

// Hands back the hook it replaces, so a caller can restore it afterwards.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook old = g_hooks.messageBox;
  g_hooks.messageBox = hook;
  return old;
}

TickCountHook SetTickCountHook(TickCountHook hook) {
  TickCountHook old = g_hooks.tickCount;
  g_hooks.tickCount = hook;
  return old;
}

uint32_t PlatformTickCount() {
  return g_hooks.tickCount ? g_hooks.tickCount() : PlatformTickCountRaw();
}

int PlatformMessageBox(const char* text, const char* caption, unsigned type) {
  if (g_hooks.messageBox) return g_hooks.messageBox(text, caption, type);
  return PlatformMessageBoxRaw(text, caption, type);
}
