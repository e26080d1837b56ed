// live_mdfdump: prints the records of a saved recording with the program's
// own data-file code, one line per record and channel, for the live checks.
//
//   live_mdfdump FILE FAMILY     FAMILY is the family index (0 A, 8 I, 10 K)
//
// Output: "channels MASK records N interval SECONDS", then per record and
// channel "R TIME CH" followed by state, value and mantissa of the minimum,
// sample and maximum lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/channel_model.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"

namespace {

class DumpHost : public DataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 1;
  }
  int OpenFileDialog(const char*, char* out) override {
    std::snprintf(out, 261, "%s", name.c_str());
    return 1;
  }
  std::string name;
};
DumpHost g_host;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  SetDataFileHost(&g_host);
  ChannelModel().Family = std::atoi(argv[2]);
  M_Init();
  AllocChannelTable();
  g_host.name = argv[1];
  RecordingInfo& r = Recording();
  r = RecordingInfo{};
  if (OpenDataFile(0) != 1) return 1;
  r.state = 1;
  EnsureLoggerColumn(1);
  SetRecordLayout(FileMask());
  if (GetDataRecord(-1, nullptr, 0) != 0) return 1;
  const long n = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  std::printf("channels %u records %ld interval %.6f\n", FileMask(), n, r.fileInterval);
  static uint8_t record[kMaxRecordBytes];
  for (long i = 0; i < n; ++i) {
    if (GetDataRecord(static_cast<int>(i), record, 1) != 1) return 1;
    const double t = GetRecordTime(record);
    for (int ch = 0; ch < 10; ++ch) {
      if (!(FileMask() & (1u << ch))) continue;
      std::printf("%ld %.4f %d", i, t, ch);
      for (int line = 0; line < 3; ++line) {
        SampleValue v = {};
        if (DecodeSampleField(&v, record + r.fieldOffsets[ch] + line * r.fieldLength) != 0) return 1;
        std::printf("  %d %.9g %ld %d", static_cast<int>(v.State), v.Value, static_cast<long>(v.Mantissa),
                    static_cast<int>(v.Range));
      }
      std::printf("\n");
    }
  }
  return 0;
}
