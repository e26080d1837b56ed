// Family R line protocol: the meters found on the serial ports (one meter per
// port), the selection of the meter for the next exchange, byte stuffing,
// check bytes, reading replies with their time limits, and the three exchange
// types with retries. Portable: the ports are reached through VxlPort and
// VxlPortSystem, so a test can put a scripted meter behind them.
#pragma once

#include <cstdint>
#include <cstdio>

// One open serial port of a meter.
class VxlPort {
 public:
  virtual ~VxlPort() = default;
  // Reads at most max bytes that are already queued; -1 on a port error.
  virtual int Read(uint8_t* buffer, int max) = 0;
  // Writes the bytes; the count written, -1 on a port error.
  virtual int Write(const uint8_t* data, int count) = 0;
  // Discards both queues.
  virtual void Purge() = 0;
  // Called while a poll finds nothing queued (the Windows port yields the
  // processor for a moment).
  virtual void Idle() {}
};

// Where ports come from: the platform's port list and CreateFile in the
// library, a scripted set of meters in tests.
class VxlPortSystem {
 public:
  virtual ~VxlPortSystem() = default;
  // Candidate COM numbers (at most max): with a port list (ten entries, 0 =
  // unused) the listed ports, else the USB serial ports.
  virtual int FindCandidates(const int* portList, int* out, int max) = 0;
  // Opens "\\.\COM<number>" at the baud rate; nullptr on failure.
  virtual VxlPort* Open(int comNumber, int baud) = 0;
  virtual void Close(VxlPort* port) = 0;
  // The main program's port lamp: 0 opened, -1 closed, 1 writing, 2 reading.
  virtual void Lamp(int state) {}
};
VxlPortSystem* SetVxlPortSystem(VxlPortSystem* system);

enum : int {
  kVxlMaxDevices = 10,
  kVxlMaxCandidates = 50,
  kVxlModelCount = 14,
  kVxlNameSize = 100,
  kVxlLastErrorSize = 451,
};

struct VxlDevice {
  int Model = 0;
  int Address = 0;
  char Name[kVxlNameSize] = {};
  int Version = 0;
  int ComNumber = 0;
  VxlPort* Port = nullptr;
  int PlainMode = 0;
};

struct VxlLinkState {
  VxlDevice Devices[kVxlMaxDevices];
  int DeviceCount = 0;
  int Selected = -1;
  int Candidates[kVxlMaxCandidates] = {};
  int CandidateCount = 0;
  uint32_t LastActivity = 0;
  uint32_t FirstByteLimit = 2000;
  int PortCode = 0;          // negative: demonstration mode
  int PortList[10] = {};     // the caller's COM numbers, when HavePortList
  int HavePortList = 0;
  int Model11Option = 0;     // "SW: 2" in the identity reply of the last model-11 meter
  char LastError[kVxlLastErrorSize] = {};
  FILE* Trace = nullptr;     // the trace file while it is open
};
VxlLinkState& VxlLink();

// Appends to the trace file while it is open.
void VxlTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The model identification table: per model index the identification strings
// (article codes; row 11 also a model name), ended by nullptr.
const char* const* VxlModelStrings(int model);
// The model index whose row holds a string contained in the identity reply,
// -1 when none does.
int VxlModelOfIdentity(const char* reply);
// The software version of an identity reply: the number after "SW:" times
// 100, rounded; 0 when absent or outside 1.0 to below 10.0.
int VxlVersionOfIdentity(const char* reply);
// The name between the first two commas, trimmed, cut to size - 1; 1 when
// it is not empty.
int VxlNameOfIdentity(const char* reply, char* name, int size);

// Whether the port search takes a port: with a port list (ten entries) when
// its number is listed, else when its description names a USB device.
int VxlTakesPort(const char* portName, const char* description, const int* portList);
// The number of a port name "COM<digit>..." (longer than three characters),
// 0 for any other name.
int VxlComNumber(const char* portName);

// Byte stuffing: 0x0A, 0x24 and 0xFE travel as FE F5, FE DB and FE 01.
int StuffByte(uint8_t* out, uint8_t byte);
int UnstuffByte(uint8_t code);
// The framed bytes of a line: stuffed text, '$' and the stuffed check byte
// unless plain, CR LF. Returns the count (out has room for 2000 bytes).
int VxlFrameLine(const uint8_t* text, int count, int plain, uint8_t* out);

int OpenPortSel(int a);
int VXL_SendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
int VXL_OutBytes(const uint8_t* bytes, int count);
int VXL_GetLine(char* buffer, int n);
int VXL_Sendparam(const char* text);
int VXL_Question(const char* text, char* buffer, int size);
int VXL_QueryBytes(const uint8_t* request, int requestLength, uint8_t* buffer, int replyLength);

// The port scan: builds the device list from the port code and port list.
void ScanDevicePorts();
void CloseDevicePorts(int device);
// Busy-waits on the tick counter.
void VxlWait(uint32_t milliseconds);
