// The channel windows' records, refresh rules and geometry.
#include "views/channels/channel_display.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"
#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The position of a letter here is its offset from kGlyphPrefixBase, so 'p' gives +0 and 'm' gives
// +3. Reordering the string would show wrong prefixes. The hex escape ends before 'm' only because
// 'm' is no hex digit.
const char kPrefixLetters[] = "pn\xB5mkMGTu";

// One past the last table row marks a calculated value. The last row itself, count - 1, stands for
// an input channel whose unit is its Luts label.
bool IsCalcRange(int range) { return range == FunctionEntryCount(); }

// A blank clears the glyph, while an unknown letter keeps the one shown before.
int CouplingGlyphOf(char c, int old) {
  switch (c) {
    case ' ': return 0;
    case 'A': return 1;
    case 'D': return 2;
    case 'C': return 3;
    default: return old;
  }
}

int EventGlyphOf(int family, int range) {
  if ((family == kFamilyA || family == kFamilyI) && range >= 23 && range <= 25) return 1;
  if (family == kFamilyR) {
    if (range >= 47 && range <= 49) return 2;
    if (range == 50 || range == 51) return 3;
    if (range >= 52 && range <= 60) return 4;
  }
  return 0;
}

// Characters without a glyph become blank cells. The test of ch matters because strchr also finds
// the terminating 0, which would give an offset past the last prefix.
int DigitGlyphOf(char ch, bool calc) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch == 'L') return kGlyphL;
  if (ch == 'E' || ch == 'e') return kGlyphE;
  if (calc && ch) {
    const char* p = strchr(kPrefixLetters, ch);
    if (p) return kGlyphPrefixBase + static_cast<int>(p - kPrefixLetters);
  }
  if (ch == '-') return kGlyphMinus;
  if (ch == '+') return kGlyphPlus;
  return kGlyphBlank;
}

// A channel may show more digits than the family's count but never fewer. Calculated channels get
// the family's count.
int ChannelDigitCount(int channel) {
  const int family = ChannelModel().Digits;
  int n = channel >= 0 && channel < kInputChannels ? ChannelModel().DisplayDigits[channel] : family;
  return n < family ? family : n;
}

}  // namespace

// Indexed by the range of family A. Entry 0 also serves the other families as the mode glyph when
// the unit is written as text.
const int32_t kModeGlyphTableA[28] = {0,  1,  2,  2,  2,  5,  6,  7,  8, 9, 10, 11, 12, 13,
                                      14, 15, 14, 15, 4,  4,  3,  1,  1, 2, 1,  0,  16, 17};

const int32_t kModeGlyphTableIR[106] = {
    0,  1,  2,  1,  2,  1,  2,  4,  14, 15, 4,  14, 15, 5,  6,  7,  8,  9,  10, 11, 12,  // 0..20
    13, 3,  2,  1,  0,  16,                                                            // 21..26
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,                                // 27..39
    17, 4,  14, 15, 0,  18, 19, 2,  10, 11, 9,  10, 14, 15, 20, 14, 15, 20, 14, 15, 20,  // 40..60
};

int ChannelWindowStyle() {
  const int s = Settings().View.ChannelWindowStyle;
  return s >= 0 && s <= 2 ? s : 0;
}

int SymmetricRange(int range) {
  const int f = ChannelModel().Family;
  return (f == kFamilyR || f == kFamilyI) && range == 94;
}

// Evaluates calculated channel k afresh from one slot of its inputs, so the newest and the
// displayed result can differ. A negative mask or absent channel data gives an empty result.
void EvalCalcForDisplay(SampleValue* out, int k, int slot) {
  const int32_t mask = CalcInputMask(k);
  if (mask < 0 || !ChannelModel().Channels) {
    out->State = kStateEmpty;
    out->Text[0] = 0;
    return;
  }
  CalcState state;
  memset(&state, 0, sizeof state);
  ClearCalcSlots(&state, 1e100);
  const uint32_t active = ChannelModel().ActiveChannelMask;
  for (int n = 0; n < kInputChannels; ++n) {
    SampleValue& s = state.Slots[n];
    // An input takes part only if the formula uses it and the channel is active. The others are
    // marked empty rather than left with the cleared state.
    if ((mask & (1 << n)) && (active & (1u << n))) {
      const SampleValue& src = ChannelModel().Channels->Published(n).Slots[slot];
      s.Value = src.Value;
      s.State = src.State;
      s.Range = src.Range;
      s.Coupling = src.Coupling;
      s.DecPos = src.DecPos;
    } else {
      s.State = kStateEmpty;
    }
  }
  EvalCalcChannel(out, &state, k, 7);
  // A result that isn't valid gets decimal position 0, which BuildDigitalDisplay takes as the sign
  // to right-align its text.
  if (out->State == kStateValid)
    ++out->DecPos;
  else
    out->DecPos = 0;
}

// Turns a value into the glyph codes and unit text that the window paints. It works on the
// record's previous contents, because an unknown coupling letter keeps the old glyph.
void BuildDigitalDisplay(int c, const SampleValue& source, int style, ChannelDisplayRecord* rec) {
  DigitalPart& d = rec->Digital;
  const bool calc = c >= kInputChannels;
  const int count = FunctionEntryCount();
  const int family = ChannelModel().Family;
  // Worked on as a copy, since the terminator and an appended prefix change the text.
  SampleValue v = source;
  v.Text[sizeof v.Text - 1] = 0;
  char prefix = 0;
  if (calc) {
    prefix = ExpToPrefix(v.Text);
    if (prefix && style != 0) {
      // The pointer styles show the prefix as the last digit cell.
      const size_t n = strlen(v.Text);
      if (n + 1 < sizeof v.Text) {
        v.Text[n] = prefix;
        v.Text[n + 1] = 0;
      }
      // Cleared so that the unit text built below doesn't repeat the prefix.
      prefix = 0;
    }
  }
  // An empty input channel only changes Shown. The remaining fields keep their last contents, and
  // an empty calculated channel is still built, with blank cells.
  if (!calc && v.State == kStateEmpty) {
    d.Shown = 0;
    return;
  }
  d.Shown = 1;
  d.CouplingGlyph = calc ? 0 : CouplingGlyphOf(v.Coupling, d.CouplingGlyph);
  d.EventGlyph = EventGlyphOf(family, v.Range);
  char text[24];
  CopyBounded(text, v.Text, sizeof text);
  // Right-aligns short texts over the 12 columns: "0L" gets ten leading blanks, the first of which
  // falls on the sign, and ends in the last two digit cells.
  if (calc && strlen(text) < 12 && v.DecPos == 0) snprintf(text, sizeof text, "%12s", v.Text);
  d.SignGlyph = text[0] == '+' ? kGlyphPlus : (text[0] == '-' ? kGlyphMinus : kGlyphBlank);
  // The count includes the sign cell, hence the slots - 1 in both loops: a calculated channel has
  // 11 digit cells.
  const int slots = calc ? 12 : ChannelModel().Digits + 1;
  int filled = 0;
  if (text[0]) {
    for (const char* p = text + 1; *p && filled < slots - 1 && filled < kDigitSlots; ++p) {
      // Separators take no cell, because the point is drawn on its own from DecimalPos.
      if (*p == '.' || *p == ',') continue;
      d.DigitGlyphs[filled++] = DigitGlyphOf(*p, calc);
    }
  }
  // Blanks the cells after a short text, so digits of a longer earlier value don't stay in the
  // record.
  for (; filled < slots - 1 && filled < kDigitSlots; ++filled) d.DigitGlyphs[filled] = kGlyphBlank;

  d.UnitText[0] = 0;
  if (v.Range == count - 1 && !calc) {
    d.ModeGlyph = kModeGlyphTableA[0];
    CopyBounded(d.UnitText, Settings().Luts.Entries[c].Label, sizeof d.UnitText);
  } else if (calc || IsCalcRange(v.Range)) {
    d.ModeGlyph = kModeGlyphTableA[0];
    const CalcDefinition* def = CalcDefinitionAt(c - kInputChannels);
    const char letter[2] = {prefix, 0};
    snprintf(d.UnitText, sizeof d.UnitText, "%s%s", letter, def ? def->Unit : "");
  } else if (family == kFamilyA) {
    d.ModeGlyph = v.Range >= 0 && v.Range < 28 ? kModeGlyphTableA[v.Range] : kModeGlyphTableA[0];
  } else if ((family == kFamilyI || family == kFamilyR) && v.Range >= 0 && v.Range < 106 &&
             kModeGlyphTableIR[v.Range] != 0) {
    d.ModeGlyph = kModeGlyphTableIR[v.Range];
  } else {
    d.ModeGlyph = kModeGlyphTableA[0];
    const FunctionEntry* e = FunctionRow(v.Range);
    CopyBounded(d.UnitText, e ? e->Unit : "", sizeof d.UnitText);
  }
  // Only a value has a decimal point: an overload keeps the decimal position
  // its decoder gave it (a function's group, the last digits' position),
  // but its text "0L" has none, and the point would stand before the 0.
  d.DecimalPos = v.State == kStateOverload ? 0 : v.DecPos;
  if (family == kFamilyA && !calc) {
    const int digits = ChannelDigitCount(c);
    if (v.DecPos == 4 && digits == 5 && v.Range == 13) d.DecimalPos = 0;
    // DecimalPos counts the digits before the point and 0 means no point. With 5 digits, position
    // 5 would put it after the last digit, so it is dropped.
    if (d.DecimalPos >= digits) d.DecimalPos = 0;
  }
  rec->RangeIndex = v.Range;
  const FunctionEntry* e = FunctionRow(v.Range);
  rec->SignedRange = e ? e->Signed : 0;
}

// Brings the display record of channel c up to date and reports which parts the window must
// repaint. The order matters: the value lines come first, then the digits, whose RangeIndex and
// SignedRange the scale needs, then the scale, and last the pointer placed on it.
ChannelRefresh RefreshChannel(int c, int style, double now) {
  ChannelRefresh out{};
  ChannelModelState& model = ChannelModel();
  if (c < 0 || c >= kChannelCount || !model.Channels) return out;
  ChannelRecord& p = model.Channels->Published(c);
  ChannelDisplayRecord& rec = DisplayRecord(c);
  const bool calc = c >= kInputChannels;
  uint32_t flags = p.ChangeWord;
  if (calc) {
    const int k = c - kInputChannels;
    if (k >= CalcChannelCount()) return out;
    int32_t mask = CalcInputMask(k);
    // A formula without inputs is refreshed on a change of any active channel in the low twelve
    // bits. A negative mask follows no input at all.
    if (mask == 0) mask = 0xFFF;
    if (mask < 0) mask = 0;
    flags = 0;
    for (int n = 0; n < kInputChannels; ++n)
      if ((mask & (1 << n)) && (model.ActiveChannelMask & (1u << n))) flags |= model.Channels->Published(n).ChangeWord;
    // The low three bits mean a new minimum, maximum or third line. They must come from the
    // calculated channel's own word, since a new minimum of an input is not one of the result.
    flags = (flags & ~7u) | (p.ChangeWord & 7u);
    SampleValue result{};
    EvalCalcForDisplay(&result, k, kSlotNewest);
    // Stored in the published record, because the pointer code below reads this slot again.
    p.Slots[kSlotNewest] = result;
    if (result.State != kStateEmpty) {
      // Calculated channels keep their own minimum and maximum.
      if (p.Slots[kSlotMin].State == kStateEmpty || p.Slots[kSlotMin].Value > result.Value) flags |= 1;
      if (p.Slots[kSlotMax].State == kStateEmpty || p.Slots[kSlotMax].Value < result.Value) flags |= 2;
      const int slotOf[3] = {kSlotMin, kSlotMax, kSlotLine3};
      for (int i = 0; i < 3; ++i)
        if (flags & (1u << i)) {
          p.Slots[slotOf[i]] = result;
          p.SlotTime[slotOf[i]] = now;
        }
    }
  }
  // Bit i of the flags belongs to entry i here and to ValueLines[i], so the three orders must stay
  // the same.
  const int slotOf[3] = {kSlotMin, kSlotMax, kSlotLine3};
  for (int i = 0; i < 3; ++i)
    if (flags & (1u << i)) {
      rec.ValueLines[i].Value = p.Slots[slotOf[i]];
      rec.ValueLines[i].Time = p.SlotTime[slotOf[i]];
    }
  out.valueLines = (flags & 7u) != 0;
  if (!(flags & (kChangeDisplay | kChangeNew))) return out;

  SampleValue shown = p.Slots[kSlotDisplay];
  if (calc) {
    // Computed from the inputs' display slots, not taken from the newest result, so the digits
    // match what the inputs show.
    EvalCalcForDisplay(&shown, c - kInputChannels, kSlotDisplay);
    p.Slots[kSlotDisplay] = shown;
  }
  BuildDigitalDisplay(c, shown, style, &rec);
  // Style 2 repaints on every visible difference, the others only with kChangeNew. The last part
  // is updated only when a repaint is ordered, so a difference passed over now is still found at a
  // later refresh.
  if ((style == 2 || (flags & kChangeNew)) && memcmp(&rec.Digital, &LastDigitalPart(c), sizeof rec.Digital) != 0) {
    out.digits = true;
    LastDigitalPart(c) = rec.Digital;
  }
  // The pointer follows the displayed value in style 2 or when the digits change in this pass, so
  // both agree. Otherwise it moves ahead with the newest value.
  const SampleValue& src = p.Slots[style == 2 || out.digits ? kSlotDisplay : kSlotNewest];
  int32_t pos = rec.PointerPos, alarm = rec.PointerAlarm;
  // Below the valid state the pointer stays where it is, except that a calculated channel with a
  // built scale sends it above the end with the alarm set.
  if (src.State < kStateValid) {
    if (IsCalcRange(src.Range) && rec.Scale.Built) {
      pos = kPointerAbove;
      alarm = 1;
    }
  } else {
    const FunctionEntry* e = FunctionRow(rec.RangeIndex);
    // A scale set by the user holds only for its quantity. When that changes, the automatic scale
    // takes over.
    if (e && e->Quantity != rec.Scale.QuantityRow) rec.Scale.UserScale = 0;
    if (!rec.Scale.UserScale) {
      // Built in a copy so that the comparison can tell whether the scale has to be repainted.
      AnalogScale scale = rec.Scale;
      BuildAutoScale(c, p.Slots[kSlotNewest], &scale, rec.SignedRange, SymmetricRange(rec.RangeIndex));
      if (memcmp(&scale, &rec.Scale, sizeof scale) != 0) {
        rec.Scale = scale;
        out.scaleChanged = true;
      }
    }
    const PointerPlace place = UpdatePointerPos(src, rec.Scale, rec.SignedRange);
    pos = place.Pos;
    alarm = place.Alarm;
  }
  if (pos != rec.PointerPos || alarm != rec.PointerAlarm) {
    out.movePointer = true;
    // The old place goes back to the caller before the record is overwritten, as it can't be found
    // afterwards.
    out.oldPos = rec.PointerPos;
    out.oldAlarm = rec.PointerAlarm;
    rec.PointerPos = pos;
    rec.PointerAlarm = alarm;
  } else if (style == 2 && out.digits) {
    out.redrawPointer = true;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Geometry

int GridX(const GridCell& c, int a) {
  // Multiplies before dividing, in 64 bits, so that small cells keep their precision and large
  // ones don't overflow. Grid position 0 gives Left and kGridWidth gives Right.
  return static_cast<int>(static_cast<int64_t>(a) * (c.Right - c.Left) / kGridWidth + c.Left);
}
int GridY(const GridCell& c, int a) {
  return static_cast<int>(static_cast<int64_t>(a) * (c.Bottom - c.Top) / kGridHeight + c.Top);
}
int GridWidth(const GridCell& c, int a) {
  // A length, so the cell's origin is not added.
  return static_cast<int>(static_cast<int64_t>(a) * (c.Right - c.Left) / kGridWidth);
}
int GridHeight(const GridCell& c, int a) {
  return static_cast<int>(static_cast<int64_t>(a) * (c.Bottom - c.Top) / kGridHeight);
}

// The digits take 5/9 of the window each way. For a window 900 wide at 0 they run from 200 to 700.
// Vertically they also start 60 grid units lower.
GridCell Style2DigitCell(const GridCell& client) {
  const int w = client.Right - client.Left, h = client.Bottom - client.Top;
  GridCell cell;
  cell.Left = client.Left + w * 2 / 9;
  cell.Top = client.Top + GridHeight(client, 60) + h * 2 / 9;
  cell.Right = cell.Left + w * 5 / 9;
  cell.Bottom = cell.Top + h * 5 / 9;
  return cell;
}

// Fills boxes[0] with the sign, 1 to n with the digits and n + 1 with the decimal point, and
// returns n. The count is raised to the family's digits, then cut to the slots and to maxBoxes.
// With no room for a digit it returns 0 and writes nothing.
int DigitBoxes(const GridCell& cell, const DigitalPart& d, int n, DigitBox* boxes, int maxBoxes) {
  if (n < ChannelModel().Digits) n = ChannelModel().Digits;
  if (n > kDigitSlots - 1) n = kDigitSlots - 1;
  if (n + 2 > maxBoxes) n = maxBoxes - 2;
  if (n <= 0) return 0;
  const bool small = n > 10;
  // More than 10 digits use the smaller glyphs, which lie in the row at 50 of the glyph image.
  const int cw = small ? 18 : 40, ch = small ? 22 : 50, off = small ? 4 : 8, row = small ? 50 : 0;
  // Scaling by a / n keeps the row about equally wide for any count: 4 digits are 5 * 40 / 4 = 50
  // grid units wide each, 5 digits are 40, and 11 small ones are 18.
  const int a = small ? 11 : 5;
  const int w = a * GridWidth(cell, cw) / n;
  const int h = a * GridHeight(cell, ch) / n;
  const int top = GridY(cell, 123) - h;
  // The first off columns of the image row hold the decimal point, so the glyph cells start after
  // them.
  auto glyph = [&](int code) { return off + cw * (code < 0 ? kGlyphBlank : code); };
  boxes[0] = DigitBox{GridX(cell, 18), top, w, h, glyph(d.SignGlyph), row, cw, ch};
  for (int i = 0; i < n; ++i)
    boxes[1 + i] = DigitBox{a * GridWidth(cell, cw * i) / n + GridX(cell, 50), top, w, h, glyph(d.DigitGlyphs[i]),
                            row, cw, ch};
  DigitBox& point = boxes[n + 1];
  point = DigitBox{0, top, 0, h, 0, row, off, ch};
  // Without a point the width stays 0. Otherwise it ends at the right edge of its digit: for 5
  // digits and position 2 it covers grid units 122 to 130, and the third digit starts at 130.
  if (d.DecimalPos > 0) {
    point.X = a * GridWidth(cell, cw * d.DecimalPos - off) / n + GridX(cell, 50);
    point.W = a * GridWidth(cell, off) / n;
  }
  return n;
}

// Maps the scale from left to right onto 135 down to 45 degrees, with 0.5 upright at 90. Values
// off the scale stop at 140 or 40, so the needle rests 5 degrees beyond the end.
double NeedleAngle(double v) {
  if (v < -0.5) v = -0.5;
  if (v > 1.5) v = 1.5;
  double deg = (3 * kPi / 4 - v * kPi / 2) * 180 / kPi;
  if (deg < 40) deg = 40;
  if (deg > 140) deg = 140;
  return deg;
}

// The radius r is in grid units around the pivot (159, 220). Each axis has its own factor, so the
// arc stretches with the window, and y is subtracted because it grows downwards.
PixelPoint NeedlePoint(const GridCell& cell, double v, double r) {
  const double angle = NeedleAngle(v) * kPi / 180;
  const double px = static_cast<double>(cell.Right - cell.Left) / kGridWidth;
  const double py = static_cast<double>(cell.Bottom - cell.Top) / kGridHeight;
  PixelPoint p;
  p.X = GridX(cell, 159) + static_cast<int>(std::cos(angle) * r * px + 0.5);
  p.Y = GridY(cell, 220) - static_cast<int>(std::sin(angle) * r * py + 0.5);
  return p;
}

// The two markers give fractions so far outside 0 to 1 that NeedleAngle stops them at its limits.
double PointerFraction(int pos) {
  if (pos == kPointerBelow) return -1;
  if (pos == kPointerAbove) return 2;
  return (pos - kScaleLeft) / static_cast<double>(kScaleSpan);
}

// Picks the nearest of 21 steps of 0.05: 0 gives 0, 0.5 gives 10 and 1 gives 20. Values beyond the
// ends get the end steps.
int ArcLabelFont(double v) {
  for (int i = 0; i < 20; ++i)
    if ((i + 0.5) * 0.05 > v) return i;
  return 20;
}

// Shrinks the font until the measured text fits and never enlarges it. A measured width of 100 for
// a target of 50 halves both sizes, so 10 x 20 becomes 5 x 10. After ten rounds or a failed
// measurement the size reached so far is returned, even if it is still too large.
FontSize FitScaleFont(FontSize size, int targetWidth, int targetHeight, FontMeasure measure, void* context) {
  if (size.Height < 1) size.Height = 1;
  if (size.Width < 1) size.Width = 1;
  for (int round = 0; round < 10; ++round) {
    int w = 0, h = 0;
    if (!measure(context, size, &w, &h)) break;
    if (w <= targetWidth && h <= targetHeight) break;
    double ratio = 1.0;
    if (w > 0) ratio = static_cast<double>(targetWidth) / w;
    if (h > 0 && static_cast<double>(targetHeight) / h < ratio) ratio = static_cast<double>(targetHeight) / h;
    int nw = static_cast<int>(std::lround(size.Width * ratio));
    int nh = static_cast<int>(std::lround(size.Height * ratio));
    // Rounding could leave a size unchanged, so each round takes off at least 1.
    if (nw > size.Width - 1) nw = size.Width - 1;
    if (nh > size.Height - 1) nh = size.Height - 1;
    // A tiny window would drive the size to 0 or below, which asks the font
    // mapper for its default size instead of a small one.
    if (nw < 1) nw = 1;
    if (nh < 1) nh = 1;
    if (nw == size.Width && nh == size.Height) break;
    size.Width = nw;
    size.Height = nh;
  }
  return size;
}

// Both buffers need room for at least the terminator. They come back empty for a bad index or an
// empty value, and a time is written only beside a value.
void FormatValueLine(int c, int line, char* value, int valueSize, char* time, int timeSize) {
  value[0] = time[0] = 0;
  if (c < 0 || c >= kChannelCount || line < 0 || line > 2) return;
  const ChannelDisplayRecord& rec = DisplayRecord(c);
  const ValueLine& l = rec.ValueLines[line];
  char text[sizeof l.Value.Text + 1];
  CopyBounded(text, l.Value.Text, sizeof text);
  const int count = FunctionEntryCount();
  // For a calculated channel an overload text gets the unit too, while an input's overload is
  // written bare.
  if (rec.RangeIndex == count && l.Value.State != kStateEmpty) {
    const char prefix = ExpToPrefix(text);
    const CalcDefinition* def = CalcDefinitionAt(c - kInputChannels);
    const char* unit = def ? def->Unit : "";
    if (prefix)
      snprintf(value, valueSize, "%s %c%s", text, prefix, unit);
    else
      snprintf(value, valueSize, "%s %s", text, unit);
  } else if (l.Value.State == kStateValid) {
    const char* unit = "";
    if (l.Value.Range == count - 1 && c < kInputChannels) {
      unit = Settings().Luts.Entries[c].Label;
    } else if (const FunctionEntry* e = FunctionRow(l.Value.Range)) {
      unit = e->Unit;
    }
    snprintf(value, valueSize, "%s %s", text, unit);
  } else if (l.Value.State == kStateOverload) {
    snprintf(value, valueSize, "%s", text);
  }
  if (value[0]) snprintf(time, timeSize, "%s", FormatTime(l.Time, nullptr, -1));
}

// Tries three places in turn. With left 10, box 80, text 60, blank 4 and a time 50 wide, right =
// 150 puts it at 94 after the box. Right = 130 moves it to 80, into the box's unused part. At 120
// it would start at 70, before the free 74, so only a time of day, if 30 wide, goes to 90.
LineTimePlace PlaceLineTime(int valueLeft, int valueBox, int valueTextWidth, int blank, int right,
                            int timeWidth, int timeOfDayWidth) {
  LineTimePlace place;
  const int usual = valueLeft + valueBox + blank;
  if (usual + timeWidth <= right) {
    place.left = usual;
    place.width = right - usual;
    return place;
  }
  const int free = valueLeft + valueTextWidth + blank;
  if (right - timeWidth >= free) {
    place.left = right - timeWidth;
    place.width = timeWidth;
  } else if (timeOfDayWidth > 0 && right - timeOfDayWidth >= free) {
    place.left = right - timeOfDayWidth;
    place.width = timeOfDayWidth;
    place.timeOfDayOnly = true;
  }
  return place;
}

void CalcScaleLabelText(int k, const char* label, char* out, int size) {
  char number[32];
  int n = 0;
  // Keeps the number up to the first blank and drops the label's own unit, since the definition's
  // unit follows with the prefix. A null label gives an empty number.
  while (label && label[n] && label[n] != ' ' && n < static_cast<int>(sizeof number) - 1) {
    number[n] = label[n];
    ++n;
  }
  number[n] = 0;
  // Gets the writable buffer, so it must run before the number is printed.
  const char prefix[2] = {ExpToPrefix(number), 0};
  const CalcDefinition* d = CalcDefinitionAt(k);
  std::snprintf(out, static_cast<size_t>(size), "%s %s%s", number, prefix, d ? d->Unit : "");
}

// Prefers the full label, then the short name. A length of 0 tells the caller that the returned
// text doesn't fit in the room.
const char* ChannelLabelToShow(const char* full, const char* name, int room, TextWidth width, void* context,
                               int* length) {
  const int fullLength = static_cast<int>(std::strlen(full));
  *length = 0;
  if (width(context, full, fullLength) <= room) {
    *length = fullLength;
    return full;
  }
  if (!name || !name[0]) return full;
  const int n = static_cast<int>(std::strlen(name));
  if (width(context, name, n) <= room) *length = n;
  return name;
}

// Returns one bit per line that neither overlaps the line above nor reaches the frame. At height
// 190 the tops are 9, 27 and 45 and the frame is at 62: a line height of 17 gives all three, 18
// the first two and 20 only the first.
int ValueLinesShown(int height, int lineHeight) {
  const int frameTop = 62 * height / 190;
  int shown = 0, freeFrom = 0;
  for (int i = 0; i < 3; ++i) {
    const int top = (18 * i + 9) * height / 190;
    if (top < freeFrom || top + lineHeight > frameTop) continue;
    shown |= 1 << i;
    freeFrom = top + lineHeight;
  }
  return shown;
}

// The buttons appear only if their captions fit and the title ends before them. At width 318 a
// title may be 57 wide but not 58. Otherwise the buttons give way and the title gets their room,
// up to 130.
ChannelTopParts ChannelTopShown(int width, int height, bool withButtons, int titleWidth, int widestCaption,
                                int checkBoxWidth, int lineHeight) {
  ChannelTopParts top;
  const int titleLeft = 12 * width / 318;
  const bool buttonsFit =
      withButtons && checkBoxWidth + widestCaption <= 50 * width / 318 && lineHeight <= 16 * height / 190;
  if (buttonsFit && titleLeft + titleWidth < 70 * width / 318) {
    top.buttons = top.title = true;
    return top;
  }
  // The pointer styles have neither buttons nor value lines beside the
  // label: it has the row up to the window's margin (the scale's texts
  // that reach into the row are kept clear of by the window).
  top.labelRight = withButtons ? 130 : 312;
  const int right = withButtons ? 130 * width / 318 : width;
  top.title = titleLeft + titleWidth < right;
  return top;
}

// Glyphs count as legible from two thirds of their full size: a 40 unit cell needs at least 27
// pixels across and a 30 unit cell 20 down.
bool GlyphCellsLegible(const GridCell& cell) {
  return 3 * GridWidth(cell, 40) >= 2 * 40 && 3 * GridHeight(cell, 30) >= 2 * 30;
}

// When the mode symbol would be too small to read, the function's unit replaces it as text. Glyph
// 0 gets no such replacement.
const char* DigitUnitText(const ChannelDisplayRecord& rec, bool glyphsLegible) {
  if (rec.Digital.UnitText[0] || glyphsLegible || rec.Digital.ModeGlyph == kModeGlyphTableA[0])
    return rec.Digital.UnitText;
  const FunctionEntry* e = FunctionRow(rec.RangeIndex);
  return e ? e->Unit : "";
}

// The window's own font is used only if it is no smaller than the UI font and fits the box in
// width. The UI font must fit both ways, or the unit is left out.
int UnitTextFont(int ownWidth, int ownHeight, int uiWidth, int uiHeight, int boxWidth, int boxHeight) {
  if (ownHeight >= uiHeight && ownWidth >= uiWidth && ownWidth <= boxWidth) return kUnitOwnFont;
  if (uiWidth <= boxWidth && uiHeight <= boxHeight) return kUnitUiFont;
  return kUnitLeftOut;
}

void PlaceBarLabels(const int centres[3], const int widths[3], int boxLeft, int boxRight, int top, int bottom,
                    int lineHeight, int blank, RowText out[3]) {
  const bool rowFits = top + lineHeight <= bottom;
  // The ends go first: a middle label that would crowd them is left out.
  static const int kOrder[3] = {0, 2, 1};
  RowText row[3];
  for (int k = 0; k < 3; ++k) {
    const int i = kOrder[k];
    int x = centres[i] - widths[i] / 2;
    // The right edge is checked first, so a label wider than the box ends up at its left edge. In
    // a box from 0 to 100, a label 20 wide centred at 95 moves from 85 to 79.
    if (x + widths[i] >= boxRight) x = boxRight - 1 - widths[i];
    if (x <= boxLeft) x = boxLeft + 1;
    row[k].Left = x;
    // Width 0 marks a label as not shown, here for all three when the row is too low for the text.
    row[k].Width = rowFits ? widths[i] : 0;
  }
  PlaceRowTexts(row, 3, boxLeft + 1, boxRight, blank);
  // The row is in order of priority, so the results are put back in the callers' order.
  for (int k = 0; k < 3; ++k) out[kOrder[k]] = row[k];
}

// Moves the top of a tick below each label it would cross: from 10 to 21 for a label that ends at
// 20. The top only ever moves down, so the labels can come in any order. A tick with no room left
// gets top = bottom.
int TickTopBelowLabels(int x0, int x1, int top, int bottom, const TextBox* labels, int count) {
  for (int i = 0; i < count; ++i) {
    const TextBox& b = labels[i];
    if (b.Right <= x0 || b.Left >= x1 || b.Bottom <= top || b.Top >= bottom) continue;
    top = b.Bottom + 1;
  }
  return top < bottom ? top : bottom;
}
