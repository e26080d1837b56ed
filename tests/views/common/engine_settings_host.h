// A settings host whose "scale" keys build their scales with the scale
// engine, as the program's host does.
#pragma once

#include "core/settings/settings_state.h"
#include "views/common/scale_engine.h"

namespace vt_test {

class EngineSettingsHost : public DefaultSettingsHost {
 public:
  int ApplyScaleText(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                     const char* unit, int updateEnds, ScaleTextResult* out) override {
    return ScaleTextForSettings(channel, t1, t2, t3, t4, unit, updateEnds, out);
  }
  void CommitUserScale(int channel) override { CommitSettingsScale(channel); }
};

}  // namespace vt_test
