// The memories of the multi-device conversion check, made by the test tree's
// encoders from the readings below, and the scanner's dump file, written by
// the family I library's ALLSCANTOFILE from the simulated scanner on COM13.
//
//   multi_device_fixture FOLDER      (FOLDER a host path)
//
// Writes FOLDER/bus1.mem and FOLDER/bus2.mem (the memory rings of bus meters
// 1 and 2, the codes two per byte from the ring's start) and FOLDER/rings.txt,
// "1:FOLDER/bus1.mem:CODES,2:FOLDER/bus2.mem:CODES" for the simulator; writes
// the scanner's memory and set-up (VT_SCANNER_CONFIG) and lets ALLSCANTOFILE
// write FOLDER/SCAN.MDM.
//
// All three recordings start on 05.06.2025 at 10:00:00, one reading a
// second, ten readings each:
//   bus meter 1, power (type 14): watts 1.000 + 0.050 i (range 6),
//     volts 230 + i (range 3), amperes 5.000 + 0.100 i (range 2);
//   bus meter 2, volts DC (type 1, range 3): 2.000 + 0.025 i;
//   scanner 5, channels 1 and 2, volts with three decimals: 1.000 + 0.037 i
//     and -0.200 + 0.011 i; channel 2's readings come a second after
//     channel 1's (the recording's channel moves).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/family_i/win/driver_port.h"
#include "drivers/frame/driver_frame.h"
#include "tests/drivers/family_i/scan_image_encoder.h"
#include "tests/readout/meter_image_encoder.h"

const DriverFamilyInfo DriverFamily = {'I', 8, 6258, "multi-device fixture"};

namespace {

constexpr int kReadings = 10;
constexpr double kStart = 10 * 3600;

std::string HostPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

bool WriteBytes(const std::string& unixPath, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(HostPath(unixPath).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

MeterCodeWriter PowerMeter() {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(3, 14, 10, 0, 4, 5, 25);
  const int ranges[3] = {6, 3, 2};
  for (int i = 0; i < kReadings; ++i) {
    // The volts register holds twice the value: its lowest bit is a flag.
    const int32_t values[3] = {1000 + 50 * i, 2 * (230000 + 1000 * i), 5000 + 100 * i};
    for (int s = 0; s < 3; ++s) {
      e.SelectSubChannel(s);
      if (i == 0) e.SelectRange(ranges[s], 0);
      e.TimeGroup(kStart + i);
      e.Value(values[s]);
    }
  }
  return w;
}

MeterCodeWriter VoltMeter() {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 4, 5, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(kStart);
  for (int i = 0; i < kReadings; ++i) e.Value(2000 + 25 * i);
  return w;
}

ScanStreamWriter Scanner() {
  ScanStreamWriter w;
  ScanHeaderFields h;
  h.number = 1;
  h.rate = 4;  // one second
  h.day = 4;
  h.month = 5;
  h.year = 25;
  w.Header(h);
  w.TimeTag(10, 0, 0);
  w.ChannelSet(4);
  w.MoveTo(1);
  w.ChannelSet(4);
  w.MoveTo(0);
  for (int i = 0; i < kReadings; ++i) {
    w.MoveTo(0);
    w.Reading(1000 + 37 * i);
    w.MoveTo(1);
    w.Reading(-200 + 11 * i);
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: multi_device_fixture FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const MeterCodeWriter meters[2] = {PowerMeter(), VoltMeter()};
  std::string ring;
  for (int m = 0; m < 2; ++m) {
    const std::string name = dir + "bus" + std::to_string(m + 1) + ".mem";
    if (!WriteBytes(name, meters[m].Packed(0, meters[m].Size()))) return 1;
    ring += (m ? "," : "") + std::to_string(m + 1) + ":" + name + ":" + std::to_string(meters[m].Size());
  }

  const char* config = std::getenv("VT_SCANNER_CONFIG");
  if (!config) return 2;
  const ScanStreamWriter scan = Scanner();
  const size_t codes = scan.Size();
  if (!WriteBytes(dir + "scanner5.bin", scan.Packed())) return 1;
  const std::string json = "{\"scanners\": [{\"address\": 5, \"identity\": 50529588, \"start_page\": 0, \"write\": " +
                           std::to_string(codes / 2) + ", \"odd\": " + (codes % 2 ? "true" : "false") +
                           ", \"memory\": \"scanner5.bin\"}], \"fault\": \"none\"}";
  if (!WriteBytes(config, std::vector<uint8_t>(json.begin(), json.end()))) return 1;

  HMODULE library = LoadLibraryA("VELTD_I.DLL");
  if (!library) return 3;
  using AllScanFn = int(__stdcall*)(ComPort*, const char*, WORD*, int, int(__stdcall*)(int, double), int);
  const auto allScan = reinterpret_cast<AllScanFn>(reinterpret_cast<void*>(GetProcAddress(library, "ALLSCANTOFILE")));
  ComPort* port = OpenComPort(12);
  if (!allScan || !port) return 3;
  WORD mask = 1;
  const int written = allScan(port, HostPath(dir + "SCAN.MDM").c_str(), &mask, 0, nullptr, 0);
  CloseComPort(port);
  FreeLibrary(library);
  if (written != 1) return 4;
  return WriteBytes(dir + "rings.txt", std::vector<uint8_t>(ring.begin(), ring.end())) ? 0 : 1;
}
