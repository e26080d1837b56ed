// The serial port layer: the main program's only access to COM ports (RS-232
// and USB virtual ports alike). A port is opened for overlapped input and
// output; reads take what the port has queued, writes wait until the block
// has left, and every transfer is complete before its call returns.
//
// The ComPort record is shared with the driver libraries, which build the
// same record for themselves and receive the main program's record by
// pointer (port code 1000). Its layout is therefore fixed: the system handle,
// then the write block, then the read block, each an OVERLAPPED of the 32-bit
// Windows API.
#pragma once

#include <cstdint>

// The platform's overlapped-I/O record, field by field (OVERLAPPED).
struct PortOverlapped {
  uintptr_t Internal;
  uintptr_t InternalHigh;
  uint32_t Offset;
  uint32_t OffsetHigh;
  void* Event;
};

struct ComPort {
  void* Handle;          // kInvalidPortHandle: no port
  PortOverlapped Write;  // every write; manual-reset event, created non-signalled
  PortOverlapped Read;   // every read; its own manual-reset event
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PortOverlapped) == 20, "OVERLAPPED of the 32-bit API");
static_assert(sizeof(ComPort) == 44, "the record the driver libraries share");
#endif

inline void* InvalidPortHandle() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }

// Lamp state of the status line: -1 port closed, 0 open and idle, bit 0
// sending, bit 1 receiving; with the tick of the last lamp event.
struct CommLampRecord {
  int State = -1;
  uint32_t LastEventTick = 0;
};
CommLampRecord& CommLampState();
enum : int { kLampSendBit = 1, kLampReceiveBit = 2 };

// Tick of the last port write (start and end of every write); 0 after an open.
uint32_t& LastPortActivity();

// The COM port numbers the system knows (COM7 is held as 7), in the order
// they were enumerated, without duplicates.
enum : int { kMaxFoundComPorts = 50 };
struct FoundComPortList {
  int Count = 0;
  int Numbers[kMaxFoundComPorts] = {};
};
FoundComPortList& FoundComPorts();

// Operations. Transfers return a byte count, 0 for nothing and -1 for a port
// error; -1 is never a count.
int OpenCommPort(ComPort** out, int comIndex);  // 1 opened, 0 failed; "COM%d" with index + 1
void CloseCommPort(ComPort** port);             // closes, frees, clears the pointer
void PurgeComPort(ComPort* port);               // both queues, both directions
void PurgeComPortRx(ComPort* port);             // input queue and a pending read
int ReadCommPort(ComPort* port, void* buffer, int maxCount);
int WriteCommPort(ComPort* port, const void* data, int count);
int ProbeCommPort(int comIndex);                // 1 usable, 0 not
void FindComPorts();

#ifdef _WIN32
extern "C" void __stdcall SetCommLedFar(int event);
#else
extern "C" void SetCommLedFar(int event);
#endif

// Port status as the system reports it (ClearCommError): the line error
// bits, and the bytes waiting in the input and the output queue.
struct PortStatus {
  uint32_t Errors = 0;
  uint32_t InQueue = 0;
  uint32_t OutQueue = 0;
};
// Asks for the status and clears a pending line error. 1 when the system
// answered, 0 when it failed (or there is no usable port).
int QueryPortStatus(ComPort* port, PortStatus* status);

// Line settings that an opener applies to its port. Everything not named
// here stays as the system had it.
struct PortLineSettings {
  uint32_t Baud = 9600;
  int ByteSize = 8;
  int Parity = 0;        // 0 none
  int StopBits = 0;      // 0 one stop bit
  int Binary = 1;
  int ParityCheck = 0;
  int DtrOn = 1;
  int RtsOn = 1;
  int CtsHandshake = 0;
  int DsrHandshake = 0;
  int XonXoffOut = 0;
  int XonXoffIn = 0;
  int NullStrip = 0;
  int XonLimit = 200;
  int XoffLimit = 200;
  char XonChar = 0;
  char XoffChar = 0;
};
// Reads the port's settings, changes them as given, writes them back. 1 when
// the system accepted them.
int SetPortLine(ComPort* port, const PortLineSettings& line);
// The settings the port now has (read back from the system); 1 on success.
int GetPortLine(ComPort* port, PortLineSettings* line);

// Helpers of FindComPorts, shared by the platform walks.
// The number of a port name "COM<digits>" (any letter case, longer than three
// characters, a digit after "COM"); 0 for any other name.
int ComPortNumberFromName(const char* name);
// One enumerated device: its "PortName" value and its description, each
// nullptr when the value is missing or not a string. Writes the trace lines
// of the walk and appends the number. Returns 1 when the list is full.
int OfferComPortDevice(const char* portName, const char* description);
// Appends a number that is not listed yet; 1 when the list is then full.
int AddFoundComPort(int number);
