#include "readout/sample_fit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_temp_files.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/time_base.h"

namespace {

constexpr int32_t kOverloadCount = 999000000;

struct FitModule {
  const AdapterFitTables* adapter = nullptr;
  SampleLutFn lut = nullptr;
  SampleValue last[kReduceChannels][kReduceSlots] = {};
  double lastTime[kReduceChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
FitModule Fit;

int64_t Pow10(int e) {
  int64_t p = 1;
  for (int i = 0; i < e && i < 18; ++i) p *= 10;
  return p;
}

int ClampRow(int row, const FitFamily& f) { return row >= 0 && row <= f.functionCount ? row : 0; }

const FunctionEntry& Row(int row, const FitFamily& f) { return f.functions[ClampRow(row, f)]; }

int RowExponent(int row, const FitFamily& f) {
  const FunctionEntry& e = Row(row, f);
  const int q = e.Quantity >= 0 && e.Quantity < f.quantityCount ? e.Quantity : 0;
  return f.quantities[q].BasePower + 3 * e.Prefix;
}

// An alternative row of `row` whose factor is `ratio` times its own, or -1.
int AlternativeWithRatio(int row, double ratio, const FitFamily& f) {
  const FunctionEntry& e = Row(row, f);
  for (int i = 0; i < e.AltCount && i < kMaxAltRanges; ++i) {
    const int alt = e.AltRanges[i];
    if (alt < 0 || alt > f.functionCount) continue;
    if (std::fabs(f.functions[alt].Factor - ratio * e.Factor) < 0.1) return alt;
  }
  return -1;
}

void FitStream(SourceState& source, SampleValue* sample, const FitFamily& f) {
  const int N = f.digits;
  int64_t v = std::llabs(static_cast<int64_t>(source.Mantissa));
  int row = ClampRow(source.FunctionRow, f);
  int p = 0;
  if (v < kOverloadCount) {
    const bool textImage = source.SourceSubtype == kSubtypeTextImage;
    const int code = source.ExponentCode;
    int d = code / 100 - RowExponent(row, f);
    p = std::abs(code % 100) + 1;
    if (textImage) {
      const int largest = LargestDecimalPosition(Row(row, f));
      while (p > largest + 1) {
        --p;
        ++d;
      }
    } else {
      if (p >= N) p = 0;
      if (row == 38 && d == 0 && (p == 0 || p > 3) && v > f.limitCount / 10) {
        p = (p ? p : N) - 2;
        v /= 10;
        d = 3;
      }
    }
    // Range switching among the row's alternatives, three decades at a time.
    while (d < -2 || d > 2) {
      const int alt = AlternativeWithRatio(row, d >= 3 ? 1000.0 : 0.001, f);
      if (alt < 0) break;
      row = alt;
      d += d >= 3 ? -3 : 3;
    }
    if (textImage) {
      // The full scale's digits above decide whether a value moves to a
      // finer range (1 V read in volts becomes 1000.00 mV). In the row it
      // has now, a value takes no more integer digits than the data file
      // keeps for that row, whose reader cuts a larger decimal position:
      // 1000 V in a 6000-count volts row without a coarser range is written
      // 1000.00, not 01000.0, which would read back as 100 V. Digits that do
      // not fit there go to a coarser range, or beyond the display make the
      // value an overload. The limit holds after a switch to a finer range
      // as well, as it does for every later sample of the stream, which
      // starts from that row.
      const int largest = LargestFileDecimalPosition(Row(row, f));
      while (p > largest + 1) {
        --p;
        ++d;
      }
      while (d > 0 && p < largest + 1 && p < N) {
        ++p;
        --d;
      }
      if (v == 0 && d > 0) d = 0;
      while (d > 0 && v <= f.limitCount / 100) {
        v *= 10;
        --d;
      }
      while (d > 0) {
        const int alt = AlternativeWithRatio(row, 1000.0, f);
        if (alt < 0) break;
        row = alt;
        d -= 3;
      }
      while (d < 0 && p > 1) {
        --p;
        ++d;
      }
      while (d < 0 && v > 0) {
        v /= 10;
        ++d;
      }
      if (d < 0) d = 0;
      const int64_t limit = static_cast<int64_t>(f.limitValue * 10 + 0.1) * Pow10(N - 2);
      if (d > 0 || v > limit) v = kOverloadCount;
      if (p >= N) p = 0;
    } else {
      while (d > 0 && p > 0 && p < N) {
        ++p;
        --d;
      }
      if (v == 0 && d > 0) d = 0;
      while (d > 0 && v < Pow10(N - 1)) {
        v *= 10;
        --d;
      }
      while (d < 0 && (p == 0 || p > 1)) {
        ++d;
        p = p == 0 ? N - 1 : p - 1;
      }
      while (d < 0 && v > 0) {
        v /= 10;
        ++d;
      }
      if (d < 0) d = 0;
      if (d > 0 || v >= Pow10(N)) v = kOverloadCount;
    }
  }
  source.Mantissa = static_cast<int32_t>(source.Mantissa < 0 ? -v : v);
  source.FunctionRow = row;
  sample->DecPos = p;
  sample->Coupling = Row(row, f).DefCoupling;
  sample->Range = row;
}

void FitAdapter(SourceState& source, SampleValue* sample, const FitFamily& f) {
  static const int kModulus[4] = {5, 6, 14, 42};
  int decPos = 0;
  int row = 0;
  const AdapterFitTables* t = Fit.adapter;
  const int code = source.FunctionRow;
  const int range = source.ExponentCode;
  if (t && code >= 0 && code < t->codes && range >= 0 && range < 10) {
    const uint8_t* entry = (f.family == kFamilyI ? t->familyI : t->others)[code];
    const int flag = source.ExtendedFlag >= 0 && source.ExtendedFlag < 4 ? source.ExtendedFlag : 0;
    decPos = entry[2 * range] % kModulus[flag];
    row = ClampRow(entry[2 * range + 1], f);
  }
  sample->DecPos = decPos;
  sample->Range = row;
  sample->Coupling = Row(row, f).DefCoupling;
}

}  // namespace

FitFamily CurrentFitFamily() {
  const ChannelModelState& m = ChannelModel();
  FitFamily f;
  f.digits = m.Digits > 0 && m.Digits <= kMaxDisplayDigits ? m.Digits : 5;
  f.limitCount = m.Display.MaxDisplayCount;
  f.limitValue = m.Display.BaseDigitPlus;
  f.family = m.Family;
  static const FunctionEntry kNone[1] = {};
  static const QuantityEntry kNoQuantity[1] = {};
  f.functions = m.Functions ? m.Functions : kNone;
  f.functionCount = m.Functions ? m.FunctionCount : 0;
  f.quantities = m.Quantities ? m.Quantities : kNoQuantity;
  f.quantityCount = m.Quantities ? m.QuantityCount : 1;
  return f;
}

int LargestDecimalPosition(const FunctionEntry& row) {
  int digits = 1;
  for (int32_t n = row.FullScale; n >= 10; n /= 10) ++digits;
  return digits;
}

int LargestFileDecimalPosition(const FunctionEntry& row) { return LargestFieldPoint(row) - 1; }

void SetAdapterFitTables(const AdapterFitTables* tables) { Fit.adapter = tables; }
void SetSampleLutHook(SampleLutFn fn) { Fit.lut = fn; }

void NormalizeSample(SourceState& source, SampleValue* sample, int channel) {
  NormalizeSample(source, sample, channel, CurrentFitFamily());
}

void NormalizeSample(SourceState& source, SampleValue* sample, int channel, const FitFamily& f) {
  if (source.Kind == kSourceWorkStream)
    FitStream(source, sample, f);
  else
    FitAdapter(source, sample, f);
  const int row = sample->Range;
  int64_t c = source.Mantissa;
  if ((f.family == kFamilyI && (row == 1 || row == 2)) || (f.family == kFamilyA && (row == 22 || row == 4)))
    c = std::llabs(c);
  if (std::llabs(c) > 998999999) {
    sample->State = kStateOverload;
    sample->Mantissa = (Row(row, f).Signed && c < 0) ? kMantissaNegOverload : kMantissaOverload;
  } else {
    sample->State = kStateValid;
    if (f.family == kFamilyI && source.Kind != kSourceWorkStream && source.ExtendedFlag == 0) c *= 10;
    // A one-sided function (AC values, resistance) has no negative reading:
    // 0, as a live reading of it becomes. Its field could not keep the sign.
    if (c < 0 && !Row(row, f).Signed) c = 0;
    sample->Mantissa = static_cast<int32_t>(c);
  }
  if (channel >= 0 && channel < kInputChannels && Fit.lut) Fit.lut(channel, sample);
}

int ScaleExponent(const SampleValue& s, const FitFamily& f) {
  const int p = s.DecPos;
  return 3 * Row(s.Range, f).Prefix + (p == 0 ? f.digits - 1 : p - 1);
}

void InterpolateSample(const SampleValue& a, double ta, const SampleValue& b, double tb, SampleValue* out,
                       double t) {
  InterpolateSample(a, ta, b, tb, out, t, CurrentFitFamily());
}

void InterpolateSample(const SampleValue& a, double ta, const SampleValue& b, double tb, SampleValue* out,
                       double t, const FitFamily& f) {
  *out = a;
  if (a.State == kStateEmpty || b.State == kStateEmpty) {
    out->State = kStateEmpty;
    out->Mantissa = kMantissaNoValue;
    return;
  }
  if (a.State == kStateOverload || b.State == kStateOverload) {
    const SampleValue& o = a.State == kStateOverload ? a : b;
    out->State = kStateOverload;
    out->Mantissa = o.Mantissa;
    out->DecPos = o.DecPos;
    return;
  }
  int64_t ma = a.Mantissa;
  int64_t mb = b.Mantissa;
  const int e = ScaleExponent(a, f) - ScaleExponent(b, f);
  if (e > 0) {
    out->DecPos = a.DecPos;
    out->Range = a.Range;
    mb = e >= f.digits ? 0 : mb / Pow10(e);
  } else if (e < 0) {
    out->DecPos = b.DecPos;
    out->Range = b.Range;
    ma = -e >= f.digits ? 0 : ma / Pow10(-e);
  }
  const double span = tb - ta;
  const double x = span != 0 ? (t - ta) / span * static_cast<double>(mb - ma) : 0.0;
  out->Mantissa = static_cast<int32_t>(ma + static_cast<int64_t>(std::round(x)));
}

void FormatSampleDigits(SampleValue& sample) {
  FormatSampleDigits(sample, CurrentFitFamily(), DecimalSeparator());
}

void FormatSampleDigits(SampleValue& s, const FitFamily& f, char separator) {
  const int N = f.digits;
  const int p = s.DecPos ? s.DecPos : N;
  const char sign = s.Mantissa < 0 ? '-' : ' ';
  if (s.State == kStateValid) {
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%0*lld", N, std::llabs(static_cast<long long>(s.Mantissa)));
    int n = 0;
    s.Text[n++] = sign;
    const int count = static_cast<int>(std::strlen(digits));
    for (int i = 0; i < count && n < static_cast<int>(sizeof(s.Text)) - 2; ++i) {
      s.Text[n++] = digits[i];
      if (i + 1 == p && p < N) s.Text[n++] = separator ? separator : '.';
    }
    s.Text[n] = 0;
  } else if (s.State == kStateOverload) {
    s.Text[0] = sign;
    std::strcpy(s.Text + 1, "  0L  ");
  } else {
    s.Text[0] = 0;
  }
}

double ReduceMinAvgMax(int channel, int slot, SampleValue* triple, SampleValue sample, double time) {
  return ReduceMinAvgMax(channel, slot, triple, sample, time, ChannelHost().SamplingInterval(),
                         CurrentFitFamily());
}

double ReduceMinAvgMax(int c, int s, SampleValue* T, SampleValue x, double t, double r, const FitFamily& f) {
  if (c < 0 || c >= kReduceChannels || s < 0 || s >= kReduceSlots) return 0;
  SampleValue& last = Fit.last[c][s];
  if (!T) {
    last.State = kStateEmpty;
    Fit.lastTime[c] = -1;
    return 0;
  }
  if (x.State == kStateEmpty) {
    last.State = kStateEmpty;
    return 0;
  }
  x.Value = x.Mantissa;
  if (x.State == kStateOverload) {
    for (int i = 0; i < 3; ++i)
      if (T[i].State == kStateEmpty) T[i] = x;
    T[x.Mantissa < 0 ? 0 : 2] = x;
    T[1] = x;
    last.State = kStateEmpty;
    return 0;
  }
  if (x.State != kStateValid) return 0;
  double w = 0;
  for (int i = 0; i < 3; ++i) {
    SampleValue& L = T[i];
    SampleValue y = x;
    if (L.State == kStateEmpty) {
      L = x;
      if (i == 1) {
        L.Value = x.Value;
        last = x;
        Fit.lastTime[c] = t;
        w = 1;
      }
      continue;
    }
    if (L.State != kStateValid) continue;  // an overload line stays so
    const int e = ScaleExponent(y, f) - ScaleExponent(L, f);
    if (e > 0) {
      L.DecPos = y.DecPos;
      L.Range = y.Range;
      if (i == 1) {
        L.Value /= std::pow(10.0, e);
        // The last sample's value fills a gap before this sample: it goes
        // into the coarser steps with the sum it belongs to.
        last.Value /= std::pow(10.0, e);
      } else {
        L.Mantissa = e >= f.digits ? 0 : static_cast<int32_t>(L.Mantissa / Pow10(e));
      }
    } else if (e < 0) {
      y.DecPos = L.DecPos;
      y.Range = L.Range;
      if (i == 1)
        y.Value /= std::pow(10.0, -e);
      else
        y.Mantissa = -e >= f.digits ? 0 : static_cast<int32_t>(y.Mantissa / Pow10(-e));
    }
    if (i == 0) {
      if (y.Mantissa < L.Mantissa) L = y;
    } else if (i == 2) {
      if (y.Mantissa > L.Mantissa) L = y;
    } else {
      w = 1;
      if (last.State == kStateValid && r > 0) {
        if (Fit.lastTime[c] < 0) Fit.lastTime[c] = t - r;
        w = FloorTime((t - Fit.lastTime[c]) / r);
        if (w < 1) w = 1;
      }
      L.Value += y.Value;
      if (w > 1) L.Value += (w - 1) * (last.Value + y.Value) / 2;
      L.Mantissa = 0;
      last = y;
      Fit.lastTime[c] = t;
    }
  }
  return w;
}

int OpenConversionOutput(ConversionUi& ui, FileHandle* output) {
  MakeRecordingTempName();
  RecordingInfo& r = Recording();
  // The converted file begins with its header line, without a text part: its
  // data start at 0, not where they started in the file opened or saved
  // before, whose text part the reader would otherwise skip here too.
  r.dataPosition = 0;
  *output = r.fileName[0] ? FileOpenWrite(r.fileName, r.fullPath, 1) : kNoFile;
  if (*output != kNoFile) {
    // Shown as saved data, the output goes once they are saved elsewhere or
    // closed.
    NoteConversionOutput(r.fullPath);
    return 1;
  }
  ui.RemoveWaitCursor();
  ui.CloseImageFiles(1);
  ui.FileMessage(kMessageCannotCreate, r.fileName);
  return -1;
}

int AppendOutputRecord(ConversionSink& sink, uint8_t* buffer, const uint8_t* record, int recordSize,
                       int* pending) {
  if (recordSize < 0 || recordSize > kRecordBufferSize) return 0;
  if (*pending + recordSize > kRecordBufferSize) {
    if (!sink.Write(buffer, *pending)) {
      sink.WriteFailed();
      return 0;
    }
    *pending = 0;
  }
  std::memcpy(buffer + *pending, record, recordSize);
  *pending += recordSize;
  return 1;
}

int ParseValueText(SourceState& record, const char* text) {
  return ParseValueText(record, text, CurrentFitFamily());
}

int ParseValueText(SourceState& r, const char* text, const FitFamily& f) {
  if (!text) return 0;
  // An overload takes its sign from the text's first character: "-OL" is the
  // negative overload of the line protocol's meters and of their memories,
  // as "-0.320000E38" is. "OT" is always the negative one.
  const bool overload = std::strstr(text, "E38") || std::strstr(text, "OL");
  if (overload || std::strstr(text, "OT")) {
    const bool negative = !overload || text[0] == '-';
    r.Mantissa = negative ? -kOverloadCount : kOverloadCount;
    r.SignFlag = negative ? 1 : 0;
    r.ParsedExponentCode = 0;
    return 1;
  }
  const int N = f.digits;
  const int64_t top = Pow10(N - 1);
  int sign = 0;    // 0 none yet, 1 plus, -1 minus
  int digits = 0;  // digits taken into the mantissa, at most N
  int p = -1;      // index of the last integer digit; -1 no point yet
  int64_t mantissa = 0;
  int exponent = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == '-' || *c == '+') {
      if (sign != 0) return 0;
      sign = *c == '-' ? -1 : 1;
    } else if (*c == '.') {
      if (digits == 0 || p >= 0) return 0;
      p = digits - 1;
    } else if (*c >= '0' && *c <= '9') {
      const int d = *c - '0';
      if (digits < N) {
        mantissa = mantissa * 10 + d;
        ++digits;
      } else if (mantissa < top) {
        // Leading zeros took places: the digit still counts.
        if (p < 0) {
          mantissa = mantissa * 10 + d;
        } else if (p > 0) {
          mantissa = mantissa * 10 + d;
          --p;
        }
      } else if (p < 0) {
        return 0;  // more integer digits than the display has
      }
    } else if (*c == 'E' || *c == 'e') {
      // Up to ten characters, bounded: "E4294967296" is out of range in
      // every build, not E0 where atoi wraps it.
      char field[11] = {};
      std::strncpy(field, c + 1, 10);
      exponent = ReadBoundedInteger(field, 10);
      // A zero that is not written as a number ("E", "Ex", "E+") is no
      // exponent; a signed zero ("E+00", as the loggers write every value
      // between 0.1 and 1 of its unit) is one.
      if ((exponent == 0 && !StartsWithNumber(field)) || exponent < -kValueTextMaxExponent ||
          exponent > kValueTextMaxExponent)
        return 0;
      break;
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  if (r.FunctionRow == 38 || p < 0) p = digits - 1;
  for (int i = digits; i < N; ++i) mantissa *= 10;
  while (p < N - 1 && mantissa > f.limitCount / 10) {
    mantissa /= 10;
    ++p;
  }
  if (r.SourceSubtype == kSubtypeTextImage) {
    exponent -= (N - 1) - p;
    p = N - 1;
  }
  const bool negative = sign < 0;
  r.Mantissa = static_cast<int32_t>(negative ? -mantissa : mantissa);
  r.ParsedExponentCode = exponent >= 0 ? exponent * 100 + p : exponent * 100 - p;
  r.SignFlag = negative ? 1 : 0;
  return 1;
}

int ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) {
  SourceState record = {};
  record.FunctionRow = function;
  record.Kind = kSourceWorkStream;
  record.SourceSubtype = deviceKind;
  if (!ParseValueText(record, text)) return 0;
  record.ExponentCode = record.ParsedExponentCode;
  NormalizeSample(record, out, -1);
  return 1;
}
