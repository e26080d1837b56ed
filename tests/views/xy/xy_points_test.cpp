// The X-Y point store: the file build over the records, the live feed with
// its repeat test, the ring limits and the window start.
#include "tests/views/xy/xy_fake_host.h"

namespace xy_test {
namespace {

// Neighbouring records differ in both helpers: the ramp climbs by 100 and falls back to 0 after
// 2900, and the wave moves between -250 and 250. The repeat test therefore drops none of them.
SampleValue Ramp(int k) { return Reading(100.0 * (k % 30), 3); }
SampleValue Wave(int k) { return Reading(50.0 * ((k * 7) % 11) - 250, 3); }

// A ring of 10 holds 9 points, because equal head and tail mean an empty store and a tenth point
// would look the same. Reading stops at record 8 although 50 are there.
TEST_F(XyTest, FileBuildStoresAtMostOneLessThanThePointCount) {
  Settings().XyRecorder.PointCount = 10;
  host.Fill(50, Ramp, Wave);
  BuildXyRecPoints();
  EXPECT_EQ(Stored(), 9);
  EXPECT_EQ(XyState().LastRecordRead, 8);
  EXPECT_EQ(XyRings().Rings[0][0].RecordOffset, 0);
  EXPECT_EQ(XyRings().Rings[0][8].RecordOffset, 8);
  EXPECT_EQ(host.waitCursor, 0);
}

// Running out of records is a normal end, so the data is not closed as it is after a read error.
TEST_F(XyTest, FileBuildStopsAtTheEndOfAShortRecording) {
  host.Fill(5, Ramp, Wave);
  BuildXyRecPoints();
  EXPECT_EQ(Stored(), 5);
  EXPECT_EQ(XyState().LastRecordRead, 4);
  EXPECT_EQ(host.closePosts, 0);
}

// A point needs X and at least one Y. Record 1 has two Y values but no X and is left out; record 2
// has X and the second Y and is kept, leaving records 0, 2 and 3.
TEST_F(XyTest, RecordsWithoutXOrWithOneValueGiveNoPoint) {
  host.Fill(4, Ramp, Wave);
  host.records[1].values[0] = NoReading();  // no X, Y valid
  host.records[2].values[1] = NoReading();  // X alone
  ShowSlots({0, 1, 2});
  for (auto& r : host.records) r.values[2] = Reading(10, 3);
  host.records[1].values[2] = Reading(20, 3);
  host.records[2].values[2] = Reading(30, 3);  // X and Y2: two values
  BuildXyRecPoints();
  ASSERT_EQ(Stored(), 3);
  EXPECT_EQ(XyRings().Rings[0][1].RecordOffset, 2);
  EXPECT_EQ(XyRings().Rings[1][1].Value.State, kStateNoValue);
  EXPECT_EQ(Offset(1, 1), kXyNoPoint);  // the missing Y is no point
}

// A record whose values equal those of the last point is skipped. Y changes at record 3, which
// becomes the second point.
TEST_F(XyTest, RepeatedRecordsGiveOnePoint) {
  host.Fill(
      6, [](int) { return Reading(1000, 3); }, [](int k) { return Reading(k < 3 ? 5 : 6, 3); });
  BuildXyRecPoints();
  EXPECT_EQ(Stored(), 2);
  EXPECT_EQ(XyRings().Rings[0][1].RecordOffset, 3);
}

// X, Y1 and Y2 with Y1's field empty in a record: the empty field is no
// value of Y1, and X with Y2 still make the record's point.
TEST_F(XyTest, AnEmptyFieldBeforeAValidYStillGivesAPoint) {
  ShowSlots({0, 1, 2});
  host.Fill(3, Ramp, Wave);
  for (auto& r : host.records) r.values[2] = Reading(40, 3);
  host.records[1].values[2] = Reading(70, 3);
  host.records[1].values[1] = NoReading(kStateEmpty);
  BuildXyRecPoints();
  ASSERT_EQ(Stored(), 3);
  EXPECT_EQ(XyRings().Rings[0][1].RecordOffset, 1);
  EXPECT_EQ(XyRings().Rings[1][1].Value.State, kStateEmpty);
  EXPECT_EQ(XyRings().Rings[2][1].Value.Value, 70);
  EXPECT_EQ(Offset(1, 1), kXyNoPoint);  // Y1 draws no point there
  EXPECT_NE(Offset(2, 1), kXyNoPoint);  // Y2 does
}

TEST_F(XyTest, AnUndecodableFieldLeavesTheLaterSlotsEmpty) {
  ShowSlots({0, 1, 2});
  host.Fill(2, Ramp, Wave);
  for (auto& r : host.records) r.values[2] = Reading(40, 3);
  host.records[1].values[2] = Reading(70, 3);
  // Slots are read in order and reading stops at the failed field, so the valid channel 2 behind
  // it is not reached.
  host.undecodable = {{1, 1}};
  BuildXyRecPoints();
  // Record 1 has X only: no point, and nothing of record 0's values is
  // stored under its time.
  EXPECT_EQ(Stored(), 1);
  host.records[1].values[0] = Reading(900, 3);
  host.records[1].values[2] = Reading(800, 3);
  // With channel 2 ahead of the failing one, X and one Y are read before the stop, and that is
  // enough for a point. Its ring is still 2, since rings go by channel and not by slot.
  ShowSlots({0, 2, 1});
  BuildXyRecPoints();
  ASSERT_EQ(Stored(), 2);
  EXPECT_EQ(XyRings().Rings[2][1].Value.Value, 800);
}

// The four points from before the failing record stay, and the wait cursor is taken back on this
// path too.
TEST_F(XyTest, AReadErrorEndsTheBuildAndClosesTheData) {
  host.Fill(20, Ramp, Wave);
  host.failing = {4};
  BuildXyRecPoints();
  EXPECT_EQ(Stored(), 4);
  EXPECT_EQ(host.closePosts, 1);
  EXPECT_EQ(host.waitCursor, 0);
}

// Record 5 has no X and gives no point, so the cursor falls on the next one: index 5, which holds
// record 6.
TEST_F(XyTest, CursorPointIsTheFirstPointAtTheSharedCursor) {
  host.Fill(20, Ramp, Wave);
  host.records[5].values[0] = NoReading();
  RowCursor().RecordOffset = 5;
  BuildXyRecPoints();
  EXPECT_EQ(XyState().CursorPoint, 5);
  EXPECT_EQ(XyRings().Rings[0][5].RecordOffset, 6);
}

TEST_F(XyTest, CalculatedSlotIsEvaluatedFromTheRecord) {
  ShowSlots({0, 10});
  host.Fill(
      3, [](int k) { return Reading(1000 + k, 3); }, Wave);
  BuildXyRecPoints();
  ASSERT_EQ(Stored(), 3);
  // The last record's X is 1002, and the host's calculated channel doubles it.
  EXPECT_EQ(XyRings().Rings[11][2].Value.Value, 2004);
}

// Live feed ------------------------------------------------------------------

class XyLiveTest : public XyTest {
 protected:
  // Live mode with channels 0 and 1 active; without a value set by the test, every reading is
  // empty of values.
  void SetUp() override {
    XyTest::SetUp();
    host.fileMode = 0;
    host.mask = 0x3;
    for (SampleValue& v : now) v = NoReading();
  }
  // Returns 1 when the reading became a point and 0 when it was dropped.
  int Add(double t) { return AddXyLivePoint(now, t, host.mask); }
  SampleValue now[kInputChannels];
};

TEST_F(XyLiveTest, RepeatedReadingsAddNoPoint) {
  now[0] = Reading(1000, 3);
  now[1] = Reading(200, 3);
  EXPECT_EQ(Add(1), 1);
  EXPECT_EQ(Add(2), 0);
  // Value and text are as before, yet a new coupling makes it a different reading.
  now[1] = Reading(200, 3, kStateValid, 'A');  // the coupling alone changes
  EXPECT_EQ(Add(3), 1);
  now[2] = Reading(300, 3);  // a channel outside the active mask
  EXPECT_EQ(Add(4), 0);
  EXPECT_EQ(Stored(), 2);
}

// The first reading is stored even without values, so that the store is no longer empty; the next
// one is dropped.
TEST_F(XyLiveTest, ReadingsWithoutValuesAreDroppedUnlessTheStoreIsEmpty) {
  EXPECT_EQ(Add(1), 1);
  EXPECT_EQ(Add(2), 0);
  EXPECT_EQ(Stored(), 1);
}

TEST_F(XyLiveTest, TheStoreKeepsTheLastNMinusOneReadings) {
  Settings().XyRecorder.PointCount = 10;
  for (int k = 0; k < 25; ++k) {
    now[0] = Reading(100 + k, 3);
    ASSERT_EQ(Add(k), 1);
  }
  EXPECT_EQ(Stored(), 9);
  const XyRecState& s = XyState();
  EXPECT_EQ(XyRings().Rings[0][s.Tail].Time, 16);
  // Head is the next free place, so the newest point lies before it, wrapping to 9 when head is 0.
  // Of the 25 readings the last nine remain, times 16 to 24.
  EXPECT_EQ(XyRings().Rings[0][s.Head == 0 ? 9 : s.Head - 1].Time, 24);
}

// Head 40 lies outside a ring of 10, so the store must restart at 0 when the count changes, or the
// indices would no longer fit.
TEST_F(XyLiveTest, AChangedPointCountEmptiesTheStore) {
  for (int k = 0; k < 40; ++k) {
    now[0] = Reading(100 + k, 3);
    Add(k);
  }
  ASSERT_EQ(XyState().Head, 40);
  Settings().XyRecorder.PointCount = 10;
  now[0] = Reading(5, 3);
  EXPECT_EQ(Add(50), 1);
  EXPECT_EQ(XyState().Head, 1);
  EXPECT_EQ(XyState().Tail, 0);
  BuildXyRecPoints();  // walks the range 0 .. 1 and ends
  EXPECT_NE(Offset(0, 0), kXyNoPoint);
}

// Head stays 0, so the provisional point is not counted as stored.
TEST_F(XyLiveTest, EmptyStoreBuildsOneProvisionalPointFromThePublishedValues) {
  host.published[0] = Reading(1500, 4);
  host.published[1] = NoReading();
  BuildXyRecPoints();
  EXPECT_EQ(XyState().Head, 0);
  EXPECT_EQ(XyRings().Rings[0][0].Value.Value, 1500);
  EXPECT_EQ(XyRings().Rings[1][0].Value.State, kStateEmpty);
  EXPECT_EQ(ChannelScales().Channels[0].FullScale, 3);
}

// The first build evaluates two points, the next one just the added point. The rebuild flag makes
// all three be evaluated again, 3 + 3 = 6.
TEST_F(XyLiveTest, CalculatedValuesAreEvaluatedOnlyForNewPoints) {
  ShowSlots({0, 10});
  host.mask = 1;
  now[0] = Reading(100, 3);
  Add(1);
  now[0] = Reading(200, 3);
  Add(2);
  BuildXyRecPoints();
  EXPECT_EQ(host.evaluations, 2);
  now[0] = Reading(300, 3);
  Add(3);
  BuildXyRecPoints();
  EXPECT_EQ(host.evaluations, 3);
  EXPECT_EQ(XyRings().Rings[11][2].Value.Value, 600);
  XyState().CalcRebuild = 1;
  BuildXyRecPoints();
  EXPECT_EQ(host.evaluations, 6);
}

// Window start ---------------------------------------------------------------

TEST_F(XyTest, ClampXyWindowStart) {
  // A window of 1000 holds 999 points, so the last useful start in 2000 records is 2000 - 999 =
  // 1001. A recording shorter than the window starts at 0, whatever was asked for.
  struct Case {
    int records, n, start, expected;
  } cases[] = {{50, 100, 10, 0}, {50, 100, -3, 0}, {2000, 1000, 1500, 1001}, {2000, 1000, 700, 700}};
  for (const Case& c : cases) {
    host.Fill(c.records, Ramp, Wave);
    Settings().XyRecorder.PointCount = c.n;
    host.viewPosition = c.start;
    ClampXyWindowStart();
    EXPECT_EQ(host.viewPosition, c.expected) << c.records << " " << c.start;
  }
}

// The list follows the order of the slots, not the channel numbers, and includes calculated
// channels such as 12.
TEST_F(XyTest, ListChannelsAreTheShownSlotsWithTheMainValue) {
  ShowSlots({3, 12, 1});
  ViewChannelSlot out[kXySlots] = {};
  ASSERT_EQ(GetXyListChannels(out), 3);
  EXPECT_EQ(out[1].Channel, 12);
  EXPECT_EQ(out[1].SubValue, 1);
}

}  // namespace
}  // namespace xy_test
