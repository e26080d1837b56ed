// The bus link of the family I driver over a ComPort: its own port or the
// program's borrowed one, or none (demonstration mode, where every transfer
// reports the count asked for).
#pragma once

#include "drivers/family_i/win/driver_port.h"
#include "protocols/bus_link.h"

class DriverPortLink : public BusLink {
 public:
  explicit DriverPortLink(ComPort* port) : port_(port) {}
  int Write(const uint8_t* data, int count) override;
  int Read(uint8_t* buffer, int maxCount) override;
  int OutQueue() override;
  void Purge() override { PurgePort(port_); }
  int SetLine(uint32_t baud, int dataBits) override;
  uint32_t Ticks() override;
  void Wait(uint32_t ms) override;
  void Idle() override;
  uint32_t LastActivity() override { return lastWrite_; }
  int ConnectionType() override { return 0; }
  void Trace(const char* text) override;
  LocalTime Now() override;
  void SearchBegins(bool longSearch) override;
  bool SearchGoesOn() override;
  void SearchEnds() override;

 private:
  ComPort* port_;
  uint32_t lastWrite_ = 0;
};

// The progress of the driver's searches over the line, one for every link
// of the library (a search runs its line-protocol walk on a link of its
// own): the window stands over the active window, its texts come through
// the program's string callback that the set-up dialog was given (without
// one no window is shown).
void DriverSearchBegins(bool longSearch);
bool DriverSearchGoesOn();
void DriverSearchEnds();
