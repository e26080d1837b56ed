// Value-text parsing, fitting to the function table, interpolation, display
// digits and the min/avg/max reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/function_tables.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/sample_codec.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "readout/sample_fit.h"
#include "readout/work_stream.h"
#include "tests/readout/fit_family.h"

namespace {

const FitFamily kA = FitFamilyOf(kTablesFamilyA, kFamilyA, 5);
const FitFamily kI = FitFamilyOf(kTablesFamilyI, kFamilyI, 6);
const FitFamily kR = FitFamilyOf(kTablesFamilyR, kFamilyR, 6);

TEST(ParseValueText, TextsOfTheMeters) {
  struct Case {
    const char* text;
    int ok;
    int32_t mantissa;
    int code;
    int sign;
  } cases[] = {
      {"-0.320000E38", 1, -999000000, 0, 1},
      {"0.320000E+38", 0, 0, 0, 0},  // "E+38" is no overload mark: exponent out of range
      {"0.320000E38", 1, 999000000, 0, 0},
      {"OL", 1, 999000000, 0, 0},
      {"-OL", 1, -999000000, 0, 1},  // the line protocol's and the memories' negative overload
      {"OT", 1, -999000000, 0, 1},
      {"0.0012", 1, 12, 0, 0},  // 12 x 10^-4
      {"12.345", 1, 12345, 1, 0},
      {"-12.345", 1, -12345, 1, 1},
      {"1.5E-3", 1, 15000, -300, 0},
      {"2.5e2", 1, 25000, 200, 0},
      {"1E0", 1, 10000, 0, 0},
      // A signed zero exponent is 0: the family R loggers write every value
      // between 0.1 and 1 of its unit so.
      {"1E+0", 1, 10000, 0, 0},
      {"1E-00", 1, 10000, 0, 0},
      {"0.150000E+00", 1, 1500, 0, 0},
      {"-0.150000E+00", 1, -1500, 0, 1},
      {"3.5", 1, 3500, 1, 0},        // above the limit count: one place down
      {"000123", 1, 123, 4, 0},      // leading zeros do not use up digits: 123
      {"12.34567", 1, 12345, 1, 0},  // extra decimals are ignored
      {"123456", 0, 0, 0, 0},        // more integer digits than the display
      {".5", 0, 0, 0, 0},
      {"1.2.3", 0, 0, 0, 0},
      {"--1", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"E5", 0, 0, 0, 0},
      {"1Ex", 0, 0, 0, 0},
      {"1E+", 0, 0, 0, 0},  // a sign is no number
      {"1E-x", 0, 0, 0, 0},
      {"1E25", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SourceState r = {};
    r.Mantissa = 77;
    ASSERT_EQ(ParseValueText(r, c.text, kA), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.Mantissa, c.mantissa);
    EXPECT_EQ(r.ParsedExponentCode, c.code);
    EXPECT_EQ(r.SignFlag, c.sign);
  }
}

// The exponent's digits (up to ten characters) are read with a bound, so
// that an exponent far out of range is refused in every build, and not read
// as E0 or E24 where the build's atoi wraps it.
TEST(ParseValueText, ExponentsOutOfRangeAreRefusedWhateverTheirLength) {
  const struct {
    const char* text;
    int ok;
    int code;
  } cases[] = {
      {"1E24", 1, 2400},          {"1E-24", 1, -2400},          {"1E+000000002", 1, 200},
      {"1E0000000003", 1, 300},   {"1E00000000003", 1, 0},  // ten characters: "0000000000"
      {"1E25", 0, 0},             {"1E-25", 0, 0},              {"1E4294967296", 0, 0},
      {"1E-4294967296", 0, 0},    {"1E4294967320", 0, 0},       {"1E-4294967272", 0, 0},
      {"1E99999999999999999999", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SourceState r = {};
    ASSERT_EQ(ParseValueText(r, c.text, kA), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.ParsedExponentCode, c.code);
    }
  }
}

TEST(ParseValueText, TextImagesMoveThePointToTheLastDigit) {
  SourceState r = {};
  r.SourceSubtype = kSubtypeTextImage;
  ASSERT_EQ(ParseValueText(r, "12.345", kA), 1);
  EXPECT_EQ(r.Mantissa, 12345);
  EXPECT_EQ(r.ParsedExponentCode, -300 - 4);  // 12345 x 10^-3
}

SampleValue Fit(int row, const char* text, const FitFamily& f, int subtype = kSubtypeBusMeter) {
  SourceState s = {};
  s.Kind = kSourceWorkStream;
  s.FunctionRow = row;
  s.SourceSubtype = subtype;
  EXPECT_EQ(ParseValueText(s, text, f), 1) << text;
  s.ExponentCode = s.ParsedExponentCode;
  SampleValue v = {};
  NormalizeSample(s, &v, -1, f);
  FormatSampleDigits(v, f, '.');
  return v;
}

TEST(NormalizeSample, FitsReadingsToRowsAndRanges) {
  // Family A row 7 " %" (no prefix, base exponent 0): five digits, point after two.
  SampleValue v = Fit(7, "12.345", kA);
  EXPECT_EQ(v.Mantissa, 12345);
  EXPECT_EQ(v.DecPos, 2);
  EXPECT_EQ(v.State, kStateValid);
  EXPECT_STREQ(v.Text, " 12.345");

  // Three decades above the mV row: the alternative row with 1000 x its factor.
  v = Fit(1, "12.3456", kI);
  EXPECT_EQ(v.Range, 2);
  EXPECT_EQ(v.Coupling, 'A');
  EXPECT_EQ(v.Mantissa, 123456);
  EXPECT_EQ(v.DecPos, 2);

  // Without an alternative the point moves while the digits allow ...
  v = Fit(15, "12.3456E3", kI);
  EXPECT_EQ(v.Range, 15);
  EXPECT_EQ(v.State, kStateValid);
  EXPECT_EQ(v.Mantissa, 123456);
  EXPECT_EQ(v.DecPos, 5);
  // ... and beyond them it is an overload.
  v = Fit(15, "12.3456E6", kI);
  EXPECT_EQ(v.State, kStateOverload);
  EXPECT_EQ(v.Mantissa, kMantissaOverload);

  // A negative overload keeps its sign in a signed row only.
  v = Fit(4, "-1E38", kI);
  EXPECT_EQ(v.State, kStateOverload);
  EXPECT_EQ(v.Mantissa, kMantissaNegOverload);
  EXPECT_STREQ(v.Text, "-  0L  ");
  v = Fit(2, "-1E38", kI);  // AC volts: the sign is dropped
  EXPECT_EQ(v.Mantissa, kMantissaOverload);
}

// What a text-image value fits to: its row, decimal position, mantissa and
// display text.
struct FittedAs {
  int row, decPos;
  int32_t mantissa;
  const char* shown;
};

void ExpectTextImageFit(const FitFamily& f, int from, const char* text, const FittedAs& want) {
  SCOPED_TRACE(std::string(text) + " from row " + std::to_string(from));
  const SampleValue v = Fit(from, text, f, kSubtypeTextImage);
  EXPECT_EQ(v.Range, want.row);
  EXPECT_EQ(v.DecPos, want.decPos);
  EXPECT_EQ(v.Mantissa, want.mantissa);
  EXPECT_STREQ(v.Text, want.shown);
}

// A family R logger's value texts: the stream starts in the volts row (4),
// and a fit that switches to millivolts (row 3) leaves the stream there for
// its next sample. Either way a value fits alike: the decimal position is
// the one the row it lands in allows, so that every sample of the stream
// shares it (the data file keeps one per channel).
TEST(NormalizeSample, TextImageValuesFitAlikeFromEitherRowOfTheStream) {
  struct Case {
    const char* text;
    FittedAs want;
  } cases[] = {
      {"0.100000E+01", {3, 4, 100000, " 1000.00"}},
      {"0.150000E+01", {3, 4, 150000, " 1500.00"}},
      {"0.599000E+01", {3, 4, 599000, " 5990.00"}},
      {"0.650000E+01", {4, 2, 65000, " 06.5000"}},  // beyond the millivolts row
      {"0.500000E-01", {3, 3, 50000, " 050.000"}},
      // The volts row has no coarser range, and the data file keeps four
      // integer digits in it: 1000 V and more are written with two decimals,
      // up to the display's end, and beyond it are an overload.
      {"0.999900E+03", {4, 4, 99990, " 0999.90"}},
      {"0.100000E+04", {4, 4, 100000, " 1000.00"}},
      {"-0.100000E+04", {4, 4, -100000, "-1000.00"}},
      {"0.599990E+04", {4, 4, 599990, " 5999.90"}},
      {"-0.610000E+04", {4, 4, -610000, "-6100.00"}},
      {"0.620000E+04", {4, 4, kMantissaOverload, "   0L  "}},
      {"-0.620000E+04", {4, 4, kMantissaNegOverload, "-  0L  "}},
  };
  for (const Case& c : cases)
    for (int from : {4, 3}) ExpectTextImageFit(kR, from, c.text, c.want);
}

// Rows of other quantities and families whose data-file field ends below a
// value of 1000 of their unit: such a value takes the largest decimal
// position the file keeps for the row, or the coarser range when its digits
// do not fit there, or is an overload beyond the display. A row whose field
// holds five integer digits (degrees) keeps them.
TEST(NormalizeSample, TextImageValuesOfAThousandAndMoreFitTheDataFilesField) {
  struct Case {
    const char* name;
    const FitFamily* family;
    int from;
    const char* text;
    FittedAs want;
  } cases[] = {
      {"R insulation test V", &kR, 47, "0.100000E+04", {47, 4, 100000, " 1000.00"}},
      {"R insulation test V", &kR, 47, "0.250000E+04", {47, 4, 250000, " 2500.00"}},
      {"R MOhm", &kR, 19, "0.100000E+10", {19, 4, 100000, " 1000.00"}},
      {"R degrees C", &kR, 22, "-0.100000E+04", {22, 5, -10000, "-01000.0"}},
      {"I V DC", &kI, 4, "-0.100000E+04", {4, 4, -100000, "-1000.00"}},
      {"I V DC", &kI, 4, "0.310000E+04", {4, 4, 310000, " 3100.00"}},
      {"I V DC", &kI, 4, "0.320000E+04", {4, 4, kMantissaOverload, "   0L  "}},
      {"I Ohm", &kI, 17, "0.250000E+04", {17, 4, 250000, " 2500.00"}},
      {"I Ohm to kOhm", &kI, 17, "0.500000E+04", {18, 2, 50000, " 05.0000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTextImageFit(*c.family, c.from, c.text, c.want);
  }
}

// Every row that a text-image stream of family I or R starts in: values
// from 1000 of the row's unit up to the family's display end (3100 or 6100),
// in both signs, written into the data file's field and read back by its
// decoder, have their size (one-sided rows store them positive).
TEST(NormalizeSample, TextImageValuesOfAThousandAndMoreReadBackFromTheDataFileAtTheirSize) {
  struct Size {
    const char* digits;
    int exponent;  // the value is digits x 10^exponent of the row's unit
  } const sizes[] = {{"1", 3}, {"12345", -1}, {"25", 2}, {"29999", -1}, {"31", 2}, {"59999", -1}, {"61", 2}};
  for (const FitFamily* f : {&kI, &kR}) {
    SCOPED_TRACE(f == &kI ? "family I" : "family R");
    SampleCodecFamily codec;
    codec.Family = f->family;
    codec.Digits = f->digits;
    codec.Functions = f->functions;
    codec.FunctionCount = f->functionCount;
    codec.MaxDisplayCount = f->limitCount;
    std::vector<bool> seen(f->functionCount + 1, false);
    for (const int row : kStreamFunctionRows) {
      // Row 0 is no function; row 38 (counts) reads every text as a whole
      // number, as the bus meters write counts, and no memory text names it;
      // row 99 shares its range code in the file with the linearisation
      // entry, which reads back signed.
      if (row == 0 || row == 38 || row == 99 || seen[row]) continue;
      seen[row] = true;
      const FunctionEntry& e = f->functions[row];
      const int unitExponent = f->quantities[e.Quantity].BasePower + 3 * e.Prefix;
      for (const Size& x : sizes) {
        const double size = std::stod(x.digits) * std::pow(10.0, x.exponent);
        if (size > f->limitValue * 1000 + 0.5) continue;
        for (const int sign : {1, -1}) {
          char text[32];
          std::snprintf(text, sizeof text, "%s0.%-6sE%+03d", sign < 0 ? "-" : "", x.digits,
                        static_cast<int>(std::strlen(x.digits)) + x.exponent + unitExponent);
          for (char* c = text; *c; ++c)
            if (*c == ' ') *c = '0';
          SCOPED_TRACE("row " + std::to_string(row) + " " + text);
          const SampleValue fitted = Fit(row, text, *f, kSubtypeTextImage);
          uint8_t field[kSampleFieldBuffer];
          PackReadingText(field, fitted, codec);
          SampleValue read = {};
          ASSERT_EQ(DecodeSampleField(&read, field, kPackedSampleField, codec), 0);
          EXPECT_EQ(read.State, kStateValid) << fitted.Text;
          // A signed row keeps the sign; family I's AC volts rows take the
          // size; any other one-sided row has no negative reading (0).
          const bool sizeOnly = f->family == kFamilyI && (row == 1 || row == 2);
          const double expected = (e.Signed || sign > 0 || sizeOnly) ? (e.Signed ? sign : 1) * size * e.Factor : 0;
          EXPECT_NEAR(read.Value, expected, std::fabs(expected) * 1e-9) << fitted.Text;
        }
      }
    }
  }
}

TEST(NormalizeSample, HugeExponentCodesEndAtOnce) {
  SourceState s = {};
  s.Kind = kSourceWorkStream;
  s.FunctionRow = 15;
  s.Mantissa = 0;
  s.ExponentCode = -2000000000;
  SampleValue v = {};
  NormalizeSample(s, &v, -1, kI);
  EXPECT_EQ(v.State, kStateValid);
  s.Mantissa = 5;
  s.ExponentCode = 2000000000;
  NormalizeSample(s, &v, -1, kI);
  EXPECT_EQ(v.State, kStateOverload);
}

SampleValue Valid(int32_t mantissa, int decPos, int range = 15) {
  SampleValue v = {};
  v.State = kStateValid;
  v.Mantissa = mantissa;
  v.DecPos = decPos;
  v.Range = range;
  return v;
}

TEST(InterpolateSample, HalfwayOverloadAndNoValue) {
  SampleValue out;
  InterpolateSample(Valid(100, 2), 0, Valid(201, 2), 1, &out, 0.5, kI);
  EXPECT_EQ(out.Mantissa, 151);  // 50.5 rounds away from zero
  InterpolateSample(Valid(-100, 2), 0, Valid(-201, 2), 1, &out, 0.5, kI);
  EXPECT_EQ(out.Mantissa, -151);
  SampleValue over = Valid(kMantissaOverload, 0);
  over.State = kStateOverload;
  InterpolateSample(over, 0, Valid(5, 2), 1, &out, 0.5, kI);
  EXPECT_EQ(out.State, kStateOverload);
  EXPECT_EQ(out.Mantissa, kMantissaOverload);
  SampleValue none = {};
  InterpolateSample(Valid(5, 2), 0, none, 1, &out, 0.5, kI);
  EXPECT_EQ(out.State, kStateEmpty);
  EXPECT_EQ(out.Mantissa, kMantissaNoValue);
  // Different scales meet in the coarser one.
  InterpolateSample(Valid(100000, 1), 0, Valid(100000, 3), 1, &out, 0.5, kI);
  EXPECT_EQ(out.DecPos, 3);
  EXPECT_EQ(out.Mantissa, 1000 + 49500);
  // Two samples at one time give the first.
  InterpolateSample(Valid(7, 2), 3, Valid(9, 2), 3, &out, 3, kI);
  EXPECT_EQ(out.Mantissa, 7);
}

TEST(ReduceMinAvgMax, WeightsFollowTheGaps) {
  SampleValue t[3] = {};
  ReduceMinAvgMax(0, 0, nullptr, SampleValue{}, 0, 1, kI);
  EXPECT_EQ(ReduceMinAvgMax(0, 0, t, Valid(10, 2), 0, 1, kI), 1);
  EXPECT_EQ(ReduceMinAvgMax(0, 0, t, Valid(20, 2), 1, 1, kI), 1);
  EXPECT_EQ(ReduceMinAvgMax(0, 0, t, Valid(30, 2), 2, 1, kI), 1);
  EXPECT_DOUBLE_EQ(t[1].Value, 60);
  EXPECT_EQ(t[0].Mantissa, 10);
  EXPECT_EQ(t[2].Mantissa, 30);

  SampleValue u[3] = {};
  ReduceMinAvgMax(1, 0, nullptr, SampleValue{}, 0, 1, kI);
  ReduceMinAvgMax(1, 0, u, Valid(10, 2), 0, 1, kI);
  ReduceMinAvgMax(1, 0, u, Valid(20, 2), 1, 1, kI);
  EXPECT_EQ(ReduceMinAvgMax(1, 0, u, Valid(30, 2), 4, 1, kI), 3);
  EXPECT_DOUBLE_EQ(u[1].Value, 110);

  // An overload takes over the average for good.
  SampleValue over = Valid(-kMantissaOverload, 0);
  over.State = kStateOverload;
  EXPECT_EQ(ReduceMinAvgMax(1, 0, u, over, 5, 1, kI), 0);
  EXPECT_EQ(u[1].State, kStateOverload);
  EXPECT_EQ(u[0].State, kStateOverload);
  EXPECT_EQ(ReduceMinAvgMax(1, 0, u, Valid(5, 2), 6, 1, kI), 0);
  EXPECT_EQ(u[1].State, kStateOverload);
}

// A gap between two samples is filled with the mean of the two, whether the
// second sample has coarser steps than the first, finer ones or the same.
// The mean is read as the display reads the average line: its decimal
// position's digits of six before the point.
TEST(ReduceMinAvgMax, AGapIsFilledWithTheTwoSamplesInTheStepsOfTheSum) {
  struct Case {
    const char* name;
    SampleValue first, second;  // at 0 s and, one interval missing, at 2 s
    double a, b;                // their values
  } cases[] = {
      {"coarser", Valid(15000, 3), Valid(150000, 4), 15, 1500},
      {"finer", Valid(150000, 4), Valid(15000, 3), 1500, 15},
      {"equal", Valid(1500, 3), Valid(15000, 3), 1.5, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleValue t[3] = {};
    ReduceMinAvgMax(2, 0, nullptr, SampleValue{}, 0, 1, kI);
    double weight = ReduceMinAvgMax(2, 0, t, c.first, 0, 1, kI);
    weight += ReduceMinAvgMax(2, 0, t, c.second, 2, 1, kI);
    EXPECT_EQ(weight, 3);
    const double mean = t[1].Value / weight * std::pow(10.0, t[1].DecPos - 6);
    EXPECT_NEAR(mean, (c.a + c.b + (c.a + c.b) / 2) / 3, 1e-9);
  }
}

class MemorySink : public ConversionSink {
 public:
  std::vector<int> writes;
  bool fail = false;
  int failed = 0;
  bool Write(const uint8_t*, int size) override {
    writes.push_back(size);
    return !fail;
  }
  void WriteFailed() override { ++failed; }
};

TEST(AppendOutputRecord, WritesOnlyWhenTheBufferWouldOverflow) {
  std::vector<uint8_t> buffer(kRecordBufferSize);
  uint8_t record[300] = {};
  MemorySink sink;
  int pending = 0;
  for (int i = 0; i < 66; ++i) ASSERT_EQ(AppendOutputRecord(sink, buffer.data(), record, 300, &pending), 1);
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_EQ(pending, 19800);
  ASSERT_EQ(AppendOutputRecord(sink, buffer.data(), record, 300, &pending), 1);
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], 19800);
  EXPECT_EQ(pending, 300);
  sink.fail = true;
  pending = 19900;
  EXPECT_EQ(AppendOutputRecord(sink, buffer.data(), record, 300, &pending), 0);
  EXPECT_EQ(sink.failed, 1);
}

}  // namespace

namespace {

class RecordingUi : public ConversionUi {
 public:
  std::vector<std::string> calls;
  void RemoveWaitCursor() override { calls.push_back("cursor"); }
  void CloseImageFiles(int mode) override { calls.push_back("close " + std::to_string(mode)); }
  void FileMessage(int id, const char* name) override { calls.push_back(std::to_string(id) + " " + name); }
};

class NoTempNames : public SettingsDataFileHost {
 public:
  int MakeTempFileName(const char*, char*) override { return 0; }
};

TEST(OpenConversionOutput, CreatesTheTemporaryFileOrSaysWhy) {
  RecordingUi ui;
  FileHandle file = kNoFile;
  ASSERT_EQ(OpenConversionOutput(ui, &file), 1);
  EXPECT_NE(file, kNoFile);
  EXPECT_TRUE(ui.calls.empty());
  FileClose(file);
  FileDelete(Recording().fullPath);

  NoTempNames none;
  DataFileHost* old = SetDataFileHost(&none);
  EXPECT_EQ(OpenConversionOutput(ui, &file), -1);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"cursor", "close 1", "6003 "}));
  SetDataFileHost(old);
}

}  // namespace
