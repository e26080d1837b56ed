// Send-mode acquisition of family I (link mode 3): the bus meters send their
// readings on their own; a send-mode decoder per meter turns each meter's
// stream into value texts, which the poll orders in time across the
// channels and writes into the channels' receive rings, where the text
// collector and the decoder take them like any other value text.
//
// Also the session's send-mode start and end, the restart for a new
// recording file and the minute alignment of the memory read-out.
#pragma once

#include <cstdint>

#include "acquisition/comm_port.h"
#include "acquisition/link_state.h"
#include "protocols/bus_link.h"

// The send-mode decoders (the memory readout's), as the acquisition sees
// them. The program installs the readout's; without one no decoder opens.
class SendModeDecoderSource {
 public:
  virtual ~SendModeDecoderSource() = default;
  // A decoder for the meter at `address`; typeWord is the bus search's value
  // (-1, -2: a line-protocol meter). nullptr when it cannot be made.
  virtual void* Open(BusLink& link, int address, int32_t typeWord) = 0;
  // Status 1 or 2 a value, 3 a value to skip, 0 or 4 no more data, above 4 an error.
  virtual int Next(char* text, double* time, uint8_t record[64], void* decoder) = 0;
  virtual void Free(void* decoder) = 0;
};
SendModeDecoderSource* SetSendModeDecoderSource(SendModeDecoderSource* source);

enum : int { kSendModeRingSize = 200, kSendModeTextSize = 30, kSendModeRecordSize = 64 };

struct SendModeValue {
  int32_t Status;
  char Text[kSendModeTextSize];
  double Time;  // seconds since BegTime (since the send-mode start for line meters)
  uint8_t Record[kSendModeRecordSize];
};

struct SendModeChannel {
  void* Decoder = nullptr;
  int Address = 0;       // bus address
  int AddressCode = 0;   // address x 4 + sub-channel; 1000 and above: sub-channel not yet assigned
  int AddressKind = 0;   // -1, -2: a line-protocol meter read one value at a time
  int Scanner = 0;
  uint8_t SubSeen = 0;
  SendModeValue Ring[kSendModeRingSize];
  int WriteIndex = 0;
  int ReadIndex = 0;
};

struct SendModeState {
  SendModeChannel Channels[kLinkChannels];
  double StartTime = 0;  // absolute; line-meter times count from it
};
SendModeState& SendMode();

int K74ReadCommBuffer();
int NextCvrtInSendMode(int channel, char* text, double* time, uint8_t record[64]);
void TraceNextCvrt(int address, int status, const char* text, double time, int subChannel, const uint8_t* record);
void RestartSendMode();
void ClearSendModeQueues();
void SetPortBaudRate(uint32_t baud);
double NearestMinuteTime(double reference, double seconds);
// The session's send-mode start on the open bus port: 1 started, 0 not.
int StartSendModeSession(void* owner, ComPort* port);
// Switches every binary meter's send mode off and frees the decoders.
void EndSendModeSession();
void ClearK74Samples(int channel);
// Storage interval of a rate code (0.2 s outside the table).
double SendModeRateInterval(int rateCode);

// Scanners in send mode are converted by the family I driver: its exports
// are looked up in the loaded driver at every call; a missing driver or
// export gives 0 (and status 5 from NextCvrtInSendMode).
// SCANDETECT: the bus addresses of the scanners found (0 to 15 of them);
// slow for a modem or network link.
int DetectScannersInDriver(ComPort* port, uint8_t addresses[15], int slow);
// SCANSENDMODE: non-zero when the scanner's send mode was switched.
int SetScanSendMode(ComPort* port, int address, int on);
// SCANSTARTBLOCKCVRT: the scanner's send-mode decoder handle, or nullptr.
void* StartScanBlockReadCvrt(ComPort* port, uint8_t address, int mode);
// Makes `channel` a scanner channel of the scanner at `address` (its mode as
// the session start read it): switches the scanner's send mode on, opens its
// decoder and drains what the scanner had buffered. 1 done, 0 not.
int OpenScanSendModeChannel(int channel, int address, int mode);
// The sample record of a scanner reading from the driver's work record (at
// least 116 bytes): the curve number as sub-channel, that curve's measuring
// mode, the rate code, the clock time and the flags.
void ScanWorkToSampleRecord(const uint8_t* work, uint8_t record[kSendModeRecordSize]);
