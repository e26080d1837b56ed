// The family I driver's own serial port: a ComPort record laid out as the
// program's (so that a borrowed one works the same), opened for overlapped
// I/O at 9600 baud, 8 data bits, no parity, one stop bit. A NULL port is
// demonstration mode: reads and writes report the requested count and touch
// nothing.
#pragma once

#include "acquisition/comm_port.h"

// COM<index + 1>, opened through its device path so that ports from COM10 up
// (USB serial adapters) open too. NULL when the port or an event cannot be
// made.
ComPort* OpenComPort(int index);
void CloseComPort(ComPort* port);
// What the port has queued, at most count bytes: the bytes read, 0 when none
// are queued, -1 on a port error.
int ReadComPort(ComPort* port, void* buffer, int count);
// The bytes written, -1 on a port error.
int WriteComPort(ComPort* port, const void* data, int count);
void PurgePort(ComPort* port);
// Waits until the output queue is empty, at most timeoutMs; false when it
// did not drain in time. A failed status query ends the wait.
bool WaitOutputDrained(ComPort* port, unsigned timeoutMs);
