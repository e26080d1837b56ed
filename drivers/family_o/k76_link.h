// Family O: K76 meters, up to 15 on one serial line, each answering to a bus
// address. Command lines, the end marker of multi-line replies, the reading
// buffers per device, detection and the live-reading entry points' bodies.
// Portable: the line is reached through K76Port.
#pragma once

#include <cstdint>
#include <cstdio>

class K76Port {
 public:
  virtual ~K76Port() = default;
  virtual int Read(uint8_t* buffer, int max) = 0;  // queued bytes only; -1 on error
  virtual int Write(const uint8_t* data, int count) = 0;
  virtual void Purge() = 0;
  // True while the output queue still holds bytes; false also on an error.
  virtual bool Sending() { return false; }
  virtual void Idle() {}
};

class K76PortSystem {
 public:
  virtual ~K76PortSystem() = default;
  // "COM%c" of '1' + index at 4800, 9600 or 19200 baud; nullptr on failure.
  virtual K76Port* Open(int portIndex, int baud) = 0;
  virtual void Close(K76Port* port) = 0;
  virtual void Lamp(int state) {}
};
K76PortSystem* SetK76PortSystem(K76PortSystem* system);

enum : int { kK76Slots = 15, kK76BufferSize = 22000, kK76FetchLimit = 20000, kK76RevisionMinimum = 70120 };

struct K76State {
  K76Port* Port = nullptr;
  uint8_t Devices[kK76Slots] = {};
  int DeviceCount = 0;
  int CurrentSlot = 0;
  char Buffers[kK76Slots][kK76BufferSize];
  int LastLineEnd[kK76Slots];
  int ReadPosition[kK76Slots];
  int EndMarker = 0;
  FILE* Trace = nullptr;
  // Demonstration mode (a negative port index): two simulated meters.
  bool Demo = false;
};
K76State& K76();
// Back to the state of a freshly loaded library (no port, no devices).
void ResetK76State();

void K76Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

char HexDigitChar(int value);
int BaudOfIndex(int baudIndex);
// Puts the address character over the first character and over the first
// character after every line feed, in place.
void PlaceK76Address(char* text, int address);
void TestEndMarker(const uint8_t* bytes, int count);
void WaitTicks(uint32_t milliseconds);

K76Port* OpenK76Port(int portIndex, int baudIndex);
void CloseK76Port();
void PurgeK76Port();
// Reads what the module's line holds, at most max bytes: the count (0 when
// nothing is queued, the caller idles), -1 on a port error or without a line.
int ReadK76Port(uint8_t* buffer, int max);
int SendK76Command(char* text, int address);
int fetchK76SingleLine(char* buffer, int size);
int GetK76Buffer(int send);
int FetchK76Lines(int send);
int TakeK76Line(int refresh, char* line, int send);
void WakeK76Device(int address);
// 1 when the revision is below 70120, 0 when it is not, -1 when the reply
// held no revision number (no answer).
int K76RevisionTooOld(int address);
int DetectK76Devices();
int OpenK76Line(int portIndex, int baudIndex, int32_t* list);
void StartK76Monitor(int rateCode);
void SelectK76Slot(int slot);

int K76MonitorOpen(int portIndex, int baudIndex, int rateCode);
int K76Monitor(char* out, int refresh, int slot);
void K76MonitorClose();
