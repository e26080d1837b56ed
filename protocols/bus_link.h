// The byte link the instrument protocols talk through. The program puts a
// COM port (or a modem or network-box link) behind it; the family I driver
// its own port; tests a scripted instrument with a fake clock. Everything a
// protocol waits for is counted on Ticks(), so a test decides how time runs.
#pragma once

#include <cstdarg>
#include <cstdint>

class BusLink {
 public:
  virtual ~BusLink() = default;

  // Writes the block in one write; the number of bytes the port accepted, or
  // -1 on a port error.
  virtual int Write(const uint8_t* data, int count) = 0;
  // Takes what the port holds, at most maxCount bytes, without waiting: the
  // count (0 for none), or -1 on a port error.
  virtual int Read(uint8_t* buffer, int maxCount) = 0;
  // Bytes still waiting in the output queue; -1 when the status read failed.
  virtual int OutQueue() = 0;
  // Aborts and clears both directions.
  virtual void Purge() = 0;
  // Line speed and data bits (no parity, one stop bit); 1 accepted.
  virtual int SetLine(uint32_t baud, int dataBits) = 0;

  // Milliseconds, wrapping at 2^32.
  virtual uint32_t Ticks() = 0;
  // Waits the given time.
  virtual void Wait(uint32_t ms) = 0;
  // Called inside every polling loop when nothing arrived: gives the
  // processor away for a moment.
  virtual void Idle() = 0;
  // Lets waiting window messages through (between memory blocks).
  virtual void PumpMessages() {}

  // Tick of the last write on the port; 0 when nothing was written since it
  // was opened.
  virtual uint32_t LastActivity() = 0;
  // 0 direct serial port, 1 modem link, 2 network box.
  virtual int ConnectionType() = 0;
  // One piece of the trace log; the link drops it while tracing is off.
  virtual void Trace(const char* text) = 0;
  // Local wall-clock time for the clock procedures.
  struct LocalTime {
    int Year = 0;  // e.g. 2026
    int Month = 1;  // 1..12
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int Weekday = 0;  // 0 Sunday
    int64_t Seconds = 0;  // C-library time value of the local clock
  };
  virtual LocalTime Now() = 0;
  // The port object this link runs on, as the driver libraries' exports take
  // it (the program's ComPort); nullptr when there is none to hand over.
  virtual void* NativePort() { return nullptr; }

  // ---- searches over the stations of the line (BusSearch below)
  // A search begins and ends here; searches nest. longSearch: its time-outs
  // over every station can add up to more than kSearchPatienceMs, and the
  // link shows its progress with a Cancel.
  virtual void SearchBegins(bool longSearch) { (void)longSearch; }
  // Asked before each station and each long wait of a search: false once
  // the user cancelled it; the search then ends with what it has found.
  virtual bool SearchGoesOn() { return true; }
  virtual void SearchEnds() {}
};

// The longest a search keeps the user waiting without showing its progress
// and a Cancel.
constexpr uint32_t kSearchPatienceMs = 20000;

// A search over the stations of the line, for its length.
class BusSearch {
 public:
  BusSearch(BusLink& link, bool longSearch) : link_(link) { link_.SearchBegins(longSearch); }
  ~BusSearch() { link_.SearchEnds(); }
  BusSearch(const BusSearch&) = delete;
  BusSearch& operator=(const BusSearch&) = delete;
  bool GoesOn() { return link_.SearchGoesOn(); }

 private:
  BusLink& link_;
};

// printf into the link's trace.
void LinkTrace(BusLink& link, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Waits until the tick count differs from the one at the call and returns the
// new tick (bounded: after 100 ms the current tick is returned).
uint32_t NextTick(BusLink& link);
