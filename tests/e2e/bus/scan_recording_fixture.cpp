// Writes the recording a simulated scanner sends in send mode, for the bus
// end-to-end check: two curves at one reading a second, volts with three
// decimals, each value held four seconds.
//
//   scan_recording_fixture CODES_FILE SECONDS
//
// CODES_FILE receives the codes, one a byte; the output is the code counts
// after each second's readings (where the scanner's recording pauses),
// separated by commas.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/drivers/family_i/scan_image_encoder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_recording_fixture CODES_FILE SECONDS\n");
    return 2;
  }
  const int seconds = std::atoi(argv[2]);
  // The values in thousandths of a volt, as the check names them.
  const std::vector<long> curve0 = {4200, -3100, 1500};
  const std::vector<long> curve1 = {3300, 700};
  ScanStreamWriter w;
  ScanHeaderFields h;
  h.number = 3;
  w.Header(h);
  w.TimeTag(12, 0, 0);
  w.ChannelSet(4);
  w.MoveTo(1);
  w.ChannelSet(4);
  w.MoveTo(0);
  std::vector<size_t> cuts;
  for (int i = 0; i < seconds; ++i) {
    w.MoveTo(0);
    w.Reading(curve0[(i / 4) % curve0.size()]);
    w.MoveTo(1);
    w.Reading(curve1[(i / 4) % curve1.size()]);
    cuts.push_back(w.Size());
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 2;
  const std::vector<uint8_t>& codes = w.Codes();
  const bool ok = std::fwrite(codes.data(), 1, codes.size(), f) == codes.size();
  if (std::fclose(f) != 0 || !ok) return 2;
  for (size_t i = 0; i < cuts.size(); ++i) std::printf("%s%u", i ? "," : "", static_cast<unsigned>(cuts[i]));
  std::printf("\n");
  return 0;
}
