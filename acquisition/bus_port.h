// The meter bus on an acquisition port: the instrument protocols reach the
// COM port (or the remote link's record) through this BusLink, which keeps
// the port layer's activity time, traces through the trace log and waits on
// the platform's tick count.
#pragma once

#include "acquisition/comm_port.h"
#include "protocols/bus_link.h"

class ComBusLink : public BusLink {
 public:
  explicit ComBusLink(ComPort* port = nullptr) : port_(port) {}
  void SetPort(ComPort* port) { port_ = port; }
  ComPort* Port() const { return port_; }

  int Write(const uint8_t* data, int count) override;
  int Read(uint8_t* buffer, int maxCount) override;
  int OutQueue() override;
  void Purge() override;
  int SetLine(uint32_t baud, int dataBits) override;
  uint32_t Ticks() override;
  void Wait(uint32_t ms) override;
  void Idle() override;
  void PumpMessages() override;
  uint32_t LastActivity() override;
  int ConnectionType() override;
  void Trace(const char* text) override;
  LocalTime Now() override;
  void* NativePort() override { return port_; }
  // The program's progress window of a long search (LinksHost).
  void SearchBegins(bool longSearch) override;
  bool SearchGoesOn() override;
  void SearchEnds() override;

 private:
  ComPort* port_;
};

// The bus port: 9600 baud, 8 data bits, no parity, one stop bit, binary, DTR
// and RTS on, XON/XOFF off, XON and XOFF limits 200. nullptr when it does not
// open.
ComPort* OpenMeterBusPort(int comIndex);
// The program's link over the current acquisition port.
ComBusLink& AcqBusLink();
