/*
 * Turns the raw record stream of two kinds of logger into text, one line per value with its time
 * and channel. DecodeLoggerImage copies the image's header to a file and appends the text from
 * DecodeLoggerData, which runs a new LoggerDecoder over the records. Header, function and
 * calibration records set the state that later value records are read with, so the stream has to
 * be taken in order. For the energy logger, interval records wait in two queues to be merged by
 * time, and event samples need a start mark seen earlier.
 */
#include "drivers/family_r/logger_decoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/le_bytes.h"
#include "drivers/family_r/vxl_link.h"

namespace {

// The index in kRateTable is the rate code. Name is both the text of the "SE: " line and the key
// of LoggerFindRate; Seconds is the step of CounterTime.
struct Rate {
  const char* Name;
  double Seconds;
};
// Header and FunctionChange take no base time for codes 35 and 36. Code 37 is the name shown for
// energy function 19.
const Rate kRateTable[38] = {
    {"0.0005", 0.0005},  {"0.001", 0.001},     {"0.002", 0.002},     {"0.005", 0.005},    {"0.01", 0.01},
    {"0.02", 0.02},      {"0.05", 0.05},       {"00:00.1", 0.1},     {"00:00.2", 0.2},    {"00:00.5", 0.5},
    {"00:01.0", 1},      {"00:02.0", 2},       {"00:05.0", 5},       {"0:00:10", 10},     {"0:00:20", 20},
    {"0:00:30", 30},     {"0:00:40", 40},      {"0:00:50", 50},      {"0:01:00", 60},     {"0:02:00", 120},
    {"0:05:00", 300},    {"0:10:00", 600},     {"0:20:00", 1200},    {"0:30:00", 1800},   {"0:40:00", 2400},
    {"0:50:00", 3000},   {"1:00:00", 3600},    {"2:00:00", 7200},    {"3:00:00", 10800},  {"4:00:00", 14400},
    {"5:00:00", 18000},  {"6:00:00", 21600},   {"7:00:00", 25200},   {"8:00:00", 28800},  {"9:00:00", 32400},
    {"SAMPLE", 0.01},    {"DATA", 0.01},       {"0.0001", 0.0001},
};
const char* const kClipTable[5] = {"1:1", "1:10", "1:100", "1:1000", "OFF"};

// The index is the function code, which EnergyRanges and the sets in EnergyRecord use as well, so
// entries must keep their places.
const char* const kEnergyFunctions[41] = {
    "VDC",      "VAC",       "VAC_F",     "VACDC",      "RES",      "FREQ_VAC",  "CAP",        "BUZ",
    "DIO",      "TEMP_R",    "TEMP_U",    "IDC",        "IAC",      "IACDC",     "FREQ_IAC",   "PWR",
    "PWR_ICLIP", "FREQ_TTL", "DUTY",      "MAINS",      "RES",      "RSL",       "dB",         "CLIP_DC",
    "CLIP_AC",  "CLIP_AC_F", "CLIP_ACDC", "FREQ_CLIP",  "ICLIP_DC", "ICLIP_AC",  "ICLIP_ACDC", "HARM_VOLT",
    "HARM_CLIP", "HARM_CURR", "HARM_ICLIP", "COND",     "LEN",      "EVENTS_VDC", "EVENTS_VAC", "____",
    "____"};
// The codes differ from the energy logger's: "IDC" is 12 here and 11 there. UltraRanges and the
// sets in UltraRecord depend on this order.
const char* const kUltraFunctions[37] = {
    "VDC",       "VAC",        "VAC_F",        "VACDC",          "VACDC_F",      "RES",
    "RES",       "CAP",        "BUZ",          "DIO",            "TEMP_R",       "TEMP_U",
    "IDC",       "IAC",        "IACDC",        "FREQ_VAC",       "FREQ_VACDC",   "FREQ_IAC",
    "FREQ_IACDC", "FREQ_CLIP_AC", "FREQ_CLIP_ACDC", "FREQ_ICLIP_AC", "FREQ_ICLIP_ACDC", "FREQ_TTL",
    "DUTY",      "dB",         "dB_VACDC",     "CLIP_DC",        "CLIP_AC",      "CLIP_AC_F",
    "CLIP_ACDC", "CLIP_ACDC_F", "ICLIP_DC",    "ICLIP_AC",       "ICLIP_ACDC",   "____",
    "____"};

// A range list: the names of range codes First, First + 1, ...
struct RangeList {
  int First;
  // Unused places are null, which RangeName turns into "X".
  const char* Names[10];
};
const RangeList kEnergyV0 = {0, {"0.6E-1", "0.6E+0", "0.6E+1", "0.6E+2", "0.6E+3"}};
const RangeList kEnergyV1 = {1, {"0.6E+0", "0.6E+1", "0.6E+2", "0.6E+3"}};
const RangeList kEnergyRes = {0, {"0.6E+3", "0.6E+4", "0.6E+5", "0.6E+6", "0.6E+7", "0.6E+8"}};
const RangeList kEnergyFreq = {0, {"0.6E+3", "0.6E+4", "0.6E+5", "0.3E+6"}};
const RangeList kEnergyCap = {0, {"0.6E-7", "0.6E-6", "0.6E-5", "0.6E-4", "0.6E-3"}};
const RangeList kEnergyBuz = {0, {"0.6E+3"}};
const RangeList kEnergyDio = {0, {"0.6E+1"}};
const RangeList kTempR = {0, {"PT100", "PT1000"}};
const RangeList kTempU = {0, {"K"}};
const RangeList kEnergyCurrent = {0, {"0.6E-3", "0.6E-2", "0.6E-1", "0.6E+0", "0.6E+1", "0.1E+2"}};
const RangeList kPowerList = {0, {"0.36E-3", "0.36E-2", "0.36E-1", "0.36E+0", "0.36E+1", "0.36E+2", "0.36E+3",
                                  "0.36E+4", "0.36E+5"}};
const RangeList kEnergyTtl = {0, {"0.6E+3", "0.6E+4", "0.6E+5", "0.6E+6", "0.1E+7"}};
const RangeList kDuty = {0, {"0.1E+3"}};
const RangeList kMains = {2, {"0.6E+1", "0.6E+2", "0.6E+3"}};
const RangeList kRsl = {0, {"0.6E+2"}};
const RangeList kClip = {1, {"0.6E+0", "0.6E+1", "0.6E+2"}};
const RangeList kFreqClip = {0, {"0.6E+3", "0.6E+4", "0.6E+5"}};
const RangeList kIclip = {2, {"0.6E-1", "0.6E+0", "0.6E+1"}};
const RangeList kCond = {0, {"0.6E-6"}};
const RangeList kLen = {0, {"0.6E+4", "0.6E+5"}};
const RangeList kBlank = {0, {"____"}};

// Null for an unknown function, which RangeName accepts and shows as "X".
const RangeList* EnergyRanges(int function) {
  switch (function) {
    case 0: case 37: return &kEnergyV0;
    case 1: case 2: case 3: case 22: case 31: case 32: case 38: return &kEnergyV1;
    case 4: case 20: return &kEnergyRes;
    case 5: case 14: return &kEnergyFreq;
    case 6: return &kEnergyCap;
    case 7: return &kEnergyBuz;
    case 8: return &kEnergyDio;
    case 9: return &kTempR;
    case 10: return &kTempU;
    case 11: case 12: case 13: case 33: case 34: return &kEnergyCurrent;
    case 15: case 16: return &kPowerList;
    case 17: return &kEnergyTtl;
    case 18: return &kDuty;
    case 19: return &kMains;
    case 21: return &kRsl;
    case 23: case 24: case 26: return &kClip;
    case 27: return &kFreqClip;
    case 28: case 29: case 30: return &kIclip;
    case 35: return &kCond;
    case 36: return &kLen;
    case 39: case 40: return &kBlank;
    default: return nullptr;
  }
}

const RangeList kUltraV = {0, {"0.6E-1", "0.3E+0", "0.3E+1", "0.3E+2", "0.3E+3", "0.6E+3"}};
const RangeList kUltraRes = {0, {"0.3E+3", "0.3E+4", "0.3E+5", "0.3E+6", "0.3E+7", "0.3E+8"}};
const RangeList kUltraCap = {0, {"0.3E-8", "0.3E-7", "0.3E-6", "0.3E-5", "0.3E-4", "0.3E-3", "0.3E-2"}};
const RangeList kUltraCurrent = {0, {"0.3E-3", "0.3E-2", "0.3E-1", "0.3E+0", "0.3E+1", "0.1E+2"}};
const RangeList kUltraFreq = {0, {"0.3E+3", "0.3E+4", "0.3E+5", "0.3E+6", "0.1E+7"}};

const RangeList* UltraRanges(int function) {
  if ((function >= 0 && function <= 4) || (function >= 25 && function <= 31)) return &kUltraV;
  if (function == 5 || function == 6) return &kUltraRes;
  if (function == 7) return &kUltraCap;
  if (function == 8) return &kEnergyBuz;
  if (function == 9) return &kEnergyDio;
  if (function == 10) return &kTempR;
  if (function == 11) return &kTempU;
  if ((function >= 12 && function <= 14) || (function >= 32 && function <= 34)) return &kUltraCurrent;
  if (function >= 15 && function <= 23) return &kUltraFreq;
  if (function == 24) return &kDuty;
  if (function == 35 || function == 36) return &kBlank;
  return nullptr;
}

const char* RangeName(const RangeList* list, int code) {
  // Has to come before the bounds check, which would turn code 100 into "X". The test is on the
  // list's address, so it holds for kPowerList alone.
  if (list == &kPowerList && code == 100) return "AUTO";
  // Codes count from First: kMains starts at 2, so code 3 gives "0.6E+2" and code 1 gives "X".
  if (!list || code < list->First || code - list->First >= 10) return "X";
  const char* name = list->Names[code - list->First];
  return name ? name : "X";
}

const char* RateName(int code) { return code >= 0 && code < 38 ? kRateTable[code].Name : "X"; }
const char* ClipName(int code) { return code >= 0 && code < 5 ? kClipTable[code] : "X"; }

float FloatAt(const uint8_t* p) {
  uint32_t bits = GetLE32(p);
  float value;
  // Copying the bits avoids reading a float through a pointer that may not be aligned for it.
  memcpy(&value, &bits, sizeof value);
  return value;
}
int16_t RawAt(const uint8_t* p) { return static_cast<int16_t>(GetLE16(p)); }

// The century turns at 90: 89 gives 2089, 90 gives 1990.
int YearOf(int twoDigits) { return twoDigits < 90 ? 2000 + twoDigits : 1900 + twoDigits; }
// Month 0 counts as January; SecondsOfCivil would otherwise carry it back into December of the
// year before.
int MonthOf(int month) { return month == 0 ? 1 : month; }

// Seven bytes, smallest unit first: hundredths, second, minute, hour, day, month, year.
DecoderTime Stamp7(const uint8_t* p) {
  DecoderTime time;
  int hundredths = p[0] > 99 ? 0 : p[0];
  time.Seconds = SecondsOfCivil(YearOf(p[6]), MonthOf(p[5]), p[4], p[3], p[2], p[1]);
  // Fraction counts ten-thousandths of a second, so 25 hundredths become 2500. The cut above keeps
  // it below 10000.
  time.Fraction = hundredths * 100;
  return time;
}

DecoderTime Stamp6(const uint8_t* p) {
  DecoderTime time;
  time.Seconds = SecondsOfCivil(YearOf(p[5]), MonthOf(p[4]), p[3], p[2], p[1], p[0]);
  return time;
}

struct QueueEntry {
  DecoderTime Time;
  // Queue 0 writes all six values, queue 1 the first three.
  float Values[6];
};
struct PendingQueue {
  // Entries[0] is the head that is written next; WriteHead moves the rest up.
  QueueEntry Entries[9];
  int Count = 0;
};

struct EventSlot {
  int Number = 0;  // event number + 1; 0 = free
  DecoderTime Time;
};

class LoggerDecoder {
 public:
  explicit LoggerDecoder(LoggerKind kind) : kind_(kind) {}

  // Walks the records: a type byte, a length byte and the body. Type 0xFF has no length byte and
  // ends the stream, but still goes through the record handler with length 0.
  std::string Run(const uint8_t* data, int length) {
    int at = 0;
    while (at < length) {
      int type = data[at++];
      int bodyLength = 0;
      const uint8_t* body = data + at;
      if (type != 0xFF) {
        if (at >= length) break;
        bodyLength = data[at++];
        body = data + at;
        // A length that runs past the data is cut to the data.
        if (bodyLength > length - at) bodyLength = length - at;
        at += bodyLength;
      }
      // The body may be shorter than its type requires. The handlers compare the length with the
      // exact size before they read, so a truncated record gives no values.
      if (kind_ == LoggerKind::Energy)
        EnergyRecord(type, body, bodyLength);
      else
        UltraRecord(type, body, bodyLength);
      if (type == 0xFF) break;
    }
    // Data that stops without a 0xFF record can leave interval records queued.
    if (kind_ == LoggerKind::Energy) FlushQueues();
    // After MoveBack the write position can lie before the end of out_; what remains behind it is
    // old text and is cut off.
    out_.resize(pos_);
    return out_;
  }

 private:
  // ---- output
  void Write(const std::string& text) {
    if (pendingBreak_) {
      // Cleared before the nested call, which would otherwise call itself without end.
      pendingBreak_ = false;
      Write("\n");
    }
    // Text goes to pos_ and overwrites what is there; the string grows only when the text reaches
    // past its end.
    if (pos_ + text.size() > out_.size()) out_.resize(pos_ + text.size());
    out_.replace(pos_, text.size(), text);
    pos_ += text.size();
  }
  void EndRecord() {
    // The record's own line end takes the place of a break still owed after a flush, so a record
    // without output does not leave an empty line.
    pendingBreak_ = false;
    Write("\n");
  }
  // Goes back to the end of the last value line, so that a new header overwrites the line ends and
  // headers written since. Before the first value this is the start of the output.
  void MoveBack() {
    pos_ = lastValueEnd_;
    pendingBreak_ = false;
  }
  void ValueLine(const DecoderTime& time, int channel, const std::string& value) {
    // Breaks stand between the lines of a record; the one after the last line is left to
    // EndRecord.
    if (linesInRecord_++ > 0) Write("\n");
    char text[64];
    snprintf(text, sizeof text, " %02d ", channel);
    Write(TimeText(time) + text + value);
    lastValueEnd_ = pos_;
  }
  void ValueLine(const DecoderTime& time, int channel, double value, bool threeDigits = false) {
    ValueLine(time, channel, LoggerValueText(value, threeDigits));
  }

  DecoderTime CounterTime(const uint8_t* p) const {
    // The record carries the low 16 bits, upper_ the bits above them. With upper_ 1, a low part of
    // 2 and an interval of 0.5 s the counter is 65538 and the time 32769 s after base_.
    uint64_t counter = (static_cast<uint64_t>(upper_) << 16) | GetLE16(p);
    return AddSeconds(base_, static_cast<double>(counter) * interval_);
  }

  // rateName: the code whose name the "SE: " line shows (the energy
  // logger's first header form names 0.0001 for mains recordings).
  void Header(int rateCode, int rateName, int hValue, int clip, int function, const char* rangeName,
              const uint8_t* stamp) {
    MoveBack();
    std::string text = "\nSE: ";
    text += RateName(rateName);
    text += "\n";
    if (hValue != 0) text += "H: " + std::to_string(hValue) + "\n";
    if (clip != 4) text += std::string("CLIP: ") + ClipName(clip) + "\n";
    std::string line = std::string(FunctionName(function)) + " " + rangeName;
    // The function and range are padded to 38 characters so that the "S" stands in a fixed column.
    if (line.size() < 38) line.append(38 - line.size(), ' ');
    text += line + "S";
    Write(text);
    rate_ = rateCode;
    // An unknown code gives interval 0, so its counter times all fall on base_.
    interval_ = rateCode >= 0 && rateCode < 38 ? kRateTable[rateCode].Seconds : 0;
    function_ = function;
    // The counter starts anew with the header's stamp, so upper bits from before must not be
    // added.
    upper_ = 0;
    if (rate_ != 35 && rate_ != 36) base_ = Stamp7(stamp);
  }

  // Restarts counter and base time for the new function, while rate and interval stay as the last
  // header set them.
  void FunctionChange(int function, const char* rangeName, const uint8_t* stamp) {
    function_ = function;
    upper_ = 0;
    Write(std::string(FunctionName(function)) + " " + rangeName);
    if (rate_ != 35 && rate_ != 36) base_ = Stamp7(stamp);
  }

  const char* FunctionName(int code) const {
    if (kind_ == LoggerKind::Energy) return code >= 0 && code < 41 ? kEnergyFunctions[code] : "X";
    return code >= 0 && code < 37 ? kUltraFunctions[code] : "X";
  }
  const RangeList* Ranges(int function) const {
    return kind_ == LoggerKind::Energy ? EnergyRanges(function) : UltraRanges(function);
  }

  void TwoValues(const DecoderTime& time, const uint8_t* first, const uint8_t* second, bool withSecond) {
    ValueLine(time, 0, FloatAt(first));
    if (withSecond) ValueLine(time, 1, FloatAt(second));
  }

  // ---- energy logger
  static bool In(int value, std::initializer_list<int> set) {
    for (int v : set)
      if (v == value) return true;
    return false;
  }

  // For example raw 100, gain 0.5, scale 2 and offset 1 give 101. Until a type 3 record arrives
  // all three factors are 0, and so is the result.
  double CalA(int16_t raw) const { return raw * gainA_ * scaleA_ + offsetA_; }

  // Stores a start so that each number has at most one slot: a slot with the same number is
  // overwritten first, then a free one is taken. When slots 0 to 48 are all in use, slot 49 is
  // taken whatever it holds.
  void StoreEventStart(EventSlot* table, int number, const DecoderTime& time) {
    EventSlot* slot = nullptr;
    for (int i = 0; i < 50 && !slot; ++i)
      if (table[i].Number == number + 1) slot = &table[i];
    for (int i = 0; i < 49 && !slot; ++i)
      if (table[i].Number == 0) slot = &table[i];
    if (!slot) slot = &table[49];
    slot->Number = number + 1;
    slot->Time = time;
  }
  // Free slots hold 0 and the search is for number + 1, which is at least 1, so a free slot is
  // never returned.
  EventSlot* FindEvent(EventSlot* table, int number) {
    for (int i = 0; i < 50; ++i)
      if (table[i].Number == number + 1) return &table[i];
    return nullptr;
  }
  void ClearEvents() {
    for (int i = 0; i < 50; ++i) currentStarts_[i] = EventSlot(), waveStarts_[i] = EventSlot();
    currentEnd_ = DecoderTime();
    waveEnd_ = DecoderTime();
  }

  void EventMark(int type, const uint8_t* b, int length) {
    int number = GetLE16(b);
    int kind = b[2];
    // The two bytes count steps of 0.83325 ms: 600 gives 499.95, cut to 499. The limit of 999
    // keeps the mark within the second of its stamp.
    int ms = static_cast<int>((b[4] * 256 + b[3]) * 0.83325);
    if (ms > 999) ms = 999;
    DecoderTime time = AddSeconds(Stamp6(b + 5), ms / 1000.0);
    double value = FloatAt(b + 11);
    if (kind == 3 || kind == 4) {
      // A start that is not later than the end of the last finished event is ignored, and so are
      // the sample records that refer to it.
      if (!currentEnd_.IsSet() || CompareTimes(currentEnd_, time) < 0) StoreEventStart(currentStarts_, number, time);
    } else if (kind == 5 || kind == 6) {
      if (!waveEnd_.IsSet() || CompareTimes(waveEnd_, time) < 0) StoreEventStart(waveStarts_, number, time);
    } else if ((kind == 7 || kind == 8) && type == 23 && length == 17) {
      // The raw sample B15 exists only in the 17-byte form.
      double v = CalA(RawAt(b + 15));
      // Three lines on channel 3: the calibrated sample, 0.1 ms later the sample plus the record's
      // value, and 0.2 ms after the mark "---" to close the curve.
      ValueLine(time, 3, v);
      ValueLine(AddSeconds(time, 0.0001), 3, v + value);
      ValueLine(AddSeconds(time, 0.0002), 3, "---");
    }
  }

  void CurrentEvent(const uint8_t* b) {
    int number = GetLE16(b);
    int kind = b[2], part = b[3];
    if (kind != 3 && kind != 4) return;
    EventSlot* slot = FindEvent(currentStarts_, number);
    if (!slot) return;
    // Each part holds ten values 10 ms apart and so covers 0.1 s. Part 0 runs from 90 ms before
    // the start to the start itself, part 9 from 0.81 s to 0.90 s after it.
    DecoderTime time = AddSeconds(slot->Time, part * 0.1 - 0.09);
    for (int i = 0; i < 10; ++i) {
      ValueLine(time, 1, FloatAt(b + 4 + 4 * i));
      time = AddSeconds(time, 0.01);
    }
    // The last part closes the curve at 0.91 s, frees the slot so that further parts of this
    // number are ignored, and sets the limit that EventMark checks new starts against.
    if (part >= 9) {
      ValueLine(time, 1, "---");
      slot->Number = 0;
      currentEnd_ = time;
    }
  }

  void Waveform(const uint8_t* b, int length) {
    int number = GetLE16(b);
    int kind = b[2], part = b[3];
    if (kind != 5 && kind != 6) return;
    EventSlot* slot = FindEvent(waveStarts_, number);
    if (!slot) return;
    // The length tells the form: 4 + 2 * 10 bytes for 60 Hz, 4 + 2 * 12 bytes for 50 Hz.
    const int n = length == 24 ? 10 : 12;
    const double frequency = length == 24 ? 60.0 : 50.0;
    // A part spans half a period, so both forms give the same step: 0.5 / (60 * 10) = 0.5 / (50 *
    // 12) = 1/1200 s.
    const double step = 0.5 / (frequency * n);
    for (int k = 0; k < n; ++k)
      ValueLine(AddSeconds(slot->Time, (n * part + k) * step - 0.016), 2, CalA(RawAt(b + 4 + 2 * k)));
    if (part >= 3) {
      // Parts 0 to 3 make two periods, counted from 16 ms before the start: the end lies 24 ms
      // after the start at 50 Hz.
      DecoderTime end = AddSeconds(slot->Time, 4 * n * step - 0.016);
      ValueLine(end, 2, "---");
      waveEnd_ = end;
    }
  }

  // Writes one entry: queue 0 gives lines 0..5, queue 1 lines 6..8.
  void WriteEntry(int queue, const QueueEntry& entry, bool first) {
    if (!first) Write("\n");
    // The break between entries is written above, so the count starts at 0 to keep ValueLine from
    // adding a second one. It is cleared again at the end for the record that caused the writing.
    linesInRecord_ = 0;
    if (queue == 0)
      for (int i = 0; i < 6; ++i) ValueLine(entry.Time, i, entry.Values[i]);
    else
      for (int i = 0; i < 3; ++i) ValueLine(entry.Time, 6 + i, entry.Values[i]);
    linesInRecord_ = 0;
  }
  // The earlier head: queue 1 when its head is earlier, else queue 0.
  int EarlierQueue() const {
    // With both queues empty this would name queue 1, so callers make sure that at least one holds
    // an entry. Equal times give queue 0.
    if (queues_[0].Count == 0) return 1;
    if (queues_[1].Count == 0) return 0;
    return CompareTimes(queues_[1].Entries[0].Time, queues_[0].Entries[0].Time) < 0 ? 1 : 0;
  }
  void WriteHead(bool first) {
    int q = EarlierQueue();
    PendingQueue& queue = queues_[q];
    WriteEntry(q, queue.Entries[0], first);
    for (int i = 1; i < queue.Count; ++i) queue.Entries[i - 1] = queue.Entries[i];
    --queue.Count;
  }
  // Empties both queues in time order. True means that lines were written whose last one has no
  // line end yet.
  bool FlushQueues() {
    bool wrote = false;
    while (queues_[0].Count || queues_[1].Count) {
      WriteHead(!wrote);
      wrote = true;
    }
    return wrote;
  }
  bool Enqueue(int q, const QueueEntry& entry) {
    bool wrote = false;
    // WriteHead takes the earlier head of the two queues, which may belong to the other one, so
    // this repeats until queue q itself has room.
    while (queues_[q].Count >= 9) {
      WriteHead(!wrote);
      wrote = true;
    }
    queues_[q].Entries[queues_[q].Count++] = entry;
    return wrote;
  }
  // Queues an interval record: 1 when making room wrote lines, 0 when it
  // wrote nothing, -1 when the record was dropped (not later than the last
  // accepted one).
  int IntervalRecord(int q, const DecoderTime& time, const uint8_t* values, int count, bool checkOrder) {
    // Types 12 and 16 share this check. Type 14 goes without it and does not move lastInterval_
    // either.
    if (checkOrder) {
      if (CompareTimes(time, lastInterval_) <= 0) return -1;
      lastInterval_ = time;
    }
    QueueEntry entry;
    entry.Time = time;
    // Places beyond count are set to 0, so no entry is queued with undefined values.
    for (int i = 0; i < 6; ++i) entry.Values[i] = i < count ? FloatAt(values + 4 * i) : 0.0f;
    return Enqueue(q, entry) ? 1 : 0;
  }

  void EnergyRecord(int type, const uint8_t* b, int length) {
    linesInRecord_ = 0;
    // Types 12, 14 and 16 feed the queues, so flushing before them would defeat the merge by time;
    // type 11 leaves the queues waiting too.
    if (type != 11 && type != 12 && type != 14 && type != 16) {
      // Pending interval lines come before the record's own output.
      if (FlushQueues()) pendingBreak_ = true;
    }
    bool wrote = true;
    switch (type) {
      case 0:
        if (length != 19) break;
        ClearEvents();
        // Function 19 shows the name of code 37, but the interval still follows the record's own
        // rate code.
        Header(b[15], b[4] == 19 ? 37 : b[15], GetLE16(b + 16), b[18], b[4], RangeName(EnergyRanges(b[4]), b[5]),
               b + 8);
        break;
      case 1:
        if (length == 11) FunctionChange(b[0], RangeName(EnergyRanges(b[0]), b[1]), b + 4);
        break;
      case 2:
        if (length == 6) ValueLine(CounterTime(b), 0, FloatAt(b + 2));
        break;
      case 3:
        if (length == 12) offsetA_ = FloatAt(b), scaleA_ = FloatAt(b + 4), gainA_ = FloatAt(b + 8);
        break;
      case 4:
      case 23:
        if (length == 15 || length == 17) EventMark(type, b, length);
        break;
      case 6:
        if (length == 44) CurrentEvent(b);
        break;
      case 7:
        if (length == 24 || length == 28) Waveform(b, length);
        break;
      case 8:
        if (length == 12) offsetB_ = FloatAt(b), gainB_ = FloatAt(b + 4), scaleB_ = FloatAt(b + 8);
        break;
      case 9:
        // Three digits are kept for these raw samples; the rest of the mantissa is zeroed by
        // LoggerValueText.
        if (length == 4) ValueLine(CounterTime(b), 0, gainB_ * (scaleB_ * RawAt(b + 2)) + offsetB_, true);
        break;
      case 10:
        if (length != 20) break;
        // A new recording may start earlier than the last one ended; with the old limit its
        // interval records would be dropped.
        lastInterval_ = DecoderTime();
        ClearEvents();
        Header(b[16], b[16], GetLE16(b + 17), b[19], b[4], RangeName(&kPowerList, b[5]), b + 9);
        break;
      case 11:
        if (length == 12) FunctionChange(b[0], RangeName(&kPowerList, b[1]), b + 5);
        break;
      // A queued interval record ends its line only when making room in the
      // queue wrote lines; a dropped one (not later than the last) is a
      // record like any other and ends its line.
      case 12:
        wrote = length == 26 && IntervalRecord(0, CounterTime(b), b + 2, 6, true) != 0;
        break;
      case 13:
        if (length == 4) upper_ = GetLE32(b);
        break;
      case 14:
        wrote = length == 19 && IntervalRecord(1, Stamp6(b), b + 6, 3, false) != 0;
        break;
      case 15:
        if (length == 12) ValueLine(Stamp7(b + 1), 0, FloatAt(b + 8));
        break;
      case 16:
        wrote = length == 32 && IntervalRecord(0, Stamp7(b + 1), b + 8, 6, true) != 0;
        break;
      case 17:
        if (length != 16) break;
        {
          DecoderTime time = CounterTime(b);
          ValueLine(time, 0, static_cast<double>(GetLE32(b + 2)));
          ValueLine(time, 0, FloatAt(b + 6));
          // Second, minute and hour bytes become seconds: 30, 2 and 1 give 30 + 120 + 3600 = 3750.
          ValueLine(time, 0, b[10] + 60.0 * b[11] + 3600.0 * b[12]);
          ValueLine(time, 0, b[13] + 60.0 * b[14] + 3600.0 * b[15]);
        }
        break;
      case 18:
        if (length != 22) break;
        {
          DecoderTime time = Stamp7(b + 1);
          ValueLine(time, 0, static_cast<double>(GetLE32(b + 8)));
          ValueLine(time, 0, FloatAt(b + 12));
          ValueLine(time, 0, b[16] + 60.0 * b[17] + 3600.0 * b[18]);
          ValueLine(time, 0, b[19] + 60.0 * b[20] + 3600.0 * b[21]);
        }
        break;
      case 19:
        if (length == 11) {
          DecoderTime time = CounterTime(b);
          // The byte selects a pair of channels: 3 gives channels 6 and 7.
          ValueLine(time, 2 * b[2], FloatAt(b + 3));
          ValueLine(time, 2 * b[2] + 1, FloatAt(b + 7));
        }
        break;
      case 20:
        if (length == 17) {
          DecoderTime time = Stamp7(b + 1);
          ValueLine(time, 2 * b[8], FloatAt(b + 9));
          ValueLine(time, 2 * b[8] + 1, FloatAt(b + 13));
        }
        break;
      case 21:
        if (length == 10)
          TwoValues(CounterTime(b), b + 2, b + 6, In(function_, {1, 2, 3, 12, 13, 24, 25, 26, 29, 30}));
        break;
      case 22:
        if (length == 16) TwoValues(Stamp7(b + 1), b + 8, b + 12, In(function_, {1, 3, 12, 13, 24, 26, 29, 30}));
        break;
      default:
        break;
    }
    // These types set state without output, so they end no line.
    if (type == 3 || type == 8 || type == 13) return;
    if ((type == 12 || type == 14 || type == 16) && !wrote) return;
    EndRecord();
  }

  void UltraRecord(int type, const uint8_t* b, int length) {
    linesInRecord_ = 0;
    switch (type) {
      case 0:
        if (length == 19)
          Header(b[15], b[15], GetLE16(b + 16), b[18], b[4], RangeName(UltraRanges(b[4]), b[5]), b + 8);
        break;
      case 1:
        if (length == 11) FunctionChange(b[0], RangeName(UltraRanges(b[0]), b[1]), b + 4);
        break;
      case 2:
        if (length == 6) ValueLine(CounterTime(b), 0, FloatAt(b + 2));
        break;
      case 13:
        if (length == 4) upper_ = GetLE32(b);
        // Leaves before EndRecord, since the counter's upper bits produce no line. Records of
        // unknown type or wrong length do end one.
        return;
      case 15:
        if (length == 12) ValueLine(Stamp7(b + 1), 0, FloatAt(b + 8));
        break;
      case 21:
        if (length == 10)
          TwoValues(CounterTime(b), b + 2, b + 6,
                    In(function_, {1, 2, 3, 4, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25, 26, 28, 29, 30, 31, 33,
                                   34}));
        break;
      case 22:
        if (length == 16)
          TwoValues(Stamp7(b + 1), b + 8, b + 12,
                    In(function_, {1, 3, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25, 26, 28, 30, 33, 34}));
        break;
      default:
        break;
    }
    EndRecord();
  }

  LoggerKind kind_;
  std::string out_;
  // Where the next text goes; it may lie before the end of out_ once MoveBack has run.
  size_t pos_ = 0;
  size_t lastValueEnd_ = 0;
  bool pendingBreak_ = false;
  int linesInRecord_ = 0;
  int rate_ = 0;
  double interval_ = 0;
  int function_ = -1;
  uint32_t upper_ = 0;
  DecoderTime base_;
  // Cleared with every decoding: a later image must not lose interval
  // records to the last one of an earlier image.
  DecoderTime lastInterval_;
  // Set A comes from type 3 records and serves CalA, set B from type 8 records and serves type 9.
  // The two records hold gain and scale in opposite order.
  double offsetA_ = 0, scaleA_ = 0, gainA_ = 0;
  double offsetB_ = 0, gainB_ = 0, scaleB_ = 0;
  EventSlot currentStarts_[50];
  EventSlot waveStarts_[50];
  DecoderTime currentEnd_, waveEnd_;
  PendingQueue queues_[2];
};

}  // namespace

int64_t SecondsOfCivil(int year, int month, int day, int hour, int minute, int second) {
  // Months out of 1..12 carry into the year, as mktime does.
  int m0 = month - 1;
  // Rounds down for negative months too: month 13 gives m0 12 and the next January, month 0 gives
  // m0 -1 and the December before.
  year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  // Years are counted from March, so that the leap day is the last day of the year and the month
  // lengths follow one formula.
  int y = m0 < 2 ? year - 1 : year;
  int mp = (m0 + 10) % 12;  // March = 0
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Days before the month: April is mp 1 and gives (153 + 2) / 5 = 31.
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves day 0 to 1970-01-01: that date gives era 4 and doe 135080, and 584388 +
  // 135080 - 719468 is 0. The day is simply added, so one past the month's end runs into the next
  // month.
  int64_t days = era * 146097 + doe - 719468 + (day - 1);
  return days * 86400 + hour * 3600LL + minute * 60LL + second;
}

DecoderTime AddSeconds(DecoderTime time, double seconds) {
  // NaN and infinity have no integer value to convert to, so the time is returned unchanged.
  if (!std::isfinite(seconds)) return time;
  double magnitude = std::fabs(seconds);
  double whole = std::floor(magnitude);
  // Rounds to ten-thousandths with a slight push upwards. The result can reach 10000, which the
  // carry below takes up.
  int fraction = static_cast<int>(std::floor((magnitude - whole) * 10000 + 0.1 + 0.5));
  int64_t wholeSeconds = static_cast<int64_t>(whole);
  if (seconds >= 0) {
    time.Seconds += wholeSeconds;
    time.Fraction += fraction;
    while (time.Fraction >= 10000) time.Fraction -= 10000, ++time.Seconds;
  } else {
    time.Seconds -= wholeSeconds;
    // Subtracting 0.016 s from a Fraction of 100 gives 100 - 160 = -60, which the loop turns into
    // 9940 and one second less.
    time.Fraction -= fraction;
    while (time.Fraction < 0) time.Fraction += 10000, --time.Seconds;
  }
  return time;
}

int CompareTimes(const DecoderTime& a, const DecoderTime& b) {
  if (a.Seconds != b.Seconds) return a.Seconds < b.Seconds ? -1 : 1;
  if (a.Fraction != b.Fraction) return a.Fraction < b.Fraction ? -1 : 1;
  return 0;
}

std::string TimeText(const DecoderTime& time) {
  // Rounds towards earlier days, so that rest stays within 0..86399: second -1 is day -1 with rest
  // 86399.
  int64_t days = time.Seconds >= 0 ? time.Seconds / 86400 : -((-time.Seconds + 86399) / 86400);
  int64_t rest = time.Seconds - days * 86400;
  // Civil date of a day count since 1970-01-01.
  int64_t z = days + 719468;
  // The reverse of SecondsOfCivil, again with years from March; January and February therefore add
  // 1 to the year below.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d:%02d,%04d", day, month, static_cast<int>(((year % 100) + 100) % 100),
           static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60), time.Fraction);
  return text;
}

std::string LoggerValueText(double value, bool threeDigits) {
  // 1e39 is above the largest float, so no value read by FloatAt can be mistaken for this marker.
  if (value == 1e39) return "---";
  // A damaged record may hold NaN or an infinite float: no value, as at the
  // end of an event.
  if (!std::isfinite(value)) return "---";
  if (value == 0) return "0";
  char text[40];
  // The factor 10 makes up for moving the point one place left: 12.345 prints as "+1.23450E+02"
  // and ends as "0.123450E+02".
  snprintf(text, sizeof text, "%+12.5E", value * 10);
  if (!std::isfinite(value * 10)) return "---";
  // "+1.23450E+01" becomes "0.123450E+01".
  const char* p = text;
  while (*p == ' ') ++p;
  std::string result = *p == '-' ? "-0." : "0.";
  // p[0] is the sign, p[1] the leading digit and p[2] the point, which is skipped. Five more
  // digits and a four-character exponent follow, hence the limit of 9.
  result += p[1];
  result.append(p + 3, strnlen(p + 3, 9) < 9 ? strnlen(p + 3, 9) : 9);
  if (threeDigits) {
    size_t dot = result.find('.');
    // Digits four to six are set to zero without rounding: "0.123450E+02" becomes "0.123000E+02".
    for (size_t i = dot + 4; i < dot + 7 && i < result.size(); ++i) result[i] = '0';
  }
  return result;
}

std::string DecodeLoggerData(LoggerKind kind, const uint8_t* data, int length) {
  if (kind == LoggerKind::Energy)
    VxlTrace("DecodeEnergy len=\r\n");
  else
    VxlTrace("#DecodeUltra len=%d\r\n", length);
  // A new decoder for every call, so that no calibration, event or queue is carried over from
  // earlier data.
  LoggerDecoder decoder(kind);
  return decoder.Run(data, length > 0 ? length : 0);
}

// Returns 1 when the file is written, -1 when it cannot be created, -2 when the header is empty or
// not written, and -3 when the text cannot be stored. After -2 and -3 the partial file is removed.
int DecodeLoggerImage(LoggerKind kind, const char* path, const uint8_t* image, int headerLength, int totalLength) {
  const char* name = kind == LoggerKind::Energy ? "DecodeEnergy" : "DecodeUltra";
  FILE* file = fopen(path, "wb");
  if (!file) {
    VxlTrace("%s err create <%s>\r\n", name, path);
    return -1;
  }
  if (headerLength <= 0 || fwrite(image, 1, headerLength, file) != static_cast<size_t>(headerLength)) {
    VxlTrace("%s err write <%s>\r\n", name, path);
    fclose(file);
    remove(path);
    return -2;
  }
  // A total length that does not exceed the header gives no data, and the file then holds just the
  // header.
  int dataLength = totalLength - headerLength;
  std::string text = DecodeLoggerData(kind, image + headerLength, dataLength > 0 ? dataLength : 0);
  if (!text.empty() && fwrite(text.data(), 1, text.size(), file) != text.size()) {
    VxlTrace("%s err Cannot truncate <%s>\r\n", name, path);
    fclose(file);
    remove(path);
    return -3;
  }
  // Buffered text may reach the disk only here, so a failing close counts as a failed write.
  if (fclose(file) != 0) {
    remove(path);
    return -3;
  }
  return headerLength + static_cast<int>(text.size()) > 0 ? 1 : 0;
}

// The inverse of RateName by exact text: "0:01:00" gives 60. Null or an unknown name gives 0.0,
// which no table entry has.
double LoggerFindRate(const char* name) {
  if (!name) return 0.0;
  for (const Rate& rate : kRateTable)
    if (strcmp(rate.Name, name) == 0) return rate.Seconds;
  return 0.0;
}
