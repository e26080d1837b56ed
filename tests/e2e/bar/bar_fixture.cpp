// bar_fixture: recordings of harmonics for the bar display's end-to-end
// checks, written with the program's own data-file code (header, layout,
// field packing and check bytes): records of several blocks, one harmonic
// order per block.
//
//   bar_fixture k OUT   family K, channels 0 to 3, 41 orders (blocks), 30
//                       records: channel 0 current (A), channel 1 voltage (V);
//                       order 7 of channel 0 has no value, order 5 of channel 1
//                       lies far above every published limit
//   bar_fixture r OUT   family R, channels 0 to 3 (voltages), 21 orders, 30
//                       records: channel c has a fundamental of 230 - 20 c V
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "core/datafile/mdf_format.h"
#include "core/model/channel_model.h"

namespace {

enum : int { kRecords = 30, kChannels = 4, kRangeVolt = 2, kRangeAmp = 6, kRangeVoltR = 2 };

// The family R values: channel c's fundamental 230 - 20 c, order n a
// hundredth of it times n.
double HarmonicR(int c, int n, int) {
  const double fundamental = 230.0 - 20.0 * c;
  return n == 1 ? fundamental : fundamental * 0.01 * n;
}

// The family K value of order n of channel c in record r (NaN: no value).
double Harmonic(int c, int n, int r) {
  const bool current = c % 2 == 0;
  const double fundamental = current ? 10.0 + r * 0.1 : 230.0;
  if (n == 1) return fundamental;
  if (current && c == 0 && n == 7) return NAN;
  if (!current && n == 5) return 0.5 * fundamental;  // 50 %: above every limit
  if (n == 0) return fundamental * 0.05;              // the distortion figure
  return fundamental * 0.1 / n;
}

void Value(SampleValue* v, double value, int range) {
  *v = SampleValue{};
  v->Range = range;
  v->Coupling = 'A';
  v->DecPos = 3;
  if (std::isnan(value)) {
    v->State = kStateNoValue;
    std::snprintf(v->Text, sizeof v->Text, " ------");
    return;
  }
  v->State = kStateValid;
  // Five digits, two behind the point: what a family K field holds.
  const long m = std::lround(value * 100);
  v->Mantissa = static_cast<int32_t>(m);
  std::snprintf(v->Text, sizeof v->Text, " %03ld.%02ld", m / 100, m % 100);
}

int MakeFile(const char* out, int family, int orders) {
  ChannelModel().Family = family;
  M_Init();
  AllocChannelTable();
  RecordingInfo& r = Recording();
  r = RecordingInfo{};
  r.state = 1;
  r.type = MdfFamilyType(family);
  r.bNum = orders;
  r.lChn = kChannels;
  r.vNum = 3;
  SetFileMask(0xF);
  SetRecordLayout(0xF);
  char header[256];
  std::string bytes(header, FormatDataHeader(header, kRecords, r.type));
  const int phys = r.physLength, field = MdfFieldLength(r.type), slots = orders * kChannels;
  for (int rec = -1; rec < kRecords; ++rec) {
    for (int u = 0; u < MdfGroupRecords(); ++u) {
      std::vector<uint8_t> b(phys, 0);
      if (rec < 0) {
        PackChannelCodes(b.data(), -1, 0, 0);
        for (int ch = 0; ch < 10; ++ch) PackChannelCodes(b.data(), ch, 6, 'A');
      } else {
        PutDoubleLE(b.data(), rec * 1.0);
      }
      for (int i = 0; i < 10 && u * 10 + i < slots; ++i) {
        const int s = u * 10 + i, order = s / kChannels, ch = s % kChannels;
        for (int l = 0; l < 3; ++l) {
          SampleValue v;
          if (family == kFamilyK)
            Value(&v, Harmonic(ch, order, rec < 0 ? 0 : rec), ch % 2 == 0 ? kRangeAmp : kRangeVolt);
          else
            Value(&v, HarmonicR(ch, order, rec), kRangeVoltR);
          PackReadingText(b.data() + 8 + (i * 3 + l) * field, v);
        }
      }
      SetRecordChecksum(b.data());
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
  }
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "k") return MakeFile(argv[2], kFamilyK, 41);
  if (argc == 3 && std::string(argv[1]) == "r") return MakeFile(argv[2], kFamilyR, 21);
  std::fprintf(stderr, "usage: bar_fixture k|r OUT\n");
  return 2;
}
