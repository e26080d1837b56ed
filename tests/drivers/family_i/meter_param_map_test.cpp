/*
 * Checks how set-up rows become the eight data bytes of a register frame and how such bytes become
 * rows again. Tests pick a class with Use, set rows in the global tables, encode one map row and
 * compare the bytes; the round trips copy those bytes into a twelve-byte record, change the rows
 * and decode. The digit-wise number format and the function and range codes are tested on their
 * own, without the tables.
 */
#include "drivers/family_i/portable/meter_param_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drivers/family_i/portable/meter_tables.h"
#include "tests/drivers/family_i/fake_setup_meter.h"

namespace {

using namespace family_i;
using Bytes = std::vector<uint8_t>;

class ParamMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreMeterTables();
    MeterSetup().ui = &ui;
    Use(4);
  }
  void TearDown() override { MeterSetup().ui = nullptr; }
  void Use(uint8_t cls) {
    MeterSetup().kindClass = cls;
    ResetMeterSetup(0);
  }
  // P4..P11 of the write request of a map row.
  Bytes Encoded(int mapRow) {
    uint8_t p[12] = {};
    EncodeMapRow(ParamMap(mapRow), p);
    return Bytes(p + 4, p + 12);
  }
  RecordingUi ui;
};

// The first byte holds the exponent e in its low five bits, as two's complement, and the sign in
// 0x20; the digits follow, lowest first. Of n bytes, n - 1 are digits, and the value is digits x
// 10^(e - (n - 2)): {3, 5, 2, 1, 0, 0, 0} is 125 x 10^(3 - 5) = 1.25, and 0x1F is an exponent of
// -1, giving 9 x 10^-6.
TEST(DeviceNumbers, ValueIsTheDigitsTimesTenToTheExponent) {
  struct Case {
    Bytes bytes;
    double value;
  } cases[] = {
      {{5, 0, 5, 0, 0, 0, 0}, 50},
      {{5 | 0x20, 1, 2, 3, 0, 0, 0}, -321},
      {{3, 5, 2, 1, 0, 0, 0}, 1.25},
      {{0x1F, 9, 0, 0, 0, 0, 0}, 9e-6},  // exponent -1
      {{2, 3, 2, 1, 0}, 12.3},           // five bytes: digits times 10^(e - 3)
      {{2, 4, 3, 2, 1, 0, 0}, 1.234},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.value, DecodeDeviceNumber(c.bytes.data(), static_cast<int>(c.bytes.size())));
  }
}

// An integer scaled by 10^decimals gets the exponent n - 2 - decimals: 1500 with three decimals in
// seven bytes has e = 2 and digits 0, 0, 5, 1. Seven bytes have room for six digits, so 9999990 is
// sent as 999999 with e raised from 5 to 6.
TEST(DeviceNumbers, WritingKeepsTheRealValue) {
  struct Case {
    int64_t scaled;
    int decimals, n;
    Bytes bytes;
  } cases[] = {
      {50, 0, 7, {5, 0, 5, 0, 0, 0, 0}},
      {-321, 0, 7, {5 | 0x20, 1, 2, 3, 0, 0, 0}},
      {123, 1, 5, {2, 3, 2, 1, 0}},
      {1500, 3, 7, {2, 0, 0, 5, 1, 0, 0}},
      // Seven digits: the trailing zero gives way to the exponent.
      {9999990, 0, 7, {6, 9, 9, 9, 9, 9, 9}},
      {1000000, 0, 7, {6, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scaled);
    Bytes out(static_cast<size_t>(c.n));
    EncodeDeviceNumber(out.data(), c.n, c.scaled, c.decimals);
    EXPECT_EQ(c.bytes, out);
    EXPECT_NEAR(static_cast<double>(c.scaled), DecodeDeviceNumber(out.data(), c.n) * std::pow(10.0, c.decimals), 1e-6);
  }
}

TEST_F(ParamMapping, RegisterTwoPerClass) {
  // Class 4: rate 0 is the byte 21, hysteresis and duration switch as they are.
  MeterRow(kMainTable, 2).value = 0;
  MeterRow(kMainTable, 6).value = 3;
  MeterRow(kMainTable, kMainDurationSwitch).value = 1;
  // Map rows 0 to 3 carry this register for classes 1, 2, 4 and 8; a place the class has no value
  // for holds 63.
  EXPECT_EQ((Bytes{21, 63, 63, 3, 63, 1, 63, 63}), Encoded(2));
  MeterRow(kMainTable, 2).value = 4;
  // The rate byte is the choice less one, and choice 0 wraps round to 21, the last of 22.
  EXPECT_EQ(3, Encoded(2)[0]);
  // Class 8 adds the integration and energy modes.
  Use(8);
  MeterRow(kMainTable, 36).value = 1;
  MeterRow(kMainTable, 32).value = 1;
  EXPECT_EQ((Bytes{21, 63, 63, 0, 1, 0, 1, 63}), Encoded(3));
  // Class 2: the rate plus 5; class 1: hysteresis plus 3.
  Use(2);
  MeterRow(kMainTable, 1).value = 2;
  EXPECT_EQ((Bytes{7, 63, 63, 63, 63, 63, 63, 63}), Encoded(1));
  Use(1);
  MeterRow(kMainTable, 7).value = 2;
  EXPECT_EQ((Bytes{0, 63, 63, 5, 63, 0, 63, 63}), Encoded(0));
}

TEST_F(ParamMapping, LeadResistanceGoesAsDigitsOneByteOn) {
  MeterRow(kSensorTable, kSensTypeC48).value = 0;  // a resistance sensor
  StoreParamValue(MeterRow(kSensorTable, kSensLead), 12.3);
  MeterRow(kSensorTable, kSensUnit).value = 1;
  MeterRow(kSensorTable, kSensRefMode).value = 1;
  // The lead resistance, 123 tenths, has its digits 3, 2, 1 where the five-byte number below has
  // its own, and a 0 in place of the exponent byte.
  EXPECT_EQ((Bytes{1, 0, 0, 3, 2, 1, 0, 1}), Encoded(32));
  // A thermocouple: the reference temperature as a five-byte number.
  MeterRow(kSensorTable, kSensTypeC48).value = 3;
  StoreParamValue(MeterRow(kSensorTable, kSensRefTemp), -12.5);
  EXPECT_EQ((Bytes{1, 6, 2 | 0x20, 5, 2, 1, 0, 1}), Encoded(32));
  // Class 2 sensor choices are every other code.
  Use(2);
  MeterRow(kSensorTable, kSensTypeC2).value = 1;
  EXPECT_EQ(5, Encoded(33)[1]);
}

TEST_F(ParamMapping, ClassOneTriggerLimitsAreKeptInTenths) {
  Use(1);
  StoreParamValue(MeterRow(kTriggerTable, 13), 5);
  // The value 5 goes out as 50 tenths: e = 5 and digits 0, 5. Likewise 123456 becomes 1234560,
  // whose last zero is dropped for e = 6.
  EXPECT_EQ((Bytes{0, 5, 0, 5, 0, 0, 0, 0}), Encoded(4));
  // From 100,000 on the tenths need a seventh digit: the exponent rises.
  StoreParamValue(MeterRow(kTriggerTable, 13), 123456);
  EXPECT_EQ((Bytes{0, 6, 6, 5, 4, 3, 2, 1}), Encoded(4));
  uint8_t r[12] = {};
  for (int i = 0; i < 8; ++i) r[4 + i] = Encoded(4)[static_cast<size_t>(i)];
  MeterRow(kTriggerTable, 13).value = 0;
  DecodeMapRow(ParamMap(4), r);
  EXPECT_EQ(123456, MeterRow(kTriggerTable, 13).value);
  // Class 4 keeps them as they are.
  Use(4);
  StoreParamValue(MeterRow(kTriggerTable, 13), 5);
  EXPECT_EQ((Bytes{0, 5, 5, 0, 0, 0, 0, 0}), Encoded(4));
}

TEST_F(ParamMapping, ReferenceSevenReadsBackWhatWasWritten) {
  StoreParamValue(MeterRow(kMainTable, 30), 1.5);
  const Bytes written = Encoded(42);
  // Reference 7 travels as the stored thousandths, 1500 with e = 5, and not as 1.5, so decoding
  // must not scale it again.
  EXPECT_EQ((Bytes{6, 5, 0, 0, 5, 1, 0, 0}), written);
  uint8_t r[12] = {};
  for (int i = 0; i < 8; ++i) r[4 + i] = written[static_cast<size_t>(i)];
  MeterRow(kMainTable, 30).value = 0;
  DecodeMapRow(ParamMap(42), r);
  EXPECT_EQ(1500, MeterRow(kMainTable, 30).value);
}

TEST_F(ParamMapping, TimesDatesAndSmallFields) {
  MeterRow(kMainTable, kMainDuration).value = 3 * 3600 + 25 * 60 + 7;
  MeterRow(kMainTable, kMainDurationDay).value = 9;
  // Two-digit parts go out units first: 7 seconds as 7, 0, then 25 minutes as 5, 2 and 3 hours as
  // 3, 0.
  EXPECT_EQ((Bytes{7, 0, 5, 2, 3, 0, 9, 0}), Encoded(31));
  MeterRow(kTriggerTable, kTrigDateValue).value = 1136073600 + 40 * 86400;  // 2006-02-10
  // Day and month count from 0 here: 10 February 2006 is sent as day 9, month 1, year 6.
  EXPECT_EQ((Bytes{0, 0, 9, 0, 1, 0, 6, 0}), Encoded(30));
  MeterRow(kMainTable, 37).value = 2 * 3600 + 45 * 60;  // 2:45
  MeterRow(kMainTable, 35).value = 1;
  EXPECT_EQ((Bytes{1, 5, 4, 2, 0, 0, 0, 0}), Encoded(45));
  // Mains pulse 730 (73 in tens) is 53 above 20: 5 and 3 in two bytes.
  MeterRow(kTriggerTable, kTrigMainsPulse).value = 73;
  MeterRow(kTriggerTable, kTrigMainsDrops).value = 100;
  MeterRow(kTriggerTable, kTrigMainsRange).value = 1;
  // These are hexadecimal digits, low one first: 53 is 0x35 and gives 5, 3, while 100 drops are
  // 0x64 and give 4, 6.
  EXPECT_EQ((Bytes{0, 1, 5, 3, 4, 6, 0, 0}), Encoded(26));
  // The cycle flag is written inverted; its limit 8 of class 1 as three digits after a byte.
  MeterRow(kMainTable, kMainCycle).value = 1;
  EXPECT_EQ(0, Encoded(27)[6]);
  StoreParamValue(MeterRow(kTriggerTable, 21), 987);
  EXPECT_EQ((Bytes{11, 0, 7, 8, 9, 0, 0, 0}), Encoded(12));
}

TEST_F(ParamMapping, EveryRowOfEveryClassReadsBackWhatItWrote) {
  for (uint8_t cls : {1, 2, 4, 8}) {
    SCOPED_TRACE(static_cast<int>(cls));
    Use(cls);
    // Values away from the defaults within every row's choices and limits.
    for (int t = 0; t < kMeterTables; ++t) {
      for (int i = 0; i < MeterRowCount(t); ++i) {
        MeterParamEntry& row = MeterRow(t, i);
        // Times are set to whole minutes because a map row may carry hours and minutes alone, and
        // odd seconds would not come back.
        if (row.kind == kParamList) row.value = row.count - 1;
        else if (row.count == kCodeDate) row.value = 1136073600;
        else if (row.count < 0) row.value = 3 * 3600 + 25 * 60;
        else StoreParamValue(row, row.maximum > 50 ? 42 : row.maximum);
      }
    }
    // Class 2 reads its sensor only as even codes; the generator's user
    // frequency rides along in the generator register.
    std::vector<std::vector<int32_t>> before;
    for (int t = 0; t < kMeterTables; ++t) {
      before.emplace_back();
      for (int i = 0; i < MeterRowCount(t); ++i) before.back().push_back(MeterRow(t, i).value);
    }
    std::vector<Bytes> frames;
    for (int r = 0; r < kParamMapRows; ++r)
      if (ParamMap(r).classMask & cls) frames.push_back(Encoded(r));
    ResetMeterSetup(0);
    size_t f = 0;
    for (int r = 0; r < kParamMapRows; ++r) {
      // This filter has to match the one used for encoding, since f counts the frames of this
      // class alone.
      if (!(ParamMap(r).classMask & cls)) continue;
      uint8_t record[12] = {};
      for (int i = 0; i < 8; ++i) record[4 + i] = frames[f][static_cast<size_t>(i)] & 63;
      ++f;
      DecodeMapRow(ParamMap(r), record);
    }
    for (int r = 0; r < kParamMapRows; ++r) {
      const ParamMapRow& row = ParamMap(r);
      if (!(row.classMask & cls)) continue;
      for (int code : row.fields) {
        if (code == kFieldUnused || FieldTable(code) < 0) continue;
        int t = FieldTable(code), i = FieldRow(code);
        // Conversion 2 shares one field between two rows, and the sensor type picks which is sent.
        // The other row was not sent, so after the reset it need not match.
        if (FieldConversion(code) == 2) {
          // The lead resistance or the reference temperature, whichever the sensor uses.
          t = kSensorTable;
          const bool resistance = cls == 1 || (cls == 2 ? MeterRow(t, kSensTypeC2).value <= 0
                                                        : MeterRow(t, kSensTypeC48).value < 2);
          i = resistance ? kSensLead : kSensRefTemp;
        }
        EXPECT_EQ(before[static_cast<size_t>(t)][static_cast<size_t>(i)], MeterRow(t, i).value)
            << "map row " << r << " table " << t << " row " << i;
      }
    }
  }
}

TEST_F(ParamMapping, ListBytesBeyondTheChoicesKeepTheRow) {
  uint8_t r[12] = {};
  r[4] = 30;  // class 4 rate byte 30: choice 31 of 22
  r[7] = 40;
  MeterRow(kMainTable, 2).value = 3;
  DecodeMapRow(ParamMap(2), r);
  EXPECT_EQ(3, MeterRow(kMainTable, 2).value);
  EXPECT_EQ(0, MeterRow(kMainTable, 6).value);
}

TEST(FunctionCodes, ModesAndCodesBothWays) {
  struct Case {
    uint8_t cls;
    int mode, code;
  } cases[] = {
      {4, 0, 1}, {4, 17, 18}, {4, 18, 22}, {4, 22, 26}, {8, 12, 13}, {8, 13, 14},
      {1, 11, 12}, {1, 12, 15}, {1, 15, 18}, {1, 16, 24}, {1, 18, 26}, {1, 19, 30},
      {2, 0, 1},  {2, 16, 24}, {2, 19, 27},
  };
  // The code is the mode plus 1 until a gap: class 4 goes from 18 to 22 between modes 17 and 18,
  // class 1 from 12 to 15 after mode 11 and from 18 to 24 after mode 15.
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, FunctionCode(c.cls, c.mode)) << int(c.cls) << " " << c.mode;
    EXPECT_EQ(c.mode, ModeOfFunctionCode(c.cls, c.code)) << int(c.cls) << " " << c.code;
  }
  // Code 30 is mode 19 on a class 1 meter only; codes without a mode read as 0.
  EXPECT_EQ(0, ModeOfFunctionCode(2, 30));
  EXPECT_EQ(0, ModeOfFunctionCode(4, 0));
  EXPECT_EQ(0, ModeOfFunctionCode(1, 63));
  EXPECT_EQ(0, ModeOfFunctionCode(4, 63));
}

TEST(FunctionCodes, RangeBytesAndSwitchPositions) {
  struct Case {
    int group, index, byte;
  } cases[] = {{0, 3, 3}, {1, 2, 5}, {2, 1, 2}, {3, 5, 5}, {5, 0, 0}, {5, 2, 3}, {7, 7, 7}, {4, 0, 0}};
  // The two functions undo each other, with a shift that depends on the group: index 2 is byte 5
  // in group 1 and byte 3 in group 5.
  for (const Case& c : cases) {
    EXPECT_EQ(c.byte, FirstRangeByte(c.group, c.index)) << c.group;
    EXPECT_EQ(c.index, FirstRangeIndex(c.group, c.byte)) << c.group;
  }
  EXPECT_EQ(1, SecondRangeIndex(0, 3));
  EXPECT_EQ(1, SecondRangeIndex(1, 2));
  EXPECT_EQ(4, SecondRangeIndex(2, 4));
  EXPECT_EQ(100, SwitchPosition(0));
  EXPECT_EQ(7, SwitchPosition(4));
  EXPECT_EQ(4, SwitchPosition(30));
  EXPECT_EQ(100, SwitchPosition(31));
}

}  // namespace
