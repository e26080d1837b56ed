// The memories of the simulated adapter units of the read-out checks, made
// by the stream encoder, and the image file (".MDA") that reading both units
// must give; of the units' records in it only the source, the unit number,
// the memory pointers and the read-out's clocks are filled in (the check
// masks the rest, and the clocks, which a read-out takes from the machine).
//   adapter_readout_fixture FOLDER
// writes FOLDER/unit2.mem, FOLDER/unit4.mem and FOLDER/expected.MDA, and
// the memory of the simulated family R logger, FOLDER/logger.mem: one
// recording of the 16 harmonic pairs of a voltage (HARM_VOLT), two spectra
// one second apart, pair k holding 10 + k and 100 + k, then 20 + k and
// 200 + k.
// It also writes the memory ring of family I bus meter 1, FOLDER/bus1.mem,
// and its count of 4-bit codes, FOLDER/bus1.codes: a volts DC recording
// (type 1, range 3) from 10:00:05, one reading a second, ten readings
// 2000 + 25 i. The units' recordings and the meter's lie on one day, three
// days before the fixture runs: the units' block headers carry its week and
// weekday (days counted from 1994-01-01 05:00, as the units count them),
// the meter's header its date.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "readout/adapter_image.h"
#include "tests/drivers/logger_image_encoder.h"
#include "tests/readout/adapter_stream_encoder.h"
#include "tests/readout/meter_image_encoder.h"

namespace {

using Enc = AdapterStreamEncoder;

constexpr int64_t kUnitDayOrigin = 757400400;  // 1994-01-01 05:00 in seconds since 1970

// The recordings' day: whole days since the units' day origin.
int RecordingDay() { return int((int64_t(std::time(nullptr)) - kUnitDayOrigin) / 86400) - 3; }

// The civil date of a day count since 1970.
void CivilDate(int64_t days, int* year, int* month, int* day) {
  const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// A unit's day n is weekday + 7 week - 6, the week kept in 8 bits.
Enc::Header Header(int block) {
  Enc::Header h;
  h.block = block;
  const int n = RecordingDay();
  h.week = ((n + 6) / 7) & 255;
  h.weekday = (n + 6) % 7;
  return h;
}

// Bus meter 1: volts DC from 10:00:05, ten readings 2000 + 25 i.
MeterCodeWriter BusMeterOne() {
  int year, month, day;
  CivilDate((kUnitDayOrigin + int64_t(RecordingDay()) * 86400) / 86400, &year, &month, &day);
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, day - 1, month - 1, year % 100);
  e.SelectRange(3, 0);
  e.TimeGroup(10 * 3600 + 5);
  for (int i = 0; i < 10; ++i) e.Value(2000 + 25 * i);
  return w;
}

// Unit 2: two recordings, at 10:00:00 (readings 1000, 1007, ...) and at
// 11:00:00 (0, 1, ... 49, 0, ...), one second apart, range 2.
Enc UnitTwo() {
  Enc enc(false);
  enc.BlockHeader(Header(0));
  enc.Stamp(10, 0, 0, 0);
  enc.Mode(2, false);
  for (int i = 0; i < 60; ++i) enc.Value(1000 + i * 7);
  enc.PageEnd();
  enc.BlockHeader(Header(1));
  enc.Stamp(11, 0, 0, 0);
  enc.Mode(2, false);
  for (int i = 0; i < 80; ++i) enc.Value(i % 50);
  return enc;
}

// Unit 4: one recording at 10:00:30 of 41 readings 2000 - 9 i.
Enc UnitFour() {
  Enc enc(false);
  enc.BlockHeader(Header(0));
  enc.Stamp(10, 0, 30, 0);
  enc.Mode(2, false);
  for (int i = 0; i < 41; ++i) enc.Value(2000 - 9 * i);
  return enc;
}

// The clocks that a read-out notes in the unit record: the PC's date (the
// fixture's day, three days after the recordings) and time, 12:00:00, and
// the unit's clock showing the same time. The image then opens as one that
// was read (the read-out check compares the record only where it does not
// depend on the clocks).
void ReadOutClock(AkkuUnit* unit) {
  const int64_t today = (kUnitDayOrigin + int64_t(RecordingDay() + 3) * 86400) / 86400;
  int year, month, day;
  CivilDate(today, &year, &month, &day);
  unit->PcTime[0] = 12;
  unit->PcDay = int16_t(day);
  unit->PcMonth = int16_t(month - 1);
  unit->PcYear = int16_t(year - 1900);
  unit->PcWeekday = int16_t((today + 4) % 7);  // 1970-01-01 was a Thursday
  unit->Clock[7] = 1;                          // tens of hours
  unit->Clock[6] = 2;                          // hours
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Function 31 is HARM_VOLT, rate 10 one second; record 19 is one harmonic
// pair {sample count, pair index, two floats}.
std::vector<uint8_t> HarmonicLogger() {
  vt_test::LoggerImage logger;
  vt_test::LoggerStamp start;
  start.Hour = 9;
  logger.Header(31, 0, 10, start);
  for (int count = 0; count < 2; ++count)
    for (int k = 0; k < 16; ++k)
      logger.Record(19, vt_test::LoggerImage::Body().U16(count).U8(k).F32(float(10 * (count + 1) + k))
                            .F32(float(100 * (count + 1) + k)));
  logger.End();
  return logger.Bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  const Enc units[2] = {UnitTwo(), UnitFour()};
  const int addresses[2] = {2, 4};
  std::vector<uint8_t> file(10 + 6 * 2);
  std::memcpy(file.data(), "MDAF", 4);
  file[8] = 2;
  for (int m = 0; m < 2; ++m) {
    const Enc& enc = units[m];
    if (enc.HalfByteAtEnd()) {
      std::fprintf(stderr, "unit %d ends in a half byte\n", addresses[m]);
      return 1;
    }
    const std::vector<uint8_t> memory = enc.Bytes();
    if (!Write(folder + "unit" + std::to_string(addresses[m]) + ".mem", memory)) return 1;
    const uint32_t offset = uint32_t(file.size());
    PutU32(file.data() + 10 + 6 * m, offset);
    file[14 + 6 * m] = uint8_t(addresses[m] - 1);
    AkkuUnit unit{};
    unit.Source = 1;
    unit.Unit = uint8_t(addresses[m]);
    unit.MemoryEnd = int32_t(memory.size());
    ReadOutClock(&unit);
    std::vector<uint8_t> image(kEmptyImageLength + memory.size() + 4 * enc.Blocks().size());
    const size_t n = BuildAdapterImage(unit, memory.data(), memory.size(), enc.Blocks().data(),
                                       int(enc.Blocks().size()), offset, image.data(), image.size());
    if (n == 0) return 1;
    file.insert(file.end(), image.begin(), image.begin() + long(n));
  }
  PutU32(file.data() + 4, uint32_t(file.size()));
  if (!Write(folder + "logger.mem", HarmonicLogger())) return 1;
  const MeterCodeWriter bus = BusMeterOne();
  const std::string codes = std::to_string(bus.Size());
  if (!Write(folder + "bus1.mem", bus.Packed(0, bus.Size())) ||
      !Write(folder + "bus1.codes", std::vector<uint8_t>(codes.begin(), codes.end())))
    return 1;
  return Write(folder + "expected.MDA", file) ? 0 : 1;
}
