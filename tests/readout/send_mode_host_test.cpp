// The live decoding's send-mode values through the readout's host.
#include <gtest/gtest.h>

#include "core/model/channel_model.h"
#include "protocols/line_protocol.h"
#include "readout/send_mode_host.h"
#include "tests/protocols/bus_sim.h"

namespace {

TEST(ReadoutDecoderHost, FitsSendModeTextsToTheFamilyTable) {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  m.Digits = 6;
  SelectFunctionTables();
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

TEST(ReadoutDecoderHost, LineMeterValuesKeepTheFamilysLeadingDigitLimit) {
  // Family I shows at most 3 as the leading digit of six: a line meter's
  // 3.05 V is written one decade up, 0.30500E1, so that its six digits fit.
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  m.Digits = 6;
  SelectFunctionTables();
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
