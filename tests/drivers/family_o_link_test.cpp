// Family O: command lines, end marker, line take, detection and MONITOR,
// against scripted K76 meters sharing one line.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "drivers/family_o/k76_link.h"
#include "tests/drivers/fake_vxl_meter.h"

namespace {

// Several meters on one line: a command "<address char><rest>\n" is
// answered by the addressed meter.
class FakeK76Line : public K76Port, public K76PortSystem {
 public:
  // The defaults describe a meter that the detection accepts; a test changes only the field it is
  // about.
  struct Meter {
    std::string Revision = "REV 70125";
    std::string Presence = "2D";
    std::vector<std::string> Readings = {"+1.234E+0 VDC"};
  };
  std::map<int, Meter> Meters;
  std::vector<std::string> Sent;
  bool Broken = false;
  int Opens = 0;

  // Returns 0 at once when nothing is queued. A driver waiting for an answer gives up by its
  // clock, which the fixture replaces.
  int Read(uint8_t* buffer, int max) override {
    if (Broken) return -1;
    int n = 0;
    while (n < max && !queue_.empty()) buffer[n++] = queue_.front(), queue_.pop_front();
    return n;
  }
  // Collects bytes up to a line feed, so a command may arrive in several writes. The answer is
  // queued before the call returns.
  int Write(const uint8_t* data, int count) override {
    if (Broken) return -1;
    for (int i = 0; i < count; ++i) {
      if (data[i] != '\n') {
        line_ += static_cast<char>(data[i]);
        continue;
      }
      // Records the command without its line feed, even when no meter has that address.
      Sent.push_back(line_);
      Answer(line_);
      line_.clear();
    }
    return count;
  }
  void Purge() override { queue_.clear(); }
  // Only port 2 exists; attempts at other ports are counted too.
  K76Port* Open(int portIndex, int baud) override {
    ++Opens;
    return portIndex == 2 ? this : nullptr;
  }
  void Close(K76Port*) override {}

 private:
  void Put(const std::string& text) { queue_.insert(queue_.end(), text.begin(), text.end()); }
  void Answer(const std::string& line) {
    if (line.size() < 2) return;
    // Reverses the address character: '4' is 4 and 'C' is 12.
    int address = line[0] >= 'A' ? line[0] - 'A' + 10 : line[0] - '0';
    auto it = Meters.find(address);
    if (it == Meters.end()) return;
    std::string command = line.substr(1);
    if (command == "F") Put(it->second.Presence + "\n");
    // The revision ends with the marker 195, a reading with 196; the presence answer above has no
    // marker.
    if (command == "2F0") Put(it->second.Revision + "\n195\n");
    if (command == "1A2") {
      for (const std::string& reading : it->second.Readings) Put(reading + "\n");
      Put("196\n");
    }
  }
  std::string line_;
  std::deque<uint8_t> queue_;
};

class K76Test : public ::testing::Test {
 protected:
  void SetUp() override {
    oldClock_ = SetTickCountHook(vt_test::SteppingClock);
    SetK76PortSystem(&line);
    ResetK76State();
  }
  void TearDown() override {
    // The monitor closes while the fake line is still installed, since the line is a member and
    // goes away with the fixture.
    K76MonitorClose();
    ResetK76State();
    SetK76PortSystem(nullptr);
    SetTickCountHook(oldClock_);
  }
  FakeK76Line line;

 private:
  TickCountHook oldClock_ = nullptr;
};

TEST(K76Commands, AddressCharacters) {
  EXPECT_EQ(HexDigitChar(9), '9');
  EXPECT_EQ(HexDigitChar(10), 'A');
  EXPECT_EQ(HexDigitChar(15), 'F');
  EXPECT_EQ(HexDigitChar(16), '?');
  EXPECT_EQ(HexDigitChar(-1), '?');
  // An array rather than a pointer to a literal, because the address is written into it, at the
  // start of each of the two lines.
  char text[] = "0190\n0194";
  PlaceK76Address(text, 10);
  EXPECT_STREQ(text, "A190\nA194");
  EXPECT_EQ(BaudOfIndex(0), 4800);
  EXPECT_EQ(BaudOfIndex(1), 9600);
  EXPECT_EQ(BaudOfIndex(7), 19200);
}

TEST(K76Commands, EndMarkerNeedsItsOwnLine) {
  // The marker counts only between two line feeds: alone at the start, or without its own line
  // feed, it is not an end. Further line feeds after it do no harm.
  struct Case {
    const char* bytes;
    bool end;
  } cases[] = {
      {"1.0\n195\n", true}, {"1.0\r\n196\r\n", true}, {"1.0\n1955\n", false},
      {"195\n", false},     {"1.0\n195", false},      {"x\n195\n\n", true},
  };
  for (const Case& c : cases) {
    // The flag is global and would keep the 5 of an earlier case.
    K76().EndMarker = 0;
    TestEndMarker(reinterpret_cast<const uint8_t*>(c.bytes), static_cast<int>(strlen(c.bytes)));
    EXPECT_EQ(K76().EndMarker == 5, c.end) << c.bytes;
  }
}

TEST_F(K76Test, ThreeMetersAreFoundAndReadLive) {
  // Of the four meters, 13 fails by its presence answer. Meter 12 has no reading but still counts,
  // since detection asks for presence and revision only, and the lower-case "2d" of meter 4 is
  // accepted.
  line.Meters[1].Readings = {"+1.234E+0 VDC", "a reading line longer than twenty-nine characters"};
  line.Meters[4].Presence = "2d";
  line.Meters[4].Readings = {"-0.500E-3 ADC"};
  line.Meters[12].Readings = {};
  line.Meters[13].Presence = "3X";  // not a K76
  EXPECT_EQ(K76MonitorOpen(2, 1, 9), 3);
  EXPECT_EQ(K76().Devices[2], 12);
  // Rate 9 is sent as 5; the start commands go to every address.
  EXPECT_NE(std::find(line.Sent.begin(), line.Sent.end(), "0115"), line.Sent.end());
  char item[20];
  // A 1 as second argument fetches a new answer for the slot, a 0 takes the next line of it.
  EXPECT_EQ(K76Monitor(nullptr, 1, 0), 1);
  EXPECT_EQ(K76Monitor(item, 0, 0), 1);
  EXPECT_STREQ(item, "+1.234E+0 VDC");
  EXPECT_EQ(K76Monitor(item, 0, 0), 1);
  EXPECT_STREQ(item, "a reading line ");  // cut to 15
  EXPECT_EQ(K76Monitor(item, 0, 0), 1);
  // The end marker is handed out as a line of its own; only the call after it returns 0 and
  // empties the text.
  EXPECT_STREQ(item, "196");
  EXPECT_EQ(K76Monitor(item, 0, 0), 0);
  EXPECT_STREQ(item, "");
  EXPECT_EQ(K76Monitor(nullptr, 1, 1), 1);
  EXPECT_EQ(K76Monitor(item, 0, 1), 1);
  EXPECT_STREQ(item, "-0.500E-3 ADC");
  // Slot 1 is the second meter found, so the command carries address 4, not 1.
  EXPECT_EQ(line.Sent.back(), "41A2");
  // A slot outside the table names no device.
  EXPECT_EQ(K76Monitor(item, 0, 3), 0);
  EXPECT_EQ(K76Monitor(item, 1, -1), 0);
  EXPECT_EQ(K76Monitor(item, 0, 99), 0);
}

TEST_F(K76Test, ADemonstrationAnswersTheTwoMetersOfItsSettingsWithoutAPort) {
  // The demonstration settings measure two channels: a negative port gives
  // two simulated meters, read like real ones (mode code, reading, end
  // marker) at every refresh.
  EXPECT_EQ(K76MonitorOpen(-1, 1, 3), 2);
  EXPECT_EQ(line.Opens, 0);
  EXPECT_TRUE(line.Sent.empty());
  char item[20];
  for (int slot = 0; slot < 2; ++slot) {
    // The second round shows that a refresh fills the lines again after they were all taken.
    for (int refresh = 0; refresh < 2; ++refresh) {
      EXPECT_EQ(K76Monitor(nullptr, 1, slot), 1);
      std::vector<std::string> lines;
      while (K76Monitor(item, 0, slot) == 1) lines.push_back(item);
      // Must stop here on a wrong count, as the checks below index three lines.
      ASSERT_EQ(lines.size(), 3u) << slot;
      EXPECT_EQ(lines[0], slot == 0 ? "001" : "011");
      EXPECT_NE(lines[1].find(slot == 0 ? " VDC" : " VAC"), std::string::npos) << lines[1];
      EXPECT_EQ(lines[2], "196");
    }
  }
  EXPECT_EQ(K76Monitor(nullptr, 1, 2), 0) << "a third slot names no meter";
  EXPECT_TRUE(line.Sent.empty());
  K76MonitorClose();
  EXPECT_EQ(K76().DeviceCount, 0);
}

TEST_F(K76Test, SilenceOldRevisionsAndMissingRevisions) {
  // The fake line refuses port 5: -1 means no port, while an open port without meters gives 0.
  EXPECT_EQ(K76MonitorOpen(5, 1, 3), -1);
  EXPECT_EQ(K76MonitorOpen(2, 1, 3), 0);  // nobody on the line
  line.Meters[2].Revision = "REV ---";     // no digits: no answer, not too old
  // Naming the key is enough: the map creates a meter with default answers.
  line.Meters[3];
  EXPECT_EQ(K76MonitorOpen(2, 1, 3), 1);
  EXPECT_EQ(K76().Devices[0], 3);
  line.Meters[5].Revision = "REV 70119";
  // One revision that is too old ends the whole opening, so meter 3 is not kept either.
  EXPECT_EQ(K76MonitorOpen(2, 1, 3), -2);
  EXPECT_EQ(K76().DeviceCount, 0);
}

TEST_F(K76Test, APortErrorEndsTheFetch) {
  line.Meters[1];
  ASSERT_EQ(K76MonitorOpen(2, 1, 3), 1);
  line.Broken = true;
  // Starts non-empty so that the check below can tell a cleared text from an untouched one.
  char item[20] = "x";
  // The fetch still returns 1 for a known slot; the port error shows only when no line follows.
  EXPECT_EQ(K76Monitor(nullptr, 1, 0), 1);
  EXPECT_EQ(K76Monitor(item, 0, 0), 0);
  EXPECT_STREQ(item, "");
  line.Broken = false;
  K76MonitorClose();
  EXPECT_EQ(K76Monitor(nullptr, 1, 0), 1);  // no port: nothing fetched
  EXPECT_EQ(K76Monitor(item, 0, 0), 0);
}

}  // namespace
