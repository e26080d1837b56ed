/*
 * Turns channel maps, link settings and test findings into the texts, masks and enable flags that
 * dialogs show. A map entry is device times inputs per device plus input; SourceEntryBase first
 * strips the automatic-choice mark, and the range check and the naming build on the result.
 * LinkGroupFor fills a fresh view and hands it to ApplyConverterGroup, which has the last word.
 * After a test, InterfaceTestInputsSeen reads the shared adapter stream or send mode state into
 * input bits per device, which is the form MapFromInputsSeen takes. The public text functions
 * leave the buffer untouched when its size is not positive.
 */
#include "acquisition/channel_setup.h"

#include <cstdio>
#include <cstring>

#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "acquisition/send_mode.h"

namespace {

enum : int { kTextDeviceWord = 7472, kTextInputWord = 7473 };

void Copy(char* out, int size, const char* text) {
  if (size <= 0) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

// Empties the buffer first, so a context without a text loader yields an empty word instead of
// uninitialised characters.
void Text(const SourceTextContext& c, int id, char* out, int size) {
  out[0] = 0;
  if (c.loadText) c.loadText(id, out, size);
}

// Without a table, or for a device outside its ten entries, the one-based device number stands in
// for the address.
int BusAddress(const int32_t* table, int device) {
  if (!table || device < 0 || device >= kSetupChannels) return device + 1;
  return table[device];
}

}  // namespace

bool HasSourceCombos(int family) {
  return family == kLinkFamilyI || family == kLinkFamilyK || family == kLinkFamilyR;
}

int SourceDeviceCount(int family, int validAddresses) {
  switch (family) {
    case kLinkFamilyI: return kFamilyIDevices;
    case kLinkFamilyK:
      // Clamped to 0..10, because callers use the result as a bound for indexes into ten-entry
      // tables.
      return validAddresses < 0 ? 0 : validAddresses > kSetupChannels ? kSetupChannels : validAddresses;
    case kLinkFamilyR: return kFamilyRDevices;
    default: return 0;
  }
}

int SourceItemsPerDevice(int family) {
  switch (family) {
    case kLinkFamilyI: return kFamilyIInputs;
    case kLinkFamilyK: return kFamilyKItems;
    case kLinkFamilyR: return kFamilyRInputs;
    default: return 0;
  }
}

int32_t SourceEntryBase(int family, int32_t entry) {
  // The acquisition marks a family I channel whose input it chooses itself
  // with 1000 or 2000 added; the device and input are the rest.
  if (family == kLinkFamilyI && entry >= 1000 && entry < 3000) return entry % 1000;
  return entry;
}

bool SourceEntryInRange(int family, int32_t entry, int validAddresses) {
  entry = SourceEntryBase(family, entry);
  const int64_t count = static_cast<int64_t>(SourceDeviceCount(family, validAddresses)) * SourceItemsPerDevice(family);
  return entry >= 0 && entry < count;
}

// Inverse of the split in SourceItemText: family K device 2, item 5 gives 2 * 273 + 5 = 551.
// Families without source lists have zero devices, so they get -1 for any choice.
int32_t SourceEntryOf(int family, int device, int item, int validAddresses) {
  const int items = SourceItemsPerDevice(family);
  if (device < 0 || device >= SourceDeviceCount(family, validAddresses)) return -1;
  if (item < 0 || item >= items) return -1;
  return device * items + item;
}

// Stops at the first negative entry, so addresses behind a gap do not count. That keeps device
// indexes below the count equal to table indexes.
int ValidAddressCount(const int32_t* busAddresses) {
  if (!busAddresses) return 0;
  int n = 0;
  while (n < kSetupChannels && busAddresses[n] >= 0) ++n;
  return n;
}

void SourceItemText(int family, int32_t index, int withPrefix, const SourceTextContext& c, char* out, int size) {
  if (size <= 0) return;
  out[0] = 0;
  if (index < 0) index = 0;
  index = SourceEntryBase(family, index);
  char prefix[64] = "";
  char name[96] = "";
  switch (family) {
    case kLinkFamilyI: {
      char input[32];
      Text(c, kTextInputWord, input, sizeof input);
      std::snprintf(name, sizeof name, "%s%d", input, static_cast<int>(index % 4) + 1);
      if (withPrefix) {
        char device[32];
        Text(c, kTextDeviceWord, device, sizeof device);
        std::snprintf(prefix, sizeof prefix, "%s%d.", device, static_cast<int>(index / 4) + 1);
      }
      break;
    }
    case kLinkFamilyK: {
      const int code = FamilyKDataPoint(static_cast<int>(index % kFamilyKItems));
      // Without the driver's name of the data point the list shows its number.
      if (!c.dataPointName || !c.dataPointName(code, name, sizeof name) || !name[0])
        std::snprintf(name, sizeof name, "%d", code);
      if (withPrefix)
        std::snprintf(prefix, sizeof prefix, "%d.", BusAddress(c.busAddresses, static_cast<int>(index / kFamilyKItems)));
      break;
    }
    case kLinkFamilyR: {
      // The modulo keeps the index inside the ten-device name table: entry 330 gives 330 / 32 =
      // 10, which wraps to device 0.
      const int device = static_cast<int>(index / kFamilyRInputs) % kFamilyRDevices;
      const int input = static_cast<int>(index % kFamilyRInputs);
      if (c.familyRNames && c.familyRNames[device][input][0]) {
        // A name may fill all 32 bytes without a terminator, so it is copied into 33 bytes and
        // closed before it is used as a string.
        char given[33];
        std::memcpy(given, c.familyRNames[device][input], 32);
        given[32] = 0;
        Copy(name, sizeof name, given);
      } else {
        std::snprintf(name, sizeof name, "#%d", input + 1);
      }
      if (withPrefix) std::snprintf(prefix, sizeof prefix, "%d.", device + 1);
      break;
    }
    case kLinkFamilyO: {
      if (!c.unitText || !c.unitText[0]) return;
      const char* coupling = c.coupling == 'A' ? " AC" : c.coupling == 'D' ? " DC" : " ACDC";
      if (c.coupling == ' ' || c.coupling == 0) coupling = "";
      std::snprintf(out, static_cast<size_t>(size), "%s%s", c.unitText, coupling);
      return;
    }
    default: return;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s%s", prefix, name);
}

void SourceDeviceText(int family, int device, const int32_t* busAddresses, char* out, int size) {
  if (size <= 0) return;
  if (family == kLinkFamilyK)
    std::snprintf(out, static_cast<size_t>(size), "%d", BusAddress(busAddresses, device));
  else
    std::snprintf(out, static_cast<size_t>(size), "%d.", device + 1);
}

// Cuts first and trims afterwards, so a blank that ends up last through the cut is removed too. A
// null text gives an empty name.
void TrimChannelName(const char* text, char* out, int size) {
  if (size <= 0) return;
  int limit = size - 1 < kChannelNameMax ? size - 1 : kChannelNameMax;
  int n = 0;
  if (text)
    while (n < limit && text[n]) {
      out[n] = text[n];
      ++n;
    }
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = 0;
}

// Goes through the channels in ascending order, so the lower channel wins. With map entries 4 and
// 1004 both checked, both reduce to 4 and only the first is kept.
uint32_t AdapterChannelMask(uint32_t checked, const int32_t* map) {
  uint32_t kept = 0;
  int devices[kSetupChannels];
  int deviceCount = 0;
  for (int n = 0; n < kSetupChannels; ++n) {
    if (!(checked & (1u << n))) continue;
    const int32_t base = map[n] % 1000;
    bool duplicate = false;
    for (int e = 0; e < n && !duplicate; ++e)
      if ((kept & (1u << e)) && map[e] % 1000 == base) duplicate = true;
    if (duplicate) continue;
    const int device = base / kFamilyIInputs;
    bool known = false;
    for (int d = 0; d < deviceCount && !known; ++d) known = devices[d] == device;
    if (!known) {
      // Skips only this channel instead of ending the loop, since a later channel may still use
      // one of the six devices already counted.
      if (deviceCount >= kAdapterMaxDevices) continue;
      devices[deviceCount++] = device;
    }
    kept |= 1u << n;
  }
  return kept;
}

void FileChannelEntryText(const char* channelWord, int k, int marked, const char* name, int withNames, char* out,
                          int size) {
  if (size <= 0) return;
  const int n = std::snprintf(out, static_cast<size_t>(size), "%s%d%c", channelWord ? channelWord : "", k + 1,
                              marked ? '*' : ' ');
  // snprintf returns the length the full text would need, so this test also detects a cut entry.
  // The name is appended only if at least one more character fits before the terminator.
  if (withNames && n >= 0 && n < size - 1 && name)
    std::snprintf(out + n, static_cast<size_t>(size - n), " %s", name);
}

// Two passes keep file order within each group: four channels with the second and fourth marked
// give 1, 3, 0, 2, and the remaining slots 4 to 9 hold their own index.
void DefaultFileSlots(const uint8_t* marked, int fileChannels, int32_t* slots) {
  int n = 0;
  for (int pass = 1; pass >= 0; --pass)
    for (int k = 0; k < fileChannels && n < kSetupChannels; ++k)
      if ((marked[k] != 0) == (pass == 1)) slots[n++] = k;
  for (; n < kSetupChannels; ++n) slots[n] = n;
}

// ---------------------------------------------------------------------------

void ApplyConverterGroup(const LinkGroupInput& in, LinkGroupView& v) {
  // Starts again from the input's connection type. Outside state 0 only this, the hang-up flag and
  // the converter's visibility change. The speed and radio flags are only ever switched off here,
  // so a view passed in again keeps them off.
  v.connectionType = in.connectionType;
  v.hangUp = false;
  v.converterShown = in.converters != 0;
  if (in.state == 0) {
    if (in.family == kLinkFamilyI) {
      if (v.linkMode == kLinkModeSendMode) {
        v.converterEnabled = in.converters != 0;
      } else {
        // A remote link works in send mode only: the adapter link is direct.
        v.converterEnabled = false;
        v.hangUp = true;
        // Must come before the modem test below, so that the speed, port and radio rules already
        // see a direct connection.
        v.connectionType = kConnectionDirect;
      }
    }
    const bool modem = v.connectionType == kConnectionModem;
    if (modem) {
      v.speedEnabled = false;
      v.speedKEnabled = false;
    }
    // A direct link can always choose its port, a modem only until the remote link is up, and a
    // network box not at all.
    v.portComboEnabled = v.connectionType == kConnectionDirect || (modem && !in.remoteEstablished);
    if (in.family == kLinkFamilyI && v.connectionType != kConnectionDirect && in.remoteEstablished)
      v.linkRadiosEnabled = false;
  }
}

// Settles link mode and radios by family, then locks controls for an open file or online state,
// and applies the converter rules last. A request of 0 keeps the current link mode for families A
// and I.
LinkGroupView LinkGroupFor(const LinkGroupInput& in) {
  LinkGroupView v;
  v.linkMode = in.linkMode;
  int request = in.request;
  if (in.family != kLinkFamilyI) {
    if (v.linkMode == kLinkModeSendMode) v.linkMode = kLinkModeAdapter;
    if (request == kCsLinkSend) request = kCsLinkAdapter;
  }
  if (in.family == kLinkFamilyA || in.family == kLinkFamilyI) {
    v.portLabelShown = false;
    v.checkedRadio = request;
    v.sendRadioShown = in.family == kLinkFamilyI;
    v.adapterRadioShown = in.family == kLinkFamilyI;
    v.swapLinkRadios = in.family == kLinkFamilyI;
    v.portComboShown = true;
    if (request == kCsLinkSend) {
      v.linkMode = kLinkModeSendMode;
      v.speedShown = false;
    } else if (request == kCsLinkAdapter) {
      v.linkMode = kLinkModeAdapter;
      v.speedShown = in.family == kLinkFamilyI;
    } else {
      v.speedShown = in.family == kLinkFamilyI && v.linkMode == kLinkModeAdapter;
    }
    v.sourceCombosEnabled = v.linkMode >= kLinkModeAdapter;
  } else {
    v.linkMode = kLinkModeAdapter;
    v.checkedRadio = 0;
    v.portLabelShown = true;
    v.portComboShown = true;
    v.speedKShown = in.family == kLinkFamilyK;
    v.speedOShown = in.family == kLinkFamilyO;
    v.addressTableShown = in.family == kLinkFamilyK;
  }
  const bool fewChannels = in.fileChannels <= kSetupChannels;
  v.channelBoxesEnabled = true;
  if (in.state == 1 || in.state == 2) {
    v.linkRadiosEnabled = v.portComboEnabled = v.testEnabled = false;
    v.speedEnabled = v.speedKEnabled = v.speedOEnabled = v.addressTableEnabled = false;
    // A file with more than ten channels and a single block keeps its channel boxes usable, while
    // the link controls stay locked.
    if (fewChannels || in.fileBlocks > 1) v.channelBoxesEnabled = false;
  }
  v.converterEnabled = in.converters != 0 && in.state == 0;
  ApplyConverterGroup(in, v);
  return v;
}

bool NameAfterSourceShown(int family, int state) { return HasSourceCombos(family) && state == 0; }
bool AdviceButtonShown(int family, int state) { return family == kLinkFamilyI && state == 0; }
bool BarButtonShown(int family) { return family == kLinkFamilyK; }
bool BarButtonEnabled(int state, int fileBlocks) { return !((state == 1 || state == 2) && fileBlocks < 2); }

int ConnectionTypeOfSelection(int selection) {
  return selection == kConnectionModem || selection == kConnectionNetBox ? selection : kConnectionDirect;
}

// Switching off leaves the old port numbers in place; only a SEL-COM selection clears and refills
// them.
void TakeMultiPortChoice(int selComSelected, const int* selectedPorts, int count, MultiPortChoice& out) {
  out.On = 0;
  if (!selComSelected) return;
  for (int& p : out.Ports) p = 0;
  int n = 0;
  for (int i = 0; i < count && n < 10; ++i) {
    // A number outside 1..255 uses up no slot, and if none is valid the list stays off.
    if (selectedPorts[i] < 1 || selectedPorts[i] > 255) continue;
    out.Ports[n++] = selectedPorts[i];
    out.On = 1;
  }
}

// ---------------------------------------------------------------------------

int MapFromInputsSeen(const uint8_t* seen, int devices, int32_t* map) {
  if (devices > kSetupChannels) devices = kSetupChannels;
  // Devices still to be served; each reserves one slot, so n plus this count never exceeds ten
  // after a device's first input is taken.
  int withInputs = 0;
  for (int d = 0; d < devices; ++d)
    if (seen[d] & 0x0F) ++withInputs;
  int n = 0;
  for (int d = 0; d < devices && n < kSetupChannels; ++d) {
    const int inputs = seen[d] & 0x0F;
    if (!inputs) continue;
    --withInputs;  // this device's first input is taken now
    bool first = true;
    for (int k = 0; k < kFamilyIInputs && n < kSetupChannels; ++k) {
      if (!(inputs & (1 << k))) continue;
      // Example with five devices of four inputs each: the first gets 4, the second 3 (at n = 7
      // with 3 waiting, 7 + 1 + 3 = 11 stops it), and the last three get 1 each, ten in all.
      if (!first && n + 1 + withInputs > kSetupChannels) break;
      map[n++] = d * kFamilyIInputs + k;
      first = false;
    }
  }
  // Taken before the fill, because 0 is also a valid entry (first device, first input) and the map
  // alone could not tell the two apart.
  const int made = n;
  for (; n < kSetupChannels; ++n) map[n] = 0;
  return made;
}

// In adapter mode the found bit number is itself the device index. In send mode the channel's
// address selects the device, and inputs are combined with OR because several channels can carry
// the same address.
void InterfaceTestInputsSeen(int linkMode, uint32_t found, uint8_t seen[kSetupChannels]) {
  for (int n = 0; n < kSetupChannels; ++n) seen[n] = 0;
  for (int n = 0; n < kSetupChannels; ++n) {
    if (!((found >> n) & 1u)) continue;
    if (linkMode != kLinkModeSendMode) {
      seen[n] = AdapterStreamState().InputsSeen[n];
      continue;
    }
    const SendModeChannel& c = SendMode().Channels[n];
    if (c.Address >= 1 && c.Address <= kSetupChannels) seen[c.Address - 1] |= c.SubSeen;
  }
}

// Families without source lists have nothing to check, so all ten bits are set.
uint32_t TestMaskFromMap(int family, const int32_t* map, int validAddresses) {
  uint32_t mask = 0;
  for (int n = 0; n < kSetupChannels; ++n)
    if (!HasSourceCombos(family) || SourceEntryInRange(family, map[n], validAddresses)) mask |= 1u << n;
  return mask ? mask : 1u;
}

void TestLabelText(const char* text, char* out, int size) {
  if (size <= 0) return;
  int n = 0;
  while (text && text[n] && n < 4 && n < size - 1) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

void TestPortText(const TestPortLine& line, const char* netBoxText, char* out, int size) {
  if (size <= 0) return;
  // The network box takes precedence over the family, so a family R line over a box shows the box
  // text.
  char name[64];
  if (line.netBox)
    Copy(name, sizeof name, netBoxText);
  else if (line.family == kLinkFamilyR)
    Copy(name, sizeof name, line.multiPortOn ? "SEL-COM" : "USB-COM");
  else
    std::snprintf(name, sizeof name, "COM%d", line.comNumber);
  // The delivering mark blinks: a blank moves it on every second refresh.
  const char* mark = !line.delivering ? "" : line.blink ? "  \xBB" : " \xBB";
  std::snprintf(out, static_cast<size_t>(size), "%s%s", name, mark);
}

void TestChannelText(int family, const char* label, int channel, int busAddress, const char* unitText,
                     char coupling, char* out, int size) {
  if (size <= 0) return;
  int n;
  if (family == kLinkFamilyK)
    n = std::snprintf(out, static_cast<size_t>(size), "%s %-3d ", label, busAddress);
  else
    n = std::snprintf(out, static_cast<size_t>(size), "%s%-2d ", label, channel + 1);
  // Stops when the label already fills the buffer or the channel has no unit text; the coupling is
  // then left out as well.
  if (n < 0 || n >= size - 1 || !unitText || !unitText[0]) return;
  // Here ACDC needs the letter C and an unknown letter shows nothing, whereas SourceItemText shows
  // ACDC for other letters.
  const char* c = coupling == 'A' ? " AC" : coupling == 'D' ? " DC" : coupling == 'C' ? " ACDC" : "";
  std::snprintf(out + n, static_cast<size_t>(size - n), "%s%s", unitText, c);
}

uint32_t TestFoundMask(uint32_t found, uint32_t producedReading, uint32_t noDataWarning) {
  // The warning is applied last and so beats a reading from the same refresh: found 0x003, reading
  // 0x004 and warning 0x001 give 0x006. The final mask keeps the ten channel bits.
  return (found | producedReading) & ~noDataWarning & 0x3FFu;
}
