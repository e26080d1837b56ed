// The model state both settings test suites start from: family I, one block
// of identity channel maps, an interval of 1 s and link mode 2.
#pragma once

#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/settings_state.h"

namespace vt_test {

inline void ResetSettingsModel(SettingsHost* host, int activeMask) {
  ResetSettingsState();
  SetSettingsHost(host);
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  SelectFunctionTables();
  m.Digits = 5;
  m.TextWidth = 7;
  m.ActiveChannelMask = activeMask;
  m.ViewSets = {};
  for (auto& map : m.ChannelSourceMap)
    for (int i = 0; i < kInputChannels; ++i) map[i] = i;
  ChannelHost().SetSamplingInterval(1.0);
  ChannelHost().SetLinkMode(2);
  ChannelHost().SetConnectionType(0);
  Recording() = RecordingInfo{};
}

}  // namespace vt_test
