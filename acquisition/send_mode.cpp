/*
 * Reads meters and scanners that send their values unasked. StartSendModeSession finds the
 * devices, fixes the measurement's begin and opens one decoder per address; K74ReadCommBuffer then
 * polls those decoders, queues the timed values in each channel's ring and passes them on in time
 * order as 0-framed texts to the receive rings. RestartSendMode repeats the opening with the
 * remembered addresses and kinds, and EndSendModeSession switches the devices off and frees the
 * decoders. All of them share g_sendMode, and a decoder source has to be set before a session can
 * start.
 */
#include "acquisition/send_mode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/bus_port.h"
#include "acquisition/connection_advice.h"
#include "acquisition/driver_host.h"
#include "acquisition/links_host.h"
#include "acquisition/rx_rings.h"
#include "common/platform.h"
#include "common/text_ids.h"
#include "core/shell/trace_log.h"
#include "protocols/bus_procedures.h"
#include "protocols/scan_work_record.h"

namespace {

SendModeState g_sendMode;
SendModeDecoderSource* g_decoders = nullptr;

const double kRateSeconds[24] = {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,      2,
                                 5,      10,    20,    30,    60,   120,  300,  600, 0.0005, 0.0005, 0.0005, 0.0001};

// Low byte first and sign-extended, so the bytes FF FF give -1; the poll's test for a negative
// mode depends on the sign.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

bool Selected(int channel) { return (LinkChannelMask() >> channel) & 1; }

bool Remote() { return LinkConnectionType() != kConnectionDirect; }

// Devices of these two kinds are never sent a SetSendMode command of their own, and the poll
// stamps their values with its own clock.
bool LineMeter(int kind) { return kind == -1 || kind == -2; }

// Equal indices mean an empty ring, so one slot stays unused and the ring holds at most
// kSendModeRingSize - 1 values.
void PushValue(SendModeChannel& c, const SendModeValue& v) {
  c.Ring[c.WriteIndex] = v;
  c.WriteIndex = (c.WriteIndex + 1) % kSendModeRingSize;
  // A full ring drops its oldest value.
  if (c.WriteIndex == c.ReadIndex) c.ReadIndex = (c.ReadIndex + 1) % kSendModeRingSize;
}

bool RingEmpty(const SendModeChannel& c) { return c.WriteIndex == c.ReadIndex; }

// Needs a ring that is not empty. Adding the size before subtracting 1 keeps the index from going
// negative when WriteIndex is 0.
const SendModeValue& Newest(const SendModeChannel& c) {
  return c.Ring[(c.WriteIndex + kSendModeRingSize - 1) % kSendModeRingSize];
}

// The scanner exports of the family I driver.
using ScanSendModeFn = int(VT_STDCALL*)(ComPort*, int, int);
using ScanStartBlockFn = void*(VT_STDCALL*)(ComPort*, uint8_t, int);
using NextCvrtScanFn = int(VT_STDCALL*)(char*, double*, ScanWorkRecord*, void*);
using ScanDetectFn = int(VT_STDCALL*)(ComPort*, uint8_t*, int*, int, int*);

template <typename Fn>
Fn DriverExport(const char* name) {
  // The name alone ties the address to the signature Fn, so both must match the driver's export.
  // Callers test the result for null before they call it.
  return reinterpret_cast<Fn>(DriverProc(name));
}

void Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A scanner's decoder is the driver's memory block, freed the platform's
// way; a meter's belongs to the readout's decoders.
void FreeDecoder(SendModeChannel& c) {
  // Scanner selects how the block is freed, so it must still describe this decoder here: change
  // the flag only after freeing.
  if (c.Decoder) {
    if (c.Scanner)
      Loader().FreeHandle(c.Decoder);
    else if (g_decoders)
      g_decoders->Free(c.Decoder);
  }
  c.Decoder = nullptr;
}

// The meter and sub-channel a channel's source value names.
void SetChannelAddress(int channel) {
  SendModeChannel& c = g_sendMode.Channels[channel];
  const int32_t source = LinkChannelSource(channel);
  c.Address = static_cast<int>((source % 1000) / 4) + 1;
  // A source of 1000 or more leaves the sub-channel open. Source 6 gives address 2 and code 2 * 4
  // + 2 = 10, sub-channel 2; source 1006 gives address 2 and code 1008, which the first value
  // delivered to the channel settles.
  c.AddressCode = source >= 1000 ? 1000 + (c.Address * 4) : c.Address * 4 + static_cast<int>(source % 4);
  c.SubSeen = 0;
}

const char* StatusName(int status) {
  static const char* const kNames[] = {"NO_CODE", "SAMPLE", "CHANGED", "SKIP", "END", "ERROR"};
  return status >= 0 && status <= 5 ? kNames[status] : "ERROR";
}

}  // namespace

SendModeDecoderSource* SetSendModeDecoderSource(SendModeDecoderSource* source) {
  // Returning the old source lets a caller put it back. Open decoders are freed through whichever
  // source is set at that time, so exchange it only while no decoder is open.
  SendModeDecoderSource* old = g_decoders;
  g_decoders = source;
  return old;
}

SendModeState& SendMode() { return g_sendMode; }

double SendModeRateInterval(int rateCode) {
  // A code outside the table counts as 0.2 s, so callers can pass a record's field unchecked.
  return rateCode >= 0 && rateCode < 24 ? kRateSeconds[rateCode] : 0.2;
}

void TraceNextCvrt(int address, int status, const char* text, double time, int subChannel, const uint8_t*) {
  if (Links().TraceOff()) return;
  Tescik("#%d NextCvrt stat:%s val:<%s> time:%lf curveNo:%d\r\n", address, StatusName(status),
         status > 4 ? "-wait-" : text, time, subChannel);
}

// Fetches one value from the channel's decoder. The status is 1 or 2 for a value, 3 for one to
// pass over and above 4 when there is none; a bad channel or an absent decoder also gives 5. The
// outputs are cleared first, so an early return leaves an empty text and a zero record.
int NextCvrtInSendMode(int channel, char* text, double* time, uint8_t record[64]) {
  text[0] = 0;
  *time = 0;
  memset(record, 0, kSendModeRecordSize);
  if (channel < 0 || channel >= kLinkChannels) return 5;
  SendModeChannel& c = g_sendMode.Channels[channel];
  if (!c.Decoder) return 5;
  int status;
  if (c.Scanner) {
    // Scanner channels are converted by the family I driver.
    const auto next = DriverExport<NextCvrtScanFn>("NEXTCVRTSCAN");
    if (!next) return 5;
    ScanWorkRecord work;
    memset(&work, 0, sizeof work);
    status = next(text, time, &work, c.Decoder);
    // The driver is not told the buffer's size, so the last byte is forced to 0 before the text is
    // traced or searched.
    text[kSendModeTextSize - 1] = 0;
    ScanWorkToSampleRecord(reinterpret_cast<const uint8_t*>(&work), record);
  } else {
    if (!g_decoders) return 5;
    status = g_decoders->Next(text, time, record, c.Decoder);
  }
  TraceNextCvrt(c.Address, status, text, *time, Get16(record + 34), record);
  return status;
}

// Brings a scanner's work record into the layout of a meter's sample record, so that the poll
// reads both alike: mode at offset 2, rate code at 4, sub-channel at 34, flags at 58.
void ScanWorkToSampleRecord(const uint8_t* work, uint8_t record[kSendModeRecordSize]) {
  ScanWorkRecord w;
  memcpy(&w, work, sizeof w);
  memset(record, 0, kSendModeRecordSize);
  // Bounds only the index into the function array; the channel number is stored below as it came.
  const int curve = w.channel >= 0 && w.channel < 4 ? w.channel : 0;
  Put16(record + 2, w.function[curve]);
  Put16(record + 4, w.rateIndex);
  Put16(record + 22, w.startHour);
  Put16(record + 24, w.startMinute);
  memcpy(record + 26, &w.startSeconds, sizeof w.startSeconds);
  Put16(record + 34, w.channel);
  // The flags word: bits 0 and 1 the status bits, bit 7 the overload.
  record[58] = static_cast<uint8_t>(w.extraNibble);
}

int DetectScannersInDriver(ComPort* port, uint8_t addresses[15], int slow) {
  const auto fn = DriverExport<ScanDetectFn>("SCANDETECT");
  if (!fn) return 0;
  int32_t identities[15] = {};
  int flag = 0;
  const int n = fn(port, addresses, reinterpret_cast<int*>(identities), slow, &flag);
  // A negative result counts as none found, and the upper bound is the size of the caller's
  // address array.
  return n < 0 ? 0 : (n > 15 ? 15 : n);
}

int SetScanSendMode(ComPort* port, int address, int on) {
  const auto fn = DriverExport<ScanSendModeFn>("SCANSENDMODE");
  return fn ? fn(port, address, on) : 0;
}

void* StartScanBlockReadCvrt(ComPort* port, uint8_t address, int mode) {
  const auto fn = DriverExport<ScanStartBlockFn>("SCANSTARTBLOCKCVRT");
  return fn ? fn(port, address, mode) : nullptr;
}

// One poll of all open decoders. Returns -1 when it is too early to read and 0 when the port is
// not open or nothing was delivered; otherwise 0x1000, with bit n added for each channel n whose
// receive ring lost bytes.
int K74ReadCommBuffer() {
  const int index = LinkComIndex();
  if (index < 0 || index >= kPortSlots) return 0;
  AcqPortTable& ports = AcqPorts();
  const double now = Links().TimeNow();
  const uint32_t portBit = 1u << index;
  // A last time of 0 marks the first poll, which sets the time and reads on. Later, a live port is
  // left alone until 0.5 s after its last delivery.
  if (ports.LastDataTime[index] == 0) {
    ports.LastDataTime[index] = now;
  } else if ((PortAliveMask() & portBit) && now - ports.LastDataTime[index] < 0.5) {
    return -1;
  }
  if (!ports.Open[index]) return 0;

  const double begTime = AcqStep().BegTime;
  // Seconds allowed for each channel, not for the whole poll; a remote link gets more.
  const double limit = Remote() ? 3.5 : 1.0;
  for (int ch = 0; ch < kLinkChannels; ++ch) {
    SendModeChannel& c = g_sendMode.Channels[ch];
    if (!Selected(ch) || !c.Decoder) continue;
    // Value times count from BegTime on the measurement's clock.
    const double start = AcqHost().TimeNow();
    const uint32_t startTick = PlatformTickCount();
    for (;;) {
      // The unsigned difference stays right when the tick counter wraps round.
      if (PlatformTickCount() - startTick > static_cast<uint32_t>(limit * 1000)) break;
      SendModeValue v;
      v.Status = NextCvrtInSendMode(ch, v.Text, &v.Time, v.Record);
      // A line meter's time is the moment this channel's reading began, counted from StartTime, so
      // the check at the end of the loop normally stops after one value.
      if (LineMeter(c.AddressKind)) v.Time = start - g_sendMode.StartTime;
      if (v.Status > 4) break;
      // Passed over without ending the reading; the time limit still bounds a long run of them.
      if (v.Status == 3) continue;
      if (v.Status != 1 && v.Status != 2) break;
      v.Text[kSendModeTextSize - 1] = 0;
      const int mode = Get16(v.Record + 2);
      const int sub = Get16(v.Record + 34);
      // For a bus meter, a sub-channel other than 0 counts only in modes 13 and 14. A value
      // skipped here is not queued, but its time still decides below whether reading goes on.
      const bool skip = strstr(v.Text, "OT") != nullptr || mode < 0 || mode > 77 ||
                        (sub != 0 && !c.Scanner && mode != 13 && mode != 14);
      if (!skip) PushValue(c, v);
      double slack = SendModeRateInterval(Get16(v.Record + 4));
      if (slack < 0.02) slack = 0.02;
      if (slack > 2) slack = 2;
      // Reads on while the values lag behind the clock by more than one storage interval, held
      // within 0.02 to 2 s. With rate code 9 (0.5 s) and 10 s since the begin, a value of 9.3 s
      // reads on and one of 9.6 s ends the loop.
      if (!(v.Time < (start - begTime) - slack)) break;
    }
  }

  // Values are delivered up to the oldest of the channels' newest values, so
  // that every channel's values arrive in time order with the others'.
  bool any = false;
  double tmin = 0;
  for (int ch = 0; ch < kLinkChannels; ++ch) {
    const SendModeChannel& c = g_sendMode.Channels[ch];
    // A channel with nothing queued has no say in the limit, so a silent meter does not hold back
    // the others.
    if (!Selected(ch) || !c.Decoder || RingEmpty(c)) continue;
    const double t = Newest(c).Time;
    if (!any || t < tmin) tmin = t;
    any = true;
  }
  uint32_t result = 0;
  int delivered = 0;
  for (int ch = 0; ch < kLinkChannels && any; ++ch) {
    SendModeChannel& c = g_sendMode.Channels[ch];
    if (!Selected(ch) || !c.Decoder) continue;
    while (!RingEmpty(c)) {
      const SendModeValue& e = c.Ring[c.ReadIndex];
      // With newest values at 5.0 s and 5.4 s, everything up to 5.02 s goes out now and the value
      // of 5.4 s waits for a later poll.
      if (e.Time > tmin + 0.02) break;
      SendModeValue v = e;
      c.ReadIndex = (c.ReadIndex + 1) % kSendModeRingSize;
      const int sub = Get16(v.Record + 34);
      int target = -1;
      // A decoder serves its whole address, so the value may belong to another channel than the
      // one that queued it. The first selected channel with the same address and a fitting
      // sub-channel takes it.
      for (int j = 0; j < kLinkChannels && target < 0; ++j) {
        SendModeChannel& t = g_sendMode.Channels[j];
        if (!Selected(j) || t.Address != c.Address) continue;
        if (sub >= 0 && sub < 8) t.SubSeen |= static_cast<uint8_t>(1u << sub);
        // A channel with an open sub-channel takes the first value that reaches it and is fixed to
        // sub-channel 0 from then on: code 1008 becomes 8, and 8 % 4 is 0.
        if (t.AddressCode >= 1000) {
          t.AddressCode = t.Address * 4;
          target = j;
        } else if (t.AddressCode % 4 == sub) {
          target = j;
        }
      }
      // The value has already left the queue, so one that no channel wants is dropped.
      if (target < 0) continue;
      int mode = Get16(v.Record + 2);
      // Sub-channels 1 and 2 of a bus meter go out under modes 2 and 7, whatever mode the record
      // names.
      if (!c.Scanner && sub == 1) mode = 2;
      if (!c.Scanner && sub == 2) mode = 7;
      const uint8_t flags = v.Record[58];
      // The separator carries the flags: bits 0 and 1 keep their places and bit 7 moves to bit 2,
      // so flags 0x81 give 0x85. Being 0x80 or above, it cannot be taken for an ASCII character of
      // the value.
      const uint8_t separator =
          static_cast<uint8_t>(0x80 + ((flags & 1) ? 1 : 0) + ((flags & 2) ? 2 : 0) + ((flags & 0x80) ? 4 : 0));
      char text[64];
      const int n = snprintf(text, sizeof text, "%s%c%d", v.Text, static_cast<char>(separator), mode);
      uint32_t overflow = RxRingPutByte(target, 0);
      // snprintf returns the length the full text would have had, so the second bound keeps the
      // loop inside the buffer when the text was cut.
      for (int i = 0; i < n && i < static_cast<int>(sizeof text) - 1; ++i)
        overflow |= RxRingPutByte(target, static_cast<uint8_t>(text[i]));
      overflow |= RxRingPutByte(target, 0);
      if (overflow) result |= 1u << target;
      ++delivered;
    }
  }
  if (delivered) {
    PortAliveMask() |= portBit;
    ports.LastDataTime[index] = Links().TimeNow();
  } else if ((PortAliveMask() & portBit) && now - ports.LastDataTime[index] > AdapterNoDataTime()) {
    // Only a silence longer than AdapterNoDataTime() clears the live bit; single empty polls leave
    // it set.
    PortAliveMask() &= ~portBit;
  }
  return static_cast<int>(result | (delivered ? 0x1000u : 0u));
}

// Empties the rings by their indices alone; the decoders stay open.
void ClearSendModeQueues() {
  for (SendModeChannel& c : g_sendMode.Channels) c.WriteIndex = c.ReadIndex = 0;
}

void SetPortBaudRate(uint32_t baud) {
  ComPort* port = SlotPort(LinkComIndex());
  PortLineSettings line;
  if (GetPortLine(port, &line)) {
    // Only the rate changes; the other line settings are written back as read. If they cannot be
    // read, the port is left as it is, but the delay still runs.
    line.Baud = baud;
    SetPortLine(port, line);
  }
  Links().Delay(100);
}

// Gives the time nearest to a whose seconds within the minute are s. For a = 130 and s = 50, m is
// 120 and d is 40, so the result is 110 in the minute before; for a = 175 and s = 5, d is -50 and
// the result is 185.
double NearestMinuteTime(double a, double s) {
  const double m = std::floor(a / 60) * 60;
  const double d = s - (a - m);
  if (d > -30 && d < 30) return m + s;
  if (d >= 30) return m - 60 + s;
  return m + 60 + s;
}

namespace {

// Waits for the next whole second of the time base and makes it the
// measurement's begin.
void StartOnWholeSecond() {
  // The measurement's clock (GetTimeNow), on which BegTime counts.
  const double begin = AcqHost().TimeNow();
  // The tick count bounds the wait to about 1.1 s should the clock stand still.
  const uint32_t startTick = PlatformTickCount();
  double now = begin;
  while (std::floor(now) == std::floor(begin) && PlatformTickCount() - startTick < 1100) now = AcqHost().TimeNow();
  AcqStepState& step = AcqStep();
  step.BegTime = std::floor(now);
  step.LastTime = step.BegTime;
  step.PassLtime = 0;
  // The same zero as BegTime, so that line meters' times compare with those of the other devices.
  g_sendMode.StartTime = step.BegTime;
}

}  // namespace

// Reads and discards values until one is later than 0.4 s, an error status comes or 3 s have
// passed. The value that ends the wait is lost too, and nothing reaches the channel's ring.
void ClearK74Samples(int channel) {
  Tescik("%ld ClearK74Samples(%d)...\r\n", static_cast<long>(AcqBusLink().Ticks()), channel);
  const uint32_t start = AcqBusLink().Ticks();
  while (AcqBusLink().Ticks() - start < 3000) {
    char text[kSendModeTextSize];
    double time = 0;
    uint8_t record[kSendModeRecordSize];
    const int r = NextCvrtInSendMode(channel, text, &time, record);
    if ((r == 1 || r == 2) && time > 0.4) {
      Tescik("%ld ClearK74Samples OK\r\n", static_cast<long>(AcqBusLink().Ticks()));
      return;
    }
    if (r > 4) {
      Tescik("%ld ClearK74Samples ERR\r\n", static_cast<long>(AcqBusLink().Ticks()));
      return;
    }
  }
}

// Opens the devices anew without a search, relying on the Address, AddressKind and Scanner that
// the last start left in the channels. The begin of the measurement moves to a new whole second.
void RestartSendMode() {
  BusLink& link = AcqBusLink();
  for (int ch = 0; ch < kLinkChannels; ++ch) {
    SendModeChannel& c = g_sendMode.Channels[ch];
    if (!c.Decoder) continue;
    if (c.Scanner)
      SetScanSendMode(AcqBusLink().Port(), c.Address, 0);
    else if (!LineMeter(c.AddressKind))
      SetSendMode(link, c.Address, 0);
    // The handle goes with the decoder, so that a failed restart cannot use
    // the freed one.
    FreeDecoder(c);
  }
  StartOnWholeSecond();
  // If this is refused, no channel has a decoder any more and the poll passes them all by.
  if (!SetSendMode(link, -1, 1)) return;
  for (int ch = 0; ch < kLinkChannels; ++ch) {
    if (!Selected(ch)) continue;
    SendModeChannel& c = g_sendMode.Channels[ch];
    // One decoder per meter: the first selected channel of each address.
    bool first = true;
    for (int j = 0; j < ch; ++j)
      if (Selected(j) && g_sendMode.Channels[j].Address == c.Address) first = false;
    if (!first) continue;
    if (c.Scanner) {
      // A scanner starts again through the driver, with the mode it had.
      if (!OpenScanSendModeChannel(ch, c.Address, c.AddressKind))
        Tescik("RestartSendMode: no decoder for scanner %d\r\n", c.Address);
      continue;
    }
    const bool line = LineMeter(c.AddressKind);
    // Line meters need no command before opening. Bus meters are opened with kind 0, as
    // StartSendModeSession remembers a kind for line meters only.
    if ((line || SetSendMode(link, c.Address, 1)) && g_decoders)
      c.Decoder = g_decoders->Open(link, c.Address, line ? c.AddressKind : 0);
    if (c.Decoder) {
      if (!line) ClearK74Samples(ch);
    } else {
      Tescik("RestartSendMode: no decoder for address %d\r\n", c.Address);
      // Without a decoder nobody would read the meter's values, so its sending is switched off
      // again.
      if (!line) SetSendMode(link, c.Address, 0);
    }
  }
}

// Returns 1 when at least one decoder opened; devices that fail are left out. Returns 0 when none
// opened, the user cancelled, or the rates or the common send command were refused.
int StartSendModeSession(void* owner, ComPort* port) {
  // Without the readout's decoders nothing could be decoded: the bus is left alone.
  if (!g_decoders) return 0;
  ComBusLink& link = AcqBusLink();
  link.SetPort(port);
  for (SendModeChannel& c : g_sendMode.Channels) {
    // Has to come before Scanner is cleared, because the flag decides how the old decoder is
    // freed.
    FreeDecoder(c);
    c.WriteIndex = c.ReadIndex = 0;
    c.AddressKind = 0;
    c.Scanner = 0;
  }
  uint32_t deviceMask = 0;
  for (int ch = 0; ch < kLinkChannels; ++ch) {
    if (!Selected(ch)) continue;
    SetChannelAddress(ch);
    // Bit n - 1 stands for address n, here and in the masks inUse and oldFirmware.
    deviceMask |= 1u << (g_sendMode.Channels[ch].Address - 1);
  }
  int addresses[15], kinds[15];
  int32_t values[15];
  int sending = 0, adaptorData = 0;
  int found;
  bool cancelled;
  {
    // The meters' search shows its progress where it can take long (a
    // remote link); its cancel ends the start, which then says that the
    // connection did not open.
    BusSearch search(link, false);
    Links().WaitCursor(1);
    found = DetectBusDevices(link, addresses, values, kinds, 0, &sending, 1, deviceMask, &adaptorData);
    Links().WaitCursor(0);
    cancelled = !search.GoesOn();
  }
  if (cancelled) return 0;
  if (sending && LinkMessage(owner, kMbOkCancel | kMbIconError, text_id::kBusMeterStillSending) == kIdCancel)
    return 0;
  if (adaptorData && LinkMessage(owner, kMbOkCancel | kMbIconError, text_id::kBusAdaptorHoldsData) == kIdCancel)
    return 0;

  bool used[15] = {};
  bool anyBinary = false;
  uint32_t inUse = 0, oldFirmware = 0;
  for (int i = 0; i < found && i < 15; ++i) {
    const int a = addresses[i];
    const bool line = LineMeter(values[i]);
    // Stops each bus meter found, even one no channel uses. A meter that refuses is left out, and
    // its address then counts as unanswered in the scanner search.
    if (!line && !SetSendMode(link, a, 0)) continue;
    if (a < 1 || a > 10) continue;
    for (int ch = 0; ch < kLinkChannels; ++ch)
      if (Selected(ch) && g_sendMode.Channels[ch].Address == a) used[i] = true;
    if (used[i] && !line) {
      anyBinary = true;
      inUse |= 1u << (a - 1);
      if ((kinds[i] == 5 || kinds[i] == 37) && values[i] <= 1542) oldFirmware |= 1u << (a - 1);
    }
  }
  // The meters store at the rate the recording needs (and the bus allows);
  // a meter that refuses its rate ends the start.
  if (inUse) {
    const double interval = Links().SamplingInterval();
    if (AdviceProgramRates(link, inUse, 0, oldFirmware, RateIndexOf(interval)) < 0) return 0;
  }
  // Addresses of selected channels that no bus meter answered for may be
  // scanners: the driver's scanner search lists them (the search resets the
  // bus and takes a second, so it runs only when such an address exists).
  auto meterAt = [&](int address) {
    for (int i = 0; i < found && i < 15; ++i)
      if (used[i] && addresses[i] == address) return true;
    return false;
  };
  uint8_t scanners[15] = {};
  int scannerCount = 0;
  bool needScanners = false;
  for (int ch = 0; ch < kLinkChannels; ++ch)
    if (Selected(ch) && !meterAt(g_sendMode.Channels[ch].Address)) needScanners = true;
  if (needScanners) {
    Links().WaitCursor(1);
    scannerCount = DetectScannersInDriver(port, scanners, Remote() ? 1 : 0);
    Links().WaitCursor(0);
  }
  // The begin is taken after the searches and just before sending is switched on, so the time they
  // needed does not count into the measurement.
  StartOnWholeSecond();
  Tescik("BegTime przed SetSendMode: %.0f\r\n", AcqStep().BegTime);
  if (anyBinary) {
    if (!SetSendMode(link, -1, 1)) return 0;
    link.Wait(1000);
  }
  int count = 0;
  for (int s = 0; s < scannerCount; ++s) {
    const int a = scanners[s];
    // A bus meter at the same address keeps its channels.
    if (meterAt(a) || a < 1 || a > 10) continue;
    // The first selected channel of the address holds the decoder; the poll hands values on to the
    // others.
    int ch = 0;
    while (ch < kLinkChannels && !(Selected(ch) && g_sendMode.Channels[ch].Address == a)) ++ch;
    if (ch == kLinkChannels) continue;
    if (g_sendMode.Channels[ch].Decoder) continue;  // listed twice
    if (OpenScanSendModeChannel(ch, a, 0)) {
      ++count;
    } else {
      // OpenScanSendModeChannel sets the flag before it can fail; left set, it would make
      // RestartSendMode treat the channel as a scanner.
      g_sendMode.Channels[ch].Scanner = 0;
      Tescik("StartSendModeSession: no decoder for scanner %d\r\n", a);
    }
  }
  for (int i = 0; i < found && i < 15; ++i) {
    if (!used[i]) continue;
    const int a = addresses[i];
    const bool line = LineMeter(values[i]);
    int ch = 0;
    while (ch < kLinkChannels && !(Selected(ch) && g_sendMode.Channels[ch].Address == a)) ++ch;
    if (ch == kLinkChannels) continue;
    SendModeChannel& c = g_sendMode.Channels[ch];
    if ((line || SetSendMode(link, a, 1)) && g_decoders) c.Decoder = g_decoders->Open(link, a, values[i]);
    if (!c.Decoder) continue;
    // Each channel of the address gets the kind, so that RestartSendMode finds it in whichever of
    // them is then the first selected.
    for (int j = 0; j < kLinkChannels; ++j)
      if (g_sendMode.Channels[j].Address == a) g_sendMode.Channels[j].AddressKind = line ? values[i] : 0;
    if (!line) ClearK74Samples(ch);
    ++count;
  }
  return count > 0 ? 1 : 0;
}

void EndSendModeSession() {
  BusLink& link = AcqBusLink();
  for (SendModeChannel& c : g_sendMode.Channels) {
    if (!c.Decoder) continue;
    // The off commands need a port, but the decoder is freed even without one.
    if (c.Scanner && AcqBusLink().Port())
      SetScanSendMode(AcqBusLink().Port(), c.Address, 0);
    else if (!LineMeter(c.AddressKind) && !c.Scanner && AcqBusLink().Port())
      SetSendMode(link, c.Address, 0);
    FreeDecoder(c);
  }
  ClearSendModeQueues();
}

// Switches a scanner on and opens its decoder; 1 on success. The mode is kept in AddressKind, from
// where RestartSendMode passes it in again.
int OpenScanSendModeChannel(int channel, int address, int mode) {
  if (channel < 0 || channel >= kLinkChannels || address < 1 || address > 15) return 0;
  SendModeChannel& c = g_sendMode.Channels[channel];
  FreeDecoder(c);
  c.Scanner = 1;
  c.Address = address;
  c.AddressKind = mode;
  ComPort* port = AcqBusLink().Port();
  if (!SetScanSendMode(port, address, 1)) return 0;
  c.Decoder = StartScanBlockReadCvrt(port, static_cast<uint8_t>(address), mode);
  if (!c.Decoder) {
    // Takes the switching-on back, so a scanner without a decoder does not go on sending.
    SetScanSendMode(port, address, 0);
    return 0;
  }
  // Works only once Scanner and Decoder are set, since they lead NextCvrtInSendMode to the
  // driver's converter.
  ClearK74Samples(channel);
  return 1;
}
