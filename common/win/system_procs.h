// Functions of system libraries that only a later command needs (the
// browser's start, the COM port list, the update download), found at their
// first use instead of imported: an imported library is loaded and set up at
// every start of the program, and of every driver library that links this
// helper, whether the command is ever used or not.
//
// A missing library or function gives nullptr, and the caller takes the way
// of the call failing.
#pragma once

#include <windows.h>

#include <atomic>

// An exported function of a loaded module; nullptr where the module or the
// function is missing. Through void*, so that the cast from FARPROC is a
// plain one.
template <typename Fn>
Fn ModuleProc(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// `name` in the system library `library` ("wininet.dll"), which is loaded
// from the system folder unless the process holds it already, and stays
// loaded; nullptr where the library or the function is missing.
void* FindSystemProc(const char* library, const char* name);

// One system function, looked up at its first use and kept. Meant as an
// object at namespace scope: its constructor is constant, so it is ready
// before any code runs. Threads that ask at the same time each find the same
// address and store it alike.
template <typename Fn>
class SystemProc {
 public:
  constexpr SystemProc(const char* library, const char* name) : library_(library), name_(name) {}
  SystemProc(const SystemProc&) = delete;
  SystemProc& operator=(const SystemProc&) = delete;

  // The function, or nullptr where its library or the function is missing.
  Fn Get() {
    if (!looked_.load(std::memory_order_acquire)) {
      address_.store(FindSystemProc(library_, name_), std::memory_order_relaxed);
      looked_.store(true, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(address_.load(std::memory_order_relaxed));
  }

 private:
  const char* library_;
  const char* name_;
  std::atomic<void*> address_{nullptr};
  std::atomic<bool> looked_{false};
};
