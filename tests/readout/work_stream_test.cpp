// Work streams written field by field as the multi-device conversion writes
// them, read back sample by sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "readout/adapter_decoder.h"
#include "readout/work_stream.h"

namespace {

// Serves bytes from memory once, front to back. Near the end a read returns fewer bytes than asked
// for, and after it zero, which is how the tests make short headers, cut times and a normal end.
class BytesSource : public StreamSource {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int Read(void* buffer, int size) override {
    const int n = std::min<int>(size, static_cast<int>(bytes_.size() - at_));
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Builds a stream in the order the reader takes it: the name with its zero, 64 bytes of info, 66
// bytes of header, then for each sample an eight-byte time and a zero-terminated text. Numbers go
// in lowest byte first, and fields not set stay zero.
struct StreamWriter {
  std::vector<uint8_t> bytes;
  void Put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void PutDouble(std::vector<uint8_t>& b, size_t at, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  StreamWriter(const char* name, int code, int rate, int shift, double seconds = 12.25) {
    bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
    std::vector<uint8_t> info(64, 0), header(66, 0);
    Put16(info, 2, code);
    Put16(info, 4, rate);
    Put16(info, 14, shift);
    Put16(info, 16, 4);   // 5th
    // Months count from 0 here, so 2 is read back as StartMonth 3, while the day is stored as it
    // is.
    Put16(info, 18, 2);   // March
    Put16(info, 20, 85);  // 1985: taken as 1990
    Put16(info, 22, 13);
    Put16(info, 24, 45);
    PutDouble(info, 26, seconds);
    bytes.insert(bytes.end(), info.begin(), info.end());
    bytes.insert(bytes.end(), header.begin(), header.end());
  }
  StreamWriter& Sample(double t, const char* text) {
    std::vector<uint8_t> raw(8);
    PutDouble(raw, 0, t);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    return *this;
  }
};

class WorkStreamTest : public ::testing::Test {
 protected:
  // Family and digits go into the shared channel model before the tables are selected, so each
  // test opens its stream with the same selection.
  void SetUp() override {
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    m.Digits = 6;
    SelectFunctionTables();
  }
  // Reads every result with its time and mantissa.
  std::vector<std::string> ReadAll(const StreamWriter& w, int channel = 0) {
    BytesSource in(w.bytes);
    char name[31];
    EXPECT_EQ(OpenWorkStream(in, channel, name, nullptr), 1);
    std::vector<std::string> out;
    // Result 2, a time without a value, does not end the loop; 0 and -1 do, and are still
    // recorded. The limit of 100 calls makes an endless reader fail the comparison instead of
    // hanging.
    for (int i = 0; i < 100; ++i) {
      const int r = NextStreamSample(in, channel);
      const SourceState& s = SourceSlots()[channel];
      char line[64];
      // The mantissa is compared only for results 1 and 3; the others print 0, so a value left in
      // the slot does not matter.
      std::snprintf(line, sizeof(line), "%d %.4f %d", r, s.NextTime, r == 1 || r == 3 ? s.Mantissa : 0);
      out.push_back(line);
      if (r <= 0) break;
    }
    return out;
  }
};

TEST_F(WorkStreamTest, HeaderFields) {
  StreamWriter w("A channel name longer than thirty characters", 1, 10, 4);
  BytesSource in(w.bytes);
  char name[31];
  ASSERT_EQ(OpenWorkStream(in, 2, name, nullptr), 1);
  // Thirty characters and the zero fill name[31]. The fields checked next show that the reader
  // still skipped the rest of the long name.
  EXPECT_STREQ(name, "A channel name longer than thi");
  const SourceState& s = SourceSlots()[2];
  EXPECT_EQ(s.FunctionRow, 4);
  EXPECT_EQ(s.RateIndex, 10);
  EXPECT_EQ(s.ChangeClass, 4);
  EXPECT_EQ(s.StartYear, 1990);
  EXPECT_EQ(s.StartDay, 5);
  EXPECT_EQ(s.StartMonth, 3);
  EXPECT_EQ(s.StartSecond, 12);
  EXPECT_DOUBLE_EQ(s.StartFraction, 0);  // 0.25 rounded to whole seconds
  EXPECT_EQ(s.Kind, kSourceWorkStream);
}

// The negated code becomes OpenWorkStream's result, so the cases can tell error 11 (function code
// 78) from error 12 (rate 24 or shift 15).
int Reported(int error) { return -error; }

TEST_F(WorkStreamTest, BadHeaders) {
  struct Case {
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {StreamWriter("x", 78, 10, 0).bytes, -11},
      {StreamWriter("x", 1, 24, 0).bytes, -12},
      {StreamWriter("x", 1, 10, 15).bytes, -12},
      {{0, 1, 2}, 0},          // empty name
      {{'x', 0, 1, 2, 3}, 0},  // short header
  };
  for (const Case& c : cases) {
    BytesSource in(c.bytes);
    char name[31];
    EXPECT_EQ(OpenWorkStream(in, 0, name, Reported), c.result);
  }
}

TEST_F(WorkStreamTest, SamplesWithinTheThresholdReadBackOneByOne) {
  // Neighbouring values differ by 5 counts, 100005 - 100000, which does not exceed the threshold,
  // and the times lie one interval apart, so nothing is repeated.
  StreamWriter w("v", 1, 10, 4);  // 1 s, threshold 5 counts
  w.Sample(0, "1.00000").Sample(1, "1.00005").Sample(2, "1.00010");
  EXPECT_EQ(ReadAll(w), (std::vector<std::string>{"1 0.0000 100000", "1 1.0000 100005", "1 2.0000 100010",
                                                  "0 2.0000 0"}));
}

TEST_F(WorkStreamTest, AJumpAfterAGapRepeatsThePreviousValueFirst) {
  StreamWriter w("v", 1, 10, 4);
  // The value jumps by 100000 counts after 3.5 s. Result 3 gives the old value once more at 3.0,
  // the last whole second before the jump; the new sample follows with the next call.
  w.Sample(0, "1.00000").Sample(3.5, "2.00000");
  EXPECT_EQ(ReadAll(w), (std::vector<std::string>{"1 0.0000 100000", "3 3.0000 100000", "1 3.5000 200000",
                                                  "0 3.5000 0"}));
}

TEST_F(WorkStreamTest, TheDecoderHandsStreamRowsToTheirStream) {
  StreamWriter w("v", 1, 10, 4);
  w.Sample(0, "1.00000").Sample(1, "1.00005");
  BytesSource in(w.bytes);
  char name[31];
  ASSERT_EQ(OpenWorkStream(in, 1, name, nullptr), 1);
  SourceSlots()[1].Kind = kSourceWorkStream;
  StreamSource* streams[kSourceSlots] = {nullptr, &in};
  AdapterDecodeContext ctx{nullptr, 0, nullptr, 0.0005, false, nullptr, nullptr, streams};
  EXPECT_EQ(DecodeNextSample(ctx, 1), 1);
  EXPECT_EQ(DecodeNextSample(ctx, 1), 1);
  EXPECT_DOUBLE_EQ(SourceSlots()[1].Time, 1.0);
  EXPECT_EQ(SourceSlots()[1].Mantissa, 100005);
  EXPECT_EQ(DecodeNextSample(ctx, 1), 0);
  streams[1] = nullptr;  // a stream row without its stream is bad data
  EXPECT_LT(DecodeNextSample(ctx, 1), 0);
}

TEST_F(WorkStreamTest, MarkersAndGaps) {
  StreamWriter w("v", 1, 10, 4);
  // CL at 1.5 gives two results: the last value again at 1.5, then no value 0.0005 s later.
  w.Sample(0, "1.00000").Sample(1, "1.00000").Sample(1.5, "CL").Sample(5, "1.00000");
  EXPECT_EQ(ReadAll(w), (std::vector<std::string>{"1 0.0000 100000", "1 1.0000 100000", "1 1.5000 100000",
                                                  "2 1.5005 0", "1 5.0000 100000", "0 5.0000 0"}));
  // A value text that cannot be read is no value at its time; the value
  // after it comes as it is, not after the one before it repeated.
  StreamWriter unreadable("v", 1, 10, 4);
  unreadable.Sample(0, "1.00000").Sample(1, "---").Sample(2, "1.00005").Sample(3, "x").Sample(6, "2.00000");
  EXPECT_EQ(ReadAll(unreadable), (std::vector<std::string>{"1 0.0000 100000", "2 1.0000 0", "1 2.0000 100005",
                                                           "2 3.0000 0", "1 6.0000 200000", "0 6.0000 0"}));
  StreamWriter empty("v", 1, 10, 4);
  // With no value before it, EF gives only the no-value result at its time.
  empty.Sample(0, "EF");
  EXPECT_EQ(ReadAll(empty), (std::vector<std::string>{"2 0.0000 0", "0 0.0000 0"}));
  StreamWriter broken("v", 1, 10, 4);
  broken.Sample(0, "1.0");
  // Only one of a time's eight bytes is there, so the result is -1; a stream that ends right after
  // a text gives 0.
  broken.bytes.push_back(1);  // a time cut short
  const std::vector<std::string> r = ReadAll(broken);
  EXPECT_EQ(r.back(), "-1 0.0000 0");
}

}  // namespace
