// live_mdfdump: prints the records of a saved recording with the program's
// own data-file code, one line per record and channel, for the live checks.
//
//   live_mdfdump FILE FAMILY     FAMILY is the family index (0 A, 8 I, 10 K)
//   live_mdfdump FILE FAMILY sets   every data set of a file of several, each
//                                   after a line "set K TITLE"
//
// Output: "channels MASK records N interval SECONDS" (and " blocks B" when a
// step holds B > 1 values per channel, as the 16-value harmonic files do),
// then per record and channel "R TIME CH" (with " K" for block value K of
// such files) followed by state, value, mantissa and range of the minimum,
// sample and maximum lines. Values are in the quantity's base unit (volts in
// millivolts, for example); a file of one value line shows it on all three.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/channel_model.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/sample_codec.h"

namespace {

class DumpHost : public SettingsDataFileHost {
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

// Prints the open data set: its layout line, then each record's values.
bool DumpRecords() {
  RecordingInfo& r = Recording();
  const long n = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  // The reader gives one block value per channel at a time: the one that
  // the block selector names.
  const int blocks = r.bNum > 1 ? r.bNum : 1;
  std::printf("channels %u records %ld interval %.6f", FileMask(), n, r.fileInterval);
  if (blocks > 1) std::printf(" blocks %d", blocks);
  std::printf("\n");
  static uint8_t record[kMaxRecordBytes];
  for (long i = 0; i < n; ++i) {
    for (int block = 0; block < blocks; ++block) {
      r.blockSelector = block;
      if (GetDataRecord(static_cast<int>(i), record, 1) != 1) return false;
      const double t = GetRecordTime(record);
      for (int ch = 0; ch < 10; ++ch) {
        if (!(FileMask() & (1u << ch))) continue;
        std::printf("%ld %.4f %d", i, t, ch);
        if (blocks > 1) std::printf(" %d", block);
        for (int line = 0; line < 3; ++line) {
          SampleValue v = {};
          if (DecodeSampleField(&v, record + r.fieldOffsets[ch] + line * r.fieldLength) != 0) return false;
          std::printf("  %d %.9g %ld %d", static_cast<int>(v.State), v.Value, static_cast<long>(v.Mantissa),
                      static_cast<int>(v.Range));
        }
        std::printf("\n");
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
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
  const bool sets = argc == 4 && std::string(argv[3]) == "sets";
  if (!sets || r.dataSetCount <= 0) return GetDataRecord(-1, nullptr, 0) != 0 || !DumpRecords();
  for (int k = 0; k < r.dataSetCount; ++k) {
    r.selectedDataSet = k;
    if (GetDataRecord(k == 0 ? -1 : -2, nullptr, 0) != 0) return 1;
    std::printf("set %d %s\n", k, DataSets()[k].title);
    if (!DumpRecords()) return 1;
  }
  return 0;
}
