// The native build loads no driver libraries; tests install a scripted loader.
#include "acquisition/driver_host.h"

namespace {

class NoDriverLoader : public DriverLoader {
 public:
  void* Load(const char*) override { return nullptr; }
  void Free(void*) override {}
  void* Find(void*, const char*) override { return nullptr; }
};

NoDriverLoader g_platformLoader;

}  // namespace

DriverLoader& PlatformDriverLoader() { return g_platformLoader; }
