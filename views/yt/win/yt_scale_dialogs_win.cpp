// The Y-t recorder's ways into the scale dialogs: the readout panel's
// dialog for one channel and the measuring band's value zoom. The working
// copies come from the axes of the plot build (views/yt/yt_scale_copies.h);
// a changed scale rebuilds the recorder.
#include "views/yt/win/yt_scale_dialogs_win.h"

#include "core/shell/win/ui_win.h"
#include "core/model/channel_model.h"
#include "core/shell/menu_commands.h"
#include "views/common/win/scale_dialogs_win.h"
#include "views/yt/win/yt_recorder_win.h"
#include "views/yt/yt_recorder.h"
#include "views/yt/yt_scale_copies.h"

namespace {

enum : int { kRowDialog = 3104 };

// A changed scale: the shown traces' channels draw their scales anew and
// the recorder builds its plot again.
int RecorderScaleChanged() {
  if (!ScaleDialogResult) return 0;
  ChannelModelState& m = ChannelModel();
  if (m.Channels)
    for (int t = 0; t < YtState().TraceCount && t < kYtMaxTraces; ++t) {
      const int c = YtTraces().Slots[t].Channel;
      if (c >= 0 && c < kChannelCount) m.Channels->Published(c).ChangeWord |= 0x80;
    }
  if (RecorderWindow()) SendMessageA(RecorderWindow(), WM_COMMAND, cmd::kRebuildView, 0);
  return 1;
}
}  // namespace

int OpenYtScaleDialog(HWND owner, int channel) {
  const int kind = PrepareYtScaleCopy(channel);
  if (kind == kScaleCopyNone) return 0;
  ScaleDialogChannel = channel;
  ScaleDialogResult = 0;
  ShowDialog(kind == kScaleCopyCalc ? 3103 : 3100, owner, kind == kScaleCopyCalc ? SetupScaleRangeCalc : SetupScaleRange);
  if (ScaleDialogResult) TakeYtUserScale(channel);
  return RecorderScaleChanged();
}

int OpenValueZoomDialog(HWND owner, int32_t top, int32_t bottom) {
  int32_t channels[kScaleRowMax] = {};
  const int count = PrepareValueZoomCopies(top, bottom, channels);
  if (count <= 0) return 0;
  for (int n = 0; n < count; ++n) ScaleRowTable.Channels[n] = channels[n];
  ScaleRowTable.Count = count;
  ScaleDialogResult = 0;
  ShowDialog(kRowDialog, owner, SetupScaleRangeZ);
  if (ScaleDialogResult)
    for (int n = 0; n < count; ++n) TakeYtUserScale(channels[n]);
  return RecorderScaleChanged();
}
