// Reading decoders: binary frames of families A and I (device code 13, the
// older meters, the scanner and the bus meters), the send-mode text, the
// family R "#" code and the family K and O value texts, all through the
// common tail. The decoder is fed bytes and a context; the live channel's
// binding (DecodeChannelReading) is tested at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/decoders.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/function_tables.h"

namespace {

// The number expected in Value for empty and no-value readings. It differs from the 1.1e37 of an
// overload, so the two can be told apart by Value too.
constexpr double kNoValueNumber = 1.2e37;

// The digit count sets the scale of the mantissa: 1.234 V is 1234 with the five digits of family A
// and 12340 with the six of family I.
int DigitsOf(int family) {
  switch (family) {
    case kFamilyI: return 6;
    case kFamilyO: return 7;
    case kFamilyR: return 6;
    default: return 5;
  }
}

// The channel model's family, for the tests of the live binding.
void UseFamily(int family) {
  ChannelModelState& m = ChannelModel();
  m.Family = family;
  m.Digits = DigitsOf(family);
  // Takes no argument and works from the channel model, so the family has to be stored first.
  SelectFunctionTables();
}

// A decode context for a family, from its constant tables alone.
DecodeContext ContextOf(int family) {
  // The family must be one that has tables, as the result is used directly. DataSource,
  // FunctionIndex, SendMode and Host keep their defaults; a test that needs them sets them
  // afterwards.
  const FamilyTables* t = FamilyTablesOf(family);
  DecodeContext ctx;
  ctx.Family = family;
  ctx.Digits = DigitsOf(family);
  ctx.Functions = t->Functions;
  ctx.FunctionCount = t->FunctionCount;
  ctx.Quantities = t->Quantities;
  ctx.QuantityCount = t->QuantityCount;
  ctx.MaxDisplayCount = t->Display.MaxDisplayCount;
  return ctx;
}

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { UseContext(kFamilyA); }

  // Replaces the whole context, so a data source, send mode or host set earlier is lost. Tests
  // call this first and set such fields after it.
  void UseContext(int family) { ctx = ContextOf(family); }
  // The Range of a reading is the index into the function table of the current context; the index
  // is not checked here.
  const FunctionEntry* Row(int range) const { return &ctx.Functions[range]; }

  int Decode(const std::vector<uint8_t>& bytes) {
    // The result is 1 when a reading was made, which includes overloads and no-value readings, and
    // 0 when the frame's function is unknown.
    return DecodeReading(bytes.data(), static_cast<int>(bytes.size()), ctx, &out);
  }
  int DecodeText(const char* text) {
    // strlen leaves out the terminating NUL, so the decoder gets the length of the bare text.
    return DecodeReading(reinterpret_cast<const uint8_t*>(text), static_cast<int>(strlen(text)), ctx, &out);
  }
  const ReadingRec& Current() const { return out.Reading; }

  DecodeContext ctx;
  // Kept from one decode to the next within a test, so a later call also shows whether it
  // overwrites what an earlier one left.
  DecodedReading out;
};

// A binary frame as the meter sends it: six-bit symbols, digits given most
// significant first (positions 9 down to 5, or 10 down to 5 with six).
std::vector<uint8_t> Frame(int dc, int fn, int status, int flags, int range, const std::string& digits,
                           int rangeMark = 0x10) {
  // The function number is cut to its low four bits. For the scanner the caller passes the high
  // four as status: function 0x21 is given as fn 1 and status 2.
  std::vector<uint8_t> f = {static_cast<uint8_t>(dc), static_cast<uint8_t>(0x30 | (fn & 15)),
                            static_cast<uint8_t>(0x30 | status), static_cast<uint8_t>(0x30 | flags),
                            static_cast<uint8_t>(rangeMark | range)};
  // Runs backwards because the least significant digit comes first in the frame: "01234" becomes
  // 0x34, 0x33, 0x32, 0x31, 0x30 in bytes 5 to 9.
  for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
    const char ch = digits[static_cast<size_t>(i)];
    // ':' and ';' give 0x3A and 0x3B. Any other character, such as '<' or the 'x' of the
    // four-digit meters, becomes 0x3C.
    int nib = ch >= '0' && ch <= '9' ? ch - '0' : ch == ':' ? 10 : ch == ';' ? 11 : 12;
    f.push_back(static_cast<uint8_t>(0x30 | nib));
  }
  return f;
}

// One frame and the reading it must give. The name also becomes the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct BinaryCase {
  const char* name;
  int family;
  std::vector<uint8_t> frame;
  int range;
  char coupling;
  // In a reading with digits and a decimal point, the number of places before the point, counted
  // over the family's full digit count. Mantissa 1234 with five digits and position 2 is 01.234.
  int decPos;
  int32_t mantissa;
  int32_t state;
  // In the function's own unit: volts are counted in thousandths, so 1.234 V is 1234, while
  // degrees are kept as they are, so 25.0 stays 25.0.
  double value;
};

class DecoderFrameTest : public DecoderTest, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(DecoderFrameTest, DecodesToTheReading) {
  const BinaryCase& k = GetParam();
  UseContext(k.family);
  // Stops here if the frame is refused, since the reading would then not be the result of this
  // frame.
  ASSERT_EQ(Decode(k.frame), 1);
  const ReadingRec& r = Current();
  EXPECT_EQ(r.Range, k.range);
  EXPECT_EQ(r.Coupling, k.coupling);
  EXPECT_EQ(r.DecPos, k.decPos);
  EXPECT_EQ(r.Mantissa, k.mantissa);
  EXPECT_EQ(r.State, k.state);
  EXPECT_DOUBLE_EQ(r.Value, k.value);
}

const int kA = kFamilyA, kI = kFamilyI;
// These mantissas are codes, not digits. Arithmetic on them would give a plausible but false
// number, so State has to be looked at first.
const int32_t kOv = kMantissaOverload, kNegOv = kMantissaNegOverload, kNv = kMantissaNoValue;

// The sign is bit 3 of the range byte for device code 13 (8 | 2) and bit 2 for device code 5 (4 |
// 1). The four-digit meters are brought to the family's scale by adding zeros: "1234x" is 12340 in
// family A and 123400 in family I. The same function can have another row in another family: V 'D'
// from device code 13 is range 2 in family A and 4 in family I. Limits apply to the mantissa as
// well: -300.00 degrees comes out as -27300, not just as the value -273.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecoderFrameTest,
    ::testing::Values(
        // Device code 13: V 'D', range nibble 2, digits 0 1 2 3 4 = 1.234 V.
        BinaryCase{"A_VoltsDc", kA, Frame(13, 3, 0, 0, 2, "01234"), 2, 'D', 2, 1234, kStateValid, 1234},
        BinaryCase{"I_VoltsDcTenTimesTheDigits", kI, Frame(13, 3, 0, 0, 2, "01234"), 4, 'D', 2, 12340,
                   kStateValid, 1234},
        BinaryCase{"A_NegativeFlag", kA, Frame(13, 3, 0, 0, 8 | 2, "01234"), 2, 'D', 2, -1234, kStateValid,
                   -1234},
        BinaryCase{"A_AcVoltsIgnoreTheSign", kA, Frame(13, 1, 0, 0, 8 | 2, "01234"), 4, 'A', 2, 1234,
                   kStateValid, 1234},
        BinaryCase{"A_MillivoltsAtRangeZero", kA, Frame(13, 3, 0, 0, 0, "12345"), 1, 'D', 3, 12345,
                   kStateValid, 123.45},
        BinaryCase{"A_BlankLastDigitCountsAsZero", kA, Frame(13, 3, 0, 0, 2, "0123;"), 2, 'D', 2, 1230,
                   kStateValid, 1230},
        // ':' in a digit: family I always overload; family A only by the
        // overload bit or the range's overload position, else empty.
        BinaryCase{"I_ColonIsOverload", kI, Frame(13, 3, 0, 0, 2, "0:234"), 4, 'D', 4, kOv, kStateOverload,
                   1.1e37},
        BinaryCase{"A_ColonWithoutOverloadBitIsEmpty", kA, Frame(13, 3, 0, 0, 2, "0:234"), 2, 'D', 2, kNv,
                   kStateEmpty, kNoValueNumber},
        BinaryCase{"A_ColonWithOverloadBit", kA, Frame(13, 3, 0, 8, 2, "0:234"), 2, 'D', 4, kOv,
                   kStateOverload, 1.1e37},
        BinaryCase{"A_NegativeOverload", kA, Frame(13, 3, 0, 8, 8 | 2, "0:234"), 2, 'D', 4, kNegOv,
                   kStateOverload, -1.1e37},
        BinaryCase{"A_ColonWhereTheOverloadPositionAllows", kA, Frame(13, 3, 0, 0, 4, "0:234"), 2, 'D', 4,
                   kOv, kStateOverload, 1.1e37},
        BinaryCase{"A_OtherSymbolIsNoValue", kA, Frame(13, 3, 0, 0, 2, "01<34"), 2, 'D', 2, kNv,
                   kStateNoValue, kNoValueNumber},
        BinaryCase{"A_AboveTheCountLimitIsEmpty", kA, Frame(13, 3, 0, 0, 2, "40000"), 2, 'D', 2, kNv,
                   kStateEmpty, kNoValueNumber},
        BinaryCase{"I_AboveTheCountLimitIsOverload", kI, Frame(13, 3, 0, 0, 2, "40000"), 4, 'D', 4, kOv,
                   kStateOverload, 1.1e37},
        BinaryCase{"A_Celsius", kA, Frame(13, 6, 0, 0, 0, "02500"), 20, ' ', 3, 2500, kStateValid, 25.0},
        BinaryCase{"A_CelsiusNeverBelowMinus273", kA, Frame(13, 6, 0, 0, 8, "30000"), 20, ' ', 3, -27300,
                   kStateValid, -273.0},
        BinaryCase{"A_MilliampsDecimalFromTheRangeByte", kA, Frame(13, 8, 0, 0, 2, "12345"), 14, 'D', 2,
                   12345, kStateValid, 12345},
        BinaryCase{"A_FunctionZeroIsNoValue", kA, Frame(13, 0, 0, 0, 0, "12345"), 0, ' ', 0, kNv,
                   kStateNoValue, kNoValueNumber},
        BinaryCase{"A_EvSubFunction", kA, Frame(13, 14, 0, 1, 0, "01234"), 25, ' ', 1, 1234, kStateValid,
                   0.1234},
        // The meters of the first series: four digits, position 5 unused.
        BinaryCase{"A_OldVoltsDc", kA, Frame(5, 2, 0, 0, 1, "1234x"), 2, 'D', 1, 12340, kStateValid, 1234},
        BinaryCase{"A_OldNegative", kA, Frame(5, 2, 0, 0, 4 | 1, "1234x"), 2, 'D', 1, -12340, kStateValid,
                   -1234},
        BinaryCase{"A_OldOhmAtPositionFourIsCelsius", kA, Frame(5, 9, 0, 0, 0, "0250x"), 20, ' ', 3, 2500,
                   kStateValid, 25.0},
        BinaryCase{"A_OldOhmOnSeries6WithBit3IsFahrenheit", kA, Frame(6, 10, 0, 0, 8, "0770x"), 27, ' ', 3,
                   7700, kStateValid, 77.0},
        BinaryCase{"A_OldMilliampsAcOnDevice11", kA, Frame(11, 14, 0, 0, 8 | 2, "0123x"), 16, 'C', 2, 1230,
                   kStateValid, 1230},
        BinaryCase{"A_OldMilliampsAtPositionFourIsMicroamps", kA, Frame(5, 14, 0, 0, 0, "1234x"), 18, 'D', 3,
                   12340, kStateValid, 123.4},
        BinaryCase{"I_OldVoltsMapToFamilyI", kI, Frame(5, 2, 0, 0, 1, "1234x"), 4, 'D', 1, 123400,
                   kStateValid, 1234},
        BinaryCase{"A_OldOverloadBit", kA, Frame(5, 2, 0, 4, 1, "1:34x"), 2, 'D', 4, kOv, kStateOverload,
                   1.1e37},
        // Scanner (device code 15): the function's high nibble in byte 2.
        BinaryCase{"I_ScannerMicroampsAc", kI, Frame(15, 1, 2, 0, 0, "012345"), 41, 'A', 3, 12345,
                   kStateValid, 12.345},
        BinaryCase{"I_ScannerOhm", kI, Frame(15, 8, 0, 0, 1, "012345"), 17, ' ', 3, 12345, kStateValid,
                   12345},
        // Bus meters, device code 12: six digits, 13 bytes.
        BinaryCase{"I_Device12SixDigits", kI, Frame(12, 8, 1, 0, 0, "001234"), 17, ' ', 3, 1234, kStateValid,
                   1234}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown function returns 0, unlike function 0 in the table above, which returns 1 with a
// no-value reading. The device code is filled in even when the result is 0.
TEST_F(DecoderTest, UnknownFunctionsFailSoTheCollectorWaits) {
  EXPECT_EQ(Decode(Frame(13, 15, 0, 0, 2, "01234")), 0);
  EXPECT_EQ(out.DeviceCode, 13);

  UseContext(kFamilyI);
  // Scanner function 99 = 0x63: low nibble 3 in byte 1, high nibble 6 in byte 2.
  EXPECT_EQ(Decode(Frame(15, 3, 6, 0, 0, "012345")), 0);
  // The bus meters' frames have no family A entries.
  UseContext(kFamilyA);
  EXPECT_EQ(Decode(Frame(1, 1, 0, 0, 2, "01234")), 0);
}

TEST_F(DecoderTest, StatusBitsOfTheFrame) {
  ASSERT_EQ(Decode(Frame(13, 3, 3, 0, 2, "01234")), 1);
  EXPECT_TRUE(out.HasStatusBits);
  // The bits come from the third byte of the frame. HasStatusBits is needed beside them because 0
  // is also a proper set of bits.
  EXPECT_EQ(out.StatusBits, 3);
  Decode(Frame(13, 3, 1, 0, 2, "01234"));
  EXPECT_EQ(out.StatusBits, 1);
  // A text carries none.
  UseContext(kFamilyK);
  DecodeText("1.0");
  EXPECT_FALSE(out.HasStatusBits);
  EXPECT_EQ(out.DeviceCode, 0);
}

// The digits follow the device code, not the context's digit count: family A has five, yet device
// code 5 reports four.
TEST_F(DecoderTest, DisplayDigitsAndReadingPeriodFollowTheDevice) {
  Decode(Frame(13, 3, 0, 0, 2, "01234"));
  EXPECT_EQ(out.DisplayDigits, 5);
  EXPECT_TRUE(out.HasReadingPeriod);
  // The period comes from the table row of the range that was decoded, here range 2. The scanner
  // below reports 0 instead.
  EXPECT_DOUBLE_EQ(out.ReadingPeriod, Row(2)->ReadingPeriod);
  EXPECT_EQ(out.DeviceCode, 13);
  Decode(Frame(5, 2, 0, 0, 1, "1234x"));
  EXPECT_EQ(out.DisplayDigits, 4);
  UseContext(kFamilyI);
  Decode(Frame(15, 1, 0, 0, 2, "012345"));
  EXPECT_EQ(out.DisplayDigits, 6);
  EXPECT_DOUBLE_EQ(out.ReadingPeriod, 0.0);
}

TEST_F(DecoderTest, TheFrameIsNotChanged) {
  // The scanner's frame is rearranged for decoding, in a copy.
  UseContext(kFamilyI);
  // Function 0x21 is spread over bytes 1 and 2, so this frame takes the path that puts its parts
  // together.
  const std::vector<uint8_t> frame = Frame(15, 1, 2, 0, 0, "012345");
  const std::vector<uint8_t> before = frame;
  ASSERT_EQ(DecodeReading(frame.data(), static_cast<int>(frame.size()), ctx, &out), 1);
  EXPECT_EQ(frame, before);
}

// ---------------------------------------------------------------------------
// Texts

struct TextCase {
  // As BinaryCase, without the coupling. The same rules hold for the decimal position and the unit
  // of the value.
  const char* name;
  int family;
  const char* text;
  int range;
  int decPos;
  int32_t mantissa;
  int32_t state;
  double value;
};

class DecoderTextTest : public DecoderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DecoderTextTest, DecodesToTheReading) {
  const TextCase& k = GetParam();
  // Comes before the two selectors because it resets them. They are set for every family alike;
  // family R takes its function from the code after '#'.
  UseContext(k.family);
  ctx.DataSource = 0;     // family K, data point 0: V 'A'
  ctx.FunctionIndex = 4;  // family O: V 'D'
  ASSERT_EQ(DecodeText(k.text), 1);
  const ReadingRec& r = Current();
  EXPECT_EQ(r.Range, k.range);
  EXPECT_EQ(r.DecPos, k.decPos);
  EXPECT_EQ(r.Mantissa, k.mantissa);
  EXPECT_EQ(r.State, k.state);
  EXPECT_DOUBLE_EQ(r.Value, k.value);
}

const int kK = kFamilyK, kO = kFamilyO, kR = kFamilyR;

// Family K text is filled up to five digits: "230.5" is 23050 with three places before the point.
// An exponent is used up in two ways. In 1.23E003 it moves the reading to the next range, 2 to 3,
// and the digits stay 1.2300. In 1.2345E002 it moves the point, giving 123.45 in range 2. What
// cannot be used up, as in 1.23E-03, makes the reading an overload. Family R rescales to the range
// named by the code: 0.01234 with "#ABc" becomes 12.3400 in range 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecoderTextTest,
    ::testing::Values(
        TextCase{"K_Volts", kK, "230.5", 2, 3, 23050, kStateValid, 230500},
        TextCase{"K_ExponentStepsToKilovolts", kK, "1.23E003", 3, 1, 12300, kStateValid, 1230000},
        TextCase{"K_ShortExponentStopsAtTheEnd", kK, "1.2E3", 3, 1, 12000, kStateValid, 1200000},
        TextCase{"K_ExponentIntoTheDecimalPosition", kK, "1.2345E002", 2, 3, 12345, kStateValid, 123450},
        TextCase{"K_ZeroExponent", kK, "1.5E000", 2, 1, 15000, kStateValid, 1500},
        TextCase{"K_SignedZeroExponent", kK, "1.5E+00", 2, 1, 15000, kStateValid, 1500},
        TextCase{"K_NegativeZeroExponent", kK, "1.5E-0", 2, 1, 15000, kStateValid, 1500},
        TextCase{"K_SignWithoutDigitsIsNoExponent", kK, "1.5E+", 2, 5, kOv, kStateOverload, 1.1e37},
        TextCase{"K_ExponentOutOfRange", kK, "1.5E016", 2, 5, kOv, kStateOverload, 1.1e37},
        TextCase{"K_EmptyExponentIsNotZero", kK, "1.5E", 2, 5, kOv, kStateOverload, 1.1e37},
        TextCase{"K_NegativeExponentLeftOver", kK, "1.23E-03", 2, 1, kOv, kStateOverload, 1.1e37},
        TextCase{"K_TooManyDigits", kK, "123456", 2, 5, kOv, kStateOverload, 1.1e37},
        TextCase{"K_DigitsAfterThePointAreCut", kK, "1.234567", 2, 1, 12345, kStateValid, 1234.5},
        TextCase{"K_Overload", kK, "OL", 2, 5, kOv, kStateOverload, 1.1e37},
        TextCase{"K_SignOnlyIsNoValue", kK, "-", 2, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"K_TwoSignsAreNoValue", kK, "--5", 2, 5, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"K_GreaterThanIsNoValue", kK, ">5", 2, 5, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"K_TwoPointsAreNoValue", kK, "1.2.3", 2, 5, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"K_UnsignedRangeCutsNegativesToZero", kK, "-5.0", 2, 1, 0, kStateValid, 0},
        TextCase{"O_NegativeVolts", kO, "-12.5", 4, 2, -1250000, kStateValid, -12500},
        TextCase{"O_Overload", kO, "OL", 4, 4, kOv, kStateOverload, 1.1e37},
        TextCase{"O_AtTheCountLimitIsOverload", kO, "9999999", 4, 4, kOv, kStateOverload, 1.1e37},
        TextCase{"O_BelowTheCountLimit", kO, "9999997", 4, 0, 9999997, kStateValid, 9999997000.0},
        // Family R: value, '#', function letter, range kind, exponent step.
        TextCase{"R_VoltsDc", kR, "12.5#AAg", 4, 3, 12500, kStateValid, 12500},
        TextCase{"R_NegativeVolts", kR, "-0.5#AAg", 4, 3, -500, kStateValid, -500},
        TextCase{"R_Millivolts", kR, "0.01234#ABc", 3, 2, 123400, kStateValid, 12.34},
        TextCase{"R_CelsiusGetsFourIntegerDigits", kR, "20#KAg", 22, 4, 2000, kStateValid, 20},
        TextCase{"R_CelsiusZeroToo", kR, "0#KAg", 22, 4, 0, kStateValid, 0},
        TextCase{"R_FahrenheitZeroToo", kR, "0.000#LAg", 40, 4, 0, kStateValid, 0},
        TextCase{"R_TooLargeForTheRange", kR, "1E38#AAg", 4, 3, kOv, kStateOverload, 1.1e37},
        TextCase{"R_Zero", kR, "0.000#AAg", 4, 3, 0, kStateValid, 0},
        TextCase{"R_NoHash", kR, "12.5", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_ShortCode", kR, "12.5#AA", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_NotANumber", kR, "abc#AAg", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_FunctionLetterOutOfRange", kR, "12.5#uAg", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_FunctionWithoutEntry", kR, "12.5#kAg", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_UnknownRangeKind", kR, "12.5#AZg", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_StepNotListed", kR, "12.5#HAd", 0, 0, kNv, kStateNoValue, kNoValueNumber},
        TextCase{"R_TextBeforeTheHashMustBeANumberOnly", kR, "12.5x#AAg", 0, 0, kNv, kStateNoValue,
                 kNoValueNumber}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecoderTest, FamilyKDataPointsSelectTheRange) {
  UseContext(kFamilyK);
  // The sources lie on both sides of the changes: 149 still gives range 42 and 150 gives 6; 272
  // still gives 6, while 273 + 11 gives range 11, the source less 273.
  struct {
    int32_t source;
    int range;
  } cases[] = {{5, 39}, {14, 40}, {26, 41}, {30, 42}, {149, 42}, {150, 6}, {272, 6}, {273 + 11, 11}};
  for (auto& k : cases) {
    ctx.DataSource = k.source;
    // The text is the same for each source, so a different range can come only from the data
    // source.
    DecodeText("50.00");
    EXPECT_EQ(Current().Range, k.range) << k.source;
  }
}

// A live power factor keeps its sign (family K data point 14, family R
// function letter 'g'); beside it a one-sided function of each family (AC
// volts, per cent) still turns a negative reading into 0.
TEST_F(DecoderTest, LivePowerFactorsKeepTheirSign) {
  // Data point 14 turns "-0.87" into -0.87 in range 40; the same text from data point 0 lands in
  // range 2, which has no negative side, and gives 0.
  const struct {
    int family;
    int32_t source;
    const char* text;
    int range;
    double value;
  } cases[] = {
      {kFamilyK, 14, "-0.87", 40, -0.87},    {kFamilyK, 14, "0.5", 40, 0.5},  {kFamilyK, 0, "-0.87", 2, 0},
      {kFamilyR, 0, "-0.87#gAg", 94, -0.87}, {kFamilyR, 0, "-1#gAg", 94, -1}, {kFamilyR, 0, "-5#MAg", 15, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UseContext(c.family);
    // Set after UseContext, which puts the data source back to its default.
    ctx.DataSource = c.source;
    ASSERT_EQ(DecodeText(c.text), 1);
    EXPECT_EQ(Current().Range, c.range);
    EXPECT_EQ(Current().State, kStateValid);
    EXPECT_DOUBLE_EQ(Current().Value, c.value);
    // The mantissa must agree with the value: both negative for a power factor, both 0 where the
    // range cuts the negative side off.
    EXPECT_EQ(Current().Mantissa < 0, c.value < 0);
  }
}

TEST_F(DecoderTest, FamilyOWithoutAFunctionIndexGivesNoValue) {
  // The fresh context leaves FunctionIndex at its default. The number itself is good, but without
  // a function there is no range to put it in.
  UseContext(kFamilyO);
  DecodeText("12.5");
  EXPECT_EQ(Current().State, kStateNoValue);
}

TEST_F(DecoderTest, FamilyRRangeKindsSetTheDisplayDigits) {
  UseContext(kFamilyR);
  // The second letter after '#' is the range kind, but it does not fix the digits alone: kind C
  // gives four with function C and five with function H, and kind A gives five here with functions
  // J and Y. The last two rows fail after the kind has been read, so the range is 0 while the
  // digits stay. The byte 0xC8 would be negative where char is signed.
  struct {
    const char* text;
    int digits;
    int range;
  } cases[] = {{"1.5#ABg", 4, 4},
               {"1.5#AMg", 6, 4},
               {"1.5#CCg", 4, 6},
               {"1.5#HCg", 5, 17},
               {"100#YJg", 4, 62},
               {"100#YAg", 5, 61},
               {"1.5#JAh", 5, 21},
               // Temperatures with three decimals take five, zero as well.
               {"20#KMg", 5, 22},
               {"0#KMg", 5, 22},
               // A bad number or exponent after a good range kind: no value, the kind's digits.
               {"x#ABg", 4, 0},
               {"1.5#AM\xC8", 6, 0}};
  for (auto& k : cases) {
    DecodeText(k.text);
    EXPECT_EQ(out.DisplayDigits, k.digits) << k.text;
    EXPECT_EQ(Current().Range, k.range) << k.text;
  }
}

TEST_F(DecoderTest, AnExponentAtTheEndOfAFullBufferIsNotReadPastIt) {
  UseContext(kFamilyK);
  ctx.DataSource = 0;
  // A full buffer without a NUL: the text ends after 19 characters, with
  // 'E', so the exponent is missing, which reads as a zero not written as one.
  const char full[] = "1.2345678901234567E3";
  ASSERT_EQ(DecodeReading(reinterpret_cast<const uint8_t*>(full), kDecodeFrameLimit, ctx, &out), 1);
  // With the '3' read, this would be a valid reading in the next range, like 1.2E3 above. The
  // overload matches "1.5E" and shows that the reading stopped at the 'E'.
  EXPECT_EQ(Current().State, kStateOverload);
}

// ---------------------------------------------------------------------------
// Send mode (family I)

class ScriptedSendMode : public DefaultDecoderHost {
 public:
  // Handed back as the address kind for whatever channel is asked. The tests use 0 and -2; with -2
  // the parser is told device kind 2.
  int kind = 0;
  SampleValue answer = {};
  // What the parser returns; 0 means that the text was not accepted.
  int ok = 1;
  std::string lastText;
  // -1 shows that the parser has not been called yet.
  int lastFunction = -1, lastDeviceKind = -1;
  int SendModeAddressKind(int) override { return kind; }
  // Records what it was asked and writes the prepared answer even when it returns 0, so the
  // decoder has to go by the result and not by what it finds in out.
  int ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) override {
    lastFunction = function;
    lastDeviceKind = deviceKind;
    lastText = text;
    *out = answer;
    return ok;
  }
};

class DecoderSendModeTest : public DecoderTest {
 protected:
  // The order matters: UseContext builds a new context, so send mode and host are set after it.
  // The context holds just a pointer to the fixture's host.
  void SetUp() override {
    DecoderTest::SetUp();
    UseContext(kFamilyI);
    ctx.SendMode = true;
    ctx.Host = &host;
  }
  void Answer(int range, int dp, int32_t mantissa, int32_t state) {
    host.answer = SampleValue();
    host.answer.Range = range;
    host.answer.DecPos = dp;
    host.answer.Coupling = Row(range)->DefCoupling;
    host.answer.Mantissa = mantissa;
    host.answer.State = state;
  }
  ScriptedSendMode host;
};

TEST_F(DecoderSendModeTest, ValueTextWithSeparatorAndModeNumber) {
  Answer(4, 2, 123456, kStateValid);
  // The literal is in two parts because a hex escape takes in as many hex digits as follow:
  // "\x811" would be one escape, not the separator 0x81 and the mode number 1.
  ASSERT_EQ(DecodeText("12.3456\x81"
                       "1"),
            1);
  EXPECT_EQ(host.lastText, "12.3456");
  EXPECT_EQ(host.lastFunction, 4);  // mode 1: V 'D'
  EXPECT_EQ(host.lastDeviceKind, 0);
  EXPECT_EQ(Current().Range, 4);
  EXPECT_EQ(Current().Mantissa, 123456);
  EXPECT_EQ(Current().State, kStateValid);
  // Six digits with two before the point: 123456 is 12.3456 V, in thousandths 12345.6.
  EXPECT_DOUBLE_EQ(Current().Value, 12345.6);
  // The low bits of the separator: 0x81 carries 1.
  EXPECT_EQ(out.StatusBits, 1);
  EXPECT_EQ(out.DisplayDigits, 6);
  EXPECT_DOUBLE_EQ(out.ReadingPeriod, 0.0);
}

// Address kind -2 reaches the parser as device kind 2, and the reading shows five digits where
// kind 0 showed six. Mode 67 leads to the same function as mode 1.
TEST_F(DecoderSendModeTest, MetersReadOneValueAtATime) {
  host.kind = -2;
  Answer(4, 2, -12345, kStateValid);
  DecodeText(
      "-1.2345\x80"
      "67");
  EXPECT_EQ(host.lastDeviceKind, 2);
  EXPECT_EQ(host.lastFunction, 4);  // mode 67
  EXPECT_EQ(out.DisplayDigits, 5);
  EXPECT_EQ(Current().Mantissa, -12345);
}

TEST_F(DecoderSendModeTest, MissingSeparatorOrBadModeGivesNoValue) {
  // A good answer is ready in the parser, so a no-value reading below must come from the text's
  // separator or mode number.
  Answer(4, 2, 123456, kStateValid);
  // Ten digits of mode number do not wrap round into a valid mode.
  for (const char* text : {"12.3456",
                           "12.3456\x80"
                           "78",
                           "12.3456\x80",
                           "12.3456\x88"
                           "1",
                           "12.3\x80"
                           "4294967373",
                           "12.3456\x80"
                           "9999999999"}) {
    DecodeText(text);
    EXPECT_EQ(Current().State, kStateNoValue) << text;
    EXPECT_EQ(Current().Mantissa, kMantissaNoValue) << text;
  }
  // The text is now a good one and the answer still says valid; the parser's result of 0 has to
  // decide.
  host.ok = 0;
  DecodeText(
      "12.3456\x80"
      "1");
  EXPECT_EQ(Current().State, kStateNoValue);
}

TEST_F(DecoderSendModeTest, OverloadStaysOverloadInClampedRanges) {
  // Percent is clamped to 100 % and degrees to -273: an overload's mantissa
  // code must not be taken for digits there.
  Answer(15, 3, kMantissaOverload, kStateOverload);
  DecodeText(
      "OL\x80"
      "34");
  EXPECT_EQ(Current().State, kStateOverload);
  EXPECT_EQ(Current().Mantissa, kMantissaOverload);
  EXPECT_DOUBLE_EQ(Current().Value, 1.1e37);

  // The degrees are limited at the lower end, so here the negative code is the one at risk. Its
  // sign must survive in the mantissa and in the value.
  Answer(22, 3, kMantissaNegOverload, kStateOverload);
  DecodeText(
      "-OL\x80"
      "18");
  EXPECT_EQ(Current().State, kStateOverload);
  EXPECT_EQ(Current().Mantissa, kMantissaNegOverload);
  EXPECT_DOUBLE_EQ(Current().Value, -1.1e37);
}

TEST_F(DecoderSendModeTest, SeparatorCarriesTheOverloadAndStatusBits) {
  Answer(4, 2, 400000, kStateValid);  // above the range's count: out of range
  DecodeText(
      "40.0000\x87"
      "1");
  // The parser called the value valid, yet the reading ends as an overload: the decoder judges the
  // parsed value again and does not take over its state unchecked.
  EXPECT_EQ(Current().State, kStateOverload);
  // The two lowest bits of 0x87 are both set, which gives 3.
  EXPECT_EQ(out.StatusBits, 3);
}

TEST_F(DecoderTest, TheDefaultHostParsesNothingAndLinearisesNothing) {
  // No host is set, so the context's default one answers. A text of the same form gives 12.3456 V
  // with the scripted host above.
  UseContext(kFamilyI);
  ctx.SendMode = true;
  DecodeText(
      "12.3456\x80"
      "1");
  EXPECT_EQ(Current().State, kStateNoValue);
}

// Stands for a channel's linearisation table. A result of 1 means that the reading was converted
// and its Value is to be kept; 0 leaves the reading to the decoder.
class Linearizing : public DefaultDecoderHost {
 public:
  int calls = 0;
  int convertAll = 0;  // a careless table that reads every mantissa as a number
  int LinearizeReading(int channel, ReadingRec& r) override {
    ++calls;
    // Changes value, mantissa and state without looking at the state first, so an overload's code
    // is halved like a number and marked valid.
    if (convertAll) {
      r.Value = r.Mantissa * 0.5;
      r.Mantissa = r.Mantissa / 2;
      r.State = kStateValid;
      return 1;
    }
    if (r.State != kStateValid) return 0;
    r.Value = 42.0;
    return 1;
  }
};

TEST_F(DecoderTest, ALinearisedReadingKeepsTheTablesValue) {
  Linearizing host;
  ctx.Host = &host;
  Decode(Frame(13, 3, 0, 0, 2, "01234"));
  // The plain result of this frame would be 1234; the table's number must not be calculated over
  // afterwards.
  EXPECT_DOUBLE_EQ(Current().Value, 42.0);
  Decode(Frame(13, 3, 0, 0, 2, "01<34"));
  EXPECT_EQ(Current().State, kStateNoValue);
  // The host is asked about the no-value reading too, so it has to check the state itself.
  EXPECT_EQ(host.calls, 2);
}

// The host rewrites the mantissa, value and state of the overload, and the decoder must put the
// overload back afterwards. Without that, half of the code would pass as a measured value.
TEST_F(DecoderTest, AnOverloadStaysAnOverloadWhateverTheTableDoes) {
  Linearizing host;
  host.convertAll = 1;
  UseContext(kFamilyI);
  ctx.Host = &host;
  // Device code 13, V 'D': ':' in a digit position is an overload in family I.
  Decode(Frame(13, 3, 0, 0, 2, "01:34"));
  EXPECT_EQ(Current().State, kStateOverload);
  EXPECT_EQ(Current().Mantissa, kMantissaOverload);
  EXPECT_DOUBLE_EQ(Current().Value, 1.1e37);
  Decode(Frame(13, 3, 0, 0, 2 | 8, "01:34"));  // negative
  EXPECT_EQ(Current().Mantissa, kMantissaNegOverload);
  EXPECT_DOUBLE_EQ(Current().Value, -1.1e37);
}

// ---------------------------------------------------------------------------
// The live channel's binding: context from the channel model and the links,
// results into the channel model, the instrument flags and the device code.

class ChannelDecodeTest : public ::testing::Test {
 protected:
  // The flags, link mode, driver function indices and channel model are global and outlive a test,
  // so they are brought to a known state here.
  void SetUp() override {
    ClearInstrumentFlags();
    SetLinkMode(kLinkModeAdapter);
    ClearDriverFunctionIndices();
    UseFamily(kFamilyA);
  }
  // Puts the global state back as well, so that tests of other fixtures in the same program don't
  // start in send mode or with another family.
  void TearDown() override {
    SetDecoderHost(nullptr);
    SetLinkMode(kLinkModeAdapter);
    ClearDriverFunctionIndices();
    UseFamily(kFamilyA);
  }
  int DecodeChannel(int c, const std::vector<uint8_t>& bytes) {
    return DecodeChannelReading(c, bytes.data(), static_cast<int>(bytes.size()), current);
  }
  int DecodeChannelText(int c, const char* text) {
    return DecodeChannelReading(c, reinterpret_cast<const uint8_t*>(text), static_cast<int>(strlen(text)),
                                current);
  }
  // Passed to every decode of a test, as the collector's reading is. It carries the filter code
  // in, and it keeps its contents when a decode returns 0.
  ReadingRec current = {};
};

// Status bit 1 (value 2) goes to the word's bit with the channel's number: bit 3 for channel 3,
// bit 5 for channel 5. Status bit 0 (value 1) of channel 3 goes to bit 15.
TEST_F(ChannelDecodeTest, StatusBitsSetAndClearTheChannelsInstrumentFlags) {
  ASSERT_EQ(DecodeChannel(3, Frame(13, 3, 3, 0, 2, "01234")), 1);
  EXPECT_EQ(InstrumentFlagWord(), (1u << 3) | (1u << 15));
  DecodeChannel(5, Frame(13, 3, 2, 0, 2, "01234"));
  EXPECT_EQ(InstrumentFlagWord(), (1u << 3) | (1u << 15) | (1u << 5));
  // Status 1 no longer contains bit 1, so bit 3 is cleared, while bit 15 and the flag of channel 5
  // stay.
  DecodeChannel(3, Frame(13, 3, 1, 0, 2, "01234"));
  EXPECT_EQ(InstrumentFlagWord(), (1u << 15) | (1u << 5));
  ClearInstrumentFlags();
  EXPECT_EQ(InstrumentFlagWord(), 0u);
}

TEST_F(ChannelDecodeTest, DigitsPeriodAndDeviceCodeGoToTheChannel) {
  DecodeChannel(1, Frame(13, 3, 0, 0, 2, "01234"));
  EXPECT_EQ(ChannelModel().DisplayDigits[1], 5);
  EXPECT_DOUBLE_EQ(ChannelModel().ReadingPeriod[1], FunctionRow(2)->ReadingPeriod);
  EXPECT_EQ(LastDeviceCode(), 13);
  UseFamily(kFamilyI);
  // An unknown function still reports its device's digits; the reading stays.
  current.Range = 77;
  // Cleared so that the 6 below must come from the refused frame itself.
  ChannelModel().DisplayDigits[1] = 0;
  EXPECT_EQ(DecodeChannel(1, Frame(15, 3, 6, 0, 0, "012345")), 0);
  EXPECT_EQ(current.Range, 77);
  EXPECT_EQ(ChannelModel().DisplayDigits[1], 6);
  DecodeChannel(1, Frame(15, 1, 0, 0, 2, "012345"));
  EXPECT_EQ(ChannelModel().DisplayDigits[1], 6);
  EXPECT_DOUBLE_EQ(ChannelModel().ReadingPeriod[1], 0.0);
  EXPECT_EQ(LastDeviceCode(), 15);
  UseFamily(kFamilyK);
  DecodeChannelText(1, "1.0");
  // A text has no device code, so the scanner's 15 must not remain.
  EXPECT_EQ(LastDeviceCode(), 0);
}

TEST_F(ChannelDecodeTest, TheFilterCodeIsTheCollectors) {
  // The decoder fills a whole reading, but the filter code is set by the caller and has to
  // survive. The mantissa below shows that the rest was replaced.
  current.Filter = kFilterAverage2;
  ASSERT_EQ(DecodeChannel(0, Frame(13, 3, 0, 0, 2, "01234")), 1);
  EXPECT_EQ(current.Filter, kFilterAverage2);
  EXPECT_EQ(current.Mantissa, 1234);
}

TEST_F(ChannelDecodeTest, TheContextFollowsTheLinksAndTheChannelSetUp) {
  UseFamily(kFamilyK);
  // Gives channel 2 the data point 14, the power factor. The context is built from the map when
  // asked for, so the decode that follows ends in range 40.
  ChannelModel().ChannelSourceMap[kMapFamilyK][2] = 14;
  EXPECT_EQ(ChannelDecodeContext(2).DataSource, 14);
  DecodeChannelText(2, "50.00");
  EXPECT_EQ(current.Range, 40);

  UseFamily(kFamilyO);
  // Family O text doesn't name its function, so the index has to be there before the decode; -12.5
  // then fills seven digits as -1250000.
  DriverFunctionIndex()[0] = 4;
  DecodeChannelText(0, "-12.5");
  EXPECT_EQ(current.Range, 4);
  EXPECT_EQ(current.Mantissa, -1250000);

  UseFamily(kFamilyI);
  EXPECT_FALSE(ChannelDecodeContext(0).SendMode);
  SetLinkMode(kLinkModeSendMode);
  EXPECT_TRUE(ChannelDecodeContext(0).SendMode);
  // The context points at the shared host itself, so the live channels and Decoders() work with
  // the same object.
  EXPECT_EQ(ChannelDecodeContext(0).Host, &Decoders());
}

}  // namespace
