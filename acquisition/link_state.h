// The run settings the links read from the channel model and the settings
// state, in one place: the family, the channel mask and source maps, the COM
// index, the link mode, the adapter speed index, the connection type and the
// user's list of COM numbers for family R ("SEL-COM").
#pragma once

#include <cstdint>

enum : int {
  kLinkFamilyA = 0,
  kLinkFamilyI = 8,
  kLinkFamilyK = 10,
  kLinkFamilyO = 14,
  kLinkFamilyR = 17,
};

enum : int { kConnectionDirect = 0, kConnectionModem = 1, kConnectionNetBox = 2 };
enum : int { kLinkModeAdapter = 2, kLinkModeSendMode = 3 };
enum : int { kLinkChannels = 10, kPortSlots = 8 };

// Link mode and connection type, the second and the last number of the
// settings key "channels".
struct LinkConfigRecord {
  int LinkMode = kLinkModeAdapter;
  int ConnectionType = kConnectionDirect;
  // Set while the connection advice programs devices over its own session
  // (acquisition/advice_program): family I opens the adapter line then.
  int AdviceSession = 0;
};
LinkConfigRecord& LinkConfig();

int LinkFamily();
uint32_t LinkChannelMask();  // selected input channels (bit n = channel n)
void SetLinkChannelMask(uint32_t mask);
// The source value of an input channel in the current family's map
// (family I: device * 4 + input [+1000/2000]; K: slot * 273 + item; R: meter * 32 + item).
int32_t LinkChannelSource(int channel);
void SetLinkChannelSource(int channel, int32_t value);
// The source values of all input channels in the current family's map, as
// LinkChannelSource gives them one by one (for the routing of every byte).
const int32_t* LinkChannelSources();
int32_t* FamilyRSourceTable();  // the ten entries of family R's map

int LinkComIndex();
void SetLinkComIndex(int index);
int LinkMode();
void SetLinkMode(int mode);
int LinkSpeedIndex();  // family I adapter speed: 0, 1, 2 (interface test), -1 (bus port)
void SetLinkSpeedIndex(int index);
int LinkConnectionType();
// 2 (network box) only with a box address; anything else but 1 becomes 0.
void SetLinkConnectionType(int type);
// The adapter read-out dialog of `family` reads over a direct port: the
// connection type becomes direct, except for family R (its driver finds
// its meters) and for family I in two-way mode 2 or more, whose instruments
// may sit behind the modem or the network box.
void SetReadoutConnection(int family);
// The SEL-COM list of ten COM numbers, or nullptr when the user did not switch it on.
int32_t* SelComList();
