/*
 * Gives the links one set of accessors over state that lives in three places: the channel model
 * holds family, mask and source maps, the settings hold port index, adapter speed and the COM
 * list, and a record here holds link mode and connection type. Nothing is cached, so a change made
 * through the model or settings shows at the next call. Source lookups pick their map by the
 * current family, so the family has to be set before sources are read or written.
 */
#include "acquisition/link_state.h"

#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

namespace {
LinkConfigRecord g_linkConfig;
}  // namespace
LinkConfigRecord& LinkConfig() { return g_linkConfig; }

namespace {

// Families without a case of their own share family I's map, so family O (14) reads and writes the
// same entries as family I.
int MapOfFamily(int family) {
  switch (family) {
    case kLinkFamilyK: return kMapFamilyK;
    case kLinkFamilyR: return kMapFamilyR;
    default: return kMapFamilyI;
  }
}

}  // namespace

int LinkFamily() { return ChannelModel().Family; }
uint32_t LinkChannelMask() { return ChannelModel().ActiveChannelMask; }
void SetLinkChannelMask(uint32_t mask) { ChannelModel().ActiveChannelMask = mask; }

int32_t LinkChannelSource(int channel) {
  if (channel < 0 || channel >= kLinkChannels) return -1;
  return LinkChannelSources()[channel];
}

// The pointer leads into the live map of the family current at this call; after a family change it
// must be fetched again.
const int32_t* LinkChannelSources() { return ChannelModel().ChannelSourceMap[MapOfFamily(LinkFamily())]; }

void SetLinkChannelSource(int channel, int32_t value) {
  if (channel < 0 || channel >= kLinkChannels) return;
  ChannelModel().ChannelSourceMap[MapOfFamily(LinkFamily())][channel] = value;
}

int32_t* FamilyRSourceTable() { return ChannelModel().ChannelSourceMap[kMapFamilyR]; }

int LinkComIndex() { return Settings().Link.PortIndex; }
void SetLinkComIndex(int index) { Settings().Link.PortIndex = index; }
int LinkMode() { return LinkConfig().LinkMode; }
void SetLinkMode(int mode) { LinkConfig().LinkMode = mode; }
int LinkSpeedIndex() { return Settings().Link.AdapterSpeedI; }
void SetLinkSpeedIndex(int index) { Settings().Link.AdapterSpeedI = index; }
int LinkConnectionType() { return LinkConfig().ConnectionType; }
void SetLinkConnectionType(int type) {
  // The network box needs its address; anything unknown is a direct port.
  if (type == kConnectionNetBox && !Settings().Link.NetBoxAddress[0]) type = kConnectionDirect;
  if (type != kConnectionModem && type != kConnectionNetBox) type = kConnectionDirect;
  LinkConfig().ConnectionType = type;
}

int32_t* SelComList() { return Settings().MultiPort.On ? Settings().MultiPort.Ports : nullptr; }

// Link modes 2 and 3 both keep family I's connection; mode 1 would make it direct.
void SetReadoutConnection(int family) {
  if (family == kLinkFamilyR || (family == kLinkFamilyI && LinkMode() >= 2)) return;
  SetLinkConnectionType(kConnectionDirect);
}
