#include "acquisition/rx_rings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "acquisition/link_state.h"

namespace {
RxRingState g_rxRing;
AdapterStreamRecord g_adapterStreamState;
int g_driverFunctionIndex[kRxRingChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}  // namespace

RxRingState& RxRing() { return g_rxRing; }
AdapterStreamRecord& AdapterStreamState() { return g_adapterStreamState; }
int (&DriverFunctionIndex())[kRxRingChannels] { return g_driverFunctionIndex; }

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < kRxRingChannels; }

// Adapter symbols: a data symbol has bits 4 and 5 not both set; 0x30..0x3F
// are markers (device or input).
bool IsMarker(int symbol) { return (symbol & 0x30) == 0x30; }

// Finds the channel the symbol of the current device and input belongs to.
// A channel on automatic input choice (source 1000 or 2000 and above) follows
// a lower input, or any input while it waits for its first (2000).
int TargetChannel() {
  int device = AdapterStreamState().Device;
  int input = AdapterStreamState().Input;
  uint32_t mask = LinkChannelMask();
  // The demonstration stream sends one meter for every active channel, as
  // device c + 1 for channel c. The sources name real instruments; a family
  // A map (channel n on item n: device n / 4, input n % 4) would leave most
  // channels without their meter and hand some another channel's meter. The
  // sources are left as they are.
  if (AdapterStreamState().DemoChannels) {
    if (!ValidChannel(device) || !(mask & (1u << device))) return -1;
    if (input >= 0 && input < 8) AdapterStreamState().InputsSeen[device] |= static_cast<uint8_t>(1u << input);
    return device;
  }
  const int32_t* sources = LinkChannelSources();
  for (int channel = 0; channel < kRxRingChannels; ++channel) {
    if (!(mask & (1u << channel))) continue;
    int32_t source = sources[channel];
    if (source < 0) continue;
    int base = source % 1000;
    if (base / 4 != device) continue;
    if (input >= 0 && input < 8)
      AdapterStreamState().InputsSeen[channel] |= static_cast<uint8_t>(1u << input);
    int channelInput = base % 4;
    if (channelInput == input) return channel;
    if (source >= 2000 || (source >= 1000 && input < channelInput)) {
      SetLinkChannelSource(channel, device * 4 + input + 1000);
      return channel;
    }
  }
  return -1;
}

uint32_t StoreSymbol(int symbol) {
  int channel = TargetChannel();
  if (channel < 0) return 0;
  return RxRingPutByte(channel, static_cast<uint8_t>(symbol));
}

struct ModeRange {
  int first, last, function;
};

// Family O mode codes and the function rows they select.
const ModeRange kFamilyOModes[] = {
    {0x000, 0x000, 3},  {0x001, 0x004, 4},  {0x010, 0x010, 1},  {0x011, 0x014, 2},  {0x020, 0x020, 8},
    {0x021, 0x023, 9},  {0x030, 0x030, 5},  {0x031, 0x033, 6},  {0x040, 0x040, 13}, {0x050, 0x050, 13},
    {0x041, 0x043, 14}, {0x051, 0x053, 14}, {0x044, 0x045, 15}, {0x054, 0x055, 15}, {0x080, 0x084, 11},
    {0x0C0, 0x0C8, 13}, {0x0D0, 0x0D8, 16}, {0x0E0, 0x0E8, 16}, {0x0F0, 0x0F8, 16},
};

bool IsDecimalStart(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (*p == '.') ++p;
  return isdigit(static_cast<unsigned char>(*p)) != 0;
}

}  // namespace

int AllocRxRings() {
  if (RxRing().Block) return 1;
  RxRing().Block = new (std::nothrow) RxRingBlock;
  if (!RxRing().Block) return 0;
  memset(RxRing().Block, 0, sizeof *RxRing().Block);
  ResetAllRxRings();
  return 1;
}

void FreeRxRings() {
  delete RxRing().Block;
  RxRing().Block = nullptr;
}

void ResetRxRing(int channel) {
  if (!ValidChannel(channel)) return;
  if (RxRing().Block) RxRing().Block->WriteIndex[channel] = RxRing().Block->ReadIndex[channel] = 0;
  RxRing().CollectPos[channel] = -1;
}

void ResetAdapterStream() {
  int direct = AdapterStreamState().DirectStream;
  AdapterStreamState() = AdapterStreamRecord();
  AdapterStreamState().DirectStream = direct;
}

void ResetAllRxRings() {
  for (int channel = 0; channel < kRxRingChannels; ++channel) ResetRxRing(channel);
  ResetAdapterStream();
}

uint32_t RxRingPutByte(int channel, uint8_t byte) {
  if (!ValidChannel(channel) || !RxRing().Block) return 0;
  RxRingBlock& b = *RxRing().Block;
  b.Area[channel][b.WriteIndex[channel]] = byte;
  b.WriteIndex[channel] = (b.WriteIndex[channel] + 1) % kRxRingSize;
  if (b.WriteIndex[channel] != b.ReadIndex[channel]) return 0;
  // Full: the oldest byte gives way.
  b.ReadIndex[channel] = (b.ReadIndex[channel] + 1) % kRxRingSize;
  return 1u << channel;
}

int RxRingGetByte(int channel) {
  if (!ValidChannel(channel) || !RxRing().Block) return -1;
  RxRingBlock& b = *RxRing().Block;
  if (b.ReadIndex[channel] == b.WriteIndex[channel]) return -1;
  int byte = b.Area[channel][b.ReadIndex[channel]];
  b.ReadIndex[channel] = (b.ReadIndex[channel] + 1) % kRxRingSize;
  return byte;
}

int RxRingCount(int channel) {
  if (!ValidChannel(channel) || !RxRing().Block) return 0;
  RxRingBlock& b = *RxRing().Block;
  return (b.WriteIndex[channel] - b.ReadIndex[channel] + kRxRingSize) % kRxRingSize;
}

uint32_t DistrCommByte(uint8_t byte) {
  int symbol = byte & 0x3F;
  AdapterStreamRecord& s = AdapterStreamState();
  if (s.DirectStream) {
    s.Device = 0;
    s.Input = 0;
    return StoreSymbol(symbol);
  }
  if (!IsMarker(symbol)) {
    s.LastSymbol = symbol;
    s.Pending = 1;
    s.Device = -1;
    s.Input = -1;
    return 0;
  }
  if (s.Pending) {
    // The device marker of the data symbol just received.
    int number = symbol & 0x0F;
    s.Device = number >= 1 && number <= 10 ? number - 1 : -1;
    s.Pending = 0;
    if ((s.LastSymbol & 0x0F) == 0x0F) return 0;  // an input marker follows
    s.Input = 0;
    return StoreSymbol(s.LastSymbol);
  }
  if (s.Device < 0) return 0;
  if ((s.LastSymbol & 0x0F) == 0x0F && s.Input < 0) {
    s.Input = symbol & 0x03;
    return StoreSymbol(s.LastSymbol);
  }
  return StoreSymbol(symbol);
}

int FamilyOModeFunction(int code) {
  for (const ModeRange& range : kFamilyOModes)
    if (code >= range.first && code <= range.last) return range.function;
  return -1;
}

void ClearDriverFunctionIndices() {
  for (int& index : DriverFunctionIndex()) index = -1;
}

uint32_t PutValueText(int channel, const char* text) {
  if (!ValidChannel(channel) || !text) return 0;
  while (*text && static_cast<unsigned char>(*text) < '!') ++text;
  int family = LinkFamily();
  if (family == kLinkFamilyK && *text == '!') ++text;
  int length = 0;
  while (text[length] && static_cast<unsigned char>(text[length]) >= '!') ++length;
  if (length == 0) return 0;
  if (family == kLinkFamilyO) {
    if (length == 3 && isxdigit(static_cast<unsigned char>(text[0])) &&
        isxdigit(static_cast<unsigned char>(text[1])) && isxdigit(static_cast<unsigned char>(text[2]))) {
      char code[4] = {text[0], text[1], text[2], 0};
      int function = FamilyOModeFunction(static_cast<int>(strtol(code, nullptr, 16)));
      if (function >= 0) DriverFunctionIndex()[channel] = function;
      return 0;
    }
    if (!IsDecimalStart(text)) return 0;
  }
  uint32_t overflow = RxRingPutByte(channel, 0);
  for (int i = 0; i < length; ++i) overflow |= RxRingPutByte(channel, static_cast<uint8_t>(text[i]));
  overflow |= RxRingPutByte(channel, 0);
  return overflow;
}
