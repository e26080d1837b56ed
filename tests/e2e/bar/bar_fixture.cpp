// bar_fixture: recordings of harmonics for the bar display's end-to-end
// checks, written with the program's own data-file code (header, layout,
// field packing and check bytes): records of several blocks, one harmonic
// order per block.
//
// Several KIND OUT pairs may follow each other.
//   bar_fixture k OUT   family K, channels 0 to 3, 41 orders (blocks), 30
//                       records: channel 0 current (A), channel 1 voltage (V);
//                       order 7 of channel 0 has no value, order 5 of channel 1
//                       lies far above every published limit
//   bar_fixture r OUT   family R, channels 0 to 3 (voltages), 21 orders, 30
//                       records: channel c has a fundamental of 230 - 20 c V
//   bar_fixture phases OUT
//                       family K, 12 channels per block (three phases of
//                       four, channels 0 to 3 recorded), 41 orders: in phase
//                       g order 2 + g is the largest harmonic of every channel
//   bar_fixture one OUT family K, channels 0 to 3, one block: no harmonics
//   bar_fixture long OUT
//                       family K, channels 0 and 1, 150 orders (a header the
//                       data-file reader refuses: it allows 100 blocks)
//   bar_fixture damaged OUT
//                       the family K file, but record 0 holds no value at all
//                       and record 1 only bytes that decode to nothing
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "core/datafile/mdf_format.h"
#include "core/model/channel_model.h"

namespace {

enum : int { kRecords = 30, kRangeVolt = 2, kRangeAmp = 6, kRangeVoltR = 2 };

// What a file holds: its family, blocks (orders), channels per block and
// recorded channels, the value of a slot and how its records are damaged.
struct FileKind {
  int family, orders, perBlock;
  uint32_t mask;
  double (*value)(int slot, int order, int record);
  bool damaged;
};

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

// Phase g = slot / 4 of channel c = slot % 4: the family K values, but order
// 2 + g stands at a fifth of the fundamental.
double HarmonicPhase(int slot, int n, int r) {
  const int g = slot / 4, c = slot % 4;
  if (n == 2 + g) return Harmonic(c, 1, r) * 0.2;
  return n == 7 || n == 5 ? Harmonic(c, 3, r) : Harmonic(c, n, r);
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

int MakeFile(const char* out, const FileKind& kind) {
  ChannelModel().Family = kind.family;
  M_Init();
  AllocChannelTable();
  RecordingInfo& r = Recording();
  r = RecordingInfo{};
  r.state = 1;
  r.type = MdfFamilyType(kind.family);
  r.bNum = kind.orders;
  r.lChn = kind.perBlock;
  r.vNum = 3;
  SetFileMask(kind.mask);
  SetRecordLayout(kind.mask);
  char header[256];
  std::string bytes(header, FormatDataHeader(header, kRecords, r.type));
  const int phys = r.physLength, field = MdfFieldLength(r.type), slots = kind.orders * kind.perBlock;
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
        const int s = u * 10 + i, order = s / kind.perBlock, ch = s % kind.perBlock;
        for (int l = 0; l < 3; ++l) {
          SampleValue v;
          const double value = kind.damaged && rec == 0 ? NAN : kind.value(ch, order, rec < 0 ? 0 : rec);
          Value(&v, value, kind.family == kFamilyR ? kRangeVoltR : (ch % 2 == 0 ? kRangeAmp : kRangeVolt));
          uint8_t* at = b.data() + 8 + (i * 3 + l) * field;
          PackReadingText(at, v);
          if (kind.damaged && rec == 1) std::memset(at, 0xFF, field);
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
  const struct {
    const char* name;
    FileKind kind;
  } kinds[] = {
      {"k", {kFamilyK, 41, 4, 0xF, Harmonic, false}},
      {"r", {kFamilyR, 21, 4, 0xF, HarmonicR, false}},
      {"phases", {kFamilyK, 41, 12, 0xF, HarmonicPhase, false}},
      {"one", {kFamilyK, 1, 4, 0xF, Harmonic, false}},
      {"long", {kFamilyK, 150, 2, 0x3, Harmonic, false}},
      {"damaged", {kFamilyK, 41, 4, 0xF, Harmonic, true}},
  };
  // Several KIND OUT pairs write several files in one start.
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: bar_fixture k|r|phases|one|long|damaged OUT...\n");
    return 2;
  }
  int failed = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    bool known = false;
    for (const auto& k : kinds) {
      if (std::string(argv[i]) != k.name) continue;
      known = true;
      if (MakeFile(argv[i + 1], k.kind) != 0) {
        std::fprintf(stderr, "bar_fixture: %s not written\n", argv[i + 1]);
        failed = 1;
      }
    }
    if (!known) {
      std::fprintf(stderr, "bar_fixture: no kind %s\n", argv[i]);
      return 2;
    }
  }
  return failed;
}
