// The family K bus on the port that the main program has opened and passes
// by pointer (port code 1000): its handle and its two transfer blocks are
// used as they are; the driver never closes it.
#pragma once

#include "drivers/family_k/bus_link.h"

struct ComPort;

// The bus transport over the main program's port (null gives null). One
// transport at a time: the next call replaces it.
BusTransport* BorrowedBusPort(ComPort* port);
