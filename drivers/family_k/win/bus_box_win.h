// The family K bus through the network box: the tunnel carries the raw
// frames, script mode runs the box's script 2 for each exchange. Both go
// through the driver frame's connection to the box.
#pragma once

#include "drivers/family_k/bus_link.h"

// The tunnel's byte path (port code 2001) and the script runner (2000).
BusTransport* BoxTunnelPort();
BusScriptRunner* BoxScriptRunner();
// Ends the box connection of the tunnel (the frame frees the client).
void CloseBoxLink();
