// The loaded driver's memory exports as the program's own protocols reach
// them: family R's MEMINF, MEMREAD and GET_ID_TIME for the line protocol's
// memory images, its DETECT for the adapter protocol's unit search, and
// family I's GIVEMEMORYDATA for the scanner units of the readout list.
// Every call looks its export up by name in the library loaded at that
// moment; a missing export is a failure of that call.
#pragma once

// Tells the protocols which family is selected and connects them to the
// driver host's exports (called whenever a driver library is bound).
void ConnectDriverMemoryExports(int family);
