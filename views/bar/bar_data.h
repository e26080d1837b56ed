// The bar display's state and its data build: one record of a recording whose
// blocks hold one harmonic order each, read block by block through a source
// that selects the block, into per-pane values, texts, scales, ticks and bar
// heights. The scale settings, the phase selection and the selected order
// outlive the window.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"
#include "views/bar/bar_rules.h"

struct BarDisplayState {
  int PaneCount = 1;
  int OrderCount = 0;  // the recording's block count, at most kBarMaxOrders
  BarPane Pane[kBarPanes];
  double RecordTime = -1.0;
  int32_t SelectedOrder = 1;
  int32_t Phase = 0;
  bool Special = false;  // family K, phase 3: pane 1 with a fixed fundamental
  float Divisor[kBarPanes] = {1000.0f, 1000.0f};
};
BarDisplayState& BarState();

// The record access as the data build needs it.
class BarRecordSource {
 public:
  virtual ~BarRecordSource() = default;
  // The record access's block selection (the harmonic order read next).
  virtual void SelectBlock(int block) = 0;
  // Record n of the selected block: 1 read, 0 missing, negative on a read error.
  virtual int ReadRecord(int32_t n) = 0;
  virtual double RecordTime() = 0;
  // Sub-value s (0..2) of input channel c of the record read last.
  virtual void RecordValue(int channel, int sub, SampleValue* out) = 0;
  // The channel's digit count for value texts.
  virtual int DisplayWidth(int channel) = 0;
};

// Takes the channel choice into the state (panes, channels, limit flags).
void ApplyBarChannels(BarDisplayState* state, const BarChannelChoice& choice, int family, int orderCount,
                      uint32_t mask);

// Reads record `record` order by order and fills the panes' values and
// texts, then their scales, ticks and bar heights. Returns 1, or negative on a
// read error (the caller closes the recording). The block selection is set
// back to the selected order.
int BuildBarData(BarDisplayState* state, BarRecordSource* source, int32_t record, int family,
                 const BarLayout& layout);

// The unit of a pane's absolute scale: the base function's name for family R,
// "A" for pane 0 and "V" for pane 1 otherwise.
const char* BarPaneUnit(const BarDisplayState& state, int pane, int family);

// The channels the bar display prints: each pane's channel, then its second
// channel when it has one, then (calcMode not 0) the calculated channels, at
// most 10 entries, each with sub-value 1. Returns the count.
struct ViewChannelSlot;
int GetBarChannels(const BarDisplayState& state, int calcMode, int calcCount, ViewChannelSlot* out);
