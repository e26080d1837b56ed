// The live decoding's send-mode values through the readout's host.
#include <gtest/gtest.h>

#include <cstring>

#include "core/model/channel_model.h"
#include "protocols/line_protocol.h"
#include "readout/send_mode_host.h"
#include "tests/protocols/bus_sim.h"

namespace {

// The channel model of family I, whose meters send values in send mode.
ChannelModelState& UseFamilyI() {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  m.Digits = 6;
  SelectFunctionTables();
  return m;
}

TEST(ReadoutDecoderHost, FitsSendModeTextsToTheFamilyTable) {
  UseFamilyI();
  ReadoutDecoderHost host;
  DecoderHost* old = SetDecoderHost(&host);
  SampleValue v = {};
  // Mode table entry 4 (" V" DC): a bus meter's value text.
  ASSERT_EQ(Decoders().ParseSendModeValue(4, 0, "+012.345", &v), 1);
  EXPECT_EQ(v.State, kStateValid);
  EXPECT_EQ(v.Range, 4);
  EXPECT_EQ(v.Coupling, 'D');
  EXPECT_EQ(v.Mantissa, 12345);  // 012.345
  EXPECT_EQ(v.DecPos, 3);
  ASSERT_EQ(Decoders().ParseSendModeValue(4, 0, "-012.345E-3", &v), 1);
  EXPECT_EQ(v.Range, 3);  // the mV row
  EXPECT_EQ(v.Mantissa, -12345);
  ASSERT_EQ(Decoders().ParseSendModeValue(4, 0, "OL", &v), 1);
  EXPECT_EQ(v.State, kStateOverload);
  EXPECT_EQ(Decoders().ParseSendModeValue(4, 0, "junk", &v), 0);
  SetDecoderHost(old);
}

// A family I meter in send mode, decoded live through the readout's host:
// its power factor (mode 55, " W/VA") keeps its sign, as a DC voltage's
// (mode 1) does; a negative AC+DC voltage (mode 2) is 0, and an AC voltage
// (mode 3) is taken whole, as these meters' AC volts always are.
TEST(ReadoutDecoderHost, LivePowerFactorsOfFamilyIKeepTheirSign) {
  const ChannelModelState& m = UseFamilyI();
  ReadoutDecoderHost host;
  DecodeContext ctx;
  ctx.Family = kFamilyI;
  ctx.Digits = 6;
  ctx.Functions = m.Functions;
  ctx.FunctionCount = m.FunctionCount;
  ctx.Quantities = m.Quantities;
  ctx.QuantityCount = m.QuantityCount;
  ctx.MaxDisplayCount = m.Display.MaxDisplayCount;
  ctx.SendMode = true;
  ctx.Host = &host;
  const struct {
    const char* text;
    int range;
    double value;  // in the quantity's base unit (millivolts)
  } cases[] = {
      {"-0.870\x80"
       "55",
       94, -0.87},
      {"+0.500\x80"
       "55",
       94, 0.5},
      {"-1.000\x80"
       "55",
       94, -1},
      {"-012.345\x80"
       "1",
       4, -12345},
      {"-012.345\x80"
       "2",
       6, 0},
      {"-012.345\x80"
       "3",
       2, 12345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DecodedReading out;
    ASSERT_EQ(DecodeReading(reinterpret_cast<const uint8_t*>(c.text), static_cast<int>(std::strlen(c.text)),
                            ctx, &out),
              1);
    EXPECT_EQ(out.Reading.Range, c.range);
    EXPECT_EQ(out.Reading.State, kStateValid);
    EXPECT_NEAR(out.Reading.Value, c.value, 1e-9);
    EXPECT_EQ(out.Reading.Mantissa < 0, c.value < 0);
  }
}

TEST(ReadoutDecoderHost, LineMeterValuesKeepTheFamilysLeadingDigitLimit) {
  // Family I shows at most 3 as the leading digit of six: a line meter's
  // 3.05 V is written one decade up, 0.30500E1, so that its six digits fit.
  UseFamilyI();
  ResetLineState();
  ScriptedLink link;
  BusSim sim;
  sim.Attach(link);
  SimLineMeter& meter = sim.lineMeters[5];
  meter.setAnswer = "VDC";
  meter.value = "3.05";
  ProtocolMeterBus bus(link);
  char text[kDecodedTextSize] = {};
  MeterSampleInfo info{};
  ASSERT_EQ(bus.ReadAsciiValue(5, text, &info), 1);
  EXPECT_STREQ(text, "0.30500E1");
  EXPECT_EQ(info.Type, 1);
}

}  // namespace
