// The views' data host and the fold of a run of records.
#include "views/common/view_data.h"

namespace {

YtRecorderHost* g_host = nullptr;

}  // namespace

YtRecorderHost* SetYtRecorderHost(YtRecorderHost* host) {
  YtRecorderHost* old = g_host;
  g_host = host;
  return old;
}
YtRecorderHost* YtHost() { return g_host; }

// ---------------------------------------------------------------------------
// Folding the records between two points

void FoldRecordNumbers(YtRecordSource* source, YtRecordFold* fold, bool previousTaken) {
  const uint32_t repeated = previousTaken ? source->RepeatedChannels() : 0;
  for (int c = 0; c < kInputChannels; ++c) {
    if (!(fold->Channels & (1u << c)) || (repeated & (1u << c))) continue;
    // The mean is decoded when its gaps are marked or when a minimum or
    // maximum field without a value stands in need of it.
    SampleNumber v3[3];
    bool meanRead = fold->MeanGaps;
    source->RecordNumbers(c, meanRead ? 7 : 5, v3);
    const SampleNumber& mean = v3[1];
    if (meanRead && mean.State < kStateValid) fold->Gap[c][1] = 1;
    for (int sv = 0; sv < 3; sv += 2) {
      const SampleNumber* pv = &v3[sv];
      if (pv->State < kStateValid) {
        fold->Gap[c][sv] = 1;
        if (!meanRead) {
          source->RecordNumbers(c, 2, v3);
          meanRead = true;
        }
        pv = &mean;
      }
      const SampleNumber& v = *pv;
      if (v.State != kStateValid && v.State != kStateOverload) continue;
      SampleNumber& acc = sv == 0 ? fold->Min[c] : fold->Max[c];
      if (acc.State == kStateEmpty || (sv == 0 ? v.Value < acc.Value : v.Value > acc.Value)) acc = v;
    }
  }
}

int YtRecordSource::FoldRecords(int32_t from, int32_t to, YtRecordFold* fold) {
  bool previousTaken = false;
  for (int32_t k = from; k < to; ++k) {
    const int got = ReadRecord(k);
    fold->LastRead = k;
    if (got < 0) return got;
    if (got == 0) {
      previousTaken = false;
      continue;
    }
    FoldRecordNumbers(this, fold, previousTaken);
    previousTaken = true;
  }
  return 1;
}
