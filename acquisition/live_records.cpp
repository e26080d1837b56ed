// Live sample records: the block of reading histories, the sample queue and
// the live history, and the live history's append.
#include "acquisition/live_records.h"

#include <cstdlib>
#include <cstring>

namespace {

// The module's state: the record block, the warning words and the X-Y
// recorder's intake.
struct LiveRecordsModule {
  LiveRecordBlock* block = nullptr;
  AcquisitionWarnings warnings;
  XyPointSink xySink = nullptr;
};
LiveRecordsModule g_live;

}  // namespace

LiveRecordBlock* LiveRecords() { return g_live.block; }
AcquisitionWarnings& AcqWarnings() { return g_live.warnings; }

namespace {

// Number of used live-history entries: trailing entries with a negative time
// are empty.
int UsedHistoryEntries(const LiveHistory& h) {
  // Scans back from the end, so a full history costs one test. It relies on the used entries being
  // a prefix with no gap.
  int used = kLiveHistoryLength;
  while (used > 0 && h.Times[used - 1].Time < 0) --used;
  return used;
}

// Times, values and texts of every channel shift together, inactive channels too, because one
// index must mean the same moment in all three arrays. The vacated times get -1.0, otherwise
// UsedHistoryEntries would count them as used.
void DropOldestEntries(LiveHistory& h, int used, int drop) {
  const int keep = used - drop;
  std::memmove(h.Times, h.Times + drop, sizeof(QueueTimeEntry) * keep);
  for (int ch = 0; ch < kInputChannels; ++ch) {
    std::memmove(h.Values[ch], h.Values[ch] + drop, sizeof(h.Values[ch][0]) * keep);
    std::memmove(h.Texts[ch], h.Texts[ch] + drop, sizeof(h.Texts[ch][0]) * keep);
  }
  for (int k = keep; k < used; ++k) h.Times[k].Time = -1.0;
}

// The caller keeps width between 1 and kHistoryTextLength - 1, which leaves room for the closing
// NUL.
void FillHistoryLine(const SampleValue& v, int width, int lutRange, HistoryValue* value, HistoryText* text) {
  value->Value = v.Value;
  value->State = v.State;
  value->Range = v.Range;
  value->Coupling = v.Coupling;
  value->DecPos = v.DecPos;

  // The text cut or blank-padded to exactly `width` characters.
  int k = 0;
  for (; k < width && k < static_cast<int>(sizeof v.Text) && v.Text[k]; ++k) text->Text[k] = v.Text[k];
  for (; k < width; ++k) text->Text[k] = ' ';
  text->Text[width] = 0;
  text->Range = (v.State == kStateValid && v.Range != lutRange) ? v.Range : 0;
}

}  // namespace

int AllocLiveRecords() {
  if (LiveRecords()) return 1;
  g_live.block = static_cast<LiveRecordBlock*>(std::calloc(1, sizeof(LiveRecordBlock)));
  if (!LiveRecords()) return 0;
  // Zeroed memory is not yet an empty history: a time of 0.0 counts as used, so the times must be
  // set to -1.0 first.
  ClearLiveRecords();
  return 1;
}

void FreeLiveRecords() {
  std::free(LiveRecords());
  g_live.block = nullptr;
}

// With head 0 and tail 149 the tail wraps to 0 and meets the head, which moves to 1. So 149
// samples stay and a full ring never looks empty.
void QueueAdvanceTail(SampleQueue& q) {
  q.Tail = QueueNext(q.Tail);
  if (q.Tail == q.Head) q.Head = QueueNext(q.Head);
}

void ClearLiveRecords() {
  if (!LiveRecords()) return;
  SampleQueue& q = LiveRecords()->Queue;
  q.Head = q.Tail = 0;
  // The ring slots keep their old contents; with head equal to tail nothing counts as queued.
  for (int ch = 0; ch < kInputChannels; ++ch) std::memset(&q.Slots[ch][kPreSampleSlot], 0, sizeof(SampleSlot));
  q.Times[kPreSampleSlot] = QueueTimeEntry{0.0, 0};
  for (QueueTimeEntry& e : LiveRecords()->History.Times) e.Time = -1.0;
}

XyPointSink SetXyPointSink(XyPointSink sink) {
  XyPointSink old = g_live.xySink;
  g_live.xySink = sink;
  return old;
}

int UpdateLiveHistory() {
  if (!LiveRecords()) return 0;
  SampleQueue& q = LiveRecords()->Queue;
  LiveHistory& h = LiveRecords()->History;
  const int count = QueuedSamples(q);
  if (count == 0) return 0;

  int used = UsedHistoryEntries(h);
  if (used + count > kLiveHistoryLength) {
    // With 150 entries used and 20 samples queued, drop is 10 and the new samples start at entry
    // 140.
    const int drop = used + count - kLiveHistoryLength;
    DropOldestEntries(h, used, drop);
    used -= drop;
  }

  const ChannelModelState& model = ChannelModel();
  int width = model.Digits + 2;
  if (width > kHistoryTextLength - 1) width = kHistoryTextLength - 1;
  if (width < 1) width = 1;
  const int lutRange = model.FunctionCount - 1;

  int pos = q.Head;
  for (int k = 0; k < count; ++k, pos = QueueNext(pos)) {
    const int entry = used + k;
    h.Times[entry] = q.Times[pos];
    for (int ch = 0; ch < kInputChannels; ++ch) {
      // Only the time is written for an inactive channel.
      if (!(model.ActiveChannelMask & (1u << ch))) continue;
      const SampleSlot& slot = q.Slots[ch][pos];
      for (int line = 0; line < kSampleLines; ++line)
        FillHistoryLine(slot.Line[line], width, lutRange, &h.Values[ch][entry][line], &h.Texts[ch][entry][line]);
    }
  }

  int points = 0;
  // Runs after the whole history append and walks the queue again from its head. Since the queue
  // is not emptied, a second call on the same queue would append the same samples again.
  if (g_live.xySink) {
    pos = q.Head;
    for (int k = 0; k < count; ++k, pos = QueueNext(pos))
      if (g_live.xySink(pos)) ++points;
  }
  return points;
}

void ClearAcquisitionWarnings() { AcqWarnings() = AcquisitionWarnings(); }
