/*
 * Moves the views' channel sets between their stored slots, the dialog's controls and the working
 * lists of the views. OpenDispDialog turns the slots of the edited sets into list positions and
 * check marks, the stepping and filling functions alter just the model, and ApplyDispDialog writes
 * the model back and tells whether views must be rebuilt. Both directions rely on the same
 * DispSetContext, since a list position has a meaning only together with its calculated-channel
 * count and offered inputs. SetDefaultDispSets bypasses the model and writes the input sets
 * directly. TakeViewSet later reduces a set to the channels that the shown data can supply.
 */
#include "views/common/view_channel_sets.h"

#include <cstdio>

int OfferedInputCount(int family, int twoWayMode) {
  return ((family == kFamilyA || family == kFamilyI) && twoWayMode < 2) ? 2 : 10;
}

// Inputs outside offeredMask are counted too: they keep their list entry, so a change of the mask
// moves no positions.
int ChannelListCount(const DispSetContext& ctx) {
  return (ctx.calcDialog ? ctx.calcCount : 0) + ctx.offeredInputs;
}

// In the calculated dialog the calculated channels come first and the inputs follow. With
// calcCount 3, channel kInputChannels + 1 is at position 1 and input 0 at position 3.
int ChannelToListPos(const DispSetContext& ctx, int channel) {
  if (channel >= 0 && channel < kInputChannels) {
    if (channel >= ctx.offeredInputs) return -1;
    return channel + (ctx.calcDialog ? ctx.calcCount : 0);
  }
  if (ctx.calcDialog && channel >= kInputChannels && channel < kInputChannels + ctx.calcCount)
    return channel - kInputChannels;
  return -1;
}

// Inverse of ChannelToListPos for positions below ChannelListCount; with calcCount 3, position 4
// gives input 1.
int ListPosToChannel(const DispSetContext& ctx, int pos) {
  if (pos < 0) pos = 0;  // a list without a selection counts as its first entry
  if (ctx.calcDialog) {
    if (pos < ctx.calcCount) return kInputChannels + pos;
    return pos - ctx.calcCount;
  }
  return pos;
}

DispSetRefs EditedSets(ViewChannelSets& sets, int calcDialog) {
  if (calcDialog) return {sets.LoggerCalc, sets.RecorderCalc, sets.XyCalc, sets.ChannelWinCalc};
  return {sets.LoggerInput, sets.RecorderInput, sets.XyInput, sets.ChannelWinInput};
}

bool LoggerSubEnabled(const DispSetContext& ctx, int listPos) {
  const int channel = ListPosToChannel(ctx, listPos);
  return ctx.valuesPerChannel > 1 && channel < kInputChannels;
}

namespace {

// A slot whose channel is not offered is shown as input 0, so ApplyDispDialog then stores input 0
// in it.
DispSlotControl ShowSlot(const DispSetContext& ctx, const ViewChannelSlot& slot) {
  DispSlotControl c = {};
  const int pos = ChannelToListPos(ctx, slot.Channel);
  if (pos < 0) {
    // Not offered: input channel 1, unchecked.
    c.listPos = ChannelToListPos(ctx, 0);
    c.checked = 0;
  } else {
    c.listPos = pos;
    // The mask applies to inputs only; the comparison before the shift also keeps calculated
    // channel numbers from being used as a bit index. A masked input keeps its position and merely
    // loses its check mark.
    const bool outsideMask = slot.Channel < kInputChannels && !(ctx.offeredMask & (1u << slot.Channel));
    c.checked = slot.Enabled && !outsideMask ? 1 : 0;
  }
  // Sub-values are 0 minimum, 1 mean and 2 maximum; anything else is shown as the mean.
  c.subPos = slot.SubValue >= 0 && slot.SubValue <= 2 ? slot.SubValue : 1;
  c.subEnabled = LoggerSubEnabled(ctx, c.listPos) ? 1 : 0;
  return c;
}

// The candidates of the filling walk, as list positions.
int Candidates(const DispSetContext& ctx, int* out) {
  int n = 0;
  if (ctx.calcDialog)
    for (int k = 0; k < ctx.calcCount; ++k) out[n++] = k;
  // Here the mask does leave inputs out. With calcCount 2 and mask 0xA the positions are 0, 1, 3
  // and 5, the last two being inputs 1 and 3.
  for (int c = 0; c < ctx.offeredInputs && c < kInputChannels; ++c)
    if (ctx.offeredMask & (1u << c)) out[n++] = ChannelToListPos(ctx, c);
  return n;
}

// Fills count slots from the candidates; left-over slots are unchecked.
// Returns how many received one.
int FillSlots(const DispSetContext& ctx, DispSlotControl* slots, int count) {
  // Candidates writes without a limit of its own, so calcCount plus the offered inputs must fit
  // into kChannelCount.
  int cand[kChannelCount];
  const int n = Candidates(ctx, cand);
  for (int i = 0; i < count; ++i) {
    if (i < n) {
      slots[i].listPos = cand[i];
      slots[i].checked = 1;
    } else {
      // The list position stays, so the slot still names a channel when the dialog is applied.
      slots[i].checked = 0;
    }
  }
  return n < count ? n : count;
}

}  // namespace

void OpenDispDialog(const DispSetContext& ctx, ViewChannelSets& sets, const DispViewOptions& options,
                    DispDialogModel* model) {
  *model = DispDialogModel{};
  DispSetRefs refs = EditedSets(sets, ctx.calcDialog);
  for (int i = 0; i < kLoggerSlots; ++i) model->logger[i] = ShowSlot(ctx, refs.logger[i]);
  for (int i = 0; i < kRecorderSlots; ++i) model->recorder[i] = ShowSlot(ctx, refs.recorder[i]);
  for (int i = 0; i < kXyRecorderSlots; ++i) model->xy[i] = ShowSlot(ctx, refs.xy[i]);
  for (int i = 0; i < kChannelWindowSlots; ++i) model->windows[i] = ShowSlot(ctx, refs.windows[i]);
  model->subListsFilled = ctx.valuesPerChannel > 1;
  model->showFillButtons = ctx.valuesPerChannel > 1;
  model->subTraceMask = options.subTraceMask & 7;
  model->oneTrace = options.oneTraceIndex >= 0;
  model->gridStyle = options.gridStyle >= 0 && options.gridStyle <= 2 ? options.gridStyle : 0;
  model->xyDrawStyle = (options.xyDrawStyle == 1082 || options.xyDrawStyle == 1083) ? options.xyDrawStyle : 1081;
  // The count at opening is kept apart, because ApplyDispDialog compares with it to decide on
  // relayoutXy.
  model->xyPointCount = model->xyCountAtOpen = options.xyPointCount;
  model->xyCountEnabled = !ctx.recordingRunning;
  model->windowLayout = options.windowLayout >= 0 && options.windowLayout <= 2 ? options.windowLayout : 0;
  model->singleWindow = options.singleWindow ? 1 : 0;
}

// Rounds down to a full hundred, then adds one: 250 becomes 300, 10 becomes 100, and 1000 is the
// upper stop.
int PointCountUp(int value) {
  if (value == 1000) return value;
  if (value < 10) value = 10;
  if (value > 1000) value = 1000;
  value = value / 100 * 100;
  if (value <= 900) value += 100;
  return value;
}

// Rounds up to a full hundred before subtracting one, so 250 goes by way of 300 to 200, and 300
// also goes to 200.
int PointCountDown(int value) {
  if (value == 10) return value;
  if (value < 10) value = 10;
  if (value > 1000) value = 1000;
  value = (value + 99) / 100 * 100;
  if (value >= 200) value -= 100;
  return value;
}

void FillLoggerMean(const DispSetContext& ctx, DispDialogModel* model) {
  FillSlots(ctx, model->logger, kLoggerSlots);
  // Runs over unchecked slots as well, since their sub-value list must match the channel they
  // still show.
  for (DispSlotControl& c : model->logger) {
    c.subPos = 1;
    c.subEnabled = LoggerSubEnabled(ctx, c.listPos);
  }
}

void FillLoggerAll(const DispSetContext& ctx, DispDialogModel* model) {
  int cand[kChannelCount];
  const int n = Candidates(ctx, cand);
  int col = 0;
  for (int i = 0; i < n && col < kLoggerSlots; ++i) {
    const bool input = ListPosToChannel(ctx, cand[i]) < kInputChannels;
    // An input takes three neighbouring columns, a calculated channel one. Two calculated channels
    // fill columns 0 and 1, and the first input then takes 2 to 4. Both loops test col, so the
    // last input may get fewer than three.
    const int subs = input ? 3 : 1;
    for (int k = 0; k < subs && col < kLoggerSlots; ++k, ++col) {
      DispSlotControl& c = model->logger[col];
      c.listPos = cand[i];
      c.checked = 1;
      c.subPos = input ? k : 1;
      c.subEnabled = LoggerSubEnabled(ctx, c.listPos);
    }
  }
  for (; col < kLoggerSlots; ++col) {
    model->logger[col].checked = 0;
  }
}

// Changes the model only; xyCountAtOpen stays, so a count altered here is still noticed on
// applying.
void FillDefaults(const DispSetContext& ctx, DispDialogModel* model) {
  FillLoggerMean(ctx, model);
  FillSlots(ctx, model->recorder, kRecorderSlots);
  model->subTraceMask = 2;
  model->gridStyle = 1;
  const int xyFilled = FillSlots(ctx, model->xy, kXyRecorderSlots);
  model->xy[2].checked = xyFilled > 2;
  model->xy[3].checked = xyFilled > 3;
  model->xyDrawStyle = 1082;
  // Set even during a recording; ApplyDispDialog ignores the model's count then.
  model->xyPointCount = 1000;
  const int winFilled = FillSlots(ctx, model->windows, kChannelWindowSlots);
  // Of the windows left over the first two are checked.
  for (int i = winFilled; i < kChannelWindowSlots; ++i) model->windows[i].checked = i < winFilled + 2;
  model->windowLayout = 0;
  model->singleWindow = 0;
}

DispApplyResult ApplyDispDialog(const DispSetContext& ctx, const DispDialogModel& model, ViewChannelSets& sets,
                                DispViewOptions* options, const DispApplyState& state) {
  DispSetRefs refs = EditedSets(sets, ctx.calcDialog);
  auto take = [&](ViewChannelSlot& slot, const DispSlotControl& c, bool logger, bool always) {
    slot.Enabled = (always || c.checked) ? 1 : 0;
    // The channel is stored for unchecked slots too, so the dialog shows it again next time.
    slot.Channel = ListPosToChannel(ctx, c.listPos);
    if (logger) slot.SubValue = c.subPos >= 0 && c.subPos <= 2 ? c.subPos : 1;
  };
  for (int i = 0; i < kLoggerSlots; ++i) take(refs.logger[i], model.logger[i], true, false);
  for (int i = 0; i < kRecorderSlots; ++i) take(refs.recorder[i], model.recorder[i], false, false);
  // The first two X-Y slots are enabled whatever their check boxes say.
  for (int i = 0; i < kXyRecorderSlots; ++i) take(refs.xy[i], model.xy[i], false, i < 2);
  for (int i = 0; i < kChannelWindowSlots; ++i) take(refs.windows[i], model.windows[i], false, false);

  // With no sub-trace checked the mask falls back to 2, so it is never empty.
  options->subTraceMask = model.subTraceMask & 7 ? model.subTraceMask & 7 : 2;
  if (model.oneTrace) {
    // A trace index already chosen is kept; only switching the mode on starts at 0. A value of -1
    // means off.
    if (options->oneTraceIndex < 0) options->oneTraceIndex = 0;
  } else {
    options->oneTraceIndex = -1;
  }
  options->gridStyle = model.gridStyle;
  options->xyDrawStyle = model.xyDrawStyle == 1082 || model.xyDrawStyle == 1083 ? model.xyDrawStyle : 1081;
  int count = options->xyPointCount;
  if (!ctx.recordingRunning) {
    count = model.xyPointCount;
    if (count < 10) count = 10;
    if (count > 1000) count = 1000;
    options->xyPointCount = count;
  }
  options->windowLayout = model.windowLayout;
  options->singleWindow = model.singleWindow ? 1 : 0;

  DispApplyResult r = {false, false};
  const int bit = state.liveMode ? kCalmodeLive : kCalmodeFile;
  const bool calcInForce = (state.calmode & bit) != 0;
  // The views change only if the edited kind of set is the one in force for the shown source. With
  // a file shown and calmode 1, applying the calculated sets rebuilds, applying the input sets
  // does not.
  if (state.sourceOpen && calcInForce == (ctx.calcDialog != 0)) {
    r.rebuildViews = true;
    r.relayoutXy = count != model.xyCountAtOpen && state.xyIsCurrentView && !ctx.recordingRunning;
  }
  return r;
}

DispApplyResult SetDefaultDispSets(int mode, uint32_t offeredMask, ViewChannelSets& sets, DispViewOptions* options,
                                   const DispApplyState& state, int recordingRunning) {
  // An empty mask stands for all ten inputs.
  if (offeredMask == 0) offeredMask = 0x3FF;
  // Each set has its own fill counter because the sets differ in length; inputs are taken in
  // ascending order.
  int logger = 0, recorder = 0, xy = 0, windows = 0;
  for (int c = 0; c < kInputChannels; ++c) {
    if (!(offeredMask & (1u << c))) continue;
    if (logger < kLoggerSlots) sets.LoggerInput[logger++] = {c, 1, 1};
    if (recorder < kRecorderSlots) {
      sets.RecorderInput[recorder].Channel = c;
      sets.RecorderInput[recorder++].Enabled = 1;
    }
    if (xy < kXyRecorderSlots) {
      sets.XyInput[xy].Channel = c;
      sets.XyInput[xy++].Enabled = 1;
    }
    if (windows < kChannelWindowSlots) {
      sets.ChannelWinInput[windows].Channel = c;
      sets.ChannelWinInput[windows++].Enabled = 1;
    }
  }
  for (; logger < kLoggerSlots; ++logger) sets.LoggerInput[logger].Enabled = 0;
  for (; recorder < kRecorderSlots; ++recorder) sets.RecorderInput[recorder].Enabled = 0;
  for (; xy < kXyRecorderSlots; ++xy) sets.XyInput[xy].Enabled = 0;
  for (; windows < kChannelWindowSlots; ++windows) sets.ChannelWinInput[windows].Enabled = 0;
  DispApplyResult r = {false, false};
  // Mode -1 ends here with only the sets changed; any other mode also resets options, though not
  // gridStyle or oneTraceIndex.
  if (mode == -1) return r;
  const int before = options->xyPointCount;
  options->subTraceMask = 2;
  options->xyDrawStyle = 1082;
  if (!recordingRunning) options->xyPointCount = 1000;
  options->windowLayout = 0;
  options->singleWindow = 0;
  if (state.sourceOpen) {
    r.rebuildViews = true;
    r.relayoutXy = options->xyPointCount != before && state.xyIsCurrentView && !recordingRunning;
  }
  return r;
}

int TakeViewSet(const TakeSetInput& in, ViewChannelSlot* active, int capacity) {
  int count = 0;
  for (int i = 0; i < capacity; ++i) active[i] = in.set && i < in.slots ? in.set[i] : ViewChannelSlot{0, 1, 0};
  // At most the smaller of slots and capacity is kept, so that number must not exceed
  // kLoggerSlots.
  ViewChannelSlot taken[kLoggerSlots];
  for (int i = 0; i < in.slots && i < capacity && in.set; ++i) {
    ViewChannelSlot slot = in.set[i];
    if (!slot.Enabled) continue;
    const int c = slot.Channel;
    bool already = false;
    // Compares with kept slots only; a disabled or rejected earlier slot does not block a later
    // one of the same channel.
    for (int j = 0; j < count; ++j) already |= taken[j].Channel == c;
    if (already && !in.everySlot) continue;
    if (c >= 0 && c < kInputChannels) {
      // An input missing from the data is passed over silently and stays enabled in the stored
      // set, so it can return with other data.
      if (!(in.mask & (1u << c))) continue;
    } else if (in.calcSet && c >= kInputChannels && c < kInputChannels + in.calcCount) {
      const int k = c - kInputChannels;
      const uint32_t inputs = in.calcInputMask ? static_cast<uint32_t>(in.calcInputMask[k]) & 0x3FF : 0;
      // Bits left over are inputs the data lacks: inputs 0x5 with mask 0x3 leave 0x4, so the
      // channel is reported. Without calcInputMask nothing counts as missing.
      if (inputs & ~in.mask) {
        if (in.reportMissing) in.reportMissing(static_cast<char>('A' + k));
        active[i].Enabled = 0;
        if (in.storedSet) in.storedSet[i].Enabled = 0;
        continue;
      }
    } else {
      continue;  // calculated channels beyond the defined ones
    }
    taken[count++] = slot;
  }
  if (count == 0) {
    // With no channel at all, active remains the copy made at the start, so callers must go by the
    // returned count. The test also guarantees that the search for the lowest bit ends.
    if (in.mask == 0) return 0;
    int lowest = 0;
    while (!(in.mask & (1u << lowest))) ++lowest;
    taken[0] = {lowest, in.set && in.slots > 0 && !in.everySlot ? in.set[0].SubValue : 1, 1};
    count = 1;
  }
  // Kept slots move to the front without gaps; the others retain the channel and sub-value of
  // their own position but are disabled.
  for (int i = 0; i < capacity; ++i) active[i] = i < count ? taken[i] : ViewChannelSlot{active[i].Channel, active[i].SubValue, 0};
  return count;
}

// Inputs are numbered from storedChannel, not from the slot: 4 gives "5". Calculated channels use
// the slot, so kInputChannels + 2 gives "#C".
void TraceButtonLabel(const ViewChannelSlot& slot, int storedChannel, char* out, int size) {
  if (slot.Channel >= kInputChannels)
    std::snprintf(out, size, "#%c", 'A' + (slot.Channel - kInputChannels));
  else
    std::snprintf(out, size, "%d", storedChannel + 1);
}
