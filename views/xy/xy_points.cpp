/*
 * Keeps the X-Y recorder's points in rings that share one head and one tail, and fills them from
 * two sides. Live samples are appended one at a time by AddXyLivePoint, while a recording is read
 * from the view position into emptied rings. BuildXyRecPoints picks the path by the host's file
 * mode, has the calculated slots evaluated and hands the index range to ScaleXyPoints. An offset
 * of kXyNoPoint marks an entry as still to be evaluated or converted, which lets a live build skip
 * finished points. The buffers must be allocated before XyRings or XyScreen is used.
 */
#include "views/xy/xy_points.h"

#include <cstdlib>
#include <cstring>

#include "acquisition/live_records.h"
#include "core/datafile/mdf_format.h"
#include "core/model/sample_text.h"
#include "core/settings/settings_state.h"
#include "views/common/channel_scales.h"
#include "views/common/view_state.h"

namespace {

struct XyModule {
  XyRingSet* rings = nullptr;
  XyScreenPoints* screen = nullptr;
  XyRecState state;
  XySlotList slots;
};
XyModule g_xy;

void EmptyValue(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  v->Value = kNoValueNumber;
}

// A value differs from a stored one as the eye sees it: its text, decimal
// position, coupling letter or range.
bool ShownDifferently(const SampleValue& a, const SampleValue& b) {
  return std::strncmp(a.Text, b.Text, sizeof a.Text) != 0 || a.DecPos != b.DecPos ||
         a.Coupling != b.Coupling || a.Range != b.Range;
}

// Head is the next entry to write, so the newest point lies just before it, at n - 1 once Head has
// wrapped to 0. The result means something only while Head and Tail differ.
int32_t Newest(const XyRecState& s, int32_t n) { return s.Head == 0 ? n - 1 : s.Head - 1; }

// Equal head and tail mean an empty store, so when the head catches up the oldest point is given
// up. A ring of n entries thus holds at most n - 1 points: with n = 10 the tenth append moves Tail
// from 0 to 1.
void Advance(XyRecState& s, int32_t n) {
  s.Head = XyNext(s.Head, n);
  if (s.Head == s.Tail) s.Tail = XyNext(s.Tail, n);
}

int DisplayWidth(int channel) {
  const int w = ChannelModel().DisplayDigits[channel];
  return w > 0 ? w : ChannelModel().Digits;
}

}  // namespace

int AllocXyRecBuffers() {
  // A repeated call keeps a buffer that exists and tries again only for a missing one.
  if (!g_xy.rings) g_xy.rings = static_cast<XyRingSet*>(std::calloc(1, sizeof(XyRingSet)));
  if (!g_xy.screen) g_xy.screen = static_cast<XyScreenPoints*>(std::calloc(1, sizeof(XyScreenPoints)));
  return g_xy.rings && g_xy.screen ? 1 : 0;
}

void FreeXyRecBuffers() {
  std::free(g_xy.rings);
  std::free(g_xy.screen);
  g_xy.rings = nullptr;
  g_xy.screen = nullptr;
}

XyRingSet& XyRings() { return *g_xy.rings; }
XyScreenPoints& XyScreen() { return *g_xy.screen; }
XyRecState& XyState() { return g_xy.state; }
XySlotList& XyShownSlots() { return g_xy.slots; }

// Slots that show the same input channel share its ring, while a calculated slot has its own: slot
// 2 with a calculated channel uses ring 12.
int XyRingOf(int slot) {
  const int c = g_xy.slots.Slots[slot].Channel;
  return c < kInputChannels ? c : kInputChannels + slot;
}

// Not a plain getter: a call can empty the store, so take the count before reading Head or Tail.
int32_t XyPointCount() {
  int32_t n = Settings().XyRecorder.PointCount;
  if (n < kXyMinPoints) n = kXyMinPoints;
  if (n > kXyMaxPoints) n = kXyMaxPoints;
  if (n != g_xy.state.StoreCount) {
    ClearXyRecPoints();
    g_xy.state.StoreCount = n;
  }
  return n;
}

void ResetXyRecorder() {
  XyRecState& s = g_xy.state;
  s.SelectedEntry = -1;
  s.CursorChannel = 0;
  s.CrosshairX = s.CrosshairY = 32767;
  s.CrosshairPlaced = 0;
  for (XySlotScale& slot : s.Slots) {
    slot.AxisOrigin = 0;
    slot.AxisDivisor = 1;
  }
  for (ChannelScaleState& cs : ChannelScales().Channels) {
    cs.UserScaleOn = 0;
    cs.UserScaleRange = 0;
  }
  ClearXyRecPoints();
}

void ClearXyRecPoints() {
  XyRecState& s = g_xy.state;
  ClearScaleSnapshot();
  // The entries keep their contents; equal indices alone make the store empty. The full mask makes
  // the next scaling start the shown axes afresh.
  s.Head = s.Tail = 0;
  s.RescaleMask = kXyRescaleAll;
  RowCursor().OwnerView = kOwnerNone;
}

int AddXyLivePoint(const SampleValue v[kInputChannels], double time, uint32_t mask) {
  if (!g_xy.rings) return 0;
  const int32_t n = XyPointCount();
  XyRecState& s = g_xy.state;
  XyRingSet& r = *g_xy.rings;
  // Only live channels that carry a reading are compared with the newest point, and one visible
  // change is enough. Into an empty store the sample goes unchecked.
  if (s.Head != s.Tail) {
    const int32_t last = Newest(s, n);
    bool fresh = false;
    for (int c = 0; c < kInputChannels && !fresh; ++c) {
      if (!(mask & (1u << c))) continue;
      if (v[c].State != kStateValid && v[c].State != kStateOverload) continue;
      fresh = ShownDifferently(v[c], r.Rings[c][last].Value);
    }
    if (!fresh) return 0;
  }
  for (int c = 0; c < kInputChannels; ++c) {
    // A channel outside the mask keeps whatever its ring held at this index, which is why
    // LivePoints blanks such inputs before feeding a formula.
    if (!(mask & (1u << c))) continue;
    r.Rings[c][s.Head] = {kXyNoPoint, time, -1, v[c]};
  }
  // Nothing is calculated here: the mark makes the next live build evaluate these entries.
  for (int i = kInputChannels; i < kXyRings; ++i) {
    XyPointEntry& e = r.Rings[i][s.Head];
    e.Offset = kXyNoPoint;
    e.Time = time;
    e.RecordOffset = -1;
    e.Value.State = kStateEmpty;
  }
  Advance(s, n);
  return 1;
}

int AddXyRecPoint(int queuePos) {
  LiveRecordBlock* live = LiveRecords();
  if (!live || queuePos < 0 || queuePos >= kQueueTimeEntries) return 0;
  const uint32_t mask = LiveMask();
  SampleValue v[kInputChannels];
  for (int c = 0; c < kInputChannels; ++c) v[c] = live->Queue.Slots[c][queuePos].Line[kLineSample];
  return AddXyLivePoint(v, live->Queue.Times[queuePos].Time, mask);
}

// ---------------------------------------------------------------------------
// Build

namespace {

class XyBuild {
 public:
  void Run();

 private:
  XyRange FileRecords();
  XyRange LivePoints();
  // Step 4 of one record: the slots' values; false when the record gives no
  // point (invalid X, fewer than two valid values).
  bool SlotValues(SampleValue* values);
  bool Repeats(const SampleValue* values) const;

  YtRecorderHost* host_ = nullptr;
  YtRecordSource* src_ = nullptr;
  YtCalcSource* calc_ = nullptr;
  XyRecState* s_ = nullptr;
  XyRingSet* r_ = nullptr;
  int32_t n_ = kXyMaxPoints;
  int slots_ = 0;
  uint32_t calcInputs_ = 0;
};

// Fills values by ring index, not by slot number. An overloaded input counts as a value, but a
// calculated result must be valid. Since a missing X returns early, a count of two means X and at
// least one Y.
bool XyBuild::SlotValues(SampleValue* values) {
  int valid = 0;
  bool failed = false;
  for (int s = 0; s < slots_; ++s) {
    const int c = g_xy.slots.Slots[s].Channel;
    const int i = XyRingOf(s);
    SampleValue& v = values[i];
    if (failed) {
      // A field that could not be decoded ends the record's values: the
      // later slots have none (not the previous record's).
      EmptyValue(&v);
      continue;
    }
    bool ok;
    if (c < kInputChannels) {
      // An empty field decodes to state 0 and only leaves its slot without a
      // value; a field that cannot be decoded ends the record's values.
      if (src_->RecordValue(c, 1, &v) != 0) {
        failed = true;
        EmptyValue(&v);
        if (s == 0) return false;
        continue;
      }
      if (v.State != kStateEmpty) FormatSampleValue(v, DisplayWidth(c));
      ok = v.State >= kStateValid;
    } else {
      EmptyValue(&v);
      const int k = c - kInputChannels;
      if (calc_ && k < calc_->Count()) calc_->Evaluate(k, &v);
      ok = v.State == kStateValid;
    }
    if (ok)
      ++valid;
    else if (s == 0)
      return false;
  }
  return valid >= 2;
}

// An empty slot is no difference, so a record is dropped when its remaining values look like the
// newest point, even if a Y has just vanished.
bool XyBuild::Repeats(const SampleValue* values) const {
  if (s_->Head == s_->Tail) return false;
  const int32_t last = Newest(*s_, n_);
  for (int s = 0; s < slots_; ++s) {
    const int i = XyRingOf(s);
    if (values[i].State == kStateEmpty) continue;
    if (ShownDifferently(values[i], r_->Rings[i][last].Value)) return false;
  }
  return true;
}

XyRange XyBuild::FileRecords() {
  s_->Head = s_->Tail = 0;
  int32_t stored = 0, r = 0;
  const uint32_t fileMask = host_->ChannelMask();
  const int32_t first = host_->ViewPosition();
  SampleValue values[kXyRings];
  for (SampleValue& v : values) EmptyValue(&v);
  // Stopping at n_ - 1 points keeps Head from meeting Tail, so the first point stays at index 0
  // and none is overwritten.
  while (src_ && stored < n_ - 1) {
    const int32_t record = first + r;
    const int got = src_->ReadRecord(record);
    // After a read error the points gathered so far are still returned and scaled.
    if (got < 0) {
      host_->SetWaitCursor(0);
      host_->PostCloseData();
      break;
    }
    if (got == 0) break;
    s_->LastRecordRead = record;
    const double t = src_->RecordTime();
    if (calc_ && calcInputs_) {
      // Only the formulas' inputs: no other input slot is read.
      for (int c = 0; c < kInputChannels; ++c) {
        if (!(calcInputs_ & (1u << c))) continue;
        SampleValue in;
        EmptyValue(&in);
        // A channel that the file lacks or that cannot be decoded goes in as empty, so a formula
        // never works with the previous record's input.
        if ((fileMask & (1u << c)) && src_->RecordValue(c, 1, &in) != 0) EmptyValue(&in);
        calc_->SetInput(c, in);
      }
    }
    if (!SlotValues(values) || Repeats(values)) {
      ++r;
      continue;
    }
    // The cursor takes the first kept record at or after its own: with cursor offset 7, and
    // records 7 and 8 dropped as repeats, it lands on the point of record 9.
    if (!s_->CrosshairPlaced && s_->CursorPoint == -1 && RowCursor().RecordOffset <= r)
      s_->CursorPoint = s_->Head;
    for (int s = 0; s < slots_; ++s) {
      const int i = XyRingOf(s);
      XyPointEntry& e = r_->Rings[i][s_->Head];
      e.Offset = kXyNoPoint;
      e.Time = t;
      e.Value = values[i];
    }
    // r also counts dropped records, so the offset leads back to the right record. Ring 0 carries
    // it even when no slot shows channel 0.
    r_->Rings[0][s_->Head].RecordOffset = r;
    Advance(*s_, n_);
    ++stored;
    ++r;
  }
  return {s_->Tail, s_->Head};
}

XyRange XyBuild::LivePoints() {
  const uint32_t mask = host_->ChannelMask();
  if (!s_->CrosshairPlaced && s_->CursorPoint == -1)
    s_->CursorPoint = s_->Head == s_->Tail ? -1 : Newest(*s_, n_);
  XyRange range = {s_->Tail, s_->Head};
  // With nothing stored, entry 0 borrows the published values so that the axes get a range. Head
  // and Tail stay 0, so the next live sample overwrites it.
  if (s_->Head == s_->Tail) {
    YtLiveSource* live = host_->Live();
    for (int c = 0; c < kInputChannels; ++c) {
      SampleValue& e = r_->Rings[c][0].Value;
      SampleValue now;
      EmptyValue(&now);
      if (live && (mask & (1u << c))) live->PublishedValue(c, &now);
      if ((mask & (1u << c)) && now.State >= kStateValid) {
        e.DecPos = now.DecPos;
        e.Coupling = now.Coupling;
        e.Range = now.Range;
        e.State = now.State;
        e.Value = now.Value;
      } else {
        e.State = kStateEmpty;
      }
    }
    r_->Rings[kInputChannels][0].Offset = kXyNoPoint;
    r_->Rings[kInputChannels][0].Time = 0;
    r_->Rings[kInputChannels][0].RecordOffset = -1;
    range = {0, 1};
  }
  // Resetting the offsets makes the loop below evaluate these entries again, and the mask bit
  // restarts the slot's axis for the new results.
  if (s_->CalcRebuild == 1) {
    s_->CalcRebuild = 0;
    for (int s = 0; s < slots_; ++s) {
      if (g_xy.slots.Slots[s].Channel < kInputChannels) continue;
      s_->RescaleMask |= 1u << (kInputChannels + s);
      for (int32_t e = range.From; e != range.To; e = XyNext(e, n_))
        r_->Rings[kInputChannels + s][e].Offset = kXyNoPoint;
    }
  }
  for (int s = 0; s < slots_ && calc_; ++s) {
    const int c = g_xy.slots.Slots[s].Channel;
    if (c < kInputChannels || c - kInputChannels >= calc_->Count()) continue;
    XyPointEntry* ring = r_->Rings[kInputChannels + s];
    for (int32_t e = range.From; e != range.To; e = XyNext(e, n_)) {
      // An entry with an offset was evaluated by an earlier build. One without a valid result gets
      // the mark again in scaling, so it is evaluated on each build.
      if (ring[e].Offset != kXyNoPoint) continue;
      for (int in = 0; in < kInputChannels; ++in) {
        if (!(calcInputs_ & (1u << in))) continue;
        SampleValue v = r_->Rings[in][e].Value;
        if (!(mask & (1u << in))) EmptyValue(&v);
        calc_->SetInput(in, v);
      }
      SampleValue out;
      EmptyValue(&out);
      calc_->Evaluate(c - kInputChannels, &out);
      ring[e].Value = out;
    }
  }
  return range;
}

void XyBuild::Run() {
  host_ = YtHost();
  if (!host_ || !g_xy.rings) return;
  // Must come before the indices are used, because a changed N empties the store.
  n_ = XyPointCount();
  src_ = host_->Records();
  calc_ = host_->Calc();
  s_ = &g_xy.state;
  r_ = g_xy.rings;
  slots_ = g_xy.slots.Count < kXySlots ? g_xy.slots.Count : kXySlots;
  ChannelModelState& m = ChannelModel();
  if (m.Channels)
    for (int c = 0; c < kChannelCount; ++c) m.Channels->Published(c).ChangeWord = 0;
  s_->CursorPoint = -1;
  // Switched off at the end of the scaling pass, or earlier when reading a record fails.
  host_->SetWaitCursor(1);
  calcInputs_ = 0;
  if (calc_) {
    for (int s = 0; s < slots_; ++s) {
      const int c = g_xy.slots.Slots[s].Channel;
      if (c >= kInputChannels && c - kInputChannels < calc_->Count())
        calcInputs_ |= static_cast<uint32_t>(calc_->InputMask(c - kInputChannels));
    }
    calcInputs_ &= 0x3FF;
    calc_->ClearSlots();
  }
  const XyRange range = host_->FileMode() ? FileRecords() : LivePoints();
  ScaleXyPoints(range);
}

}  // namespace

void BuildXyRecPoints() {
  XyBuild build;
  build.Run();
}

void ClampXyWindowStart() {
  YtRecorderHost* host = YtHost();
  int32_t count = host ? host->RecordCount() : 0;
  if (count < 0) count = -count;
  int32_t first = host ? host->ViewPosition() : ViewPosition();
  if (first < 0) {
    first = 0;
  } else {
    // A build holds at most N - 1 points, so this is the last start that can still fill it: 5000
    // records with N = 1000 give 4001, leaving records 4001 to 4999. With 500 records the result
    // is negative and the start becomes 0.
    const int32_t last = count - XyPointCount() + 1;
    const int32_t limit = last > 0 ? last : 0;
    if (first > limit) first = limit;
  }
  if (host)
    host->SetViewPosition(first);
  else
    ViewPosition() = first;
}

// The caller's array needs room for kXySlots entries.
int GetXyListChannels(ViewChannelSlot* out) {
  const int n = g_xy.slots.Count < kXySlots ? g_xy.slots.Count : kXySlots;
  for (int s = 0; s < n; ++s) {
    out[s].Channel = g_xy.slots.Slots[s].Channel;
    out[s].SubValue = 1;
  }
  return n;
}
