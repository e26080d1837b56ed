// The live decoding's send-mode values through the readout's host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_step.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/channel_model.h"
#include "protocols/line_protocol.h"
#include "readout/send_mode_host.h"
#include "tests/core/datafile/mdf_test_support.h"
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
      {"+1.000\x80"
       "55",
       94, 1},
      {"-0.001\x80"
       "55",
       94, -0.001},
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

// The live queue as the recording writer's source, the rest of the host as
// the file tests keep it (temporary files in the test's folder).
class LiveQueueHost : public mdf_test::TestHost {
 public:
  using TestHost::TestHost;
  double BegTime() override { return live.BegTime(); }
  void SetBegTime(double t) override { live.SetBegTime(t); }
  int QueueHead() override { return live.QueueHead(); }
  int QueueTail() override { return live.QueueTail(); }
  void SetQueueTail(int tail) override { live.SetQueueTail(tail); }
  double QueueTime(int slot) override { return live.QueueTime(slot); }
  const SampleValue* QueueLine(int channel, int slot, int line) override {
    return live.QueueLine(channel, slot, line);
  }
  const SampleValue* QueueLines(int channel, int slot) override { return live.QueueLines(channel, slot); }
  bool QueueTable(SampleQueueTable* table) override { return live.QueueTable(table); }
  LiveDataFileHost live;
};

// A recording in the Y-t recorder at one sample a second; the send-mode
// poll has left its value texts in the channel's receive ring.
class RecordingStep : public AcqStepHost {
 public:
  double now = 0;
  double TimeNow() override { return now; }
  double SamplingInterval() override { return 1.0; }
  int ConnectionType() override { return 0; }
  int IsOnline() override { return 1; }
  int ViewMode() override { return kViewYtRecorder; }
  int RecordingRunning() override { return 1; }
  int PollConnection(uint32_t* mask) override {
    *mask = 0;
    return 1;
  }
  int CalcChannelCount() override { return 0; }
};

class SendModeRecordingTest : public mdf_test::MdfFixture {
 protected:
  void SetUp() override {
    MdfFixture::SetUp();
    files = std::make_unique<LiveQueueHost>(dir.Path());
    SetDataFileHost(files.get());
    UseFamilyI();
    ASSERT_EQ(InitAcquisition(), 1);
    ASSERT_EQ(AllocRxRings(), 1);
    ResetAllRxRings();
    ResetFrameCollect();
    SetLinkMode(kLinkModeSendMode);
    oldDecoders = SetDecoderHost(&decoders);
    ChannelModel().ActiveChannelMask = 1;
    SetLiveMask(1);
    oldStep = SetAcqStepHost(&step);
    ResetAcquisition();
    step.now = AcqStep().LastTime;
  }
  void TearDown() override {
    SetAcqStepHost(oldStep);
    SetDecoderHost(oldDecoders);
    SetLinkMode(kLinkModeAdapter);
    FreeAcquisition();
    MdfFixture::TearDown();
  }
  // Records one value text of the meter on channel 0 a second, each left
  // in the channel's receive ring as the send-mode poll writes it (the text,
  // the separator without flags and the mode number), and finishes the
  // recording. The file is then open for reading.
  void Record(const std::vector<std::string>& texts, int mode) {
    files->ringSize = 100;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    for (const std::string& text : texts) {
      RxRingPutByte(0, 0);
      for (char c : text + '\x80' + std::to_string(mode)) RxRingPutByte(0, static_cast<uint8_t>(c));
      RxRingPutByte(0, 0);
      step.now += 1.0;
      AcquireSamples();
    }
    ASSERT_EQ(WriteRecordingRecords(-1), 0);
    ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
  }
  // Line `line` of channel 0 in a logical record.
  static SampleValue Line(const uint8_t* record, int line) {
    SampleValue v = {};
    EXPECT_EQ(DecodeSampleField(&v, record + Recording().fieldOffsets[0] + line * Recording().fieldLength),
              0);
    return v;
  }

  std::unique_ptr<LiveQueueHost> files;
  ReadoutDecoderHost decoders;
  DecoderHost* oldDecoders = nullptr;
  RecordingStep step;
  AcqStepHost* oldStep = nullptr;
};

// A meter's readings of a volts DC row (mode 1) recorded live, each in its
// own second, are read back from the file at their size: 1234 V, which the
// send-mode fit gives five integer digits (01234.0), is not read back as
// 123.4 V. A reading beyond the row's display is an overload, in both signs.
TEST_F(SendModeRecordingTest, LiveReadingsAreReadBackAtTheirSize) {
  struct Case {
    const char* text;
    int state;
    double millivolts;
  } const cases[] = {
      {"+012.345", kStateValid, 12345},
      {"+01.2340E+3", kStateValid, 1234000},
      {"-01.2340E+3", kStateValid, -1234000},
      {"+3.09990E+3", kStateValid, 3099900},
      {"+3.20000E+3", kStateOverload, kOverloadValue},
      {"-3.20000E+3", kStateOverload, -kOverloadValue},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);
  ASSERT_NO_FATAL_FAILURE(Record(texts, 1));
  const RecordingInfo& r = Recording();
  // The pre-sample at 0 s holds the first reading; then one record a second.
  ASSERT_EQ(r.recordCount, 1 + static_cast<int>(std::size(cases)));
  for (int n = 0; n < r.recordCount; ++n) {
    const Case& c = cases[n == 0 ? 0 : n - 1];
    uint8_t record[kMaxRecordBytes];
    ASSERT_EQ(GetDataRecord(n, record, 1), 1);
    for (int line = 0; line < 3; ++line) {
      const SampleValue v = Line(record, line);
      EXPECT_EQ(v.State, c.state) << c.text << ", line " << line;
      EXPECT_NEAR(v.Value, c.millivolts, 1e-6 * std::fabs(c.millivolts)) << c.text << ", line " << line;
    }
  }
}

// The format record's statistics of such readings, the channel's overall
// minimum, mean and maximum, are read back at their size too: -500 V,
// 1234 V and 2000 V, all of five integer digits on the live path, and
// their mean to the tenth of a volt the channel shows.
TEST_F(SendModeRecordingTest, TheRecordingsStatisticsAreReadBackAtTheirSize) {
  ASSERT_NO_FATAL_FAILURE(Record({"+01.2340E+3", "+02.0000E+3", "-00.5000E+3"}, 1));
  ASSERT_GT(RecordSource(0, -1, 0, 1), 0);
  const ChannelRecord& channel = ChannelModel().Channels->Working(0);
  const char* names[3] = {"minimum", "mean", "maximum"};
  for (int line = 0; line < 3; ++line) {
    const SampleValue v = Line(RecordBuffer(), line);
    EXPECT_EQ(v.State, kStateValid) << names[line];
    EXPECT_NEAR(v.Value, channel.Slots[line].Value, 50.0) << names[line];
  }
  EXPECT_EQ(Line(RecordBuffer(), 0).Value, -500000.0);
  EXPECT_EQ(Line(RecordBuffer(), 2).Value, 2000000.0);
}

}  // namespace
