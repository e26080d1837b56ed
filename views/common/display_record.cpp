// The channels' display records and the scale dialogs' working copies.
#include "views/common/display_record.h"

#include <cstring>

#include "core/model/channel_model.h"

namespace {

struct DisplayState {
  ChannelDisplayRecord records[kDisplayRecordCount] = {};
  DigitalPart last[kLastDigitalParts] = {};
  // No pointer is drawn before the first value, even before C_Init.
  DisplayState() {
    for (ChannelDisplayRecord& r : records) r.PointerPos = kPointerNone;
  }
};
DisplayState g_display;

}  // namespace

ChannelDisplayRecord& DisplayRecord(int n) {
  if (n < 0 || n >= kDisplayRecordCount) n = kWorkRecord;
  return g_display.records[n];
}

DigitalPart& LastDigitalPart(int channel) {
  if (channel < 0 || channel >= kLastDigitalParts) channel = 0;
  return g_display.last[channel];
}

void ResetDisplayRecord(int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  ChannelDisplayRecord& r = g_display.records[channel];
  r.Scale.Built = 0;
  r.Scale.UserScale = 0;
  strcpy(r.Scale.Labels[0].Text, "0");
  r.Scale.Labels[1].Text[0] = 0;
  r.PointerPos = kPointerNone;
  r.Digital.Shown = 0;
  for (ValueLine& l : r.ValueLines) l.Value.State = 0;
  memset(&g_display.last[channel], 0, sizeof g_display.last[channel]);
}
