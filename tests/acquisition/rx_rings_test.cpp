// Receive rings, the adapter stream split and the driver value texts.
#include "tests/acquisition/links_fixture.h"

namespace {

using links_test::LinksTest;

// One slot of the ring stays unused, so kRxRingSize - 1 bytes fit. Filling it to exactly that
// count must return 0 for each byte; only the next byte counts as an overflow.
TEST_F(LinksTest, RingHoldsFourThousandNineHundredNinetyNineBytesThenDropsTheOldest) {
  for (int i = 0; i < kRxRingSize - 1; ++i) ASSERT_EQ(RxRingPutByte(3, static_cast<uint8_t>(i)), 0u) << i;
  EXPECT_EQ(RxRingCount(3), kRxRingSize - 1);
  // Each further byte pushes the oldest out and reports the channel's bit.
  EXPECT_EQ(RxRingPutByte(3, 0xAA), 1u << 3);
  EXPECT_EQ(RxRingPutByte(3, 0xBB), 1u << 3);
  EXPECT_EQ(RxRingCount(3), kRxRingSize - 1);
  // The fill wrote 0, 1, 2 and so on, and the two extra bytes pushed out 0 and 1, so 2 is now the
  // oldest.
  EXPECT_EQ(RxRingGetByte(3), 2);
  int last = -1;
  // A negative result means empty, which is why the byte is read into an int: 0xBB must stay
  // distinct from -1.
  for (int b; (b = RxRingGetByte(3)) >= 0;) last = b;
  EXPECT_EQ(last, 0xBB);
  EXPECT_EQ(RxRingGetByte(3), -1);
}

TEST_F(LinksTest, ResettingARingEmptiesItAndRewindsTheCollector) {
  RxRingPutByte(2, 7);
  // Any position other than -1 will do here, so that the rewind by ResetRxRing shows.
  RxRing().CollectPos[2] = 5;
  ResetRxRing(2);
  EXPECT_EQ(RxRingGetByte(2), -1);
  EXPECT_EQ(RxRing().CollectPos[2], -1);
}

struct StreamCase {
  const char* name;
  std::vector<int> stream;
  std::vector<int32_t> sources;    // channels 0.. with their source values (all selected)
  std::vector<std::string> rings;  // expected bytes per channel
};

// Each StreamCase runs as a test of its own with a new fixture, so a half-read symbol of one case
// is not carried on by the test object into the next.
class AdapterStreamTest : public LinksTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(AdapterStreamTest, SymbolsReachTheirChannels) {
  const StreamCase& c = GetParam();
  uint32_t mask = 0;
  for (size_t i = 0; i < c.sources.size(); ++i) {
    SetLinkChannelSource(static_cast<int>(i), c.sources[i]);
    mask |= 1u << i;
  }
  // Sources and mask must stand before the first byte, since DistrCommByte picks the channel while
  // the stream runs.
  SetLinkChannelMask(mask);
  for (int b : c.stream) DistrCommByte(static_cast<uint8_t>(b));
  for (size_t i = 0; i < c.rings.size(); ++i)
    EXPECT_EQ(RingText(static_cast<int>(i)), c.rings[i]) << c.name << " ch " << i;
}

// A source number is device * 4 + input, so 8 is device 2, input 0. The symbol comes first and its
// markers follow: the device marker counts from one (0x31 is device 0), the input marker from zero
// (0x32 is input 2).
INSTANTIATE_TEST_SUITE_P(
    Streams, AdapterStreamTest,
    ::testing::Values(
        // 0x05 then device marker 3 -> device 2, input 0.
        StreamCase{"device2", {0x05, 0x33}, {0, 8}, {"", "\x05"}},
        // 0x0F waits for its input marker: device 0, input 2; then a further marker is data.
        StreamCase{"input2", {0x0F, 0x31, 0x32, 0x35}, {2}, {"\x0F\x35"}},
        // Marker 0x3B names no device: the following markers are dropped.
        StreamCase{"unknown", {0x05, 0x3B, 0x32, 0x35, 0x06, 0x31}, {0}, {"\x06"}},
        // Only the low six bits count.
        StreamCase{"sixbits", {0xC5, 0xF1}, {0}, {"\x05"}},
        // The first matching selected channel takes the symbol.
        StreamCase{"first", {0x07, 0x31}, {0, 0}, {"\x07", ""}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST_F(LinksTest, AutomaticInputFollowsALowerInputOnly) {
  // 1006 is 1000 + 1 * 4 + 2; the 1000 marks the automatic choice and survives a switch, as 1004
  // below shows.
  SetSources({1006});  // device 1, input 2, automatic choice
  SetLinkChannelMask(1);
  // Input 3 of device 1: higher than 2, stays and goes nowhere.
  for (int b : {0x0F, 0x32, 0x33}) DistrCommByte(static_cast<uint8_t>(b));
  EXPECT_EQ(LinkChannelSource(0), 1006);
  EXPECT_EQ(RingText(0), "");
  // Input 0 of device 1: the channel switches to it.
  for (int b : {0x09, 0x32}) DistrCommByte(static_cast<uint8_t>(b));
  EXPECT_EQ(LinkChannelSource(0), 1004);
  EXPECT_EQ(RingText(0), "\x09");
  // 0x09 is bit 0 plus bit 3 and only by chance equals the symbol sent. Input 3 is noted although
  // its symbol was dropped.
  EXPECT_EQ(AdapterStreamState().InputsSeen[0], 0x09);  // inputs 0 and 3
}

TEST_F(LinksTest, WaitingChannelTakesTheFirstInputSeen) {
  // 2004 is 2000 + 1 * 4: device 1 with no input chosen yet. Input 3 turns it into 1007, an
  // automatic choice, and the deciding symbol itself is kept.
  SetSources({2004});
  SetLinkChannelMask(1);
  for (int b : {0x0F, 0x32, 0x33}) DistrCommByte(static_cast<uint8_t>(b));
  EXPECT_EQ(LinkChannelSource(0), 1007);
  EXPECT_EQ(RingText(0), "\x0F");
}

TEST_F(LinksTest, DirectStreamPutsEveryByteOnDeviceZero) {
  ChannelModel().Family = kLinkFamilyA;
  SetSources({0});
  AdapterStreamState().DirectStream = 1;
  // 0x31 and 0x3F would be markers in the split stream; here they must arrive as data.
  for (int b : {0x31, 0x05, 0x3F}) DistrCommByte(static_cast<uint8_t>(b));
  EXPECT_EQ(RingText(0), "\x31\x05\x3F");
}

TEST_F(LinksTest, RingOverflowIsReportedByDistrCommByte) {
  SetSources({0});
  for (int i = 0; i < kRxRingSize - 1; ++i) RxRingPutByte(0, 1);
  // The symbol is only held until its marker comes, so the full ring is not touched yet. The
  // marker 0x31 delivers it, and the result is bit 0 for channel 0.
  EXPECT_EQ(DistrCommByte(0x05), 0u);
  EXPECT_EQ(DistrCommByte(0x31), 1u);
}

struct TextCase {
  int family;
  const char* text;
  std::string ring;
  // -1 stands for no function; 0 and up are indexes.
  int function;  // DriverFunctionIndex() afterwards
};

class ValueTextTest : public LinksTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ValueTextTest, PutValueTextStoresFramedTexts) {
  const TextCase& c = GetParam();
  ChannelModel().Family = c.family;
  // A text ends in one of three ways: a listed family O code sets the function and stores nothing,
  // a value goes into the ring between two zero bytes, and anything else leaves both empty.
  PutValueText(4, c.text);
  EXPECT_EQ(RingText(4), c.ring) << c.text;
  EXPECT_EQ(DriverFunctionIndex()[4], c.function) << c.text;
}

// The explicit lengths count both zero bytes, as "-12.5" gives 1 + 5 + 1 = 7; without them the
// string would end at the first zero. The split literals keep "\0" from joining the digit after it
// into one octal escape.
INSTANTIATE_TEST_SUITE_P(Texts, ValueTextTest,
                         ::testing::Values(TextCase{kLinkFamilyO, "0D3", "", 16},
                                           TextCase{kLinkFamilyO, "0A0", "", -1},
                                           TextCase{kLinkFamilyO, "000", "", 3},
                                           TextCase{kLinkFamilyO, "0f8", "", 16},
                                           TextCase{kLinkFamilyO, "abc", "", -1},
                                           TextCase{kLinkFamilyO, "-12.5", std::string("\0-12.5\0", 7), -1},
                                           TextCase{kLinkFamilyO, " .5 V", std::string("\0.5\0", 4), -1},
                                           TextCase{kLinkFamilyO, "!1.0", "", -1},
                                           TextCase{kLinkFamilyK, "!2.50",
                                                    std::string("\0"
                                                                "2.50\0",
                                                                6),
                                                    -1},
                                           TextCase{kLinkFamilyR, "!2.50", std::string("\0!2.50\0", 7), -1},
                                           TextCase{kLinkFamilyK, "  \t ", "", -1},
                                           TextCase{kLinkFamilyR, " 1.0E+00#AAd \r",
                                                    std::string("\0"
                                                                "1.0E+00#AAd\0",
                                                                13),
                                                    -1}));

TEST(FamilyOModes, TableCoversItsSeventyOneCodes) {
  int listed = 0;
  // The loop covers every value of three hex digits. The test is >= 0 because 0 would be a valid
  // index, and codes absent from the table give -1.
  for (int code = 0; code < 0x1000; ++code) listed += FamilyOModeFunction(code) >= 0;
  EXPECT_EQ(listed, 71);
  EXPECT_EQ(FamilyOModeFunction(0x045), 15);
  EXPECT_EQ(FamilyOModeFunction(0x046), -1);
  EXPECT_EQ(FamilyOModeFunction(0x084), 11);
}

}  // namespace
