// Services that later parts of the program provide, in the least form that
// lets the frame run: the global buffers, and the views as plain windows.
// Each goes when its part is built.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "acquisition/acq_step.h"
#include "acquisition/rx_rings.h"
#include "core/formula/calc_channels.h"
#include "app/app.h"
#include "core/model/channel_model.h"
#include "core/shell/command_line.h"
#include "core/model/language_store.h"
#include "core/shell/menu_commands.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "views/common/win/view_procs.h"
#include "views/xy/xy_points.h"
#include "views/yt/yt_recorder.h"

namespace {

struct GlobalBuffers {
  HGLOBAL handles[16] = {};
  int count = 0;
};
GlobalBuffers g_buffers;

}  // namespace

int AllocateGlobalBuffers() {
  // The work buffers, sample queues, live history, readings, linearisation
  // tables and data-set list, allocated once for the run; the receive rings
  // are the acquisition's own block.
  const SIZE_T sizes[] = {20000, 20000, 218880, 67200, 105600, 48000, 56320, 2620, 1480000};
  for (SIZE_T size : sizes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h || !GlobalLock(h)) {
      if (h) GlobalFree(h);
      FreeGlobalBuffers();
      return 0;
    }
    g_buffers.handles[g_buffers.count++] = h;
  }
  if (!AllocChannelTable() || !AllocRxRings() || !InitAcquisition() || !AllocCalcTokens(1) ||
      !AllocRecorderBuffers() || !AllocXyRecBuffers()) {
    FreeGlobalBuffers();
    AllocCalcTokens(0);
    return 0;
  }
  return 1;
}

void FreeGlobalBuffers() {
  for (int i = 0; i < g_buffers.count; ++i) {
    GlobalUnlock(g_buffers.handles[i]);
    GlobalFree(g_buffers.handles[i]);
  }
  g_buffers.count = 0;
  FreeAcquisition();
  FreeRxRings();
  FreeChannelTable();
  FreeRecorderBuffers();
  FreeXyRecBuffers();
}

void ApplyAllScales() {}

extern "C" {
LRESULT CALLBACK BarScopeWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}
}
