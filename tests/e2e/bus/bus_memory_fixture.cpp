// Reads instrument memories over a COM port with the program's own port
// layer and protocols, as the readout does, and writes what it got to files
// for the end-to-end checks to compare with the simulated instruments:
//
//   bus_memory_fixture dump COMn FILE          AllK75toFile over the bus
//   bus_memory_fixture line COMn PREFIX ADDRESS...
//                                              each line meter's memory image
//                                              into PREFIX.ADDRESS
//   bus_memory_fixture akku COMn FILE          every adapter unit's clock set,
//                                              then its record and memory,
//                                              one unit after another
//   bus_memory_fixture clocks COMn ADDRESS...  every bus meter's clock set,
//                                              then read back
//   bus_memory_fixture clear COMn MASK ADDRESS...
//                                              the masked memory meters
//                                              cleared, then each meter's
//                                              memory size
//   bus_memory_fixture adapter COMn           the family I driver's adapter
//                                              callback: the units detected
//                                              (mode 0), then every unit's
//                                              clock set (mode 2)
//   bus_memory_fixture sendmode COMn ADDRESS...
//                                              each meter's send mode off (as
//                                              never switched on), on for all
//                                              and for each, and off again
//
// It prints "result=..." lines with the procedures' results and the time
// each took, and exits 0 when it could run them (the checks judge the
// results), 2 when the port does not open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/bus_port.h"
#include "acquisition/comm_port.h"
#include "acquisition/driver_setup.h"
#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "common/platform.h"
#include "protocols/akku_protocol.h"
#include "protocols/bus_procedures.h"
#include "protocols/dump_file.h"
#include "protocols/line_protocol.h"

namespace {

bool WriteFile(const char* path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

int RunDump(ComBusLink& link, const char* path) {
  uint32_t mask = 0xFFFF;
  const uint32_t start = PlatformTickCount();
  const int r = AllK75toFile(link, path, &mask, 0, 0, nullptr);
  printf("result=%d mask=%X ms=%u\n", r, static_cast<unsigned>(mask),
         static_cast<unsigned>(PlatformTickCount() - start));
  // The file as the readout finds it again: its entries' addresses.
  uint8_t addresses[16];
  int32_t scanner[16];
  uint16_t version = 0;
  const int entries = ReadDumpFileDir(path, addresses, 16, &version, scanner);
  printf("entries=%d version=%u addresses=", entries, version);
  for (int i = 0; i < entries && i < 16; ++i) printf(i ? ",%u" : "%u", addresses[i]);
  printf("\n");
  return 0;
}

int RunLine(ComBusLink& link, const char* prefix, int address) {
  char path[260];
  snprintf(path, sizeof path, "%s.%d", prefix, address);
  std::vector<uint8_t> image;
  const uint32_t start = PlatformTickCount();
  const int r = ReadAsciiMemory(&link, address, &image, nullptr);
  printf("address=%d result=%d length=%u ms=%u\n", address, r, static_cast<unsigned>(image.size()),
         static_cast<unsigned>(PlatformTickCount() - start));
  remove(path);
  if (r == 1 && !image.empty() && !WriteFile(path, image.data(), image.size())) return 3;
  return 0;
}

// Every unit found: its 110-byte record, then its memory blocks from the
// start pointer to the end pointer, 128 bytes each.
int RunAkku(ComBusLink& link, const char* path) {
  ResetAkkuState();
  // The units of the new generation serve family I meters.
  AkkuState().Family = 8;
  int sending = 0;
  const uint32_t start = PlatformTickCount();
  const int mask = AkkuDetectUnits(link, 0, &sending);
  printf("detect=%X\n", static_cast<unsigned>(mask));
  // All clocks set at once before the units are read, so that each record
  // holds the clock the program wrote.
  printf("clocks=%X\n", static_cast<unsigned>(mask > 0 ? AkkuSetClocks(link) : 0));
  std::vector<uint8_t> out;
  int slot = 0;
  for (int unit = 1; unit <= kAkkuUnits && mask > 0; ++unit) {
    if (!(mask & (1 << (unit - 1)))) continue;
    const int r = AkkuReadUnit(link, unit - 1, slot, 0);
    printf("unit=%d read=%d error=%d\n", unit, r, AkkuState().ErrorCode);
    if (r != 1) continue;
    const AkkuUnit& u = AkkuState().Units[slot];
    uint8_t record[110];
    PackAkkuUnit(u, record);
    out.insert(out.end(), record, record + 110);
    AkkuState().ReadState = 0;
    const int first = u.MemoryStart / 128, last = (u.MemoryEnd + 127) / 128;
    int blocks = 0, failed = 0;
    for (int b = first; b < last; ++b) {
      uint8_t block[kAkkuBlockAnswer];
      if (AkkuReadBlock(link, slot, block, b % 1024) != 1) {
        failed = 1;
        break;
      }
      out.insert(out.end(), block, block + 128);
      ++blocks;
    }
    AkkuSetBaud(link, 0);
    printf("unit=%d blocks=%d failed=%d error=%d speed=%d\n", unit, blocks, failed, AkkuState().ErrorCode,
           AkkuState().UnitSpeed);
    ++slot;
  }
  printf("result=%d ms=%u\n", mask, static_cast<unsigned>(PlatformTickCount() - start));
  remove(path);
  if (!out.empty() && !WriteFile(path, out.data(), out.size())) return 3;
  return 0;
}

int RunClocks(ComBusLink& link, char** addresses, int count) {
  const uint32_t start = PlatformTickCount();
  const int set = SetBusClocks(link);
  const BusLink::LocalTime now = link.Now();
  printf("set=%d ms=%u pc=%ld\n", set, static_cast<unsigned>(PlatformTickCount() - start),
         static_cast<long>(now.Seconds));
  printf("read=%d\n", ReadBusClocks(link));
  for (int i = 0; i < count; ++i) {
    const int a = atoi(addresses[i]);
    if (a < 1 || a > 15) continue;
    const BusClockRecord& r = BusClocks()[a];
    printf("address=%d digits=", a);
    for (int d = 0; d < 14; ++d) printf("%X", r.ClockDigits[d] & 0xF);
    printf(" stamp=%ld\n", static_cast<long>(r.StampTime));
  }
  return 0;
}

int RunClear(ComBusLink& link, uint32_t mask, char** addresses, int count) {
  printf("result=%d\n", ClearAllMemories(link, mask));
  for (int i = 0; i < count; ++i) {
    const int a = atoi(addresses[i]);
    int blocks = -1, first = 0;
    int32_t last = 0;
    const int r = ReadBusMemInfo(link, a, &blocks, &first, &last);
    printf("address=%d info=%d blocks=%d\n", a, r, blocks);
  }
  return 0;
}

int RunSendMode(ComBusLink& link, char** addresses, int count) {
  for (int i = 0; i < count; ++i) printf("address=%s first_off=%d\n", addresses[i], SetSendMode(link, atoi(addresses[i]), 0));
  printf("all_on=%d\n", SetSendMode(link, -1, 1));
  for (int i = 0; i < count; ++i) printf("address=%s on=%d\n", addresses[i], SetSendMode(link, atoi(addresses[i]), 1));
  for (int i = 0; i < count; ++i) printf("address=%s off=%d\n", addresses[i], SetSendMode(link, atoi(addresses[i]), 0));
  return 0;
}

// The callback opens and closes the connection itself, as it does for the
// driver: family I through the adapter at 9600 baud on a direct port.
int RunAdapterCallback(int com) {
  ChannelModel().Family = 8;
  AkkuState().Family = 8;
  ChannelModel().ActiveChannelMask = 1;
  SetLinkMode(kLinkModeAdapter);
  SetLinkSpeedIndex(0);
  SetLinkConnectionType(kConnectionDirect);
  if (!AllocRxRings()) return 3;
  const uint32_t start = PlatformTickCount();
  printf("detect=%d\n", Set64in75(com - 1, 0));
  printf("clocks=%d\n", Set64in75(com - 1, 2));
  printf("ms=%u\n", static_cast<unsigned>(PlatformTickCount() - start));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "adapter") == 0) {
    const int rc = RunAdapterCallback(atoi(argv[2] + 3));
    fflush(stdout);
    return rc;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: bus_memory_fixture dump|line|akku|clocks|clear|sendmode|adapter COMn ...\n");
    return 1;
  }
  const int com = atoi(argv[2] + 3);
  ComPort* port = OpenMeterBusPort(com - 1);
  if (!port) {
    printf("port %s does not open\n", argv[2]);
    return 2;
  }
  ComBusLink& link = AcqBusLink();
  link.SetPort(port);
  int rc = 1;
  if (strcmp(argv[1], "dump") == 0)
    rc = RunDump(link, argv[3]);
  else if (strcmp(argv[1], "line") == 0 && argc >= 5)
    for (int i = 4; i < argc; ++i) rc = RunLine(link, argv[3], atoi(argv[i])) | (i > 4 ? rc : 0);
  else if (strcmp(argv[1], "akku") == 0)
    rc = RunAkku(link, argv[3]);
  else if (strcmp(argv[1], "clocks") == 0)
    rc = RunClocks(link, argv + 3, argc - 3);
  else if (strcmp(argv[1], "clear") == 0 && argc >= 4)
    rc = RunClear(link, static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)), argv + 4, argc - 4);
  else if (strcmp(argv[1], "sendmode") == 0)
    rc = RunSendMode(link, argv + 3, argc - 3);
  fflush(stdout);
  CloseCommPort(&port);
  return rc;
}
