// Frame collection from the receive rings, interpolation of repeated frames,
// the silent-channel watch and the display filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/decoders.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the digit count that goes into ChannelModel().Digits. It sets the scale of the expected
// mantissas: with five digits the text "1.5" becomes 15000, while with six the received digits
// 01234 become 12340.
int DigitsOf(int family) {
  switch (family) {
    case kFamilyI: return 6;
    case kFamilyO: return 7;
    case kFamilyR: return 6;
    default: return 5;
  }
}

// Header of a binary frame: start byte with the device code, function,
// status and flags.
Bytes Header(int dc, int fn, int flags = 0) {
  // The device code stands bare in the first byte, while the other three carry their value in the
  // low nibble of 0x30. Header(13, 3) gives 0x0D 0x33 0x30 0x30; flags 8 is what the overload
  // frames use.
  return {static_cast<uint8_t>(dc), static_cast<uint8_t>(0x30 | fn), 0x30,
          static_cast<uint8_t>(0x30 | flags)};
}

// Range byte and digits (most significant first).
Bytes Values(int range, const std::string& digits, int mark = 0x10) {
  // The high nibble of this byte is the mark, 0x10 or 0x20, and the low nibble the range. The mark
  // decides the filter code of a reading that does not come right after a header.
  Bytes f = {static_cast<uint8_t>(mark | range)};
  // The string is walked from its end because the digits travel least significant first: "01234"
  // is sent as 0x34 0x33 0x32 0x31 0x30.
  for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
    const char ch = digits[static_cast<size_t>(i)];
    // A ':' stands for the nibble 10, which is no decimal digit and appears in the overload
    // frames.
    f.push_back(static_cast<uint8_t>(0x30 | (ch == ':' ? 10 : ch - '0')));
  }
  return f;
}

// Taking the left side by value lets a chain of temporaries such as Header(...) + Values(...) grow
// one buffer, and leaves a named left operand unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Family A, device code 13, volts DC at range nibble 2 (two integer digits).
Bytes VoltFrame(const std::string& digits, int flags = 0) { return Header(13, 3, flags) + Values(2, digits); }

class FrameCollectTest : public ::testing::Test {
 protected:
  // Rings, records, channel table and warnings are global and outlive a test, so they are
  // allocated and then reset here. A frame half collected by one test would otherwise run into the
  // next.
  void SetUp() override {
    ASSERT_EQ(AllocRxRings(), 1);
    ASSERT_EQ(AllocLiveRecords(), 1);
    ASSERT_EQ(AllocChannelTable(), 1);
    AdapterStreamState().DirectStream = 0;
    ResetAllRxRings();
    ResetFrameCollect();
    ClearAcquisitionWarnings();
    ClearInstrumentFlags();
    SetLinkMode(kLinkModeAdapter);
    // With these flags at 0 the limit of AdapterNoDataTime, 4 seconds, applies to the channels; a
    // test that wants the long wait sets its own flag.
    for (int& flag : AcqPorts().LongTimeout) flag = 0;
    AdapterNoDataTime() = 4.0;
    UseFamily(kFamilyA);
    // The silence watch compares Now() with a channel's LastDataTime, and tests move time on by
    // writing Now() instead of sleeping.
    Now() = GetTimeNow(0);
  }
  void TearDown() override { UseFamily(kFamilyA); }

  // Family and Digits are set before the function tables are selected, so that later FunctionRow
  // lookups and mantissa scales belong to the same family. Call it before feeding bytes, and
  // before building expected values from the tables.
  static void UseFamily(int family) {
    ChannelModelState& m = ChannelModel();
    m.Family = family;
    m.Digits = DigitsOf(family);
    SelectFunctionTables();
  }
  static void Feed(int c, const Bytes& bytes) {
    for (uint8_t b : bytes) RxRingPutByte(c, b);
  }
  // A zero byte opens and closes a text. Two texts in a row therefore have two zeros between them,
  // an empty text that must not give a reading.
  static void FeedText(int c, const std::string& text) {
    RxRingPutByte(c, 0);
    for (char ch : text) RxRingPutByte(c, static_cast<uint8_t>(ch));
    RxRingPutByte(c, 0);
  }
  // Every reading the ring gives, from history position 0 on.
  static std::vector<ReadingRec> Drain(int c) {
    // The number of readings so far is passed as the history position, so each new reading lands
    // behind the previous one and is copied from there. The first return value other than 1 ends
    // the loop, which leaves an unfinished frame pending in the collector.
    std::vector<ReadingRec> out;
    while (GetCommByte(c, static_cast<int>(out.size())) == 1) out.push_back(ReadingHistory(c)[out.size()]);
    return out;
  }
  // Returns a reference into the channel's working record, so a test sees the value as the latest
  // AverageReadings call left it.
  static SampleValue& Display(int c) { return ChannelModel().Channels->Working(c).Slots[kSlotDisplay]; }
};

// The step's clock stamps a reading's time, so that a test playing the
// step's timing plays the silence watch with it.
TEST_F(FrameCollectTest, ReadingsTakeTheStepsClock) {
  struct FixedClock : AcqStepHost {
    double TimeNow() override { return 1234.5; }
  } host;
  // The host is a local object of this test, so the pointer has to be withdrawn with nullptr
  // before the object goes out of scope. After that the stamps no longer come from it.
  SetAcqStepHost(&host);
  Feed(0, VoltFrame("01234"));
  ASSERT_EQ(GetCommByte(0, 0), 1);
  EXPECT_DOUBLE_EQ(FrameCollect().Channel[0].LastDataTime, 1234.5);
  SetAcqStepHost(nullptr);
  Feed(0, VoltFrame("01234"));
  ASSERT_EQ(GetCommByte(0, 1), 1);
  EXPECT_NE(FrameCollect().Channel[0].LastDataTime, 1234.5);
}

// The mean (10000 + 10020) / 2 = 10010 is placed between the two real readings. It carries
// kFilterNone, the code by which the display filter passes over it, while both real readings are
// kFilterPlain because each follows its own header.
TEST_F(FrameCollectTest, TwoEqualFramesGiveThreeReadingsWithTheMeanBetween) {
  Feed(0, VoltFrame("10000") + VoltFrame("10020"));
  std::vector<ReadingRec> r = Drain(0);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Mantissa, 10000);
  EXPECT_EQ(r[1].Mantissa, 10010);
  EXPECT_DOUBLE_EQ(r[1].Value, 10010.0);
  EXPECT_EQ(r[1].Filter, kFilterNone);
  EXPECT_EQ(r[2].Mantissa, 10020);
  EXPECT_EQ(r[2].Filter, kFilterPlain);
}

// Both frames have the range nibble 2 and differ only in the function nibble, 3 against 2. Range
// in a reading is the row of the function table, not the nibble from the frame, hence 2 and 3.
TEST_F(FrameCollectTest, FramesOfAnotherFunctionAreNotMerged) {
  Feed(0, VoltFrame("10000") + Header(13, 2) + Values(2, "10020"));
  std::vector<ReadingRec> r = Drain(0);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Range, 2);
  EXPECT_EQ(r[1].Range, 3);
}

TEST_F(FrameCollectTest, AMovedDecimalPointIsARangeChangeWithoutMean) {
  // 2.9990 V, then 03.000 V with one integer digit more: no mean of
  // mantissas of different scale between them.
  Feed(0, Header(13, 3) + Values(1, "29990") + Header(13, 3) + Values(2, "03000"));
  std::vector<ReadingRec> r = Drain(0);
  ASSERT_EQ(r.size(), 2u);
  // Values are in millivolts: 29990 counts of 0.1 mV are 2999.0 and 3000 counts of 1 mV are
  // 3000.0. The mean of the mantissas, 16495, would fit neither scale.
  EXPECT_DOUBLE_EQ(r[0].Value, 2999.0);
  EXPECT_DOUBLE_EQ(r[1].Value, 3000.0);
}

TEST_F(FrameCollectTest, OverloadFramesStayOverloadAndAreNeverAveraged) {
  Feed(0, VoltFrame("0:000", 8) + VoltFrame("0:000", 8) + VoltFrame("10000"));
  std::vector<ReadingRec> r = Drain(0);
  // Three frames give exactly three readings. A mean after each repeated frame would make five, so
  // this count also covers the step from overload to a valid reading.
  ASSERT_EQ(r.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r[i].State, kStateOverload);
    EXPECT_EQ(r[i].Mantissa, kMantissaOverload);
  }
  EXPECT_EQ(r[2].Mantissa, 10000);
}

TEST_F(FrameCollectTest, BrokenFramesAreDroppedAndCollectionResumes) {
  struct Case {
    const char* name;
    Bytes bytes;
    // The mantissas expected in order; an empty list means that the bytes must not give a reading
    // at all.
    std::vector<int32_t> mantissas;
  } cases[] = {
      // A new start byte restarts the frame.
      {"interrupted", Bytes{13, 0x33, 0x30} + VoltFrame("01234"), {1234}},
      // A range byte before the header is complete drops the frame.
      {"early range byte", Bytes{13, 0x33} + Values(2, "09999") + VoltFrame("01234"), {1234}},
      // Data bytes after a complete frame wait for the next start byte.
      {"extra data",
       VoltFrame("01234") + Bytes{0x35, 0x36, 0x37} + Header(13, 2) + Values(2, "00500"),
       {1234, 500}},
      // A frame of unknown function: its data are ignored up to the next frame.
      {"unknown function", Header(13, 15) + Values(2, "09999") + Bytes{0x31} + VoltFrame("01234"), {1234}},
      // Data bytes without any start byte.
      {"no start", Bytes{0x31, 0x32, 0x33, 0x34} + Bytes(10, 0x35), {}},
      // Family A has no use for the bus meters' device code 1.
      {"device code 1", Header(1, 1) + Values(2, "01234"), {}},
  };
  for (const Case& k : cases) {
    // Ring and collector are both reset, since bytes left in the ring or a partial frame in the
    // collector would change the result of the next case.
    ResetAllRxRings();
    ResetFrameCollect();
    Feed(0, k.bytes);
    std::vector<ReadingRec> r = Drain(0);
    ASSERT_EQ(r.size(), k.mantissas.size()) << k.name;
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].Mantissa, k.mantissas[i]) << k.name;
  }
}

// Value frames that share one header get no mean between them: three of them give three readings,
// whereas two frames with headers of their own give three. Only the first is plain; the later ones
// take their code from the mark, 0x10 for kFilterAverage1 and 0x20 for kFilterAverage2.
TEST_F(FrameCollectTest, ValueFramesAfterOneHeaderEachGiveAReadingWithTheirFilterCode) {
  // As the adapter sends them: one header, then range byte and digits.
  Feed(0, Header(13, 3) + Values(2, "01000", 0x10) + Values(2, "02000", 0x10) + Values(2, "03000", 0x20));
  std::vector<ReadingRec> r = Drain(0);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Filter, kFilterPlain);  // right after the header
  EXPECT_EQ(r[1].Filter, kFilterAverage1);
  EXPECT_EQ(r[2].Filter, kFilterAverage2);
  EXPECT_EQ(r[2].Mantissa, 3000);

  UseFamily(kFamilyI);
  Feed(1, Header(13, 3) + Values(2, "01000", 0x10) + Values(2, "02000", 0x20));
  for (const ReadingRec& reading : Drain(1)) EXPECT_EQ(reading.Filter, kFilterPlain);
}

TEST_F(FrameCollectTest, BusMeterCodes12And14TurnIntoCode1WithARangeByte) {
  UseFamily(kFamilyI);
  Feed(0, Header(12, 1) + Values(2, "01234"));
  std::vector<ReadingRec> r = Drain(0);
  ASSERT_EQ(r.size(), 1u);
  // The code is rewritten in the collector's frame buffer itself, so the decoder sees device code
  // 1 and uses the table of that code.
  EXPECT_EQ(FrameCollect().Channel[0].Frame[0] & 0x0F, 1);
  EXPECT_EQ(r[0].Range, 4);  // V 'D' of the device-code-1 table
  EXPECT_EQ(r[0].Mantissa, 12340);
}

TEST_F(FrameCollectTest, TextsUpToNineteenBytesAreDecodedLongerOnesDropped) {
  UseFamily(kFamilyK);
  ChannelModel().ChannelSourceMap[kMapFamilyK][0] = 0;
  // Nineteen bytes is the longest text that is kept. The mantissa is cut to the family's five
  // digits, 230.50 giving 23050, and in the same way 1.5000 gives 15000.
  const std::string nineteen = "230.500000000000000";
  ASSERT_EQ(nineteen.size(), 19u);
  FeedText(0, nineteen);
  FeedText(0, nineteen + "0");  // 20 bytes
  FeedText(0, "");
  FeedText(0, "1.5");
  std::vector<ReadingRec> r = Drain(0);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Mantissa, 23050);
  EXPECT_EQ(r[0].Filter, kFilterPlain);
  EXPECT_EQ(r[1].Mantissa, 15000);
}

TEST_F(FrameCollectTest, ATextWaitsForItsEndAcrossCalls) {
  UseFamily(kFamilyK);
  ChannelModel().ChannelSourceMap[kMapFamilyK][0] = 0;
  RxRingPutByte(0, 0);
  for (char ch : std::string("12.5")) RxRingPutByte(0, static_cast<uint8_t>(ch));
  // The ring is already empty here, so the text read so far has to stay in the collector until the
  // closing zero arrives in a later call. Then 12.5 becomes 12.500, mantissa 12500.
  EXPECT_EQ(GetCommByte(0, 0), 0);
  RxRingPutByte(0, 0);
  EXPECT_EQ(GetCommByte(0, 0), 1);
  EXPECT_EQ(ReadingHistory(0)[0].Mantissa, 12500);
}

// The watch runs inside GetCommByte, also when there is nothing to read, so the channel has to be
// polled for its flags to change. Slow data is flagged somewhere between 1.4 and 1.6 seconds of
// silence, missing data only beyond 4.0 seconds. Both words hold one bit per channel, here 1 << 2.
TEST_F(FrameCollectTest, SilentChannelsAreFlaggedSlowThenWithoutData) {
  Feed(2, VoltFrame("01234"));
  ASSERT_EQ(GetCommByte(2, 0), 1);
  const double last = FrameCollect().Channel[2].LastDataTime;
  ASSERT_GT(last, 0);

  Now() = last + 1.4;
  EXPECT_EQ(GetCommByte(2, 0), 0);
  EXPECT_EQ(AcqWarnings().SlowDataMask, 0u);
  Now() = last + 1.6;
  GetCommByte(2, 0);
  EXPECT_EQ(AcqWarnings().SlowDataMask, 1u << 2);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0u);
  // The limit itself does not yet count as silence; only the step to 4.1 seconds raises the
  // warning.
  Now() = last + 4.0;
  GetCommByte(2, 0);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0u);
  Now() = last + 4.1;
  GetCommByte(2, 0);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF000u | (1u << 2));

  // The next reading clears both.
  Feed(2, VoltFrame("01234"));
  EXPECT_EQ(GetCommByte(2, 1), 1);
  EXPECT_EQ(AcqWarnings().SlowDataMask, 0u);
  // Only the channel's own bit is taken back; the 0xF000 set along with the first warning stays.
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF000u);
}

TEST_F(FrameCollectTest, BusChannelsWaitSixteenSecondsAndTheFirstCallStartsTheClock) {
  AcqPorts().LongTimeout[4] = 1;
  Now() = 1000.0;
  EXPECT_EQ(GetCommByte(4, 0), 0);
  // A channel that never had a reading takes the time of its first poll as the start of its
  // silence. Ten seconds later it is still within the long limit, and 16.5 seconds later it is
  // flagged.
  EXPECT_DOUBLE_EQ(FrameCollect().Channel[4].LastDataTime, 1000.0);
  Now() = 1010.0;
  GetCommByte(4, 0);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0u);
  Now() = 1016.5;
  GetCommByte(4, 0);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF000u | (1u << 4));
}

// The merge works on Last in place and takes DecPos from Current. Integer division makes (-3 + 0)
// / 2 into -1, where a rounding down or a right shift would give -2. The value keeps the exact
// mean of -1.5, so mantissa and value of a merged reading can differ by half a digit.
TEST_F(FrameCollectTest, MergedMantissasAreHalvedTowardZero) {
  FrameCollector& fc = FrameCollect().Channel[0];
  fc.Last.Mantissa = -3;
  fc.Last.Value = -3.0;
  fc.Current.Mantissa = 0;
  fc.Current.Value = 0;
  fc.Current.DecPos = 2;
  MergeRepeatedReading(0);
  EXPECT_EQ(fc.Last.Mantissa, -1);
  EXPECT_DOUBLE_EQ(fc.Last.Value, -1.5);
  EXPECT_EQ(fc.Last.DecPos, 2);
}

TEST_F(FrameCollectTest, SameReadingNeedsTwoValidReadingsOfOneRangeAndCoupling) {
  ReadingRec a = {2, 'D', 2, 1.0, kStateValid, 3, 1};
  ReadingRec b = a;
  // The result is that of a comparison: 0 means the same kind of reading and -1 a different one,
  // so it must not be used as a truth value.
  EXPECT_EQ(SameReading(a, b), 0);
  b.Coupling = 'A';
  EXPECT_EQ(SameReading(a, b), -1);
  b = a;
  b.Range = 1;
  EXPECT_EQ(SameReading(a, b), -1);
  b = a;
  b.State = kStateOverload;
  EXPECT_EQ(SameReading(a, b), -1);
}

// Random bytes in every input form: whatever comes out is one of the
// reading kinds, never a number made of a code or beyond the family's counts.
TEST_F(FrameCollectTest, RandomBytesGiveOnlyWellFormedReadings) {
  struct {
    int family;
    int linkMode;
    bool text;
    int32_t limit;  // largest valid mantissa
  } forms[] = {{kFamilyA, kLinkModeAdapter, false, 99999},  {kFamilyI, kLinkModeAdapter, false, 999999},
               {kFamilyI, kLinkModeSendMode, true, 999999}, {kFamilyK, kLinkModeAdapter, true, 99999},
               {kFamilyO, kLinkModeAdapter, true, 9999999}, {kFamilyR, kLinkModeAdapter, true, 610000}};
  // The fixed seed makes each run feed the same bytes, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    // The product wraps at 32 bits by design. The lowest eight bits are dropped because in such a
    // generator they repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  auto put = [](int b) { RxRingPutByte(0, static_cast<uint8_t>(b)); };
  // Fragments of value texts; the family's own code follows the number.
  const char* const fragments[] = {"1",   "23", ".", "-", "0", "456", "E00",  "E1",
                                   "E-0", "O",  "L", ">", ",", "+",   "9999", "x"};
  const char rLetters[] = "ABCDFHJKYZu";
  for (auto& form : forms) {
    UseFamily(form.family);
    SetLinkMode(form.linkMode);
    DriverFunctionIndex()[0] = 4;
    ResetAllRxRings();
    ResetFrameCollect();
    int readings = 0, valid = 0;
    for (int round = 0; round < 2000; ++round) {
      if (!form.text) {
        // A frame of random content, sometimes cut short or with garbage.
        static const int codes[] = {1, 5, 6, 11, 12, 13, 13, 13, 14, 15};
        // Code 13 fills three of the ten places, so usable frames come up often among those with
        // other codes.
        put(codes[next(10)]);
        for (int i = 0; i < 3; ++i) put(0x30 | next(16));
        put((next(2) ? 0x10 : 0x20) | next(16));
        // Eight digits are more than any family here counts, so the surplus must be skipped up to
        // the next start byte. One frame in ten is sent with only 0 to 7 digits.
        const int digits = next(10) == 0 ? next(8) : 8;
        // Three digits in four are decimal, and the fourth may be any nibble up to 15, which mixes
        // invalid digits into otherwise good frames.
        for (int i = 0; i < digits; ++i) put(0x30 | (next(4) ? next(10) : next(16)));
        // The stray byte from 0 to 63 can look like a text delimiter, a start byte, a range byte
        // or a digit.
        if (next(10) == 0) put(next(64));
      } else {
        put(0);
        const int n = next(5);
        for (int i = 0; i < n; ++i)
          for (const char* p = fragments[next(16)]; *p; ++p) put(*p);
        if (form.family == kFamilyR) {
          put('#');
          // The terminating zero of the array is left out of the draw, since a zero byte would end
          // the text early.
          put(rLetters[next(sizeof rLetters - 1)]);
          put(rLetters[next(sizeof rLetters - 1)]);
          put(90 + next(30));
        } else if (form.linkMode == kLinkModeSendMode) {
          put(0x80 + next(9));
          put('0' + next(10));
        }
        put(0);
      }
      // The ring is emptied after each round so that it does not fill up over the 2000 rounds.
      // Position 0 is reused for every reading, so each one must be checked before the next call.
      for (int k; (k = GetCommByte(0, 0)) == 1;) {
        ++readings;
        const ReadingRec& r = ReadingHistory(0)[0];
        ASSERT_NE(FunctionRow(r.Range), nullptr) << form.family << " range " << r.Range;
        switch (r.State) {
          case kStateValid: {
            ++valid;
            EXPECT_LE(std::abs(r.Mantissa), form.limit) << form.family;
            const int dp = r.DecPos;
            // This has to stop the test before dp is used as an index into RecipSteps.
            ASSERT_TRUE(dp >= 0 && dp < ChannelModel().Digits) << form.family << " dp " << dp;
            // A merged reading (filter 0) halves its mantissa toward zero.
            const double digit = ChannelModel().RecipSteps[dp] * FunctionRow(r.Range)->Factor;
            // Value and mantissa must agree to within rounding of the floating-point product. A
            // merge of 3 and 0 stores mantissa 1 with a value of 1.5 digits, and that half digit
            // is what the 0.51 lets through.
            EXPECT_NEAR(r.Value, r.Mantissa * digit, r.Filter == kFilterNone ? digit * 0.51 : digit * 1e-9)
                << form.family << " range " << r.Range << " dp " << dp << " mantissa " << r.Mantissa;
            break;
          }
          case kStateOverload:
            // For an overload the mantissa is a code, not a count, and the sign of the value tells
            // the direction, hence the absolute value in the comparison.
            EXPECT_TRUE(r.Mantissa == kMantissaOverload || r.Mantissa == kMantissaNegOverload);
            EXPECT_DOUBLE_EQ(std::fabs(r.Value), kOverloadValue);
            break;
          case kStateEmpty:
          case kStateNoValue:
            EXPECT_EQ(r.Mantissa, kMantissaNoValue);
            EXPECT_DOUBLE_EQ(r.Value, 1.2e37);
            break;
          default: ADD_FAILURE() << "state " << r.State;
        }
      }
    }
    // These counts keep the loop from passing without having checked anything. In send mode it is
    // enough that readings come out, valid or not.
    EXPECT_GT(readings, 0) << form.family;
    if (form.linkMode != kLinkModeSendMode) {
      EXPECT_GT(valid, 0) << form.family;
    }
  }
  SetLinkMode(kLinkModeAdapter);
  // SetUp does not reset the driver function indices, so the 4 written above would otherwise stay
  // for the tests that follow.
  ClearDriverFunctionIndices();
}

// ---------------------------------------------------------------------------
// Display filter

class DisplayFilterTest : public FrameCollectTest {
 protected:
  // A family A reading in volts DC, two integer digits (value = mantissa mV).
  static ReadingRec Reading(int32_t mantissa, int32_t filter = kFilterAverage1, int range = 2, int dp = 2) {
    // The initializer is positional: DecPos, Coupling, Range, Value, State, Filter, Mantissa. A
    // change of the field order in ReadingRec has to be followed here. Value is filled in
    // afterwards from the mantissa and the weight of its last digit.
    ReadingRec r = {dp, FunctionRow(range)->DefCoupling, range, 0.0, kStateValid, filter, mantissa};
    r.Value = mantissa * ChannelModel().RecipSteps[dp] * FunctionRow(range)->Factor;
    return r;
  }
  // Ten readings whose mantissas sum to `sum`.
  static void FeedSum(int c, int32_t sum, int range = 2, int dp = 2) {
    const int32_t each = sum / 10;
    for (int i = 0; i < 9; ++i) AverageReadings(c, Reading(each, kFilterAverage1, range, dp));
    // The tenth reading takes up the remainder of the division. For 1015 that is nine times 101
    // and once 106; for -1015 the signs are reversed.
    AverageReadings(c, Reading(sum - 9 * each, kFilterAverage1, range, dp));
  }
  // The shown mantissa of a display value.
  static int32_t Shown(int c) {
    // Reverses the scaling done in Reading(), with the decimal position and range of the display
    // value itself. Rounding removes the floating-point error of the product.
    const SampleValue& f = Display(c);
    return static_cast<int32_t>(
        std::lround(f.Value / (ChannelModel().RecipSteps[f.DecPos] * FunctionRow(f.Range)->Factor)));
  }
};

// With 100 shown, sums of ten from 995 to 1015 keep 100, although plain truncation would turn 995
// into 99 and 1015 into 101. Just outside, 994 gives 99 and 1016 gives 101. A large rise stays one
// digit behind, 1200 giving 119, while a fall to 800 gives 80. Without a previous value the mean
// is simply truncated, 1007 giving 100.
TEST_F(DisplayFilterTest, LastDigitHoldKeepsTheShownMantissaSteady) {
  struct {
    int32_t last;  // kFilterLastNone: the first average after a restart
    int32_t sum;
    int32_t shown;
  } cases[] = {
      {100, 1015, 100},
      {100, 1016, 101},
      {100, 1023, 101},
      {100, 995, 100},
      {100, 994, 99},
      {kFilterLastNone, 1007, 100},
      {100, 1200, 119},
      {100, 800, 80},
      // Negative sums hold the mirrored way.
      {-100, -1015, -100},
      {-100, -1016, -101},
      {-100, -995, -100},
      {-100, -994, -99},
      {kFilterLastNone, -1007, -100},
  };
  for (auto& k : cases) {
    RestartDisplayFilter(0);
    AverageReadings(0, Reading(0, kFilterPlain));  // F in the same range
    // Count and sum are cleared after the plain reading so that the ten readings of FeedSum form
    // exactly one mean, judged against the previous value set here.
    FrameCollect().Channel[0].FilterCount = 0;
    FrameCollect().Channel[0].FilterSum = 0;
    FrameCollect().Channel[0].FilterLast = k.last;
    FeedSum(0, k.sum);
    EXPECT_EQ(Shown(0), k.shown) << k.last << " " << k.sum;
    // The shown mantissa becomes the reference that the next mean is held against.
    EXPECT_EQ(FrameCollect().Channel[0].FilterLast, k.shown);
  }
}

TEST_F(DisplayFilterTest, FirstFilteredValueAfterTenReadingsAndARangeChangeRestarts) {
  AverageReadings(0, Reading(500));
  EXPECT_EQ(Shown(0), 500);  // the first reading is shown as it is
  for (int i = 0; i < 8; ++i) AverageReadings(0, Reading(600));
  EXPECT_EQ(Shown(0), 500);
  AverageReadings(0, Reading(600));
  // The first reading is shown at once but also counts toward the mean: (500 + 9 * 600) / 10 =
  // 590. That is why the display changes on the tenth reading and not on the eleventh.
  EXPECT_EQ(Shown(0), 590);

  // Another range starts over.
  AverageReadings(0, Reading(1234, kFilterAverage1, 1, 3));
  EXPECT_EQ(Display(0).Range, 1);
  for (int i = 0; i < 9; ++i) AverageReadings(0, Reading(2000, kFilterAverage1, 1, 3));
  // The sum holds only readings of the new range, (1234 + 9 * 2000) / 10 = 1923.4, truncated to
  // 1923.
  EXPECT_EQ(Shown(0), 1923);
}

TEST_F(DisplayFilterTest, PlainReadingsTemperaturesAndInvalidReadingsAreCopied) {
  AverageReadings(0, Reading(1234, kFilterPlain));
  EXPECT_EQ(Shown(0), 1234);
  // Although marked for averaging, a temperature is shown at once, without waiting for ten
  // readings.
  AverageReadings(0, Reading(2500, kFilterAverage1, 20, 3));  // degrees Celsius
  EXPECT_EQ(Display(0).Range, 20);
  EXPECT_DOUBLE_EQ(Display(0).Value, 25.0);
  ReadingRec over = Reading(0);
  over.State = kStateOverload;
  over.Value = kOverloadValue;
  over.Mantissa = kMantissaOverload;
  AverageReadings(0, over);
  EXPECT_EQ(Display(0).State, kStateOverload);
  EXPECT_DOUBLE_EQ(Display(0).Value, kOverloadValue);
  // A merged reading (filter code 0) leaves the display alone.
  AverageReadings(0, Reading(7777, kFilterNone));
  EXPECT_EQ(Display(0).State, kStateOverload);
}

TEST_F(DisplayFilterTest, ASumBeyondTheDisplayCountIsAnOverloadUntilTheNextMean) {
  AverageReadings(0, Reading(0, kFilterPlain));
  RestartDisplayFilter(0);
  // Each reading is valid by itself; it is the finished mean of 40000 that exceeds what the
  // display can count. The overload takes the sign of the sum, as the negative readings show, and
  // lasts until a later mean fits again.
  for (int i = 0; i < 10; ++i) AverageReadings(0, Reading(40000));
  EXPECT_EQ(Display(0).State, kStateOverload);
  EXPECT_DOUBLE_EQ(Display(0).Value, kOverloadValue);
  for (int i = 0; i < 10; ++i) AverageReadings(0, Reading(-40000));
  EXPECT_DOUBLE_EQ(Display(0).Value, -kOverloadValue);
  for (int i = 0; i < 10; ++i) AverageReadings(0, Reading(1000));
  EXPECT_EQ(Display(0).State, kStateValid);
  EXPECT_EQ(Shown(0), 1000);
}

// The pull fades as the mean grows: in range 14 with dp 2, 2 becomes 0, 4 becomes 2, 7 becomes 6
// and 12 stays. It depends on the decimal position too, since with dp 3 a 5 stays 5 in the same
// range.
TEST_F(DisplayFilterTest, CurrentRangesPullTheLastDigitTowardZero) {
  struct {
    int range, dp;
    int32_t mean, shown;
  } cases[] = {{14, 2, 2, 0},   {14, 2, -2, 0},  {14, 2, 4, 2}, {14, 2, 7, 6}, {14, 2, -4, -2},
               {14, 2, -7, -6}, {14, 2, 12, 12}, {18, 3, 5, 3}, {15, 1, 9, 8}, {14, 3, 5, 5}};
  for (auto& k : cases) {
    // Without the restart the last digit hold would judge each mean against the result of the
    // previous case and blur the correction under test.
    RestartDisplayFilter(0);
    FeedSum(0, k.mean * 10, k.range, k.dp);
    EXPECT_EQ(Shown(0), k.shown) << k.range << " " << k.mean;
  }
}

// The device code word is the decoder's: a decoded frame of that device on
// another channel sets it.
void LastFrameFromDevice(int dc) {
  const Bytes frame = Header(dc, 2) + Values(1, "01234");
  ReadingRec reading = {};
  // Channel 9 is used so that the filter state of channel 0, which the test looks at, is not
  // involved.
  DecodeChannelReading(9, frame.data(), static_cast<int>(frame.size()), reading);
  // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in a
  // function that returns void.
  ASSERT_EQ(LastDeviceCode(), dc);
}

// The cut to zero depends on the range as well as on the device. A mean of 99 in range 3 shows 0
// for device 13 but 99 for device 5, and in range 21 a mean of 299 shows 0 while 300 is already
// shown.
TEST_F(DisplayFilterTest, Device13SmallAcVoltsShowZero) {
  LastFrameFromDevice(13);
  RestartDisplayFilter(0);
  FeedSum(0, 990, 3, 2);
  EXPECT_EQ(Shown(0), 0);
  RestartDisplayFilter(0);
  FeedSum(0, 2990, 21, 3);
  EXPECT_EQ(Shown(0), 0);
  RestartDisplayFilter(0);
  FeedSum(0, 3000, 21, 3);
  EXPECT_EQ(Shown(0), 300);
  LastFrameFromDevice(5);
  RestartDisplayFilter(0);
  FeedSum(0, 990, 3, 2);
  EXPECT_EQ(Shown(0), 99);
}

// AverageReadings is not called here: GetCommByte hands over the reading itself. Right after a
// header the reading is plain, so a single frame is enough to reach the display.
TEST_F(DisplayFilterTest, TheCollectorFeedsTheFilter) {
  Feed(0, VoltFrame("01234"));
  ASSERT_EQ(GetCommByte(0, 0), 1);
  EXPECT_EQ(Display(0).Range, 2);
  EXPECT_DOUBLE_EQ(Display(0).Value, 1234.0);
}

}  // namespace
