// The live decoding's send-mode values through the readout's host.
#include <gtest/gtest.h>

#include "core/model/channel_model.h"
#include "readout/send_mode_host.h"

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

}  // namespace
