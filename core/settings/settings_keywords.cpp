/*
 * Turns the value text of a settings keyword into program state and back, with one table row per
 * keyword that holds its parser, formatter, number range and places in the load and save lists. A
 * caller picks a row by key number, which is the row's position in the table, and the shared entry
 * points take the row's lowest number off, so parsers and formatters work with slots counted from
 * 0. Parsers write into the shared settings state, the channel model and the hosts, and formatters
 * read the same places, so the two of a key must agree on field order. Some parsers rely on what
 * others left behind: the network address must come before the channels line, the bus addresses
 * before the channel maps, the calculated channels before the view sets, and the FFT mode before
 * its limits. Text that does not fit is refused, cut or replaced by a default, depending on the
 * key.
 */
#include "core/settings/settings_keywords.h"

#include <cerrno>
#include <cstdarg>
#include <new>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_helpers.h"
#include "core/model/colors_table.h"
#include "core/model/interval_text.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/datafile/mdf_host.h"
#include "core/model/sample_text.h"

namespace {

// Folds only the letters A to Z, whatever the locale, so "chk74" finds "chK74" while bytes above
// 127 must match exactly. The unsigned casts keep such bytes from counting as negative numbers in
// the difference.
int CaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = *a >= 'A' && *a <= 'Z' ? *a + 32 : static_cast<unsigned char>(*a);
    int cb = *b >= 'A' && *b <= 'Z' ? *b + 32 : static_cast<unsigned char>(*b);
    if (ca != cb) return ca - cb;
    // Both characters are equal here, so testing one of them for the end covers both texts.
    if (!ca) return 0;
  }
}

const char* SkipBlanks(const char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

// The next blank-delimited word: copies it when it has at most `limit`
// characters and returns the position after it; nullptr when there is no
// word or it is longer.
const char* NextWord(const char* p, char* out, int limit) {
  // The output is emptied before anything can fail, so a caller that goes on after a nullptr still
  // holds a terminated, empty word. The buffer needs limit + 1 bytes.
  out[0] = 0;
  p = SkipBlanks(p);
  int n = 0;
  while (p[n] && !IsBlank(p[n])) ++n;
  // A word that is too long is refused and not cut, since half a number would read as a different
  // valid one.
  if (n == 0 || n > limit) return nullptr;
  memcpy(out, p, static_cast<size_t>(n));
  out[n] = 0;
  return p + n;
}

// Reads up to `max` decimal integers as "%d %d ..." would: stops at the first
// text that is not a number. Values beyond the int range are saturated.
int ReadInts(const char* text, long* out, int max) {
  // Reading ends at the first text strtol cannot use: "10 20,5" gives 10 and 20, and "3.5" gives
  // only 3. Callers that need an exact count ask for one number more than they accept and compare
  // the result, as ParseHystValue and ParseFchinxValue do. Elements of `out` past the returned
  // count are not written.
  int n = 0;
  const char* p = text;
  while (n < max) {
    char* end;
    errno = 0;
    long v = strtol(p, &end, 10);
    if (end == p) break;
    // These two limits matter where long has 64 bits; with 32 bits strtol saturates by itself.
    // Callers can then cast to 32 bits without a large number wrapping into a valid one.
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    out[n++] = v;
    p = end;
  }
  return n;
}

// The rest of a value, trimmed, copied when it has at most `limit`
// characters; returns its length or -1 when it is longer.
int RestTrimmed(const char* text, char* out, int limit) {
  const char* p = SkipBlanks(text);
  int n = static_cast<int>(strlen(p));
  while (n > 0 && IsBlank(p[n - 1])) --n;
  // The length is checked after trimming, so blanks at the end do not make a text too long.
  // Callers tell an empty text (0) from one that is too long (-1), or refuse both with a test for
  // a positive length.
  if (n > limit) {
    out[0] = 0;
    return -1;
  }
  memcpy(out, p, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

// The rest of a value, trimmed and cut to `limit` characters.
void RestCut(const char* text, char* out, int limit) {
  const char* p = SkipBlanks(text);
  int n = static_cast<int>(strlen(p));
  // The cut comes before the trimming at the right: with a limit of 3, "ab cd" is cut to "ab " and
  // then trimmed to "ab". The buffer needs limit + 1 bytes.
  if (n > limit) n = limit;
  memcpy(out, p, static_cast<size_t>(n));
  out[n] = 0;
  TrimRight(out);
}

// The attribute lets the compiler check the arguments from the fourth on against the format in the
// third, as it does for printf.
void Put(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Put(char* out, int size, const char* format, ...) {
  // A text longer than the buffer is cut to size - 1 characters and still terminated; the caller
  // is not told.
  va_list args;
  va_start(args, format);
  vsnprintf(out, static_cast<size_t>(size), format, args);
  va_end(args);
}

// Appends "%d" plus a blank to a text being built.
void AppendNumber(char* out, int size, long v, const char* format) {
  size_t used = strlen(out);
  // `out` must already hold a terminated text, because the new number goes at its end. Once only
  // the place of the terminator is left, further numbers are dropped.
  if (used + 1 >= static_cast<size_t>(size)) return;
  snprintf(out + used, static_cast<size_t>(size) - used, format, v);
}

SettingsState& S() { return Settings(); }

// ---- View-set slot codes -------------------------------------------------

void ParseViewSet(const char* text, int calc, ViewChannelSlot* slots, int count, bool logger) {
  // The array is sized for the logger, so `count` must not exceed kLoggerSlots for any view.
  long codes[kLoggerSlots];
  int given = ReadInts(text, codes, count);
  // A value without numbers leaves the slots alone. When the settings file is loaded, the sets
  // made from the channel mask just before therefore survive an empty key.
  if (given == 0) return;
  // Input channels are 0 to 9 and calculated ones follow from 10, so three calculated channels
  // give a limit of 12. The count must be known by now, which is why "vardef" stands before the
  // view sets in both lists.
  int channelLimit = calc ? 9 + SettingsHostRef().CalcChannelCount() : 9;
  for (int i = 0; i < count; ++i) {
    ViewChannelSlot& slot = slots[i];
    if (i >= given) {
      slot = ViewChannelSlot{1, 1, 0};
      continue;
    }
    long v = codes[i];
    // A code is 1000 for an enabled slot, plus 100 times the logger's sub value, plus the channel.
    // So 1205 in a logger set is enabled, sub value 2, channel 5. A code outside the range becomes
    // 0: a disabled slot on channel 0.
    if (v < 0 || v > 1219) v = 0;
    slot.Enabled = v >= 1000 ? 1 : 0;
    if (logger) {
      int sub = static_cast<int>((v % 1000) / 100);
      // The hundreds digit can be up to 9 but only 0 to 2 are kept: 907 gives sub value 1 and
      // channel 7. The other views leave SubValue as it was.
      slot.SubValue = sub > 2 ? 1 : sub;
    }
    int channel = static_cast<int>(v % 100);
    slot.Channel = channel > channelLimit ? 0 : channel;
  }
}

// The reverse of ParseViewSet: an enabled logger slot with sub value 2 and channel 12 is written
// as 1212. Without `logger` the sub value is left out of the code.
void FormatViewSet(char* out, int size, const ViewChannelSlot* slots, int count, bool logger) {
  out[0] = 0;
  for (int i = 0; i < count; ++i) {
    long code = (slots[i].Enabled ? 1000 : 0) + slots[i].Channel;
    if (logger) code += slots[i].SubValue * 100L;
    AppendNumber(out, size, code, "%ld ");
  }
}

// Maps a key to its slots for FormatViewSetKey. Another key gives a null pointer with count 0, and
// FormatViewSet then writes an empty text without touching the pointer.
ViewChannelSlot* ViewSetOfKey(int key, int* count, bool* logger) {
  ViewChannelSets& v = ChannelModel().ViewSets;
  *logger = false;
  switch (key) {
    case kKeyLoginp:
      *count = kLoggerSlots;
      *logger = true;
      return v.LoggerInput;
    case kKeyLogcal:
      *count = kLoggerSlots;
      *logger = true;
      return v.LoggerCalc;
    case kKeyRecinp: *count = kRecorderSlots; return v.RecorderInput;
    case kKeyReccal: *count = kRecorderSlots; return v.RecorderCalc;
    case kKeyXyrinp: *count = kXyRecorderSlots; return v.XyInput;
    case kKeyXyrcal: *count = kXyRecorderSlots; return v.XyCalc;
    case kKeyMulinp: *count = kChannelWindowSlots; return v.ChannelWinInput;
    case kKeyMulcal: *count = kChannelWindowSlots; return v.ChannelWinCalc;
    default: *count = 0; return nullptr;
  }
}

// ---- Texts with blanks removed or replaced ---------------------------------

void OneLine(const char* text, char* out, int size) {
  int n = 0;
  // A value takes one line in either file, so a line break inside it would start a new line there.
  // CR and LF are replaced one by one, so a CR LF pair becomes two tabs.
  for (; text[n] && n < size - 1; ++n) out[n] = (text[n] == '\r' || text[n] == '\n') ? '\t' : text[n];
  out[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers

bool PlainDecimal(const char* word, int digits, int64_t* value) {
  // 64 bits whatever the width of long: ten digits pass 2^32, and long has
  // 32 bits on Windows.
  if (digits > 18) digits = 18;
  int n = 0;
  int64_t v = 0;
  for (; word[n]; ++n) {
    // Signs, blanks and points are refused, and leading zeros count as digits: with `digits` 3,
    // "007" is 7 but "0007" fails. The bound of 18 digits keeps the sum below within 64 bits.
    // `value` is written only on success.
    if (word[n] < '0' || word[n] > '9' || n >= digits) return false;
    v = v * 10 + (word[n] - '0');
  }
  if (n == 0) return false;
  *value = v;
  return true;
}

// ---------------------------------------------------------------------------
// Texts

void ParseCommentValue(const char* text) { RestCut(text, S().Recording.Comment, 200); }

// A name longer than a slot keeps the slot's 30 characters, as the other
// texts keep their length: an empty slot would lose the name at the next
// save.
void ParseChanValue(const char* text, int slot) {
  // The slot counts from 0: "chan 1" arrives as slot 0. An empty text empties the name.
  if (slot < 0 || slot >= kChannelNameSlots) return;
  RestCut(text, S().Names.Names[slot], kChannelNameLength);
}

// The limits here count characters without the terminating zero, so each field must hold one byte
// more than its limit, 261 bytes for a limit of 260.
void ParseAutonameValue(const char* text) { RestCut(text, S().Recording.AutoName, 20); }
void ParseAutodirValue(const char* text) { RestCut(text, S().Recording.AutoDir, 260); }
void ParseIcadrValue(const char* text) { RestCut(text, S().Link.NetBoxAddress, 269); }
void ParseIcpassValue(const char* text) { RestCut(text, S().Link.NetBoxPassword, 31); }

void ParseExtsetValue(const char* text, int n) {
  if (n >= 0 && n < 3) RestCut(text, S().Extra.Texts[n], 260);
}

// ---------------------------------------------------------------------------
// Alarm limits

void ParseAlarmValue(const char* text, int channel, int which) {
  if (channel < 0 || channel >= kInputChannels) return;
  SampleValue& limit = which ? S().Alarms.High[channel] : S().Alarms.Low[channel];
  // The limit is marked empty before anything is read, so every early return below leaves the
  // channel without an alarm limit, even if its text has been stored by then.
  limit.State = kStateEmpty;
  const int width = ChannelModel().TextWidth;
  char word[32];
  // The word is bounded by the family's text width and also by the local buffer, whichever is
  // smaller.
  const char* p = NextWord(text, word, width < 31 ? width : 31);
  if (!p) return;
  if (word[0] == '-') {
    CopyBounded(limit.Text, word, sizeof limit.Text);
  } else {
    // A text without a minus sign gets a blank in the sign's place and so may have one character
    // less. With a width of 7, "-12.345" and "12.345" both fit, while "123.456" is refused.
    if (static_cast<int>(strlen(word)) > width - 1) return;
    limit.Text[0] = ' ';
    CopyBounded(limit.Text + 1, word, sizeof limit.Text - 1);
  }
  // The row is read in full: rows 100 and above exist in some families.
  char rowWord[16];
  int64_t row;
  // The row number after the value is required: without it, or with one the function table does
  // not have, the limit stays empty.
  if (!NextWord(p, rowWord, 5) || !PlainDecimal(rowWord, 5, &row) || row >= FunctionEntryCount()) return;
  limit.State = kStateValid;
  limit.Coupling = 0;
  if (row > 0) {
    limit.Range = static_cast<int32_t>(row);
    ParseSampleValue(limit);
    return;
  }
  // Row 0: a percentage, read with the linearisation-table row.
  limit.Range = ChannelModel().FunctionCount - 1;
  ParseSampleValue(limit);
  // The table row was needed only for the parsing. The range goes back to 0 so that FormatAlarm
  // writes the limit as a percentage again.
  limit.Range = 0;
  if (limit.State != kStateValid || limit.Value < -200 || limit.Value > 200) {
    limit.State = kStateEmpty;
    return;
  }
  // The value becomes a fraction while the text keeps the percentage: "50 0" is held as 0.5 and
  // written back with the text 50. Scaling the text as well would shrink the limit at each save
  // and load.
  limit.Value *= 0.01;
}

// ---------------------------------------------------------------------------
// Scales

namespace {
// The mode 0 without any text after it is what a channel that never had a
// scale definition writes: it reads back as one without a definition (a
// definition left from before, say from a demonstration show, would else
// stay and be written where the user's file had none).
void ForgetEmptyScaleDef(int channel, const char* rest) {
  // FormatScale writes a definition without texts as the mode and a run of blanks, so blanks alone
  // count as no text.
  if (*SkipBlanks(rest)) return;
  ScaleDefEntry& def = S().ScaleDefs.Entries[channel];
  def = ScaleDefEntry{};
}

// Reads a scale's four texts (empty limit texts take the scale ends) for
// either set-up below; a negative result is an error of the texts.
int ReadScaleTexts(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                   const char* unit, int apply, ScaleTextResult* r) {
  if (channel < 0 || channel >= kChannelCount) return -1;
  // With the limit texts t3 and t4 empty, the limits equal the ends of the scale. `apply` is
  // passed to the host as it is: 1 from SetScaleRange, 0 from SetScaleDef.
  return SettingsHostRef().ApplyScaleText(channel, t1, t2, t3[0] ? t3 : t1, t4[0] ? t4 : t2, unit, apply, r);
}
}  // namespace

int SetScaleRange(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                  const char* unit, int mode) {
  ScaleTextResult r;
  int result = ReadScaleTexts(channel, t1, t2, t3, t4, unit, 1, &r);
  // Refused texts end the work here, before this function has changed the axis or the definition.
  if (result < 0) return result;
  ChannelAxisEntry& axis = S().Axes.Entries[channel];
  axis.Function = axis.DefFunction = r.Function;
  axis.Mode = mode;
  axis.TickCount = r.TickCount;
  axis.MediumPeriod = r.MediumPeriod;
  axis.SmallPeriod = r.SmallPeriod;
  axis.TickPhase = r.TickPhase;
  // Scale ends ascending, each with the limit end that belongs to it.
  int lo = r.Values[0] <= r.Values[1] ? 0 : 1;
  // The list gives the source index for each place on the axis. For ends 10 and -10, `lo` is 1 and
  // the order is 1, 0, 3, 2: the axis runs from -10 to 10 and the two limits change places along
  // with the ends.
  int order[4] = {lo, 1 - lo, 2 + lo, 3 - lo};
  for (int i = 0; i < 4; ++i) {
    axis.Values[i] = r.Values[order[i]];
    axis.Span[i] = r.Milli[order[i]];
  }
  double span = axis.Values[1] - axis.Values[0];
  // The fractions say where the limits lie on the scale, held between 0 and 1. On a scale from 0
  // to 200, limits of 50 and 300 give 0.25 and 1. A scale without extent would mean a division by
  // zero, so its limits take the whole scale.
  if (span > 1e-30) {
    for (int i = 0; i < 2; ++i) {
      double f = (axis.Values[2 + i] - axis.Values[0]) / span;
      axis.LimitFractions[i] = f < 0 ? 0 : (f > 1 ? 1 : f);
    }
  } else {
    axis.LimitFractions[0] = 0;
    axis.LimitFractions[1] = 1;
  }
  CopyBounded(axis.UnitText, unit, sizeof axis.UnitText);
  // The axis texts follow the ascending order, whereas the definition below keeps its texts in the
  // order the host returned them. A scale given from high to low is therefore not turned round in
  // the settings line.
  CopyBounded(axis.StartText, r.Texts[order[0]], sizeof axis.StartText);
  CopyBounded(axis.EndText, r.Texts[order[1]], sizeof axis.EndText);
  ScaleDefEntry& def = S().ScaleDefs.Entries[channel];
  for (int i = 0; i < 4; ++i) CopyBounded(def.Texts[i], r.Texts[i], kScaleTextSize);
  def.Mode = mode;
  def.QuantityRow = r.QuantityRow;
  return 0;
}

// Stores the definition that FormatScale writes and ApplyAllScales reads, without touching the
// axis entry itself. Success is 1 here but 0 in SetScaleRange, so only a negative result means
// failure in both.
int SetScaleDef(int channel, const char* t1, const char* t2, const char* t3, const char* t4, const char* unit,
                int mode) {
  ScaleTextResult r;
  int result = ReadScaleTexts(channel, t1, t2, t3, t4, unit, 0, &r);
  if (result < 0) return result;
  ScaleDefEntry& def = S().ScaleDefs.Entries[channel];
  // The definition keeps the unit with its prefix letter: a settings line
  // writes " V" as the word "V", and the scale dialogs pick their unit by
  // that first letter.
  CopyBounded(def.UnitText, r.UnitText[0] ? r.UnitText : unit, kScaleUnitSize);
  for (int i = 0; i < 4; ++i) {
    CopyBounded(def.Texts[i], r.Texts[i], kScaleTextSize);
    def.Milli[i] = r.Milli[i];
  }
  def.Mode = mode;
  def.QuantityRow = r.QuantityRow;
  // This comes last, so the host finds the definition complete. Only mode 1 is reported to it.
  if (mode == 1) SettingsHostRef().CommitUserScale(channel);
  return 1;
}

void ParseScaleValue(const char* text, int channel) {
  if (channel < 0 || channel >= kInputChannels) return;
  char modeWord[8];
  // The line is the mode and up to four pairs of number and unit, for example "1 0 V 10 V 0 V 10
  // V": the two scale ends, then the two limits.
  const char* p = NextWord(text, modeWord, 3);
  if (!p || (strcmp(modeWord, "0") != 0 && strcmp(modeWord, "1") != 0)) return;
  int mode = modeWord[0] - '0';
  // Mode 0 takes effect at once, even if the rest of the line turns out unusable. Mode 1 is stored
  // only through the two calls at the end, once the texts have been accepted.
  if (mode == 0) {
    S().Axes.Entries[channel].Mode = 0;
    S().ScaleDefs.Entries[channel].Mode = 0;
    ForgetEmptyScaleDef(channel, p);
  }
  char points[4][14] = {};
  char unit[9] = {}, pairUnit[16];
  int pairs = 0;
  for (; pairs < 4; ++pairs) {
    const char* q = NextWord(p, points[pairs], 13);
    // A missing or overlong word ends the list, and a number without its unit does not count as a
    // pair. A unit that differs from the first one rejects the line as a whole.
    if (!q) break;
    q = NextWord(q, pairUnit, 8);
    if (!q) break;
    if (pairs == 0)
      CopyBounded(unit, pairUnit, sizeof unit);
    else if (strcmp(unit, pairUnit) != 0)
      return;
    p = q;
  }
  if (pairs < 2) return;
  // With two or three pairs the limits are the scale ends: "1 0 V 10 V" gives limits of 0 and 10.
  // A lone third pair is overwritten, because one limit without the other is not used.
  if (pairs < 4) {
    CopyBounded(points[2], points[0], sizeof points[2]);
    CopyBounded(points[3], points[1], sizeof points[3]);
  }
  SetScaleRange(channel, points[0], points[1], points[2], points[3], unit, mode);
  // The second call fills what the first leaves alone in the definition: the unit text and the
  // Milli values. Both get the same texts, so axis and definition describe the same scale.
  SetScaleDef(channel, points[0], points[1], points[2], points[3], unit, mode);
}

// Applies the stored definitions again to every channel, input channels through the two functions
// above and calculated ones through the host. Results are not looked at, so a channel whose texts
// are refused does not stop the ones after it.
void ApplyAllScales() {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // A copy: applying a definition rewrites the entry it was read from.
    const ScaleDefEntry def = S().ScaleDefs.Entries[channel];
    if (channel < kInputChannels) {
      SetScaleRange(channel, def.Texts[0], def.Texts[1], def.Texts[2], def.Texts[3], def.UnitText, def.Mode);
      SetScaleDef(channel, def.Texts[0], def.Texts[1], def.Texts[2], def.Texts[3], def.UnitText, def.Mode);
    } else {
      SettingsHostRef().ApplyCalcScale(channel, def.Texts[0], def.Texts[1], def.Texts[2], def.Texts[3], def.Mode);
    }
  }
}

void ParseVarscaleValue(const char* text, int channel) {
  // `channel` is the index among all channels: "varscale 1" arrives as kInputChannels, the first
  // one after the inputs.
  if (channel < kInputChannels || channel >= kChannelCount) return;
  char modeWord[8];
  const char* p = NextWord(text, modeWord, 3);
  if (!p || (strcmp(modeWord, "0") != 0 && strcmp(modeWord, "1") != 0)) return;
  int mode = modeWord[0] - '0';
  if (mode == 0) {
    S().Axes.Entries[channel].Mode = 0;
    S().ScaleDefs.Entries[channel].Mode = 0;
    ForgetEmptyScaleDef(channel, p);
  }
  char texts[4][14] = {};
  int n = 0;
  // The line holds bare numbers without units, unlike "scale". Two are enough; missing limit texts
  // go to the host empty.
  for (; n < 4; ++n) {
    const char* q = NextWord(p, texts[n], 13);
    if (!q) break;
    p = q;
  }
  if (n < 2) return;
  for (int i = n; i < 4; ++i) texts[i][0] = 0;
  SettingsHostRef().ApplyCalcScale(channel, texts[0], texts[1], texts[2], texts[3], mode);
}

// ---------------------------------------------------------------------------
// Linearisation tables

void ParseLutValue(const char* text, int channel) {
  if (channel < 0 || channel >= kInputChannels) return;
  LutEntry& lut = S().Luts.Entries[channel];
  // The entry is cleared first, so a line that is refused leaves the channel without a table
  // instead of with its old one.
  lut.Label[0] = 0;
  lut.Active = 0;
  lut.FileName[0] = 0;
  char flag[4], label[16];
  const char* p = NextWord(text, flag, 1);
  if (!p || (flag[0] != '0' && flag[0] != '1')) return;
  p = NextWord(p, label, 10);
  int n = p ? static_cast<int>(strlen(label)) : 0;
  // The label must be one word in brackets, at most ten characters with them, so eight remain for
  // the text. "[]" is accepted as an empty label.
  if (n < 2 || label[0] != '[' || label[n - 1] != ']') return;
  label[n - 1] = 0;
  CopyBounded(lut.Label, label + 1, sizeof lut.Label);
  char file[kLutFileNameSize + 1];
  RestCut(p, file, kLutFileNameSize);
  if (!file[0]) return;
  // The table is loaded even when the flag is 0, so it is there but not active. The file name is
  // kept only after a successful load; the label stays in either case.
  if (SettingsHostRef().LoadLutFile(file, channel) > 0) {
    CopyBounded(lut.FileName, file, sizeof lut.FileName);
    lut.Active = flag[0] - '0';
  }
}

// ---------------------------------------------------------------------------
// View sets, channel maps, names

void ParseLogSetValue(const char* text, int calc) {
  ViewChannelSets& v = ChannelModel().ViewSets;
  ParseViewSet(text, calc, calc ? v.LoggerCalc : v.LoggerInput, kLoggerSlots, true);
}
void ParseRecSetValue(const char* text, int calc) {
  ViewChannelSets& v = ChannelModel().ViewSets;
  ParseViewSet(text, calc, calc ? v.RecorderCalc : v.RecorderInput, kRecorderSlots, false);
}
void ParseXyrSetValue(const char* text, int calc) {
  ViewChannelSets& v = ChannelModel().ViewSets;
  ParseViewSet(text, calc, calc ? v.XyCalc : v.XyInput, kXyRecorderSlots, false);
}
void ParseMulSetValue(const char* text, int calc) {
  ViewChannelSets& v = ChannelModel().ViewSets;
  ParseViewSet(text, calc, calc ? v.ChannelWinCalc : v.ChannelWinInput, kChannelWindowSlots, false);
}

void ParseChannelMapValue(const char* text, int32_t* map, int count) {
  // A null text means that only the range check below runs on the map as it stands;
  // CheckChannelMaps uses this before settings are read.
  if (text) {
    long v[kInputChannels];
    // Too few numbers give the plain map, in which each channel has its own index. A partly filled
    // map is not accepted; numbers beyond the needed ones are ignored.
    if (ReadInts(text, v, kInputChannels) < kInputChannels) {
      for (int i = 0; i < kInputChannels; ++i) map[i] = i;
    } else {
      for (int i = 0; i < kInputChannels; ++i) map[i] = static_cast<int32_t>(v[i]);
    }
  }
  // The check needs the right `count`: with 4 items, a 5 in place 2 becomes 2. For maps counted
  // per bus address the count is 0 when there are no addresses, and the whole map falls back to
  // the plain one.
  for (int i = 0; i < kInputChannels; ++i)
    if (map[i] < 0 || map[i] >= count) map[i] = i;
}

int LeadingBusAddresses() {
  // Counts up to the first negative address, so 3, 7, -1, 9 gives 2. The addresses must be loaded
  // before the channel maps, and the load steps keep that order.
  int n = 0;
  while (n < 10 && SettingsHostRef().BusAddress(n) >= 0) ++n;
  return n;
}

void ParseFchinxValue(const char* text) {
  long v[kInputChannels + 1];
  // Room for one number more lets a line with too many be told from a correct one. All values are
  // checked before the first is stored, so a bad line changes nothing.
  if (ReadInts(text, v, kInputChannels + 1) != kInputChannels) return;
  for (int i = 0; i < kInputChannels; ++i)
    if (v[i] < 0 || v[i] >= kChannelNameSlots) return;
  for (int i = 0; i < kInputChannels; ++i) S().Names.Fchinx[i] = static_cast<int32_t>(v[i]);
}

void ParseFileValue(const char* text) {
  RecordingInfo& info = Recording();
  // Each line appends one entry, so whoever reads a new file must set the count to 0 first, as
  // ReadFileSettings does. Lines beyond the table's size are ignored.
  if (info.dataSetCount < 0) info.dataSetCount = 0;
  if (info.dataSetCount >= kMaxDataSets) return;
  char word[200];
  const char* p = NextWord(text, word, 199);
  if (!p) return;
  // Offset, then optionally a slash and the length: decimal numbers of 0 or more.
  int64_t offset = 0, length = 0;
  char* slash = strchr(word, '/');
  if (slash) *slash = 0;
  // Ten digits can exceed what the 32-bit entry holds, hence the second test. "2048/512 Run" gives
  // offset 2048, length 512 and title "Run"; with "2048/" or "2048" the length is 0.
  if (!PlainDecimal(word, 10, &offset) || offset > INT_MAX) return;
  if (slash && slash[1] && (!PlainDecimal(slash + 1, 10, &length) || length > INT_MAX)) return;
  char title[kDataSetTitle];
  // An empty title, or one above 130 characters, drops the line. The entry is taken from the table
  // only after this last check, so the count never includes a half-read one.
  if (RestTrimmed(p, title, 130) <= 0) return;
  DataSetEntry& e = DataSets()[info.dataSetCount++];
  e.offset = static_cast<int32_t>(offset);
  e.length = static_cast<int32_t>(length);
  CopyBounded(e.title, title, sizeof e.title);
}

// ---------------------------------------------------------------------------
// Single values

void ApplyRateValue(const char* text, int fromFile) {
  // A data file keeps the interval it was written with, up to a logger's
  // day; the settings file holds a sampling interval of at most 3600 s.
  double rate = ParseRateValue(text, 0, fromFile ? kMaxFileInterval : kMaxInterval);
  // A negative result stands for a text that is no valid rate. From a data file it becomes 0,
  // since the default interval would be a false statement about stored data; from the settings
  // file it becomes the default.
  if (rate < 0) rate = fromFile ? 0.0 : kDefaultSamplingInterval;
  ChannelHost().SetSamplingInterval(rate);
  if (fromFile) Recording().settingsInterval = rate;
  // The threshold cannot stay on with an interval of practically 0. A "hyst" line read later could
  // switch it on again, so the loaders repeat this test after that key.
  if (fabs(rate) < kIntervalEpsilon) S().Recording.ThresholdOn = 0;
}

void ParseSizeValue(const char* text) {
  long v;
  S().Recording.RecordCount =
      (ReadInts(text, &v, 1) == 1 && v >= kMinRecordCount && v <= kMaxRecordCount) ? v : kDefaultRecordCount;
}

void ParseTrigValue(const char* text) {
  RecordingSettings& r = S().Recording;
  // Mode and option are reset first and accepted only as a pair, while file count and twin flag
  // keep their values when the line is short. "9 50 5 1" leaves mode and option at 0 but still
  // sets the count to 5.
  r.TriggerMode = 0;
  r.TriggerOption = 0;
  long v[4];
  int n = ReadInts(text, v, 4);
  if (n >= 2 && v[0] >= 0 && v[0] <= 5 && v[1] >= 0 && v[1] <= 100) {
    r.TriggerMode = static_cast<int32_t>(v[0]);
    r.TriggerOption = static_cast<int32_t>(v[1]);
  }
  if (n == 4) {
    if (v[2] >= 1 && v[2] <= 999) r.AutoFileCount = static_cast<int32_t>(v[2]);
    r.TableTwin = v[3] != 0;
    // The file count is the repeat counter of numbered recordings, as the
    // trigger dialog's OK sets it; a series that runs keeps its own count.
    AutoRecordSetup& series = FileHost().AutoSetup();
    if (series.FilesToWrite >= 0) {
      series.FilesToWrite = r.AutoFileCount;
      series.DbaseTwin = r.TableTwin;
    }
  }
}

void ParseXysizeValue(const char* text) {
  long v;
  S().XyRecorder.PointCount = (ReadInts(text, &v, 1) == 1 && v >= kMinXyPointCount && v <= kMaxXyPointCount)
                                  ? static_cast<int32_t>(v)
                                  : kDefaultXyPointCount;
}

void ParseXydrawValue(const char* text) {
  long v;
  // A value out of range keeps the current style, whereas the point count above falls back to its
  // default.
  if (ReadInts(text, &v, 1) == 1 && v >= 1081 && v <= 1083)
    S().XyRecorder.DrawStyle = static_cast<int32_t>(v);
}

void ParseHystValue(const char* text) {
  long v[3];
  // Exactly two numbers are required; a third one, if present, is read only so that the line can
  // be refused.
  if (ReadInts(text, v, 3) != 2 || v[0] < 0 || v[0] > 1 || v[1] < 0 || v[1] > 500) return;
  RecordingSettings& r = S().Recording;
  r.ThresholdOn = static_cast<int32_t>(v[0]);
  r.Threshold = static_cast<int32_t>(v[1]);
  // Threshold10 is derived from Threshold and must change with it: 25 gives 250.
  r.Threshold10 = r.Threshold * 10;
}

void ParseViewValue(const char* text) {
  ViewSettings& view = S().View;
  long v[3];
  int n = ReadInts(text, v, 3);
  view.ViewMode = kDefaultViewMode;
  if (n >= 1 && v[0] >= 2 && v[0] <= 4) view.ViewMode = static_cast<int32_t>(v[0]);
  // Indexed by the view mode, so the mode must lie between 0 and 4. The commands do not ascend
  // with it: mode 3 sends 1015 and mode 4 sends 1014.
  static const int kViewCommands[5] = {0, 1012, 1013, 1015, 1014};
  SettingsHostRef().ApplyViewCommand(kViewCommands[view.ViewMode]);
  if (n >= 2 && v[1] >= 0 && v[1] <= 2) view.ChannelWindowStyle = static_cast<int32_t>(v[1]);
  if (n >= 3 && v[2] >= 0 && v[2] <= 1) view.SingleChannelWindow = static_cast<int32_t>(v[2]);
}

void ParseTimemodeValue(const char* text) {
  long v;
  S().View.TimeMode = (ReadInts(text, &v, 1) == 1 && v == 1) ? 1 : 0;
}

void ParseChannelsValue(const char* text) {
  LinkSettings& link = S().Link;
  long v[8];
  int n = ReadInts(text, v, 8);
  // Tests the count first, so a number that was not in the line is never read. Each field below
  // then has its own fallback, and a short line still gives a complete set-up.
  auto valid = [&](int i, long lo, long hi) { return n > i && v[i] >= lo && v[i] <= hi; };
  int family = ChannelModel().Family;
  // Ten bits, one per input channel: a mask of 3 activates the first two. A line without numbers
  // activates all ten.
  ChannelModel().ActiveChannelMask = n == 0 ? 1023u : static_cast<uint32_t>(v[0]) & 1023u;
  ChannelModelHost& model = ChannelHost();
  // Link mode 3 is accepted for one family only, so the family must be set before this key. It is
  // read in the start-up pass.
  model.SetLinkMode((valid(1, 3, 3) && family == kFamilyI) ? 3 : 2);
  link.PortIndex = valid(2, 0, 7) ? static_cast<int32_t>(v[2]) : 0;
  int autoPort = SettingsHostRef().AutoModePort();
  // The order decides which rule wins: a port from the automatic mode replaces the saved one, and
  // family R overrides both with 0. Only then is the result passed to the model.
  if (autoPort >= 0) link.PortIndex = autoPort;
  if (family == kFamilyR) link.PortIndex = 0;
  model.SetSinglePortIndex(link.PortIndex);
  // The channel set-up offers three adapter speeds (9600, 19200 and 38400
  // baud): a saved third speed is read back, not turned into the first.
  link.AdapterSpeedI = valid(3, 0, 2) ? static_cast<int32_t>(v[3]) : 0;
  link.AdapterSpeedC = valid(4, 0, 2) ? static_cast<int32_t>(v[4]) : kDefaultAdapterSpeedC;
  link.LastSpeedChoice = valid(5, 0, 2) ? static_cast<int32_t>(v[5]) : 0;
  link.ReadoutOption = valid(6, 1, 1) ? 1 : 0;
  int connection = 0;
  if (valid(7, 1, 1)) connection = 1;
  // Type 2 needs a network address, so "icadr" has to be read first; its load step is 1 and that
  // of this key is 4. Without an address the type stays 0.
  if (valid(7, 2, 2) && link.NetBoxAddress[0]) connection = 2;
  model.SetConnectionType(connection);
}

void ParseColorsValue(const char* text, int exact) {
  long v[kChannelCount + 1];
  int n = ReadInts(text, v, kChannelCount + 1);
  // Data files must give a colour for every channel, and the extra place in the array exposes a
  // line with too many. The settings file may give fewer: the rest take their default colours.
  if (exact && n != kChannelCount) return;
  if (n > kChannelCount) n = kChannelCount;
  for (int i = 0; i < kChannelCount; ++i) {
    long c = i < n ? v[i] : kDefaultChannelColors[i];
    ChannelColors()[i] = static_cast<int>(c < 0 ? 0 : (c > 14 ? 14 : c));
  }
}

void ParseProgmodeValue(const char* text) {
  long v;
  SettingsHost& host = SettingsHostRef();
  // A family that is unknown or not enabled is replaced by the first enabled one. If none is
  // enabled, the model keeps the family it has.
  if (ReadInts(text, &v, 1) == 1 && v >= 0 && v < kFamilyCount && host.FamilyEnabled(static_cast<int>(v))) {
    ChannelModel().Family = static_cast<int>(v);
    return;
  }
  for (int f = 0; f < kFamilyCount; ++f)
    if (host.FamilyEnabled(f)) {
      ChannelModel().Family = f;
      return;
    }
}

void ParseCalmodeValue(const char* text) {
  long v[2];
  int n = ReadInts(text, v, 2);
  // Any positive number becomes 3, and 3 is also what FormatCalmode writes, so the value survives
  // a save and load. A missing second number switches the prefixes off.
  S().View.CalcDisplayMode = (n >= 1 && v[0] > 0) ? 3 : 0;
  SetCalcSiPrefixes(n >= 2 && v[1] != 0);
}

void ParseScreenValue(const char* text) {
  long v[2];
  int32_t* flags = S().View.ScreenFlags;
  // The two flags are accepted together or replaced together by their defaults.
  if (ReadInts(text, v, 2) == 2 && v[0] >= 0 && v[0] <= 1 && v[1] >= 0 && v[1] <= 1) {
    flags[0] = static_cast<int32_t>(v[0]);
    flags[1] = static_cast<int32_t>(v[1]);
  } else {
    flags[0] = kDefaultScreenFlag0;
    flags[1] = kDefaultScreenFlag1;
  }
}

void ParseLanguageValue(const char* text) {
  char code[16];
  int index = -1;
  // A code that is missing, unknown or above 15 characters selects the language with index 0, so
  // the index is valid for the formatter.
  if (RestTrimmed(text, code, 15) > 0) index = LanguageIndexOfCode(code);
  LanguageStore().current = index < 0 ? 0 : index;
}

void ParseIcportValue(const char* text) {
  long v;
  S().Link.NetBoxPort = (ReadInts(text, &v, 1) == 1 && v >= 0 && v <= 65535) ? static_cast<int32_t>(v) : 0;
}

void ParseUpdateValue(const char* text) {
  UpdateCheckSettings& u = S().Update;
  const int64_t now = SettingsHostRef().CalendarTime();
  // "%d,%ld": the period, a comma and the time of the last check. The time
  // is read in 64 bits: seconds since 1970 pass 2^31 in 2038.
  char* end;
  const char* p = text;
  long period = strtol(p, &end, 10);
  bool ok = end != p;
  int64_t last = 0;
  if (ok) {
    p = SkipBlanks(end);
    ok = *p == ',';
    if (ok) {
      last = strtoll(p + 1, &end, 10);
      ok = end != p + 1;
    }
  }
  // The period must be 0 or from 172800 up to 31708799. With a period other than 0, a last check
  // later than now is refused too, as it would put off the next check by more than the period; the
  // default then counts from now.
  ok = ok && period >= 0 && period < 31708800 && (period == 0 || period >= 172800) &&
       (period == 0 || last <= now);
  if (ok) {
    u.Period = static_cast<int32_t>(period);
    u.LastCheck = last;
  } else {
    u.Period = kDefaultUpdatePeriod;
    u.LastCheck = now;
  }
}

// ---------------------------------------------------------------------------
// Values of the views and printing

int ParseRlabelValue(const char* text) {
  RecorderLabels& labels = S().Labels;
  if (labels.RecCount >= kMaxRecLabels) return 0;
  RecLabel label = {};
  const char* p = text;
  while (*p && static_cast<unsigned char>(*p) < '!') ++p;
  char* end;
  // Reads the next number and moves `p` behind it only on success. The digit test comes first
  // because strtoul accepts a minus sign and would turn "-1" into a huge value; the limit on the
  // size matters where long has 64 bits.
  auto number = [&](unsigned long* out) {
    const char* q = SkipBlanks(p);
    if (*q < '0' || *q > '9') return false;
    errno = 0;
    unsigned long v = strtoul(q, &end, 10);
    if (end == q || errno || v > UINT_MAX) return false;
    *out = v;
    p = end;
    return true;
  };
  // A line has one of three forms: "F" with data set and position, "T" with data set and time, or
  // neither letter and no data set. "T0 12.5 300 1 1 0 Peak" means data set 0, time 12.5, vertical
  // position 300, framed, attached, not in front.
  const char form = (*p == 'F' || *p == 'T') ? *p : 0;
  if (form) ++p;
  const char* fields = p;
  unsigned long v;
  // An anchor of -1 marks a label placed by time, and FormatRlabelLine chooses the "T" form by it.
  label.Anchor = -1;
  if (form) {
    if (!number(&v)) return 0;
    label.DataSet = static_cast<int32_t>(v);
  }
  if (form == 'T') {
    const char* q = SkipBlanks(p);
    if (*q == '-' || *q == '+') return 0;
    label.Time = strtod(q, &end);
    // strtod also accepts words such as "inf" and "nan", which are refused here.
    if (end == q || !std::isfinite(label.Time) || label.Time < 0) return 0;
    p = end;
  } else {
    if (!number(&v)) return 0;
    label.Anchor = static_cast<int32_t>(v > 0x7FFFFFFFul ? 0x7FFFFFFFul : v);
  }
  if (!number(&v) || v > 10000) return 0;
  label.VPos = static_cast<int32_t>(v);
  for (uint8_t bit : {kLabelFramed, kLabelAttached, kLabelInFront}) {
    if (!number(&v) || v > 1) return 0;
    if (v) label.Flags |= bit;
  }
  // The text is what follows the numbers' words.
  const int words = form ? 6 : 5;
  // The words are walked again from the start because a number can end inside a word: in "0abc"
  // the digits end before "abc". Counting words keeps such a remainder out of the label text.
  const char* rest = fields;
  char word[kRecLabelTextSize + 1];
  for (int i = 0; i < words; ++i) {
    rest = NextWord(rest, word, kRecLabelTextSize);
    if (!rest) return 0;
  }
  RestCut(rest, label.Text, kRecLabelTextSize);
  if (!label.Text[0]) return 0;
  if (form == 'T') {
    label.Flags |= kLabelAttached;  // attached by its time
  } else if (label.Flags & kLabelAttached) {
    // The anchor's range depends on the flag, so it can be checked only after the flags are read:
    // up to 10000000 for an attached label, up to 20000 for a free one.
    if (label.Anchor >= 10000001) return 0;
  } else if (label.Anchor > 20000) {
    return 0;
  }
  // The label is built aside and stored only here, so a refused line leaves list and count
  // unchanged.
  labels.Rec[labels.RecCount++] = label;
  return 1;
}

int ParseXlabelValue(const char* text) {
  RecorderLabels& labels = S().Labels;
  if (labels.XyCount >= kMaxXyLabels) return 0;
  const char* p = text;
  while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
  const char* words = p;
  const bool form = *p == 'F';
  if (form) ++p;
  // DataSet (new form only), HPos, VPos, framed, reserved, front.
  const int count = form ? 6 : 5;
  unsigned long v[6];
  for (int i = 0; i < count; ++i) {
    const char* q = SkipBlanks(p);
    if (*q < '0' || *q > '9') return 0;
    char* end;
    errno = 0;
    v[i] = strtoul(q, &end, 10);
    if (errno || v[i] > UINT_MAX) return 0;
    p = end;
  }
  // Skips the data set of the "F" form, so that n[0] is the horizontal position in both forms. For
  // "F2 500 800 1 0 0 Peak", v[0] is 2, n[0] is 500 and n[1] is 800.
  const unsigned long* n = form ? v + 1 : v;
  char word[kRecLabelTextSize + 1];
  const char* rest = words;
  for (int i = 0; i < count; ++i) {
    rest = NextWord(rest, word, kRecLabelTextSize);
    if (!rest) return 0;
  }
  XyLabel label = {};
  RestCut(rest, label.Text, kRecLabelTextSize);
  if (!label.Text[0] || n[1] > 10000 || n[2] > 1 || n[4] > 1 || n[0] > 20000) return 0;
  label.DataSet = form ? static_cast<int32_t>(v[0]) : 0;
  label.HPos = static_cast<uint32_t>(n[0]);
  label.VPos = static_cast<uint32_t>(n[1]);
  label.Flags = static_cast<uint8_t>((n[2] ? kLabelFramed : 0) | (n[4] ? kLabelInFront : 0));
  labels.Xy[labels.XyCount++] = label;
  return 1;
}

// "prcoinf": the paper speed, the four options and the speed's unit. A line
// with a '.' holds the speed in mm/s and all six numbers; the old form without
// one holds five whole numbers, the speed in mm/h. A line with any number out
// of its range is ignored as a whole.
void ParsePrcoinfValue(const char* text) {
  char line[51];
  CopyBounded(line, text, sizeof line);
  double speed;
  int v[5] = {};
  int unit = 0;
  if (strchr(line, '.')) {
    if (sscanf(line, "%lf %d %d %d %d %d", &speed, &v[0], &v[1], &v[2], &v[3], &unit) != 6) return;
  } else {
    // The old form puts its whole-number speed into v[4], which the option check below does not
    // visit. A speed of 3600 mm/h becomes 1.0 mm/s, and the unit stays 0.
    if (sscanf(line, "%d %d %d %d %d", &v[4], &v[0], &v[1], &v[2], &v[3]) != 5) return;
    if (v[4] < 2 || v[4] > 10000) return;
    speed = v[4] / 3600.0;
  }
  // The comparison is negated as a whole so that a speed that is not a number fails as well. The
  // lowest speed, 1/36000 mm/s, equals 0.1 mm/h.
  if (!(speed >= 1.0 / 36000 && speed <= 1e10) || unit < 0 || unit > 11) return;
  for (int i = 0; i < 4; ++i)
    if (v[i] != 0 && v[i] != 1) return;
  ContPrintSettings& c = S().ContPrint;
  c.Speed = speed;
  for (int i = 0; i < 4; ++i) c.Options[i] = v[i];
  c.UnitIndex = unit;
}

// "prcoch<n>": channel, band, scale start, scale end and range text. Fewer
// than four fields, or a channel or band out of range, leave the pen as it
// was; but a pen without a channel (-1) is written without its texts ("-1
// 0", as the demonstration tables hold it too), and that line gives such a
// pen back: else the pen of a demonstration show would stay after the
// user's settings came back. The words are bounded to the pen's text sizes.
void ParsePrcochValue(const char* text, int pen) {
  if (pen < 0 || pen >= kContPrintPens) return;
  char line[51];
  CopyBounded(line, text, sizeof line);
  int channel, band;
  char t1[20] = {}, t2[20] = {}, t3[10] = {};
  int n = sscanf(line, "%d %d %19s %19s %9s", &channel, &band, t1, t2, t3);
  // `channel` is looked at only when at least two fields were read, because before that it may
  // hold no value. "-1 0" passes with two fields; "4 2 0 10" passes with four and an empty range
  // text.
  if (n < (n >= 2 && channel == -1 ? 2 : 4)) return;
  const int channelLimit = SettingsHostRef().CalcChannelCount() + 9;
  if (channel < -1 || channel > channelLimit || band < 0 || band > 5) return;
  ContPrintPen& out = S().ContPrint.Pens[pen];
  // The pen is reset as a whole first, so nothing of its former contents remains.
  if (channel == -1) out = ContPrintPen{};
  out.Channel = channel;
  out.Band = band;
  CopyBounded(out.ScaleStart, t1, sizeof out.ScaleStart);
  CopyBounded(out.ScaleEnd, t2, sizeof out.ScaleEnd);
  CopyBounded(out.RangeText, t3, sizeof out.RangeText);
}

void ParseFfttabValue(const char* text) {
  FftSettings& f = S().Fft;
  long v[3];
  int n = ReadInts(text, v, 3);
  if (n >= 1 && v[0] >= 0 && v[0] <= 4) f.LimitSet = static_cast<int32_t>(v[0]);
  // The numbers after the first go to the flags one place lower: v[1] to Flags[0], v[2] to
  // Flags[1]. Missing or invalid numbers leave their fields as they were.
  for (int i = 1; i < n; ++i)
    if (v[i] == 0 || v[i] == 1) f.Flags[i - 1] = static_cast<int32_t>(v[i]);
}

void ParseFftlimValue(const char* text, int n) {
  if (n < 0 || n >= kFftLimitCount) return;
  const char* p = SkipBlanks(text);
  char* end;
  double v = strtod(p, &end);
  // The bounds are those of the user set's mode: "ffttab" comes first.
  const int mode = S().Fft.Flags[1];
  // The negated test also refuses values that are not numbers. A limit between 0 and the lower
  // bound is stored as 0, not raised to the bound.
  if (end == p || !(v >= 0 && v <= FftRangeHigh(mode))) return;
  S().Fft.UserLimits[n] = v < FftRangeLow(mode) ? 0.0f : static_cast<float>(v);
}

void ParseFftsposValue(const char* text) {
  FftSettings& f = S().Fft;
  long v[8];
  int n = ReadInts(text, v, 8);
  for (int i = 0; i < n; ++i) f.WindowPos[i] = static_cast<int32_t>(v[i]);
  // Fewer than eight numbers still overwrite the first positions, so the rectangle must not be
  // used unless this flag is set.
  f.WindowRectValid = n == 8;
}

int FormatRlabelLine(int i, char* out, int size) {
  const RecorderLabels& labels = S().Labels;
  // The result 0 past the last label is what ends the loop in WriteFileSettings, which asks for
  // entry 0, 1, 2 and so on.
  if (i < 0 || i >= labels.RecCount) return 0;
  const RecLabel& l = labels.Rec[i];
  // A label is one line: a control character would split it.
  char text[kRecLabelTextSize + 1];
  CopyBounded(text, l.Text, sizeof text);
  for (char* c = text; *c; ++c)
    if (static_cast<unsigned char>(*c) < ' ' || *c == 0x7F) *c = ' ';
  const unsigned frame = l.Flags & kLabelFramed ? 1 : 0, attached = l.Flags & kLabelAttached ? 1 : 0,
                 front = l.Flags & kLabelInFront ? 1 : 0;
  // The "T" form is used only for an attached label without an anchor. Any other label gets the
  // "F" form, where a negative anchor is written as 0 because the parser accepts no sign.
  if (attached && l.Anchor < 0)
    Put(out, size, "T%d %.9f %u %u %u %u %s", static_cast<int>(l.DataSet), l.Time, static_cast<unsigned>(l.VPos),
        frame, attached, front, text);
  else
    Put(out, size, "F%d %lu %u %u %u %u %s", static_cast<int>(l.DataSet),
        static_cast<unsigned long>(l.Anchor < 0 ? 0 : l.Anchor), static_cast<unsigned>(l.VPos), frame, attached,
        front, text);
  return 1;
}

int FormatXlabelLine(int i, char* out, int size) {
  const RecorderLabels& labels = S().Labels;
  if (i < 0 || i >= labels.XyCount) return 0;
  const XyLabel& l = labels.Xy[i];
  // A label is one line: control characters are left out.
  char text[kRecLabelTextSize + 1];
  StripControlCharacters(l.Text, text, sizeof text);
  // The fixed 0 fills the reserved fourth place after the data set, which ParseXlabelValue reads
  // but does not use; without it the front flag would move one place forward.
  Put(out, size, "F%d %u %u %u 0 %u %s", static_cast<int>(l.DataSet), static_cast<unsigned>(l.HPos),
      static_cast<unsigned>(l.VPos), l.Flags & kLabelFramed ? 1u : 0u, l.Flags & kLabelInFront ? 1u : 0u, text);
  return 1;
}

void StripControlCharacters(const char* in, char* out, int size) {
  int n = 0;
  for (const char* c = in; *c && n < size - 1; ++c)
    if (static_cast<unsigned char>(*c) >= ' ' && *c != 0x7F) out[n++] = *c;
  out[n] = 0;
}

// ---------------------------------------------------------------------------
// Formatters and parsers of the rows

namespace {

// ---- Formatters: the value text of a key, as the writers put it after the
// key and the number.

int FormatComment(int, int, char* out, int size) {
  // A formatter's result tells whether the key has a value. With 0 the text part gets the bare
  // key, and the settings file an empty value.
  OneLine(S().Recording.Comment, out, size);
  return 1;
}
int FormatChan(int, int slot, char* out, int size) {
  // With a slot out of range the buffer stays as FormatSettingValue left it, which is empty.
  if (slot >= 0 && slot < kChannelNameSlots) CopyBounded(out, S().Names.Names[slot], size);
  return 1;
}
int FormatAlarm(int key, int slot, char* out, int size) {
  if (slot < 0 || slot >= kInputChannels) return 0;
  const SampleValue& limit = key == kKeyLalarm ? S().Alarms.Low[slot] : S().Alarms.High[slot];
  if (limit.State != kStateValid) return 0;
  // Writes the text as it was read together with its row, so a percentage goes out with row 0. The
  // leading blank of a positive text does no harm, as NextWord skips it.
  Put(out, size, "%s %d", limit.Text, static_cast<int>(limit.Range));
  return 1;
}
int FormatScale(int, int slot, char* out, int size) {
  if (slot < 0 || slot >= kInputChannels) return 0;
  const ScaleDefEntry& d = S().ScaleDefs.Entries[slot];
  // The unit is repeated after every number because ParseScaleValue reads pairs and refuses a line
  // whose units differ.
  Put(out, size, "%d %s %s %s %s %s %s %s %s", static_cast<int>(d.Mode), d.Texts[0], d.UnitText, d.Texts[1],
      d.UnitText, d.Texts[2], d.UnitText, d.Texts[3], d.UnitText);
  return 1;
}
int FormatLut(int, int slot, char* out, int size) {
  if (slot < 0 || slot >= kInputChannels) return 0;
  const LutEntry& l = S().Luts.Entries[slot];
  char label[kLutLabelSize + 1];
  int n = 0;
  // Blanks are taken out of the label because ParseLutValue expects the bracketed label to be a
  // single word.
  for (const char* c = l.Label; *c && n < kLutLabelSize; ++c)
    if (!IsBlank(*c)) label[n++] = *c;
  label[n] = 0;
  Put(out, size, "%d [%s] %s", static_cast<int>(l.Active), label, l.FileName);
  return 1;
}
int FormatRate(int, int, char* out, int size) {
  // Three significant digits are kept: 0.125 is written as 1.25e-01.
  Put(out, size, "%.2e", ChannelHost().SamplingInterval());
  return 1;
}
int FormatHyst(int, int, char* out, int size) {
  Put(out, size, "%d %d", static_cast<int>(S().Recording.ThresholdOn),
      static_cast<int>(S().Recording.Threshold));
  return 1;
}
int FormatSize(int, int, char* out, int size) {
  Put(out, size, "%ld", S().Recording.RecordCount);
  return 1;
}
int FormatXysize(int, int, char* out, int size) {
  Put(out, size, "%d", static_cast<int>(S().XyRecorder.PointCount));
  return 1;
}
int FormatXydraw(int, int, char* out, int size) {
  Put(out, size, "%d", static_cast<int>(S().XyRecorder.DrawStyle));
  return 1;
}
int FormatTrig(int, int, char* out, int size) {
  const RecordingSettings& r = S().Recording;
  Put(out, size, "%d %d %d %d", static_cast<int>(r.TriggerMode), static_cast<int>(r.TriggerOption),
      static_cast<int>(r.AutoFileCount), static_cast<int>(r.TableTwin));
  return 1;
}
int FormatRlabel(int, int entry, char* out, int size) { return FormatRlabelLine(entry, out, size); }
int FormatXlabel(int, int entry, char* out, int size) { return FormatXlabelLine(entry, out, size); }
int FormatAutoname(int, int, char* out, int size) {
  CopyBounded(out, S().Recording.AutoName, size);
  return 1;
}
int FormatAutodir(int, int, char* out, int size) {
  CopyBounded(out, S().Recording.AutoDir, size);
  return 1;
}
int FormatView(int, int, char* out, int size) {
  const ViewSettings& v = S().View;
  Put(out, size, "%d %d %d", static_cast<int>(v.ViewMode), static_cast<int>(v.ChannelWindowStyle),
      static_cast<int>(v.SingleChannelWindow));
  return 1;
}
int FormatTimemode(int, int, char* out, int size) {
  Put(out, size, "%d", static_cast<int>(S().View.TimeMode));
  return 1;
}
int FormatLanguage(int, int, char* out, int size) {
  const char* code = LanguageCode(LanguageStore().current);
  CopyBounded(out, code ? code : "", size);
  return 1;
}
int FormatChannels(int, int, char* out, int size) {
  const LinkSettings& l = S().Link;
  // The order of the eight numbers is the one ParseChannelsValue picks by index; a new field can
  // only go at the end.
  Put(out, size, "%d %d %d %d %d %d %d %d", static_cast<int>(ChannelModel().ActiveChannelMask),
      ChannelHost().LinkMode(), static_cast<int>(l.PortIndex), static_cast<int>(l.AdapterSpeedI),
      static_cast<int>(l.AdapterSpeedC), static_cast<int>(l.LastSpeedChoice),
      static_cast<int>(l.ReadoutOption), ChannelHost().ConnectionType());
  return 1;
}
int FormatColors(int, int, char* out, int size) {
  for (int i = 0; i < kChannelCount; ++i)
    AppendNumber(out, size, ChannelColors()[i], i + 1 < kChannelCount ? "%ld " : "%ld");
  return 1;
}
int FormatProgmode(int, int, char* out, int size) {
  // The second number is constant and ParseProgmodeValue does not read it.
  Put(out, size, "%d 0", ChannelModel().Family);
  return 1;
}
int FormatViewSetKey(int key, int, char* out, int size) {
  int count;
  bool logger;
  const ViewChannelSlot* slots = ViewSetOfKey(key, &count, &logger);
  FormatViewSet(out, size, slots, count, logger);
  return 1;
}
int FormatVardef(int, int slot, char* out, int size) {
  SettingsHost& host = SettingsHostRef();
  if (slot >= 0 && slot < host.CalcChannelCount()) host.FormatCalcLine(out, size, slot);
  return 1;
}
int FormatVarscale(int, int slot, char* out, int size) {
  if (slot >= 0 && slot < SettingsHostRef().CalcChannelCount()) {
    const ScaleDefEntry& d = S().ScaleDefs.Entries[kInputChannels + slot];
    Put(out, size, "%d %s %s %s %s", static_cast<int>(d.Mode), d.Texts[0], d.Texts[1], d.Texts[2],
        d.Texts[3]);
  }
  return 1;
}
int FormatCalmode(int, int, char* out, int size) {
  Put(out, size, "%d %d", static_cast<int>(S().View.CalcDisplayMode), CalcSiPrefixes());
  return 1;
}
int FormatScreen(int, int, char* out, int size) {
  Put(out, size, "%d %d", static_cast<int>(S().View.ScreenFlags[0]),
      static_cast<int>(S().View.ScreenFlags[1]));
  return 1;
}
int FormatPrcoinf(int, int, char* out, int size) {
  const ContPrintSettings& c = S().ContPrint;
  // The speed is printed with a decimal point even when it is whole, as in 1.0000e+00. That point
  // tells ParsePrcoinfValue that the line has the six-number form.
  Put(out, size, "%.4e %d %d %d %d %d", c.Speed, static_cast<int>(c.Options[0]),
      static_cast<int>(c.Options[1]), static_cast<int>(c.Options[2]), static_cast<int>(c.Options[3]),
      static_cast<int>(c.UnitIndex));
  return 1;
}
int FormatPrcoch(int, int slot, char* out, int size) {
  if (slot < 0 || slot >= kContPrintPens) return 0;
  const ContPrintPen& p = S().ContPrint.Pens[slot];
  Put(out, size, "%d %d %s %s %s", static_cast<int>(p.Channel), static_cast<int>(p.Band), p.ScaleStart,
      p.ScaleEnd, p.RangeText);
  return 1;
}
int FormatFfttab(int, int, char* out, int size) {
  const FftSettings& f = S().Fft;
  Put(out, size, "%d %d %d", static_cast<int>(f.LimitSet), static_cast<int>(f.Flags[0]),
      static_cast<int>(f.Flags[1]));
  return 1;
}
int FormatFftlim(int, int slot, char* out, int size) {
  if (slot < 0 || slot >= kFftLimitCount) return 0;
  Put(out, size, "%f", static_cast<double>(S().Fft.UserLimits[slot]));
  return 1;
}
int FormatFftspos(int, int, char* out, int size) {
  const int32_t* w = S().Fft.WindowPos;
  Put(out, size, "%d %d %d %d %d %d %d %d", static_cast<int>(w[0]), static_cast<int>(w[1]),
      static_cast<int>(w[2]), static_cast<int>(w[3]), static_cast<int>(w[4]), static_cast<int>(w[5]),
      static_cast<int>(w[6]), static_cast<int>(w[7]));
  return 1;
}
int FormatFchinx(int, int, char* out, int size) {
  for (int i = 0; i < kInputChannels; ++i) AppendNumber(out, size, S().Names.Fchinx[i], "%ld ");
  return 1;
}
int FormatFile(int, int entry, char* out, int size) {
  if (entry < 0 || entry >= Recording().dataSetCount) return 0;
  const DataSetEntry& e = DataSets()[entry];
  Put(out, size, "%ld/%ld %s", static_cast<long>(e.offset), static_cast<long>(e.length), e.title);
  return 1;
}
int FormatChannelMap(int key, int, char* out, int size) {
  // The pointer is used without a test, so a row with this formatter must name its map through
  // Binds.
  const int32_t* map = ChannelMapOfKey(key);
  for (int i = 0; i < kInputChannels; ++i)
    AppendNumber(out, size, map[i], i + 1 < kInputChannels ? "%ld " : "%ld");
  return 1;
}
int FormatExtset(int, int slot, char* out, int size) {
  if (slot >= 0 && slot < 3) CopyBounded(out, S().Extra.Texts[slot], size);
  return 1;
}
int FormatIcadr(int, int, char* out, int size) {
  CopyBounded(out, S().Link.NetBoxAddress, size);
  return 1;
}
int FormatIcpass(int, int, char* out, int size) {
  CopyBounded(out, S().Link.NetBoxPassword, size);
  return 1;
}
int FormatIcport(int, int, char* out, int size) {
  Put(out, size, "%d", static_cast<int>(S().Link.NetBoxPort));
  return 1;
}
int FormatUpdate(int, int, char* out, int size) {
  UpdateCheckSettings& u = S().Update;
  const int64_t now = SettingsHostRef().CalendarTime();
  // Saving corrects a time that lies in the future, for example after the clock was set back.
  // ParseUpdateValue would otherwise refuse the line and lose the chosen period with it.
  if (u.LastCheck > now) u.LastCheck = now;
  Put(out, size, "%d,%lld", static_cast<int>(u.Period), static_cast<long long>(u.LastCheck));
  return 1;
}
// Keys whose values other modules keep: the host formats them. The right
// menu's mask ("rmenu") is one of them: the menus belong to the shell, which
// builds on the settings, not the other way round.
int FormatForeign(int key, int slot, char* out, int size) {
  int low, high;
  KeyIndexRange(key, &low, &high);
  // The host expects the number as written with the key, so the row's lowest number, taken off by
  // FormatSettingValue, is added again.
  return SettingsHostRef().FormatForeignValue(key, slot + low, out, size);
}

// ---- Parsers with the rows' common signature.

void RowComment(int, int, const char* t, int) { ParseCommentValue(t); }
void RowChan(int, int slot, const char* t, int) { ParseChanValue(t, slot); }
void RowAlarm(int key, int slot, const char* t, int) { ParseAlarmValue(t, slot, key == kKeyHalarm ? 1 : 0); }
void RowRate(int, int, const char* t, int fromFile) { ApplyRateValue(t, fromFile); }
void RowSize(int, int, const char* t, int) { ParseSizeValue(t); }
void RowTrig(int, int, const char* t, int) { ParseTrigValue(t); }
void RowScale(int, int slot, const char* t, int) { ParseScaleValue(t, slot); }
void RowXysize(int, int, const char* t, int) { ParseXysizeValue(t); }
void RowXydraw(int, int, const char* t, int) { ParseXydrawValue(t); }
void RowHyst(int, int, const char* t, int) { ParseHystValue(t); }
void RowRlabel(int, int, const char* t, int) { ParseRlabelValue(t); }
void RowXlabel(int, int, const char* t, int) { ParseXlabelValue(t); }
void RowLut(int, int slot, const char* t, int) { ParseLutValue(t, slot); }
void RowView(int, int, const char* t, int) { ParseViewValue(t); }
void RowTimemode(int, int, const char* t, int) { ParseTimemodeValue(t); }
void RowLanguage(int, int, const char* t, int) { ParseLanguageValue(t); }
void RowChannels(int, int, const char* t, int) { ParseChannelsValue(t); }
void RowColors(int, int, const char* t, int fromFile) { ParseColorsValue(t, fromFile); }
void RowProgmode(int, int, const char* t, int) { ParseProgmodeValue(t); }
void RowViewSet(int key, int, const char* t, int) {
  // Relies on the eight view-set keys standing together, input and calculated sets by turns.
  // "xyrcal" is 5 places after "loginp": 5 % 2 gives the calculated set, 5 / 2 gives case 2.
  // Moving or inserting a key among them would send values to the wrong view.
  const int calc = (key - kKeyLoginp) % 2;
  switch ((key - kKeyLoginp) / 2) {
    case 0: ParseLogSetValue(t, calc); break;
    case 1: ParseRecSetValue(t, calc); break;
    case 2: ParseXyrSetValue(t, calc); break;
    default: ParseMulSetValue(t, calc); break;
  }
}
void RowVardef(int, int, const char* t, int) { SettingsHostRef().ParseCalcLine(t); }
// Calculated channels follow the inputs in the shared arrays, hence the shift of the slot.
void RowVarscale(int, int slot, const char* t, int) { ParseVarscaleValue(t, kInputChannels + slot); }
void RowCalmode(int, int, const char* t, int) { ParseCalmodeValue(t); }
void RowScreen(int, int, const char* t, int) { ParseScreenValue(t); }
void RowPrcoinf(int, int, const char* t, int) { ParsePrcoinfValue(t); }
void RowPrcoch(int, int slot, const char* t, int) { ParsePrcochValue(t, slot); }
void RowFfttab(int, int, const char* t, int) { ParseFfttabValue(t); }
void RowFftlim(int, int slot, const char* t, int) { ParseFftlimValue(t, slot); }
void RowFftspos(int, int, const char* t, int) { ParseFftsposValue(t); }
void RowFchinx(int, int, const char* t, int) { ParseFchinxValue(t); }
void RowFile(int, int, const char* t, int) { ParseFileValue(t); }
void RowChannelMap(int key, int, const char* t, int) {
  ParseChannelMapValue(t, ChannelMapOfKey(key), ChannelMapItemCount(key, LeadingBusAddresses()));
}
void RowExtset(int, int slot, const char* t, int) { ParseExtsetValue(t, slot); }
void RowIcadr(int, int, const char* t, int) { ParseIcadrValue(t); }
void RowIcpass(int, int, const char* t, int) { ParseIcpassValue(t); }
void RowIcport(int, int, const char* t, int) { ParseIcportValue(t); }
void RowUpdate(int, int, const char* t, int) { ParseUpdateValue(t); }
void RowAutoname(int, int, const char* t, int) { ParseAutonameValue(t); }
void RowAutodir(int, int, const char* t, int) { ParseAutodirValue(t); }
void RowForeign(int key, int slot, const char* t, int) {
  int low, high;
  KeyIndexRange(key, &low, &high);
  SettingsHostRef().ParseForeignValue(key, slot + low, t);
}

// ---- Start values of the keys that a run resets.

void DefaultChan() {
  for (auto& name : S().Names.Names) name[0] = 0;
}
void DefaultSize() { S().Recording.RecordCount = kDefaultRecordCount; }
void DefaultTrig() {
  S().Recording.TriggerMode = 0;
  S().Recording.TriggerOption = 0;
}
void DefaultXysize() { S().XyRecorder.PointCount = kDefaultXyPointCount; }
void DefaultXydraw() { S().XyRecorder.DrawStyle = kDefaultXyDrawStyle; }
void DefaultRlabel() { S().Labels.RecCount = 0; }
void DefaultXlabel() { S().Labels.XyCount = 0; }

// ---- Row builders: a row starts with its name, parser and formatter; the
// rest is added by name.

struct Row : SettingsKeyRow {
  // A row without further calls is not indexed and has step 0 in all lists. WalkSteps starts at
  // step 1, so such a key is found by name but neither loaded nor written. The functions below
  // each return a changed copy, which is why they can be chained in any order. The struct adds no
  // members of its own, so a row can be handed out as a plain SettingsKeyRow.
  constexpr Row(const char* name, SettingParser parse, SettingFormatter format)
      : SettingsKeyRow{name, false, 0,     0, parse,       format, nullptr, -1,
                       0,    false, false, 0, kIniNotRead, 0,      0,       false} {}
  // ForEachNumber takes the range of the first key of a step for all keys in it, so keys that
  // share a step need the same range.
  constexpr Row Range(int low, int high) const {
    Row r = *this;
    r.Indexed = true;
    r.Low = low;
    r.High = high;
    return r;
  }
  // Read from data and set-up files and written at `step` of their text part.
  constexpr Row Files(int step) const {
    Row r = *this;
    r.FromFiles = true;
    // Keys with the same step are written number by number: "lalarm 1", "halarm 1", "scale 1",
    // "lut 1", then the same with 2.
    r.FileStep = step;
    return r;
  }
  constexpr Row Ini(char group, int load, int save) const {
    Row r = *this;
    // The group of the first key decides whether a whole load step is read, so keys sharing a step
    // need the same group. Start-up keys are walked separately, so "progmode" and "icadr" can both
    // have load step 1.
    r.IniGroup = group;
    r.IniLoadStep = load;
    r.IniSaveStep = save;
    return r;
  }
  constexpr Row Binds(int map, int items, bool perAddress) const {
    Row r = *this;
    // With `perAddress` the items count once per bus address: 273 items and two addresses make 546
    // valid map values.
    r.Map = map;
    r.MapItems = items;
    r.MapPerAddress = perAddress;
    return r;
  }
  constexpr Row Start(void (*fn)()) const {
    Row r = *this;
    r.Default = fn;
    return r;
  }
  constexpr Row OneLinePerEntry() const {
    Row r = *this;
    // The writer calls the formatter with rising entry numbers until it returns 0, so a formatter
    // used with this must return 0 past its last entry or the loop would not end.
    r.Lines = true;
    return r;
  }
};

// The steps are the places in each list: the text part of data files (Files),
// the settings file's load list and save list (Ini). Group I keys are read
// with no data file open and not online, F keys only with a data file open,
// A keys always, 0 keys in the start-up pass.
const Row kRows[kSettingsKeyCount] = {
    Row("comment", RowComment, FormatComment).Files(1),
    Row("chan", RowChan, FormatChan).Range(1, 50).Files(2).Ini(kIniAlways, 35, 1).Start(DefaultChan),
    Row("lalarm", RowAlarm, FormatAlarm).Range(1, 10).Files(3).Ini(kIniAlways, 36, 2),
    Row("halarm", RowAlarm, FormatAlarm).Range(1, 10).Files(3).Ini(kIniAlways, 36, 2),
    Row("rate", RowRate, FormatRate).Files(5).Ini(kIniIdle, 14, 4),
    Row("size", RowSize, FormatSize).Files(7).Ini(kIniIdle, 16, 6).Start(DefaultSize),
    Row("trig", RowTrig, FormatTrig).Files(10).Ini(kIniIdle, 17, 9).Start(DefaultTrig),
    Row("scale", RowScale, FormatScale).Range(1, 10).Files(3).Ini(kIniAlways, 36, 2),
    Row("xysize", RowXysize, FormatXysize).Files(8).Ini(kIniAlways, 38, 7).Start(DefaultXysize),
    Row("xydraw", RowXydraw, FormatXydraw).Files(9).Ini(kIniAlways, 39, 8).Start(DefaultXydraw),
    Row("hyst", RowHyst, FormatHyst).Files(6).Ini(kIniIdle, 15, 5),
    Row("rlabel", RowRlabel, FormatRlabel).Files(13).OneLinePerEntry().Start(DefaultRlabel),
    Row("xlabel", RowXlabel, FormatXlabel).Files(14).OneLinePerEntry().Start(DefaultXlabel),
    Row("lut", RowLut, FormatLut).Range(1, 10).Files(3).Ini(kIniAlways, 37, 3),
    Row("view", RowView, FormatView).Ini(kIniIdle, 23, 12),
    Row("timemode", RowTimemode, FormatTimemode).Ini(kIniAlways, 22, 13),
    Row("language", RowLanguage, FormatLanguage).Ini(kIniStartUp, 2, 15),
    Row("channels", RowChannels, FormatChannels).Ini(kIniIdle, 4, 16),
    Row("colors", RowColors, FormatColors).Files(4).Ini(kIniAlways, 21, 21),
    Row("progmode", RowProgmode, FormatProgmode).Ini(kIniStartUp, 1, 14),
    Row("loginp", RowViewSet, FormatViewSetKey).Files(16).Ini(kIniAlways, 25, 22),
    Row("logcal", RowViewSet, FormatViewSetKey).Files(17).Ini(kIniAlways, 26, 23),
    Row("recinp", RowViewSet, FormatViewSetKey).Files(18).Ini(kIniAlways, 27, 24),
    Row("reccal", RowViewSet, FormatViewSetKey).Files(19).Ini(kIniAlways, 28, 25),
    Row("xyrinp", RowViewSet, FormatViewSetKey).Files(20).Ini(kIniAlways, 29, 26),
    Row("xyrcal", RowViewSet, FormatViewSetKey).Files(21).Ini(kIniAlways, 30, 27),
    Row("mulinp", RowViewSet, FormatViewSetKey).Files(22).Ini(kIniAlways, 31, 28),
    Row("mulcal", RowViewSet, FormatViewSetKey).Files(23).Ini(kIniAlways, 32, 29),
    Row("vardef", RowVardef, FormatVardef).Range(1, 10).Files(15).Ini(kIniAlways, 24, 20),
    Row("varscale", RowVarscale, FormatVarscale).Range(1, 10).Files(15).Ini(kIniAlways, 24, 20),
    Row("calmode", RowCalmode, FormatCalmode).Files(24).Ini(kIniAlways, 33, 30),
    Row("screen", RowScreen, FormatScreen).Ini(kIniAlways, 34, 31),
    Row("digirec", nullptr, nullptr),
    Row("prcoinf", RowPrcoinf, FormatPrcoinf).Files(26).Ini(kIniAlways, 41, 33),
    Row("prcoch", RowPrcoch, FormatPrcoch).Range(1, 10).Files(25).Ini(kIniAlways, 40, 32),
    Row("ffttab", RowFfttab, FormatFfttab).Files(27).Ini(kIniAlways, 42, 34),
    Row("fftlim", RowFftlim, FormatFftlim).Range(0, 99).Files(28).Ini(kIniAlways, 43, 35),
    Row("fftspos", RowFftspos, FormatFftspos).Ini(kIniAlways, 44, 36),
    Row("fchinx", RowFchinx, FormatFchinx).Files(35).Ini(kIniDataFile, 20, 53),
    Row("file", RowFile, FormatFile).Files(43).OneLinePerEntry(),
    Row("ch17", nullptr, nullptr),
    Row("ch24", nullptr, nullptr),
    // Each family map binds its own map by name: the keys' order is not the
    // model's order of the maps.
    Row("chK74", RowChannelMap, FormatChannelMap)
        .Binds(kMapFamilyI, 40, false)
        .Files(36)
        .Ini(kIniIdle, 7, 44),
    Row("chVXL", RowChannelMap, FormatChannelMap)
        .Binds(kMapFamilyR, 320, false)
        .Files(37)
        .Ini(kIniIdle, 8, 45),
    Row("chtsl", RowChannelMap, FormatChannelMap)
        .Binds(kMapFamilyK, 273, true)
        .Files(38)
        .Ini(kIniIdle, 9, 46),
    Row("chP83", RowChannelMap, FormatChannelMap)
        .Binds(kMapFamily12, 138, true)
        .Files(39)
        .Ini(kIniIdle, 10, 47),
    Row("chDWQ", RowChannelMap, FormatChannelMap).Binds(kMapDwq, 110, true).Files(40).Ini(kIniIdle, 11, 48),
    Row("chRZN", RowChannelMap, FormatChannelMap)
        .Binds(kMapFamily13, 36, false)
        .Files(41)
        .Ini(kIniIdle, 12, 49),
    Row("chWBT", RowChannelMap, FormatChannelMap).Binds(kMapWbt, 4, false).Files(42).Ini(kIniIdle, 13, 50),
    Row("devadr", RowForeign, FormatForeign).Range(0, 9).Files(29).Ini(kIniIdle, 5, 37),
    Row("devbd", RowForeign, FormatForeign).Files(30).Ini(kIniIdle, 6, 38),
    Row("rmenu", RowForeign, FormatForeign).Ini(kIniAlways, 50, 43),
    Row("extset", RowExtset, FormatExtset).Range(1, 3).Ini(kIniAlways, 45, 51),
    Row("advimul", RowForeign, FormatForeign).Range(0, 9).Files(31).Ini(kIniAlways, 46, 39),
    Row("adviakku", RowForeign, FormatForeign).Range(0, 2).Files(32).Ini(kIniAlways, 47, 40),
    Row("advimem", RowForeign, FormatForeign).Files(33).Ini(kIniAlways, 48, 41),
    Row("vintlim", RowForeign, FormatForeign).Files(34).Ini(kIniAlways, 49, 42),
    Row("icadr", RowIcadr, FormatIcadr).Ini(kIniIdle, 1, 17),
    Row("icpass", RowIcpass, FormatIcpass).Ini(kIniIdle, 2, 18),
    Row("icport", RowIcport, FormatIcport).Ini(kIniIdle, 3, 19),
    Row("update", RowUpdate, FormatUpdate).Ini(kIniAlways, 51, 52),
    Row("autoname", RowAutoname, FormatAutoname).Files(11).Ini(kIniIdle, 18, 10),
    Row("autodir", RowAutodir, FormatAutodir).Files(12).Ini(kIniIdle, 19, 11),
    Row("ZV50DIR", nullptr, nullptr),
    Row("ZV50IP", nullptr, nullptr),
};

const char* const* KeywordList() {
  static const char* names[kSettingsKeyCount + 1] = {};
  // The list is built at the first call, and the first name being set marks it as done. It ends
  // with an empty string and not with a null pointer.
  if (!names[0]) {
    for (int i = 0; i < kSettingsKeyCount; ++i) names[i] = kRows[i].Name;
    names[kSettingsKeyCount] = "";
  }
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

const SettingsKeyRow& SettingsKeyRowOf(int key) {
  static const SettingsKeyRow kNone = Row("", nullptr, nullptr);
  // An invalid key gets a row without name, parser and formatter, so callers can read the fields
  // of any result, including that of a key number of -1.
  return key >= 0 && key < kSettingsKeyCount ? kRows[key] : kNone;
}

const char* const* GetSettingsKeywords() { return KeywordList(); }

int FindSettingsKeyword(const char* word) {
  // An empty word is refused at once. The search returns the position in the table, which serves
  // as the key number everywhere else.
  if (!word || !word[0]) return -1;
  for (int i = 0; i < kSettingsKeyCount; ++i)
    if (CaseCompare(word, kRows[i].Name) == 0) return i;
  return -1;
}

int KeyIndexRange(int key, int* low, int* high) {
  const SettingsKeyRow& row = SettingsKeyRowOf(key);
  *low = row.Indexed ? row.Low : 0;
  *high = row.Indexed ? row.High : 0;
  // For a key without numbers, or an invalid one, both bounds are 0 and the result is 0. Both
  // pointers are written in either case and must not be null.
  return row.Indexed ? 1 : 0;
}

int ParseKeyIndex(int key, const char* word, int* index) {
  int low, high;
  int64_t v;
  // Up to three digits are read, so "050" means 50, while "51" is out of range for "chan". On
  // failure `index` keeps its value.
  if (!KeyIndexRange(key, &low, &high) || !PlainDecimal(word, 3, &v)) return 0;
  if (v < low || v > high) return 0;
  *index = static_cast<int>(v);
  return 1;
}

int32_t* ChannelMapOfKey(int key) {
  const SettingsKeyRow& row = SettingsKeyRowOf(key);
  // A null result means that the key has no channel map; callers that pass the result on must use
  // a key that has one.
  if (row.Map < 0 || row.Map >= kChannelMapCount) return nullptr;
  return ChannelModel().ChannelSourceMap[row.Map];
}

int ChannelMapItemCount(int key, int addresses) {
  const SettingsKeyRow& row = SettingsKeyRowOf(key);
  if (row.Map < 0) return 0;
  // Needs the number of bus addresses as LeadingBusAddresses counts it; maps that do not depend on
  // addresses ignore it.
  return row.MapPerAddress ? addresses * row.MapItems : row.MapItems;
}

int FormatSettingValue(int key, int index, char* out, int size) {
  // Emptied first, because several formatters write nothing for a slot they do not have and still
  // report a value.
  out[0] = 0;
  const SettingsKeyRow& row = SettingsKeyRowOf(key);
  if (!row.Format) return 0;
  // Turns the number as written into a slot: "chan 1" becomes slot 0, while "fftlim 0" stays 0.
  return row.Format(key, index - (row.Indexed ? row.Low : 0), out, size);
}

void ResetRunSettings() {
  // Called without a null test, so each key listed here needs a Start function in its row.
  // DefaultTrig resets only mode and option; the file count and the twin flag are kept.
  for (int key : {kKeySize, kKeyXysize, kKeyXydraw, kKeyTrig, kKeyRlabel, kKeyXlabel, kKeyChan})
    kRows[key].Default();
}
