// The family K bus on a serial port of its own (COM1..COM9), with overlapped
// reads and writes, every wait bounded.
#pragma once

#include <windows.h>

#include "drivers/family_k/bus_link.h"

class ComBusPort : public BusTransport {
 public:
  ~ComBusPort() override;
  int Read(uint8_t* buffer, int n) override;
  int Write(const uint8_t* buffer, int n) override;
  void ClearErrors() override;
  void Purge() override;

 private:
  friend ComBusPort* OpenBusPort(int index, int speed);
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE readEvent_ = nullptr;
  HANDLE writeEvent_ = nullptr;
};

// Port index 0..8 (COM1..COM9), speed index 0..3 (9600, 19200, 56000,
// 115200 baud). Null when the port cannot be opened or set up.
ComBusPort* OpenBusPort(int index, int speed);
void CloseBusPort(BusTransport* port);
// Closes the port when the driver opened it itself, else only purges it.
void ReleaseBusPort(BusTransport* port);
