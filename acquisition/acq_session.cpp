/*
 * Opens, closes and polls the connection that delivers live readings: a serial port, a remote link
 * or a connection held by a driver library. SetCommSession closes every slot, opens the one for
 * the current port index and settles which channels stay in the mask. The two poll functions then
 * move what arrives into the receive rings and return overflow and data bits. Byte-level reads and
 * writes reach the port through SlotPort, which hides the driver marker. The error flag, alive
 * mask and silence time are shared state that closing a slot resets.
 */
#include "acquisition/acq_session.h"

#include <cstring>

#include "acquisition/bus_port.h"
#include "acquisition/driver_host.h"
#include "acquisition/rx_rings.h"
#include "acquisition/send_mode.h"
#include "common/platform.h"
#include "common/text_ids.h"
#include "core/shell/trace_log.h"

namespace {
AcqPortTable g_acqPorts;
int g_portErrorFlag = 0;
uint32_t g_portAliveMask = 0;
double g_adapterNoDataTime = 4.0;
}  // namespace

AcqPortTable& AcqPorts() { return g_acqPorts; }
int& PortErrorFlag() { return g_portErrorFlag; }
uint32_t& PortAliveMask() { return g_portAliveMask; }
double& AdapterNoDataTime() { return g_adapterNoDataTime; }

namespace {

constexpr double kDriverPollSpacing = 0.5;  // seconds between driver polls while data flows
constexpr double kDriverSilentTime = 4.0;
constexpr int kErrorCheckTries = 20;
constexpr uint32_t kByteSpacingMs = 50;
// A driver that keeps delivering values would hold the poll for ever.
constexpr int kMaxFamilyORounds = 100;

bool Demo() { return Links().DemoMode() != 0; }
bool DriverFamily(int family) {
  return family == kLinkFamilyK || family == kLinkFamilyO || family == kLinkFamilyR;
}
bool ValidIndex(int index) { return index >= 0 && index < kPortSlots; }
bool Remote() { return LinkConnectionType() != kConnectionDirect; }

// Keeps the channels below first: mask 0x0F with first 2 becomes 0x03. A negative first counts as
// 0 and clears every channel.
uint32_t DropChannelsFrom(uint32_t mask, int first) {
  for (int channel = first < 0 ? 0 : first; channel < kLinkChannels; ++channel) mask &= ~(1u << channel);
  return mask;
}

// Drops the channels whose instrument item the driver did not report.
uint32_t DropMissingItems(uint32_t mask, int family, int type, int report) {
  for (int channel = 0; channel < kLinkChannels; ++channel) {
    if (!(mask & (1u << channel))) continue;
    int32_t source = LinkChannelSource(channel);
    int state = DriverItemState(family, source);
    if (state >= 1) continue;
    mask &= ~(1u << channel);
    // The channel is dropped either way; only the message depends on report and on the session
    // type.
    if (!report || type == kSessionInterfaceTest) continue;
    char label[64];
    Links().ChannelLabel(channel, label, sizeof label);
    // Family K has one text for every failure; the other families use it only for state -1 and
    // otherwise say that the item is not available.
    int id =
        family == kLinkFamilyK || state == -1 ? text_id::kLinkItemNotFound : text_id::kLinkItemNotAvailable;
    LinkMessage(Links().MainWindow(), kMbOk | kMbIconError, id, label);
  }
  return mask;
}

// Collects the value texts of the driver poll into the rings.
uint32_t TakeDriverTexts(uint32_t mask, int* got) {
  uint32_t overflow = 0;
  for (int channel = 0; channel < kLinkChannels; ++channel) {
    if (!(mask & (1u << channel))) continue;
    char text[kDriverTextSize];
    memcpy(text, DriverValueText()[channel], sizeof text);
    // The copied text may fill the whole buffer, so it is terminated here before strcmp reads it.
    text[kDriverTextSize - 1] = 0;
    // An empty text or a lone "!" is no value. It leaves got unset, so a poll that brings nothing
    // else counts as silent.
    if (!text[0] || strcmp(text, "!") == 0) continue;
    *got = 1;
    overflow |= PutValueText(channel, text);
  }
  return overflow;
}

}  // namespace

ComPort* SlotPort(int index) {
  if (!ValidIndex(index)) return nullptr;
  ComPort* slot = AcqPorts().Slot[index];
  // The marker is not a real address and must not be dereferenced, so callers get nullptr for it.
  return slot == DriverOwnedSlot() ? nullptr : slot;
}

void ResetLinkWarnings() {
  PortErrorFlag() = 0;
  PortAliveMask() = 0;
  // The acquisition step can replace this limit with one computed from a reading, so a new
  // connection has to start from the default again.
  AdapterNoDataTime() = 4.0;
  Links().ResetAcquisitionWarnings();
}

int CheckPortErrors(ComPort* port, PortStatus* status) {
  PortStatus ignored;
  if (!status) status = &ignored;
  *status = PortStatus();
  // Demonstration mode has no port behind the pointer, and a missing port
  // must never reach the system.
  if (Demo()) return 0;
  // A missing port is reported as failed but leaves PortErrorFlag() alone; the flag is for a port
  // that exists and keeps failing.
  if (!port || port->Handle == InvalidPortHandle()) return 1;
  for (int attempt = 0; attempt < kErrorCheckTries; ++attempt)
    if (QueryPortStatus(port, status)) return 0;
  PurgeComPort(port);
  PortErrorFlag() = 1;
  return 1;
}

// Family A has one fixed setting and ignores speedIndex. For the others -1 and 0 both mean 9600
// baud with 8 data bits, 1 means 19200 with 6, and any other index falls through to 38400 with 6.
PortLineSettings AdapterLineSettings(int family, int speedIndex) {
  PortLineSettings line;  // binary, no parity, one stop bit, DTR and RTS on, no handshakes
  if (family == kLinkFamilyA) {
    line.Baud = 8228;
    line.ByteSize = 6;
  } else if (speedIndex == 0 || speedIndex == -1) {
    line.Baud = 9600;
    line.ByteSize = 8;
  } else if (speedIndex == 1) {
    line.Baud = 19200;
    line.ByteSize = 6;
  } else {
    line.Baud = 38400;
    line.ByteSize = 6;
  }
  return line;
}

// Returns 0 or less on failure. For driver connections the value is the driver's own result, which
// SetCommSession uses as a channel count for family O; the other paths return 1 on success.
int OpenAcqPort(WindowRef owner, int index) {
  // Cleared before anything else, because only a family A serial port sets it again; a connection
  // of another kind must not inherit it.
  AdapterStreamState().DirectStream = 0;
  if (!ValidIndex(index)) return 0;
  int family = LinkFamily();
  int result = 1;
  if (Demo()) {
    if (DriverFamily(family)) {
      ResetAllRxRings();
      ClearSendModeQueues();
      // Demonstration mode also needs the marker, since PollDriverValues gives up on an empty
      // slot.
      AcqPorts().Slot[index] = DriverOwnedSlot();
      return DrvMonitorOpen(family == kLinkFamilyO ? -1 : -2);
    }
  } else if (Remote()) {
    ComPort* link = Links().ConnectRemoteLink(GetMsgBoxParent(Links().MainWindow()));
    AcqPorts().Slot[index] = link;
    result = link ? 1 : 0;
    if (family != kLinkFamilyI) {
      ResetAllRxRings();
      return family == kLinkFamilyA ? 0 : DrvMonitorOpen(index, link);
    }
  } else if (DriverFamily(family)) {
    ResetAllRxRings();
    AcqPorts().Slot[index] = DriverOwnedSlot();
    return DrvMonitorOpen(index);
  } else if (family == kLinkFamilyI && (LinkMode() == kLinkModeSendMode ||
                                        (LinkMode() == kLinkModeAdapter && LinkSpeedIndex() == -1))) {
    AcqPorts().Slot[index] = OpenMeterBusPort(index);
    result = AcqPorts().Slot[index] ? 1 : 0;
  } else {
    ComPort* port = nullptr;
    if (!OpenCommPort(&port, index)) {
      // Port indexes count from 0 but the message counts from 1, so index 0 is shown as port 1.
      LinkMessage(Links().FocusWindow(), kMbOk | kMbIconWarning, text_id::kLinkPortNotOpened, index + 1);
      result = 0;
    } else {
      AcqPorts().Slot[index] = port;
      PortLineSettings line = AdapterLineSettings(family, LinkSpeedIndex());
      PortLineSettings readBack;
      GetPortLine(port, &readBack);
      if (!SetPortLine(port, line)) Tescik("OpenAcqPort: line settings refused\r\n");
      PurgeComPort(port);
      GetPortLine(port, &readBack);
      Links().Delay(100);
      QueryPortStatus(port, nullptr);
      // The second purge discards what came in while the line was settling, so that polling starts
      // with an empty queue.
      PurgeComPort(port);
      if (family == kLinkFamilyA) AdapterStreamState().DirectStream = 1;
    }
  }
  ResetAllRxRings();
  ClearSendModeQueues();
  return result;
}

// Also accepts an empty slot, which SetCommSession relies on when it closes all of them. The way
// of closing follows the current family, connection type and demonstration mode, not a record of
// how the slot was opened.
void CloseAcqPort(int index) {
  if (!ValidIndex(index)) return;
  int family = LinkFamily();
  if (!Demo()) {
    // The send-mode session ends while its port is still in the slot; the port is closed further
    // down.
    if (family == kLinkFamilyI) EndSendModeSession();
    if (AcqPorts().Slot[index]) {
      if (DriverFamily(family)) {
        DrvMonitorClose();
      } else if (ComPort* port = SlotPort(index)) {
        PurgeComPort(port);
        // A remote link is only purged, because its connection outlives the slot. Its state goes
        // from 3 back to 2, which AcquireSamples still accepts.
        if (!Remote()) CloseCommPort(&port);
      }
    }
    if (Remote() && Links().RemoteLinkState() == 3) Links().SetRemoteLinkState(2);
  } else if (AcqPorts().Slot[index] && DriverFamily(family)) {
    DrvMonitorClose();
  }
  AcqPorts().Slot[index] = nullptr;
  AcqPorts().Open[index] = 0;
  ResetLinkWarnings();
}

int SetCommSession(WindowRef owner, int type) {
  int family = LinkFamily();
  // Family R works on index 0 only; this must precede the reading of LinkComIndex() below.
  if (family == kLinkFamilyR) SetLinkComIndex(0);
  for (int index = 0; index < kPortSlots; ++index) CloseAcqPort(index);
  for (int& flag : AcqPorts().LongTimeout) flag = 0;
  if (type == kSessionClose) return 0;

  int index = LinkComIndex();
  if (!ValidIndex(index)) return 0;
  uint32_t mask = LinkChannelMask();

  if (Demo()) {
    if (!DriverFamily(family)) {
      // No slot is filled here: in demonstration mode PollAdapterStream takes its bytes from
      // DemoAdapterByte() and needs no port.
      AcqPorts().Open[index] = 1;
      return 1;
    }
    int count = OpenAcqPort(owner, index);
    if (count <= 0) return 0;
    AcqPorts().Open[index] = 1;
    if (family == kLinkFamilyO) {
      ClearDriverFunctionIndices();
      // For family O the result of opening is the number of channels served: with 3, channels 0 to
      // 2 stay in the mask.
      mask = DropChannelsFrom(mask, count);
    } else if (type != kSessionDriverDialog) {
      mask = DropMissingItems(mask, family, type, 0);
    }
    if (!mask) return 0;
    SetLinkChannelMask(mask);
    return 1;
  }

  Links().WaitCursor(1);
  int32_t savedSources[kLinkChannels];
  bool keepSources = family == kLinkFamilyR && type != kSessionInterfaceTest;
  // The family R driver writes its own codes into the source table it is given.
  if (keepSources) memcpy(savedSources, FamilyRSourceTable(), sizeof savedSources);
  int count = OpenAcqPort(owner, index);
  // Restored before count is tested, so a failed opening cannot leave the driver's codes in the
  // table either. An interface test skips both copies and keeps those codes.
  if (keepSources) memcpy(FamilyRSourceTable(), savedSources, sizeof savedSources);
  Links().WaitCursor(0);
  if (count <= 0) return 0;
  AcqPorts().Open[index] = 1;

  if ((family == kLinkFamilyK || family == kLinkFamilyR) && type != kSessionDriverDialog) {
    mask = DropMissingItems(mask, family, type, 1);
    if (!mask) return 0;
  }
  if (family == kLinkFamilyO) {
    ClearDriverFunctionIndices();
    mask = DropChannelsFrom(mask, count);
    if (!mask) return 0;
  }
  // These sessions need no further start, and no step above has changed the mask for their
  // families, so it is not stored again.
  if ((family == kLinkFamilyA || family == kLinkFamilyI) &&
      (LinkMode() == kLinkModeAdapter || (family == kLinkFamilyI && LinkConfig().AdviceSession)))
    return 1;
  if (family == kLinkFamilyI && LinkMode() == kLinkModeSendMode) {
    if (!StartSendModeSession(owner, SlotPort(index))) return 0;
  }
  SetLinkChannelMask(mask);
  return 1;
}

// Returns the bits DistrCommByte reports, plus 0x1000 when any byte arrived. A failing port
// returns 1023, all ten channel bits, which AcquireSamples treats as an overflow of every channel.
uint32_t PollAdapterStream() {
  int index = LinkComIndex();
  if (!ValidIndex(index)) return 0;
  double now = Links().TimeNow();
  // 0 means no data yet; the first poll starts the clock, so that silence is measured from there.
  if (AcqPorts().LastDataTime[index] == 0) AcqPorts().LastDataTime[index] = now;
  uint32_t result = 0;
  bool got = false;
  AdapterStreamState().DemoChannels = Demo() ? 1 : 0;
  if (Demo()) {
    for (int byte; (byte = Links().DemoAdapterByte()) >= 0;) {
      result |= DistrCommByte(static_cast<uint8_t>(byte));
      got = true;
    }
  } else {
    ComPort* port = SlotPort(index);
    if (!port || !RxRing().Block) return 0;
    uint8_t* raw = RxRing().Block->Area[kRxRawArea];
    for (;;) {
      if (CheckPortErrors(port, nullptr)) return 1023;
      int n = ReadCommPort(port, raw, kRxRingSize);
      if (n < 0) return 1023;
      if (n == 0) break;
      got = true;
      for (int i = 0; i < n; ++i) {
        // Only the trace shows the low six bits; DistrCommByte gets the whole byte.
        Tescik("DistrCommByte(0x%02X)\r\n", raw[i] & 0x3F);
        result |= DistrCommByte(raw[i]);
      }
    }
    if (CheckPortErrors(port, nullptr)) return 1023;
  }
  uint32_t bit = 1u << index;
  if (got) {
    PortAliveMask() |= bit;
    AcqPorts().LastDataTime[index] = now;
    result |= 0x1000;
  } else if ((PortAliveMask() & bit) && now - AcqPorts().LastDataTime[index] > AdapterNoDataTime()) {
    PortAliveMask() &= ~bit;
  }
  return result;
}

uint32_t PollDriverValues() {
  int index = LinkComIndex();
  if (!ValidIndex(index)) return 0;
  uint32_t bit = 1u << index;
  double now = Links().TimeNow();
  double& last = AcqPorts().LastDataTime[index];
  // The spacing holds only while the port is alive: after data at 20.0 a call at 20.25 returns at
  // once and one at 20.5 polls. A silent driver is asked on every call.
  if (last != 0 && (PortAliveMask() & bit) && now - last < kDriverPollSpacing) return 0;
  if (last == 0) last = now;
  if (!AcqPorts().Slot[index]) return 0;

  int family = LinkFamily();
  uint32_t mask = LinkChannelMask();
  int ok = 0;
  if (family == kLinkFamilyK) {
    if (!DrvMonitorK(mask)) return 0;
  } else if (family == kLinkFamilyR) {
    if (!DrvMonitorR(mask)) return 0;
  } else if (family == kLinkFamilyO) {
    ok = DrvMonitorO(mask, 1);
  } else {
    return 0;
  }
  int got = 0;
  uint32_t result = TakeDriverTexts(mask, &got);
  if (family == kLinkFamilyO) {
    // Family O may have several sets of values waiting. The first call passes 1 and the repeats 0,
    // and each set is taken over before the next call, until the driver has no more or the round
    // limit is reached.
    for (int round = 0; ok && round < kMaxFamilyORounds; ++round) {
      ok = DrvMonitorO(mask, 0);
      if (ok) result |= TakeDriverTexts(mask, &got);
    }
  }
  if (got) {
    PortAliveMask() |= bit;
    last = now;
    result |= 0x1000;
  } else if ((PortAliveMask() & bit) && now - last > kDriverSilentTime) {
    PortAliveMask() &= ~bit;
  }
  return result;
}

// Reads at least once, even with timeoutMs 0, and returns what came in time: if 5 of 8 bytes
// arrive before the timeout, the result is 5. A port error returns -1, even when some bytes were
// already read.
int ReadCommBytes(void* buffer, int count, int timeoutMs) {
  if (Demo()) return 0;
  ComPort* port = SlotPort(LinkComIndex());
  if (!port || !buffer) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int total = 0;
  uint32_t start = PlatformTickCount();
  for (bool first = true; total < count; first = false) {
    if (!first && !(timeoutMs > 0 && PlatformTickCount() - start < static_cast<uint32_t>(timeoutMs))) break;
    if (CheckPortErrors(port, nullptr)) return -1;
    int n = ReadCommPort(port, out + total, count - total);
    if (n < 0) return -1;
    total += n;
  }
  if (CheckPortErrors(port, nullptr)) return -1;
  return total;
}

// Returns count on success, -1 on a failed or undrained write and 0 without a port. A negative
// drainMs selects the byte-by-byte mode, 0 waits for the queue to empty without a time limit, and
// a positive value is the limit in milliseconds.
int WriteCommBytes(const void* data, int count, int drainMs) {
  if (Demo()) return count;
  ComPort* port = SlotPort(LinkComIndex());
  if (!port) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  QueryPortStatus(port, nullptr);
  PurgeComPort(port);
  PortStatus status;
  if (drainMs < 0) {
    // Byte by byte, 50 ms apart, each one drained before the next.
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i) {
      // The gap runs from the previous byte's write, so the time spent draining it counts towards
      // the 50 ms.
      if (i > 0)
        while (PlatformTickCount() - previous < kByteSpacingMs) {}
      if (WriteCommPort(port, bytes + i, 1) != 1) {
        PortErrorFlag() = 1;
        return -1;
      }
      previous = PlatformTickCount();
      for (;;) {
        if (CheckPortErrors(port, &status)) {
          PortErrorFlag() = 1;
          return -1;
        }
        if (status.OutQueue == 0) break;
        if (PlatformTickCount() - previous >= kByteSpacingMs) return -1;
      }
    }
    return count;
  }
  if (WriteCommPort(port, data, count) != count) {
    QueryPortStatus(port, nullptr);
    PortErrorFlag() = 1;
    return -1;
  }
  uint32_t start = PlatformTickCount();
  for (;;) {
    if (CheckPortErrors(port, &status)) return -1;
    if (status.OutQueue == 0) break;
    if (drainMs > 0 && PlatformTickCount() - start >= static_cast<uint32_t>(drainMs)) return -1;
  }
  return count;
}
