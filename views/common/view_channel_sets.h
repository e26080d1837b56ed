// The channel lists of the views (logger, Y-t recorder, X-Y recorder,
// channel windows): the rules of the display-channel dialog 5202 that edits
// them with a few view options, their default contents, and how a view turns
// its list into the working list when it is created. The dialog's Windows
// half moves its controls to and from DispDialogModel; every decision is
// here.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"

// "calmode" bits: the calculated sets are in force for file data (1) and for
// live data (2).
enum : int { kCalmodeFile = 1, kCalmodeLive = 2 };

struct DispSetContext {
  int calcDialog = 0;          // 1: the dialog edits the calculated sets
  int calcCount = 0;           // defined calculated channels (0..10)
  int offeredInputs = 10;      // 2 or 10 (OfferedInputCount)
  uint32_t offeredMask = 0x3FF;  // bit n: input n may be offered
  int valuesPerChannel = 3;    // of the current recording (1 or 3)
  int recordingRunning = 0;
};

// Inputs the dialogs offer: 2 for families A and I below two-way mode 2.
int OfferedInputCount(int family, int twoWayMode);

int ChannelListCount(const DispSetContext& ctx);
// The list position of a channel; -1 when the channel is not offered.
int ChannelToListPos(const DispSetContext& ctx, int channel);
int ListPosToChannel(const DispSetContext& ctx, int pos);

struct DispSlotControl {
  int32_t checked;
  int32_t listPos;     // -1 no selection
  int32_t subPos;      // logger sub-value list; -1 no selection
  int32_t subEnabled;  // logger sub-value list enabled
};

struct DispDialogModel {
  DispSlotControl logger[kLoggerSlots];
  DispSlotControl recorder[kRecorderSlots];
  DispSlotControl xy[kXyRecorderSlots];
  DispSlotControl windows[kChannelWindowSlots];
  int32_t subTraceMask;  // check boxes 3630..3632
  int32_t oneTrace;      // check box 3633
  int32_t gridStyle;     // 0..2
  int32_t xyDrawStyle;   // 1081..1083
  int32_t xyPointCount;  // the edit (as read back)
  int32_t xyCountAtOpen;
  int32_t xyCountEnabled;  // edit and buttons enabled
  int32_t windowLayout;    // 0..2
  int32_t singleWindow;
  int32_t subListsFilled;    // logger sub-value lists have their three texts
  int32_t showFillButtons;   // 5206 and 5207 shown
};

// The options the dialog edits besides the sets.
struct DispViewOptions {
  int32_t subTraceMask = 2;
  int32_t oneTraceIndex = -1;
  int32_t gridStyle = 1;
  int32_t xyDrawStyle = 1082;
  int32_t xyPointCount = 1000;
  int32_t windowLayout = 0;
  int32_t singleWindow = 0;
};

// The four sets that the dialog edits (input or calculated ones).
struct DispSetRefs {
  ViewChannelSlot* logger;
  ViewChannelSlot* recorder;
  ViewChannelSlot* xy;
  ViewChannelSlot* windows;
};
DispSetRefs EditedSets(ViewChannelSets& sets, int calcDialog);

void OpenDispDialog(const DispSetContext& ctx, ViewChannelSets& sets, const DispViewOptions& options,
                    DispDialogModel* model);
// The logger's sub-value list is enabled for an input channel when the
// recording keeps three values.
bool LoggerSubEnabled(const DispSetContext& ctx, int listPos);

int PointCountUp(int value);
int PointCountDown(int value);

void FillLoggerMean(const DispSetContext& ctx, DispDialogModel* model);  // button 5206
void FillLoggerAll(const DispSetContext& ctx, DispDialogModel* model);   // button 5207
void FillDefaults(const DispSetContext& ctx, DispDialogModel* model);    // button 5208

struct DispApplyResult {
  bool rebuildViews;  // destroy and create the views
  bool relayoutXy;    // OwnerView := 1000 between
};
struct DispApplyState {
  int sourceOpen = 0;    // a data file or live data is shown
  int liveMode = 0;      // live data is shown (else the file)
  int calmode = 0;       // kCalmodeFile | kCalmodeLive
  int xyIsCurrentView = 0;
};
// OK: the dialog's controls into the sets and options.
DispApplyResult ApplyDispDialog(const DispSetContext& ctx, const DispDialogModel& model, ViewChannelSets& sets,
                                DispViewOptions* options, const DispApplyState& state);

// Default contents of the four input sets from the offered mask; mode 0 also
// resets the view options. The result says whether the views are rebuilt.
DispApplyResult SetDefaultDispSets(int mode, uint32_t offeredMask, ViewChannelSets& sets, DispViewOptions* options,
                                   const DispApplyState& state, int recordingRunning);

// How a view takes its set when it is created: the slots kept, in order, into
// active (capacity slots); returns the count kept. A calculated channel with
// an input outside the mask is reported and switched off in both lists. The
// Y-t recorder and the channel windows show a channel once (a later slot of
// the same channel is skipped); the logger keeps every slot, since its slots
// of one channel show different values (minimum, mean, maximum), and its lone
// column when nothing is kept shows the mean.
struct TakeSetInput {
  const ViewChannelSlot* set = nullptr;  // the set in force
  ViewChannelSlot* storedSet = nullptr;  // the same set in the model (slots switched off there)
  int slots = 0;
  int calcSet = 0;
  uint32_t mask = 0;  // channel mask of the shown data
  int calcCount = 0;
  const int32_t* calcInputMask = nullptr;  // per calculated channel
  void (*reportMissing)(char letter) = nullptr;
  bool everySlot = false;  // the logger: a channel may be taken by several slots
};
int TakeViewSet(const TakeSetInput& in, ViewChannelSlot* active, int capacity);

// The text behind the one-trace button's arrow for a trace: the instrument
// channel number, or "#" and the letter of a calculated channel.
void TraceButtonLabel(const ViewChannelSlot& slot, int storedChannel, char* out, int size);
