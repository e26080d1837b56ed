/*
 * Reads one recording of an image as a stream of 4-bit codes and returns its readings one per
 * call. StartBlockDecode finds the recording in the block table, loads the window, takes the
 * header's settings and runs DecodeNextSample up to the first time stamp; further calls go on from
 * there. Codes 0 to 9 start a value, while 10 to 15 steer time, digit counts, block headers and
 * page skips. The position, and any reading held back for the next call, live in
 * SourceSlots()[row]. The start functions at the end turn that row state into a date and seconds.
 */
#include "readout/adapter_decoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/model/time_base.h"
#include "readout/block_time.h"
#include "readout/recording_list.h"

namespace {

// By rate index: how many of the seven time digits, counted from the lowest, are not transmitted.
// Rate 8 leaves out two, so its stamps carry at most five digits.
const int kTrailingTimeDigits[kAdapterIntervalCount] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1};
// By change class, plain units first and extended units second: how many low value digits are not
// transmitted and read as 0.
const int kDropped[2][14] = {{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 0, 0, 0},
                             {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4}};
// Change limit by class in mantissa units, doubled where it is used; -1 switches the repeated
// reading off for that class.
const int kThreshold[2][14] = {{0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 0, 0, 0},
                               {-1, 0, 1, 4, 9, 19, 50, 100, 200, 500, 1000, 2000, 5000, 10000}};
// By function code; a range index at or above the entry makes the value a no-value.
const int kRanges[16] = {0, 6, 7, 7, 6, 6, 9, 4, 7, 4, 6, 3, 2, 8, 1, 1};
constexpr uint32_t kHighHalfBit = 0x80000000u;
constexpr int kMaxValuePositions = 8;

int RateLimit(const SourceState& r) { return r.ExtendedFlag ? 13 : 12; }
int ClassLimit(const SourceState& r) { return r.ExtendedFlag ? 14 : 11; }
int ValueDigits(const SourceState& r) { return r.ExtendedFlag ? 6 : 5; }
// One more than ValueDigits: position 0 takes part in the digit arithmetic but not in the
// mantissa. The sign is stored behind the digits, at this index.
int Positions(const SourceState& r) { return r.ExtendedFlag ? 7 : 6; }
int Dropped(const SourceState& r) { return kDropped[r.ExtendedFlag ? 1 : 0][r.ChangeClass]; }
int Threshold(const SourceState& r) { return kThreshold[r.ExtendedFlag ? 1 : 0][r.ChangeClass]; }
double Interval(const SourceState& r) { return kAdapterIntervals[r.RateIndex]; }
bool IsDeviceType12or14(int type) { return type == 12 || type == 14; }

// Low halves are read first, so with LastHalf set the final byte ends after its low half. This can
// also hold at the end of an earlier window, which is why DataExhausted tests BytesLeft too.
bool WindowExhausted(const SourceState& r) {
  return r.WindowCursor >= r.WindowFill || (r.WindowCursor == r.WindowFill - 1 && r.HighHalf && r.LastHalf);
}
bool DataExhausted(const SourceState& r) { return r.BytesLeft < 1 && WindowExhausted(r); }

int Report(const AdapterDecodeContext& ctx, int code) {
  return ctx.Report ? ctx.Report(ctx.Owner, code) : -1;
}

// An error met when the recording's data are used up is its end.
int EndOrDecodeError(const AdapterDecodeContext& ctx, const SourceState& r, int code) {
  if (r.BytesLeft <= 0 && WindowExhausted(r)) return 0;
  return Report(ctx, code);
}

ImageFileAccess* FileOf(const AdapterDecodeContext& ctx, const SourceState& r) {
  return r.FileNumber >= 0 && r.FileNumber < ctx.FileCount ? ctx.Files[r.FileNumber] : nullptr;
}

// Loads the next part of the recording: the bytes read, 0 when none are left, -1 on failure or
// when a page skip has made BytesLeft negative. WindowCursor is left alone, so callers set it to 0
// themselves. ReadPosition ends up behind the loaded window, not at the cursor.
int NormalFill(const AdapterDecodeContext& ctx, int row) {
  SourceState& r = SourceSlots()[row];
  if (r.BytesLeft < 0) return -1;
  if (r.BytesLeft == 0) {
    r.WindowFill = 0;
    return 0;
  }
  uint8_t* window = AkkuReadWindow(row);
  ImageFileAccess* file = FileOf(ctx, r);
  if (!window || !file) return -1;
  const int want = r.BytesLeft < kAkkuWindowSize ? r.BytesLeft : kAkkuWindowSize;
  const int got = file->ReadSome(r.ReadPosition, window, want);
  if (got < 0) return -1;
  r.BytesLeft -= got;
  r.ReadPosition += got;
  r.WindowFill = got;
  return got;
}

// Skips the rest of the current 512-byte memory page.
int PageSkip(const AdapterDecodeContext& ctx, int row) {
  SourceState& r = SourceSlots()[row];
  // The low half of this byte is already used, so the skip counts from the next whole byte.
  if (r.HighHalf) ++r.WindowCursor;
  // Turns the cursor's file position into a memory address, since pages are counted in the unit's
  // memory and not in the file. Address 1000 lies 488 bytes into its page and gives a skip of 24.
  // The double remainder keeps the result in 0 to 511 for a negative address as well.
  const int64_t address = int64_t(r.ReadPosition) - r.WindowFill + r.WindowCursor - r.ImagePresent - 4 -
                          UnitRecordLength(r.HeaderLayout) + ctx.Slots[row].MemoryStart;
  const int skip = 512 - int(((address % 512) + 512) % 512);
  const int rest = r.WindowFill - r.WindowCursor;
  if (skip < rest) {
    r.WindowCursor += skip;
    r.HighHalf = 0;
    return r.WindowFill - r.WindowCursor;
  }
  // ReadPosition already lies behind the window, so only the part of the skip beyond the window is
  // added: a skip of 300 with 100 bytes still loaded moves it by 200.
  r.ReadPosition += skip - rest;
  r.BytesLeft -= skip - rest;
  r.WindowCursor = 0;
  r.HighHalf = 0;
  return NormalFill(ctx, row);
}

// Takes n nibbles from the window: n, or the report of code 1.
int ReadNibbles(const AdapterDecodeContext& ctx, int row, int* out, int n) {
  SourceState& r = SourceSlots()[row];
  const uint8_t* window = AkkuReadWindow(row);
  for (int i = 0; i < n; ++i) {
    // The report may return 0 to go on, so callers compare the result with n instead of looking
    // for a negative number.
    if (DataExhausted(r)) return Report(ctx, 1);
    if (r.WindowCursor >= r.WindowFill) {
      if (NormalFill(ctx, row) < 1) return Report(ctx, 1);
      r.WindowCursor = 0;
      r.HighHalf = 0;
    }
    // Each byte gives its low half first: 0x3E yields 14, then 3. The cursor moves on after the
    // high half.
    const uint8_t byte = window[r.WindowCursor];
    if (r.HighHalf) {
      out[i] = byte >> 4;
      ++r.WindowCursor;
    } else {
      out[i] = byte & 15;
    }
    r.HighHalf ^= 1;
  }
  return n;
}

int TimeDigitLimit(const SourceState& r) { return 7 - kTrailingTimeDigits[r.RateIndex]; }

// Changes a digit count as announced by an earlier code: one less, one more, or set to 1 to 7; 0
// leaves it. The count is the row's own and stays in force for later values or stamps. No limit is
// applied here, so callers check the result before using it.
void ApplyPending(int32_t& count, int32_t pending) {
  if (pending == -2)
    --count;
  else if (pending == -1)
    ++count;
  else if (pending >= 1 && pending <= 7)
    count = pending;
}

struct Header {
  int block, rate, changeClass, deviceType, function, weekday, week, flag, labelFlag;
  char label[5];
};

// Numbers come lowest digit first: nibbles 4, 3, 2, 1 give block 1234. Nibbles above 9 are not
// refused, so the block can exceed 9999 and the caller must check. Each label character joins four
// bits of one nibble with two of the next, and the label has no closing NUL.
Header ParseHeader(const int* h, bool extended) {
  Header out{};
  out.block = h[2] + 10 * h[3] + 100 * h[4] + 1000 * h[5];
  if (extended) {
    for (int k = 0; k < 5; ++k)
      out.label[k] = AdapterLabelChar((h[6 + 2 * k] & 15) | (h[7 + 2 * k] & 3) << 4);
    out.labelFlag = (h[15] >> 3) & 1;
    out.rate = h[16];
    out.changeClass = h[17];
    out.deviceType = 16 * h[18] + h[19];
    out.function = 16 * h[20] + h[21];
    out.weekday = h[22] & 7;
    out.week = h[23] + 16 * h[24];
    out.flag = h[25] & 1;
  } else {
    out.rate = h[6];
    out.changeClass = h[7];
    out.deviceType = h[8];
    out.function = h[9];
    out.weekday = h[10] & 7;
    out.week = h[11] + 16 * h[12];
    out.flag = h[13] & 1;
  }
  if (out.weekday > 6) out.weekday = 0;
  return out;
}

// The state every block header sets up.
void ResetForBlock(SourceState& r) {
  r.PendingCountChange = 0;
  // Both digit counts index tables by rate and change class, so those fields must be set and
  // checked before this call.
  r.TimeDigitCount = TimeDigitLimit(r);
  r.ValueDigitCount = ValueDigits(r) - Dropped(r);
  r.AbsoluteFlag = 1;
  r.SignFlag = 0;
  r.TriggerFlag = 0;
  r.TimeSet = 0;
  r.AwaitingTimeStamp = 1;
}

// D, FC: closes a line. 1 when the current reading is delivered again.
bool CloseLine(SourceState& r, double step) {
  if (r.StreamState == kStreamNormal) {
    r.StreamState = kStreamAfterGap;
    // Codes that only pass time may have moved Time on since the last delivery. With a step of
    // 0.05, a reading delivered at 4 s and a line closed at 10 s, the same mantissa goes out again
    // at 10 s. The small tolerance absorbs rounding in the summed times.
    if (r.Time - r.PreviousTime >= step - 1e-7) {
      r.PreviousTime = r.Time;
      return true;
    }
  }
  r.PreviousTime = r.Time;
  return false;
}

}  // namespace

int AdapterRangeCount(int function) { return function >= 0 && function < 16 ? kRanges[function] : 0; }

char AdapterLabelChar(int code) {
  static const char kChars[] = "0123456789AbCdEFGHiJkLMnoPqrStuvwxYZ_";
  // Codes 37 and up have no character and show as a blank.
  return code >= 0 && code < 37 ? kChars[code] : ' ';
}

int StartBlockDecode(const AdapterDecodeContext& ctx, int row, int k) {
  SourceState& r = SourceSlots()[row];
  r.RecordingIndex = k;
  if (!r.ImagePresent || r.Kind != kSourceAdapterImage || k < 0 || k >= r.RecordingCount)
    return Report(ctx, 5);
  ImageFileAccess* file = FileOf(ctx, r);
  if (!file) return Report(ctx, 5);
  uint8_t entry[8];
  // A recording ends where the next one starts, so two table entries are read, or one for the last
  // recording, which ends at the table itself.
  const int pair = k + 1 < r.RecordingCount ? 8 : 4;
  if (!file->ReadAt(int64_t(r.BlockTablePosition) + 4 * k, entry, pair)) return Report(ctx, 6);
  auto u32 = [](const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  const uint32_t first = u32(entry);
  // The top bit of an entry says that the recording starts in the high half of its byte:
  // 0x80000400 means byte 1024, high half.
  r.HighHalf = (first & kHighHalfBit) ? 1 : 0;
  r.RecordingStart = int32_t(first & ~kHighHalfBit);
  if (r.RecordingStart < r.ImagePresent || r.RecordingStart > r.BlockTablePosition) return Report(ctx, 6);
  int64_t length;
  if (pair == 8) {
    const uint32_t next = u32(entry + 4);
    r.NextRecordingStart = int32_t(next & ~kHighHalfBit);
    r.LastHalf = (next & kHighHalfBit) ? 1 : 0;
    // When the next recording starts in a high half, the two share that byte and this one owns its
    // low half. Start 1024 and next start 2000 with the bit set give 977 bytes.
    length = int64_t(r.NextRecordingStart) - r.RecordingStart + r.LastHalf;
  } else {
    r.NextRecordingStart = r.BlockTablePosition;
    r.LastHalf = ctx.Slots[row].MemoryFlag ? 1 : 0;
    length = int64_t(r.BlockTablePosition) - r.RecordingStart;
  }
  if (length < 0 || r.RecordingStart + length > r.BlockTablePosition) return Report(ctx, 7);
  r.RecordingLength = int32_t(length);
  r.ReadPosition = r.RecordingStart;
  r.BytesLeft = int32_t(length);
  r.WindowCursor = 0;
  if (NormalFill(ctx, row) < 1) return Report(ctx, 8);

  int h[26];
  const int headerNibbles = r.ExtendedFlag ? 26 : 14;
  const int got = ReadNibbles(ctx, row, h, headerNibbles);
  if (got < headerNibbles) return got;
  if (h[0] != 15 || h[1] != 14) return EndOrDecodeError(ctx, r, 9);
  const Header head = ParseHeader(h, r.ExtendedFlag != 0);
  r.BlockNumber = head.block;
  if (r.ExtendedFlag) {
    std::memcpy(r.Label, head.label, 5);
    r.LabelFlag = uint8_t(head.labelFlag);
  }
  r.RateIndex = head.rate;
  r.ChangeClass = head.changeClass;
  r.DeviceType = head.deviceType;
  r.FunctionRow = head.function;
  r.Weekday = r.FirstWeekday = head.weekday;
  r.Week = r.FirstWeek = head.week;
  r.HeaderFlag = head.flag;
  // The row already holds the header's values at this point. These checks keep rate and class
  // inside the tables, so a row whose start failed must not be decoded further.
  if (head.block > 9999) return EndOrDecodeError(ctx, r, 10);
  if (head.function > 15) return EndOrDecodeError(ctx, r, 11);
  // The same replacement is made for headers inside the recording; both places must agree, or the
  // interval would change at a block border.
  if (!IsDeviceType12or14(r.DeviceType) && r.RateIndex == 0 && r.FunctionRow == 6) r.RateIndex = 1;
  if (r.RateIndex >= RateLimit(r) || r.ChangeClass >= ClassLimit(r)) return EndOrDecodeError(ctx, r, 12);
  ResetForBlock(r);
  r.ModeFlag = 0;
  r.StreamState = kStreamOpened;
  r.DayOffset = 0;
  // A negative time means that no stamp has been read; the first stamp then becomes time 0.
  r.Time = -1;
  // A header must be followed by a time stamp, and the first one returns as a sample. A result of
  // 1 therefore means that the row is positioned, not that a value has been read.
  return DecodeNextSample(ctx, row);
}

int DecodeNextSample(const AdapterDecodeContext& ctx, int row) {
  SourceState& r = SourceSlots()[row];
  if (r.ExtendedFlag && ctx.FamilyA) return Report(ctx, 0);
  if (!ctx.FamilyA && r.Kind == kSourceWorkStream) {
    StreamSource* in = ctx.Streams ? ctx.Streams[row] : nullptr;
    if (!in) return Report(ctx, 5);
    const int result = NextStreamSample(*in, row);
    if (result > 0) r.Time = r.NextTime;
    return result;
  }
  const int G = Positions(r);
  // The call before returned the old reading in front of a jump. The new one was already decoded
  // and is delivered now without taking any nibbles.
  if (r.StreamState == kStreamHeldAfterRepeat) {
    r.StreamState = kStreamNormal;
    r.Time = r.PreviousTime;
    r.Mantissa = r.HeldMantissa;
    r.ExponentCode = r.HeldRange;
    return kAdapterSample;
  }
  // The no-value case left mantissa and range in place, so only the time has to be put back.
  if (r.StreamState == kStreamHeldAfterNoValue) {
    r.StreamState = kStreamNormal;
    r.Time = r.PreviousTime;
    return kAdapterSample;
  }
  // The range of the last reading, kept because the codes read below may replace it before the
  // comparison.
  const int rangeAtStart = r.ExponentCode;
  for (;;) {
    if (DataExhausted(r)) return kAdapterEnd;
    int nibble;
    int got = ReadNibbles(ctx, row, &nibble, 1);
    if (got < 1) return got;
    if (r.AwaitingTimeStamp && nibble != 14) return EndOrDecodeError(ctx, r, 13);
    switch (nibble) {
      // The change waits for the next value or stamp. The continue statements here go on with the
      // outer loop, not the switch.
      case 10: r.PendingCountChange = -2; continue;
      case 11: r.PendingCountChange = -1; continue;
      case 12:
        r.PendingCountChange = 0;
        if (r.Time < 0) return EndOrDecodeError(ctx, r, 16);
        // A stamp gives the time of the very next position, so that position adds no interval.
        // With 1 s intervals, a stamp at 60, two codes 12 and a value put the value at 62.
        if (r.TimeSet)
          r.TimeSet = 0;
        else
          r.Time += Interval(r);
        continue;
      case 13:
        if (CloseLine(r, ctx.Step)) return kAdapterSample;
        continue;
      case 14: {
        ApplyPending(r.TimeDigitCount, r.PendingCountChange);
        if (r.TimeDigitCount > TimeDigitLimit(r) || r.TimeDigitCount < 0) return EndOrDecodeError(ctx, r, 15);
        r.PendingCountChange = 0;
        int digits[7];
        got = ReadNibbles(ctx, row, digits, r.TimeDigitCount);
        if (got < r.TimeDigitCount) return got;
        // Kept high positions from the previous stamp (0 after a header),
        // the transmitted digits lowest first, the unused low positions kept.
        const int low = 7 - kTrailingTimeDigits[r.RateIndex];
        int32_t d[7];
        // Example for rate 8, where low is 5: after a stamp with digits 1 2 3 4 0, the two nibbles
        // 0 and 5 replace positions 4 and 3 and give 1 2 3 5 0. A count of 0 is allowed and
        // repeats the previous digits.
        for (int i = 0; i < 7; ++i) d[i] = r.AwaitingTimeStamp ? 0 : r.PreviousTimeDigits[i];
        for (int j = 0; j < r.TimeDigitCount; ++j) d[low - 1 - j] = digits[j];
        std::memcpy(r.TimeDigits, d, sizeof d);
        bool first = false;
        if (r.Time >= 0) {
          if (r.AwaitingTimeStamp) r.TimeDigitCount = 1;
          // PreviousTimeDigits is replaced after this call, so the row still holds both the old
          // and the new stamp here.
          CorrectBlockTime(r, ctx.Step);
        } else {
          r.TimeDigitCount = 1;
          r.Time = r.TimeStampTime = 0;
          std::memcpy(r.FirstTimeDigits, d, sizeof d);
          first = true;
        }
        r.TimeSet = 1;
        std::memcpy(r.PreviousTimeDigits, d, sizeof d);
        if (r.AwaitingTimeStamp) {
          r.AwaitingTimeStamp = 0;
          if (first) return kAdapterSample;
        }
        continue;
      }
      case 15: {
        r.PendingCountChange = 0;
        int x;
        got = ReadNibbles(ctx, row, &x, 1);
        if (got < 1) return got;
        if (x == 12) {
          if (CloseLine(r, ctx.Step)) return kAdapterSample;
        } else if (x == 13) {
          // The next value comes in full instead of as a difference, so its digit count goes back
          // to the maximum for the class.
          r.AbsoluteFlag = 1;
          int m[3];
          const int n = r.ExtendedFlag ? 3 : 2;
          got = ReadNibbles(ctx, row, m, n);
          if (got < n) return got;
          r.TriggerFlag = (m[0] >> 2) & 1;
          r.ModeFlag = (m[0] >> 3) & 1;
          r.SignFlag = m[1] & 8;
          r.ParsedExponentCode = r.ExtendedFlag ? m[2] : (r.FunctionRow == 12 ? 0 : m[1] & 7);
          // Function 12 does not take its range from the transmitted nibble.
          if (r.FunctionRow == 12)
            r.ParsedExponentCode = r.ExtendedFlag && IsDeviceType12or14(r.DeviceType) ? 1 : 0;
          r.ValueDigitCount = ValueDigits(r) - Dropped(r);
        } else if (x == 14) {
          int h[26];
          // The two marker nibbles are already consumed; they are put back so that ParseHeader
          // finds the fields at the same indices as at the start.
          h[0] = 15;
          h[1] = 14;
          const int n = r.ExtendedFlag ? 24 : 12;
          got = ReadNibbles(ctx, row, h + 2, n);
          if (got < n) return got;
          const Header head = ParseHeader(h, r.ExtendedFlag != 0);
          if (head.function != r.FunctionRow) return EndOrDecodeError(ctx, r, 23);
          int rate = head.rate;
          if (rate == 0 && head.function == 6 && !IsDeviceType12or14(r.DeviceType)) rate = 1;
          if (rate >= RateLimit(r) || head.changeClass >= ClassLimit(r)) return EndOrDecodeError(ctx, r, 24);
          r.RateIndex = rate;
          r.ChangeClass = head.changeClass;
          r.DeviceType = head.deviceType;
          r.Weekday = head.weekday;
          r.Week = head.week;
          r.HeaderFlag = head.flag;
          // Days since the first header, with the 8-bit week allowed to wrap: from week 255,
          // weekday 5 to week 1, weekday 2 is 2 * 7 + 2 - 5 = 11 days.
          int days = ((r.Week - r.FirstWeek) % 256 + 256) % 256 * 7 + r.Weekday - r.FirstWeekday;
          if (days < 0) days += 7;
          r.DayOffset = days;
          ResetForBlock(r);
        } else if (x == 15) {
          if (PageSkip(ctx, row) < 0) return EndOrDecodeError(ctx, r, 98);
        } else if (x >= 1 && x <= 7) {
          r.PendingCountChange = x;
        } else {
          return EndOrDecodeError(ctx, r, 14);
        }
        continue;
      }
      default: break;
    }

    // A value whose lowest transmitted digit is `nibble`.
    r.HeldMantissa = r.Mantissa;
    ApplyPending(r.ValueDigitCount, r.PendingCountChange);
    const int dropped = Dropped(r);
    const int count = r.ValueDigitCount;
    // This bound keeps the number of kept positions from going negative and the digits inside
    // their array.
    if (count > G - dropped || count < 1) return EndOrDecodeError(ctx, r, 17);
    r.PendingCountChange = 0;
    int digits[kMaxValuePositions];
    digits[0] = nibble;
    if (count > 1) {
      got = ReadNibbles(ctx, row, digits + 1, count - 1);
      if (got < count - 1) return got;
    }
    // High positions not transmitted are kept, low ones become 0. In a plain unit of class 4, a
    // count of 2 keeps positions 0 to 2, fills 3 and 4 and clears 5. A difference takes its kept
    // positions from the previous difference, not from the value.
    const int kept = G - count - dropped;
    int32_t* target = r.AbsoluteFlag ? r.NewValue : r.Difference;
    for (int i = 0; i < kept; ++i) target[i] = r.AbsoluteFlag ? 0 : r.DifferenceMemory[i];
    for (int j = 0; j < count; ++j) target[kept + j] = digits[count - 1 - j];
    for (int i = kept + count; i < G; ++i) target[i] = 0;
    if (r.AbsoluteFlag) {
      r.ValueDigitCount = 1;
      r.AbsoluteFlag = 0;
      r.NewValue[G] = r.SignFlag;
      std::memset(r.DifferenceMemory, 0, sizeof r.DifferenceMemory);
    } else {
      // Copied before the sign is taken out, because the next difference inherits the leading
      // digit in its coded form.
      std::memcpy(r.DifferenceMemory, r.Difference, sizeof r.Difference);
      int lead = G - 1;
      for (int i = 0; i <= G - 2; ++i)
        if (r.Difference[i] != 0) {
          lead = i;
          break;
        }
      // The first nonzero digit also carries the sign: up to 3 is positive, 4 to 7 is negative
      // with 4 added, 8 and 9 are a positive and a negative 0. Digits 0 0 0 6 3 0 mean -230, and 0
      // 0 0 8 5 0 mean +50.
      const int x = r.Difference[lead];
      bool negative;
      if (x <= 3)
        negative = false;
      else if (x <= 7)
        negative = true, r.Difference[lead] = x - 4;
      else if (x == 8)
        negative = false, r.Difference[lead] = 0;
      else if (x == 9)
        negative = true, r.Difference[lead] = 0;
      else
        return EndOrDecodeError(ctx, r, 18);
      r.Difference[G] = negative ? 8 : 0;
      uint8_t a[kMaxValuePositions + 1], b[kMaxValuePositions + 1], c[kMaxValuePositions + 1];
      for (int i = 0; i <= G; ++i) a[i] = uint8_t(r.PreviousValue[i]), b[i] = uint8_t(r.Difference[i]);
      AddSignedDigits(a, b, c, G);
      for (int i = 0; i <= G; ++i) r.NewValue[i] = c[i];
      r.SignFlag = r.NewValue[G];
    }
    // Stored before the range test, so a no-value still serves as the base of the next difference.
    std::memcpy(r.PreviousValue, r.NewValue, sizeof r.NewValue);
    r.ExponentCode = r.ParsedExponentCode;
    if (r.ExponentCode >= AdapterRangeCount(r.FunctionRow)) {
      r.ExponentCode = 0;
      r.StreamState = kStreamOpened;
      return kAdapterNoValue;
    }
    int32_t p[kMaxValuePositions + 1];
    std::memcpy(p, r.NewValue, sizeof p);
    // A leading 9 marks an overload. Otherwise, in a plain unit, 32000 and more is too large for
    // the range: function 12 moves to the next range and shifts the digits, 45000 becoming 4500,
    // and other functions report an overload. Only the copy p changes, so later differences still
    // build on the transmitted digits.
    if (p[1] != 9 && (p[1] > 3 || (p[1] == 3 && p[2] > 1))) {
      if (r.FunctionRow == 12) {
        ++r.ExponentCode;
        for (int k = 7; k >= 1; --k) p[k] = p[k - 1];
        p[1] = 0;
      } else {
        p[1] = 9;
      }
    }
    if (r.Time < 0) return EndOrDecodeError(ctx, r, 20);
    if (r.TimeSet)
      r.TimeSet = 0;
    else
      r.Time += Interval(r);
    if (p[1] == 9) {
      r.Mantissa = r.SignFlag ? -kOverloadMantissa : kOverloadMantissa;
    } else {
      int32_t m = 0;
      for (int i = 1; i <= ValueDigits(r); ++i) m = m * 10 + p[i];
      r.Mantissa = r.SignFlag ? -m : m;
      if (!r.ExtendedFlag && r.DeviceType == 13 && (r.FunctionRow == 12 || r.FunctionRow == 13)) {
        // Digits 0 3 2 0 0 would become 32000 with the factor of ten, so they stay 3200 in the
        // next range; 0 3 1 0 0 becomes 31000.
        if (r.FunctionRow == 12 && (p[2] > 3 || (p[2] == 3 && p[3] > 1)))
          ++r.ExponentCode;
        else
          r.Mantissa *= 10;
      }
    }
    const double interval = Interval(r);
    const double wide = interval > ctx.Step ? interval : ctx.Step;
    // After a closed line, a long pause first yields a no-value one interval after the line's end.
    // With 1 s intervals, a line closed at 10 and a reading at 15 give a no-value at 11, then the
    // reading at 15.
    if (r.StreamState == kStreamAfterGap && r.Time - r.PreviousTime >= std::fmax(2 * interval, 2.0) - 1e-7) {
      r.StreamState = kStreamHeldAfterNoValue;
      const double t = r.PreviousTime + interval;
      r.PreviousTime = r.Time;
      r.Time = t;
      return kAdapterNoValue;
    }
    if (r.StreamState == kStreamNormal && r.RateIndex != 11 && Threshold(r) >= 0 &&
        r.Time - r.PreviousTime >= 2 * wide - 1e-7 &&
        (r.ExponentCode != rangeAtStart || r.ChangeClass == 0 ||
         std::abs(int64_t(r.Mantissa) - r.HeldMantissa) > 2 * int64_t(Threshold(r)))) {
      r.StreamState = kStreamHeldAfterRepeat;
      // The repeat goes on the last multiple of the wider step before the new reading, at least
      // one step after the previous one. With a width of 1 s, a reading at 15.5 puts it at 15, and
      // one at 15.0 puts it at 14.
      double q = std::floor(r.Time / wide + 1e-7) * wide;
      if (r.Time - q < ctx.Step - 1e-7) q = r.Time - wide;
      if (q < r.PreviousTime + ctx.Step - 1e-7) q = r.PreviousTime + ctx.Step;
      r.PreviousTime = r.Time;
      r.Time = q;
      const int32_t m = r.Mantissa;
      r.Mantissa = r.HeldMantissa;
      r.HeldMantissa = m;
      r.HeldRange = r.ExponentCode;
      r.ExponentCode = r.ParsedExponentCode = rangeAtStart;
      return kAdapterRepeat;
    }
    r.StreamState = kStreamNormal;
    r.PreviousTime = r.Time;
    return kAdapterSample;
  }
}

namespace {

// 1990-01-01 05:00 in seconds since 1970: starts are counted from it, as all
// recorded times are, and it lies 5 h into its day like the unit's day origin.
constexpr int64_t kTimeOrigin = 631170000;

double AdapterRecordingStart(SourceState& r, int64_t now) {
  const int64_t day = AdapterStartDay(r.Week, r.Weekday, now);
  int year, month, dayOfMonth;
  AdapterDayDate(int(day), &year, &month, &dayOfMonth);
  r.StartYear = int16_t(year);
  r.StartDay = uint8_t(dayOfMonth);
  r.StartMonth = uint8_t(month);
  // Week, weekday and digits are those of the latest header and stamp, so the result is the
  // recording's start only until a further stamp is decoded.
  const int32_t* d = r.TimeDigits;
  const int hour = 10 * d[0] + d[1], minute = 10 * d[2] + d[3], second = 10 * d[4] + d[5];
  const bool valid = hour <= 23 && minute <= 59 && second <= 59;
  r.StartHour = uint8_t(valid ? hour : 0);
  r.StartMinute = uint8_t(valid ? minute : 0);
  r.StartSecond = uint8_t(valid ? second : 0);
  // Unlike the fields above, which fall back to 0, the sum limits each digit by itself. Digits 1 2
  // 3 4 5 6 8 give 12:34:56 and 8/16 s, or 45296.5 s into the day.
  return double(day * 86400 + kAdapterDayOrigin - kTimeOrigin) + (d[6] & 15) / 16.0 + d[5] % 10 +
         10 * (d[4] % 6) + 60 * (d[3] % 10) + 600 * (d[2] % 6) + 3600 * (d[1] % 10) +
         36000 * (d[0] % 3) + r.ClockOffset;
}

double RecordingStart(SourceState& r, int64_t now) {
  if (r.Kind != kSourceWorkStream) return AdapterRecordingStart(r, now);
  // The date fields of a work stream must already be filled in; they are read here, not derived.
  return StartDateTime(r) + r.ClockOffset + r.StartFraction;
}

}  // namespace

double StartDateTime(const SourceState& r) {
  TimeParts time;
  time.hour = r.StartHour;
  time.minute = r.StartMinute;
  time.second = r.StartSecond;
  DateParts date;
  date.year = uint16_t(r.StartYear);
  date.day = r.StartDay;
  date.month = r.StartMonth;
  return MakeTime(time, date);
}

double RecordingStartDifferenceAt(int a, int b, int64_t now) {
  // A slot number out of range gives 0, the same as two equal starts.
  if (a < 0 || a >= kSourceSlots || b < 0 || b >= kSourceSlots) return 0;
  const double start = RecordingStart(SourceSlots()[a], now);
  return RecordingStart(SourceSlots()[b], now) - start;
}

double RecordingStartDifference(int a, int b) {
  // The clock is read once, so both rows place their week against the same moment.
  return RecordingStartDifferenceAt(a, b, int64_t(std::time(nullptr)));
}
