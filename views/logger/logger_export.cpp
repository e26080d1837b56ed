#include "views/logger/logger_export.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/formula/calc_channels.h"
#include "core/model/time_base.h"
#include "views/logger/logger_view.h"

// ---------------------------------------------------------------------------
// Sinks

bool ClipBlock::Grow(size_t want) {
  if (want <= size) return true;
  if (data && !owned) return false;
  char* p = static_cast<char*>(std::realloc(data, want));
  if (!p) return false;
  std::memset(p + size, 0, want - size);
  data = p;
  size = want;
  owned = true;
  return true;
}

ClipBlock::~ClipBlock() {
  if (owned) std::free(data);
}

bool ClipBlock::Write(const char* text, size_t n) {
  // Room for the text and its zero; grow by half again at least, so that a
  // long copy reallocates only a few times.
  if (length + n + 1 > size) {
    size_t want = size + size / 2;
    if (want < length + n + 1) want = length + n + 1;
    if (!Grow(want) && !Grow(length + n + 1)) return false;
  }
  std::memcpy(data + length, text, n);
  length += n;
  data[length] = 0;
  return true;
}

long AppendClipText(ClipBlock& block, const char* text) {
  const size_t n = std::strlen(text);
  if (!block.Write(text, n)) return -1;
  return static_cast<long>(n);
}

bool FileSink::Write(const char* text, size_t n) { return n == 0 || std::fwrite(text, 1, n, file) == n; }

// ---------------------------------------------------------------------------
// Plan

ClipPlan PlanClipboardCopy(int32_t a, int32_t b, int columns, int sampleLength, int timeMode) {
  ClipPlan p;
  p.first = a < b ? a : b;
  if (p.first < 0) p.first = 0;
  p.end = (a < b ? b : a) + 1;
  if (p.end < p.first) p.end = p.first;
  p.requested = p.end - p.first;
  if (p.requested > kClipMaxRecords) {
    p.cut = true;
    p.end = p.first + kClipMaxRecords;
  }
  const double perRecord = 2.0 + columns * (sampleLength + 1.0) + (timeMode == 0 ? 21 : 30);
  p.estimate = perRecord * (p.end - p.first);
  if (p.estimate > kClipMaxEstimate) {
    p.tooLarge = true;
    return p;
  }
  p.size = static_cast<size_t>(p.estimate + 0.5) + static_cast<size_t>((columns * 33 + 2) * 3);
  p.ask = p.size > static_cast<size_t>(kClipAskBytes);
  return p;
}

// ---------------------------------------------------------------------------
// Text

namespace {

// Lines assembled in a block that goes to the sink in one piece when it is
// full (about 64 KiB) and at the end: a long export makes a few large writes
// instead of one per line. Each line has the room a line always had; what
// would run past it is left out, as before.
struct Lines {
  static constexpr size_t kLineRoom = kLoggerMaxColumns * 64 + 128;
  static constexpr size_t kBlock = 1 << 16;
  std::vector<char> text = std::vector<char>(kBlock + kLineRoom);
  size_t start = 0;  // where the line being assembled begins
  size_t n = 0;
  void Add(const char* s, size_t k) {
    if (n - start + k >= kLineRoom) return;
    std::memcpy(text.data() + n, s, k);
    n += k;
  }
  void Add(const char* s) { Add(s, std::strlen(s)); }
  void Field(const char* s, size_t k) {
    if (n - start + 1 < kLineRoom) text[n++] = '\t';
    if (k)
      Add(s, k);
    else
      Add(" ", 1);
  }
  void Field(const char* s) { Field(s, std::strlen(s)); }
  // Ends the line; a full block is written.
  bool End(ExportSink& sink) {
    Add("\r\n", 2);
    start = n;
    return n < kBlock || Flush(sink);
  }
  bool Flush(ExportSink& sink) {
    const bool ok = n == 0 || sink.Write(text.data(), n);
    n = start = 0;
    return ok;
  }
};

bool IsCalc(const ViewChannelSlot& s) { return s.Channel >= kInputChannels; }

// The last reading of one column and its cell text. An instrument's reading
// often stays the same over many records; a reading equal in every byte to
// the last one, with the same width, gives the same cell (the channel model
// does not change during an export), so its text is taken again instead of
// being formatted once more.
struct CellMemo {
  SampleValue value;
  int width = 0;
  bool valid = false;
  char cell[kLoggerCellSize];
  size_t length = 0;

  // The cell text; its length in *n.
  const char* Text(const SampleValue& v, int w, char sep, size_t* n) {
    if (!valid || w != width || std::memcmp(&v, &value, sizeof v) != 0) {
      std::memcpy(&value, &v, sizeof v);
      width = w;
      valid = true;
      ExportCellText(v, w, sep, cell, sizeof cell);
      length = std::strlen(cell);
    }
    *n = length;
    return cell;
  }
};

}  // namespace

bool WriteExportHeader(ExportSink& sink) {
  const LoggerLayout& L = Logger();
  LoggerHost* h = LoggerData();
  Lines line;
  line.Add(" ");
  for (int i = 0; i < L.ColumnCount; ++i) {
    const ViewChannelSlot& c = L.Columns[i];
    line.Field(IsCalc(c) ? h->CalcLabel(c.Channel - kInputChannels) : h->InputLabel(c.Channel));
  }
  if (!line.End(sink)) return false;
  line.Add(" ");
  for (int i = 0; i < L.ColumnCount; ++i) {
    const ViewChannelSlot& c = L.Columns[i];
    char unit[kLoggerCellSize] = "";
    if (IsCalc(c)) {
      const char* u = h->CalcUnit(c.Channel - kInputChannels);
      std::snprintf(unit, sizeof unit, "%s", u ? u : "");
    } else {
      SampleValue current = {};
      h->CurrentReading(c.Channel, &current);
      InputUnitText(current, L.LastFunction[c.Channel], h->LinearisationUnit(c.Channel), unit, sizeof unit);
    }
    line.Field(unit);
  }
  if (!line.End(sink)) return false;
  line.Add(" ");
  const bool subs = h->ValueLines() > 1;
  for (int i = 0; i < L.ColumnCount; ++i) {
    const ViewChannelSlot& c = L.Columns[i];
    const int sub = c.SubValue >= 0 && c.SubValue <= 2 ? c.SubValue : 1;
    line.Field(!IsCalc(c) && subs ? L.SubLabels[sub] : " ");
  }
  return line.End(sink) && line.Flush(sink);
}

int WriteLoggerExport(int32_t first, int32_t end, ExportSink& sink) {
  const LoggerLayout& L = Logger();
  LoggerHost* h = LoggerData();
  if (!h) return kExportCalcFailed;
  const int32_t mask = AllCalcMask();
  if (!WriteExportHeader(sink)) return kExportWriteFailed;

  double lastTime = kCalcNoValue;
  if (mask & ~(kCalcMaskInputs | kCalcMaskDt)) {
    if (!h->CalcStateAt(first, 1, &lastTime)) return kExportCalcFailed;
  } else if (mask & kCalcMaskDt) {
    if (!h->CalcStateAt(first, 0, &lastTime)) return kExportCalcFailed;
  }

  const char sep = h->DecimalSeparator();
  Lines line;
  CellMemo memo[kLoggerMaxColumns];
  // Whether the memos hold the cells of the record read before this one: a
  // channel whose fields repeat that record's then takes its cell again
  // without its reading being decoded and compared.
  bool memosOfLastRead = false;
  for (int32_t n = first; n < end; ++n) {
    const int got = h->ReadRecord(n);
    if (got < 0) {
      // The lines before the failed record are exported all the same.
      const bool written = line.Flush(sink);
      h->PostCloseData();
      return written ? kExportReadError : kExportWriteFailed;
    }
    double t = -1.0;
    if (got == 0) {
      lastTime = kCalcNoValue;
      if (mask & kCalcMaskDt) h->CalcSetDt(kCalcNoValue);
    } else {
      t = h->RecordTime();
      if (mask & kCalcMaskDt) {
        double dt = kCalcNoValue;
        if (lastTime < kCalcNoValue && t - lastTime >= 0) dt = t - lastTime;
        h->CalcSetDt(dt);
        lastTime = t;
      }
    }
    const bool memosOfRecordBefore = memosOfLastRead;
    memosOfLastRead = got == 1 && t >= 0;
    if (t >= 0) {
      const uint32_t repeated = memosOfRecordBefore ? h->RepeatedChannels() : 0;
      line.Add(FormatTime(t, nullptr, 0));
      for (int c = 0; c < kInputChannels; ++c) {
        if (!(mask & (1 << c))) continue;
        SampleValue v = {};
        v.Value = kNoValueNumber;
        if (L.ChannelMask & (1u << c)) h->RecordValue(c, 1, &v);
        h->CalcSetInput(c, v);
      }
      for (int i = 0; i < L.ColumnCount; ++i) {
        const ViewChannelSlot& c = L.Columns[i];
        char cell[kLoggerCellSize];
        if (IsCalc(c)) {
          h->CalcEvaluate(c.Channel - kInputChannels, cell, sizeof cell);
        } else {
          const int width = h->DisplayWidth(c.Channel);
          if ((repeated >> c.Channel & 1u) && memo[i].valid && memo[i].width == width) {
            line.Field(memo[i].cell, memo[i].length);
            continue;
          }
          SampleValue v = {};
          h->RecordValue(c.Channel, c.SubValue, &v);
          size_t length;
          const char* text = memo[i].Text(v, width, sep, &length);
          line.Field(text, length);
          continue;
        }
        line.Field(cell);
      }
    }
    if (!line.End(sink)) return kExportWriteFailed;
  }
  return line.Flush(sink) ? kExportDone : kExportWriteFailed;
}
