// Programming the devices the connection advice planned (its Yes button):
// the advice's own acquisition session on the bus port, the check of what
// answers there against the plan, the clocks, the meters' and the adapter
// units' rates, and the start of their recordings (memory mode) or of live
// reading through the adapter (live mode). Messages by text id go through
// the links' message boxes; the session through the acquisition session.
#pragma once

#include <cstdint>

#include "acquisition/connection_advice.h"
#include "acquisition/links_host.h"

class BusLink;

// The advice's session: 1 opens it (the family I link in adapter mode on
// the bus port, the previous mode and speed selection kept), 0 or -1
// closes it and gives both back. Opening returns 1 when the port is open.
int AdviceSession(WindowRef owner, int open);
// 1 while the advice's session is open.
int AdviceSessionActive();
// The link of the open session (nullptr when none is open).
BusLink* AdviceSessionLink();

// Compares the stations that answer with the planned slots (bit n for bus
// address n): first-generation units for the kind-0 slots, second-generation
// units for the kind-1 slots, bus meters for the bus slots, scanners for the
// scanner slots. Meters still sending are switched off after asking (6165).
// 1 as planned (empty plans take what was found), 2 more stations than
// planned, -1 to -4 a planned kind-0 unit, kind-1 unit, bus meter or
// scanner missing (-4 also when the user stopped at the question or
// cancelled the meters' search).
int AdviceCheckInventory(BusLink& link, WindowRef owner, uint32_t* kind0, uint32_t* kind1, uint32_t* bus,
                         uint32_t* scanners);

// Unit operations. A second-generation unit gets parameter 12 = (its
// speed, value), a first-generation one (value, 0).
int AdviceSetUnitMode(BusLink& link, int unit, int value, bool newGeneration);
// Parameter 2 = rate, then parameter 3 = 0.
int AdviceSetUnitRate(BusLink& link, int unit, int rate);
// Command 6 sub 15 to one unit; broadcast command 8 to all.
void AdviceStartUnit(BusLink& link, int unit);
void AdviceStartUnits(BusLink& link);

// The Yes button's programming of a valid plan. Returns 1 when the dialog
// may end (the programming ran, or the user declined a step), 0 when it
// stays open (a Cancel, or a failure that was reported).
int AdviceProgramPlan(const AdvicePlan& plan, bool memory, bool modem, WindowRef owner);
