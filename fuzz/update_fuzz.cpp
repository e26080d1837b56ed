// libFuzzer targets of the update download, built and run by scripts/fuzz.sh:
//   FUZZ_LHA_ARCHIVE  the LHA extractor on an archive in memory; the members
//                     go to a sink that checks every name it is asked to
//                     create stays in the folder and that nothing is written
//                     to a member that is not open
//   FUZZ_UPDATE_INDEX the release index parser on any page
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/update/lha_extract.h"
#include "core/update/update_rules.h"

#ifdef FUZZ_LHA_ARCHIVE
namespace {

// Decompression can make far more than it reads: the sink refuses to take
// more than 1 MB of a run, so that an input is done in bounded time.
class CheckingOutput : public LhaOutput {
 public:
  int Create(const char* name) override {
    if (!MemberNameSafe(name) || name[0] == '\\' || name[0] == '/' || strchr(name, ':')) abort();
    open_ = true;
    return 1;
  }
  int Write(const void* data, int n) override {
    if (!open_ || n <= 0 || n > kLhaWindowSize) abort();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    sum_ += bytes[0] + bytes[n - 1];
    total_ += n;
    return total_ > 1024 * 1024 ? 0 : 1;
  }
  void Close() override { open_ = false; }
  void SetTime(uint16_t, uint16_t) override {}
  void Remove() override { open_ = false; }

 private:
  bool open_ = false;
  long total_ = 0;
  unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that the sanitizer sees any read past the archive.
  std::vector<uint8_t> archive(data, data + size);
  LhaMemoryInput in(archive.data(), archive.size());
  CheckingOutput out;
  const int r = ExtractArchiveFrom(in, out);
  if (r < -1 || r > 1) abort();
  return 0;
}
#endif

#ifdef FUZZ_UPDATE_INDEX
namespace {
void CheckCandidate(const UpdateCandidate& c) {
  if (!memchr(c.address, 0, sizeof c.address) || !memchr(c.archive, 0, sizeof c.archive)) abort();
  if (c.version == 0) {
    if (c.address[0] || c.archive[0]) abort();
    return;
  }
  if (c.version < 600 || c.version > 2000) abort();
  const size_t a = strlen(c.address), n = strlen(c.archive);
  if (n < 9 || a < n || strcmp(c.address + a - n, c.archive) != 0) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> page(data, data + size);
  UpdateCandidates c;
  ParseUpdateIndex(page.data(), static_cast<long>(page.size()), &c);
  CheckCandidate(c.update);
  CheckCandidate(c.upgrade);
  if (c.update.version && (c.update.version / 100 != 6 || c.update.version % 100 <= 22)) abort();
  if (c.upgrade.version && c.upgrade.version < 700) abort();
  return 0;
}
#endif
