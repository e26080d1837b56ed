/*
 * Turns one record into what the bar panes draw. ApplyBarChannels has to run first, since
 * BuildBarData takes the pane count, channels, order count and divisors from the state it filled.
 * BuildBarData then visits one block per order, keeps one value and one text for each pane, and
 * passes the panes to ScaleBarPane. BarState hands out a single static state, so settings in it
 * last from one build to the next.
 */
#include "views/bar/bar_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/model/channel_model.h"
#include "core/model/sample_text.h"

namespace {

// The function's name: its prefix letter and unit text, without the blank
// of a unit that has no prefix.
const char* FunctionName(int range) {
  const FunctionEntry* f = FunctionRow(range);
  if (!f) return "";
  return f->Unit[0] == ' ' ? f->Unit + 1 : f->Unit;
}

int QuantityOf(int range) {
  const FunctionEntry* f = FunctionRow(range);
  return f ? f->Quantity : -1;
}

// A scale's unit is the function's without a prefix: a prefixed range gives
// way to the first of its alternative ranges that has none.
int UnprefixedRange(int range) {
  const FunctionEntry* f = FunctionRow(range);
  if (!f || f->Unit[0] == ' ') return range;
  for (int i = 0; i < f->AltCount && i < kMaxAltRanges; ++i) {
    const FunctionEntry* alt = FunctionRow(f->AltRanges[i]);
    if (alt && alt->Unit[0] == ' ') return f->AltRanges[i];
  }
  return range;
}

}  // namespace

BarDisplayState& BarState() {
  static BarDisplayState state;
  return state;
}

void ApplyBarChannels(BarDisplayState* state, const BarChannelChoice& choice, int family, int orderCount,
                      uint32_t mask) {
  state->PaneCount = choice.PaneCount;
  state->OrderCount = orderCount < 0 ? 0 : orderCount > kBarMaxOrders ? kBarMaxOrders : orderCount;
  for (int p = 0; p < kBarPanes; ++p) {
    state->Pane[p].Channel = p < choice.PaneCount ? choice.Channel[p] : -1;
    state->Pane[p].Second = p < choice.PaneCount ? choice.Second[p] : -1;
    state->Pane[p].LimitFlag = choice.LimitFlag[p];
    state->Divisor[p] = BarDivisor(family);
  }
  // Uses the phase already held in the state, so Phase must be set before this call.
  state->Special = BarFamilyKSpecial(family, state->Phase, mask);
}

const char* BarPaneUnit(const BarDisplayState& state, int pane, int family) {
  if (family == kFamilyR) return FunctionName(state.Pane[pane].BaseFunction);
  return pane == 0 ? "A" : "V";
}

int BuildBarData(BarDisplayState* state, BarRecordSource* source, int32_t record, int family,
                 const BarLayout& layout) {
  const int orders = state->OrderCount;
  // Only what comes from the record is cleared. Channel, Second, LimitFlag and Scale stay, and an
  // order that is not read remains zero and invalid.
  for (BarPane& pane : state->Pane) {
    pane.BaseFunction = 0;
    pane.Signed = 0;
    memset(pane.Value, 0, sizeof pane.Value);
    memset(pane.Text, 0, sizeof pane.Text);
    memset(pane.Valid, 0, sizeof pane.Valid);
  }
  state->RecordTime = -1.0;
  int result = 1;
  for (int n = 0; n < orders; ++n) {
    source->SelectBlock(n);
    const int read = source->ReadRecord(record);
    if (read < 0) {
      result = read;
      break;
    }
    if (read == 0) {
      // The time follows the last block tried: a missing order resets it to -1 until a later block
      // is read.
      state->RecordTime = -1.0;
      continue;
    }
    state->RecordTime = source->RecordTime();
    for (int p = 0; p < state->PaneCount; ++p) {
      BarPane& pane = state->Pane[p];
      if (pane.Channel < 0 || pane.Channel >= kInputChannels) continue;
      SampleValue best{};
      bool found = false;
      for (int s = 0; s < 3; ++s) {
        SampleValue v{};
        source->RecordValue(pane.Channel, s, &v);
        if (v.State != kStateValid || !std::isfinite(v.Value)) continue;
        // Quantity 3 keeps its sign and marks the whole pane signed. For other quantities a
        // negative sample counts as 0, so samples -5 and 3 give 3 there but -5 here.
        if (QuantityOf(v.Range) == 3)
          pane.Signed = 1;
        else if (v.Value < 0)
          v.Value = 0;
        // The first usable sample is taken even when it is 0, so that the order still becomes
        // valid.
        if (!found || std::fabs(v.Value) > std::fabs(best.Value)) {
          best = v;
          found = true;
        }
      }
      if (!found) continue;
      pane.Valid[n] = 1;
      pane.Value[n] = static_cast<float>(best.Value);
      FormatSampleValue(best, source->DisplayWidth(pane.Channel));
      char text[64];
      snprintf(text, sizeof text, "%s %s", best.Text, FunctionName(best.Range));
      memcpy(pane.Text[n], text, sizeof pane.Text[n] - 1);  // the value text holds 21 characters
      pane.Text[n][sizeof pane.Text[n] - 1] = 0;
      if (pane.BaseFunction == 0 && best.Range != 0) pane.BaseFunction = UnprefixedRange(best.Range);
    }
  }
  // Also reached after a read error, so the selection is restored and the panes are scaled from
  // the orders read so far.
  source->SelectBlock(state->SelectedOrder);
  for (int p = 0; p < state->PaneCount; ++p)
    ScaleBarPane(&state->Pane[p], orders, state->Special && p == 1, state->Divisor[p],
                 BarPaneUnit(*state, p, family), layout);
  return result;
}

int GetBarChannels(const BarDisplayState& state, int calcMode, int calcCount, ViewChannelSlot* out) {
  enum { kMax = 10 };
  int n = 0;
  // Drops unassigned channels (-1) and ignores further ones once ten entries are filled.
  auto add = [&](int32_t channel) {
    if (channel >= 0 && n < kMax) out[n++] = {channel, 1, 1};
  };
  for (int p = 0; p < state.PaneCount && p < kBarPanes; ++p) {
    add(state.Pane[p].Channel);
    add(state.Pane[p].Second);
  }
  if (calcMode != 0)
    for (int k = 0; k < calcCount; ++k) add(kInputChannels + k);
  return n;
}
