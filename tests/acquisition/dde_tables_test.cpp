/*
 * Checks the shared DDE tables: name matching, the text slots of the items, the conversation and
 * link lists, and the decision whether a changed value goes out to a link. The tables are one
 * global state reached through Dde(), so the fixture resets them before a test and the tests don't
 * depend on their order. A test adds conversations or links, sets a link's waiting state by hand
 * where an acknowledgement would be outstanding, and then asks what would be sent or which link is
 * found. No DDE message is exchanged; handles are plain numbers.
 */
#include "acquisition/dde_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class DdeTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDde(); }
  // The braces zero the remaining fields, so a new link is neither waiting nor pending.
  static DdeLink Link(DdeHandle server, int item, int ack = 1, int deferred = 0) {
    DdeLink l{};
    l.Server = server;
    l.Client = server + 1000;
    l.Item = item;
    l.AckRequested = ack;
    l.Deferred = deferred;
    l.Format = 1;
    return l;
  }
};

TEST_F(DdeTablesTest, Names) {
  struct Case {
    const char* name;
    int item;
  } items[] = {{"CH1", 0}, {"ch2", 1}, {"XCH2Y", 1}, {"CH12", 0}, {"CH4", 3}, {"CH5", -1},
               {"", -1},   {"xxxxxxxCH1", -1}, {"abcdCH3", 2}};
  // The item is the digit after CH less one, in either case: CH12 counts as CH1 and gives 0. The
  // position matters too: CH is found at offset 4 but not at offset 7.
  for (const Case& c : items) EXPECT_EQ(DdeItemIndex(c.name), c.item) << c.name;
  EXPECT_TRUE(DdeServiceMatches("Veltrano"));
  EXPECT_TRUE(DdeServiceMatches(""));
  EXPECT_FALSE(DdeServiceMatches("VELTRAN"));
  EXPECT_TRUE(DdeTopicMatches("value"));
  // An empty topic matches, while one letter more or less than the full word fails, so this is no
  // prefix comparison.
  EXPECT_TRUE(DdeTopicMatches(""));
  EXPECT_FALSE(DdeTopicMatches("VALUES"));
  EXPECT_FALSE(DdeTopicMatches("VAL"));
}

TEST_F(DdeTablesTest, SlotsAndBodies) {
  EXPECT_STREQ(DdeSlotText(0), " ");
  uint8_t body[64];
  // One blank, CR, LF and the closing NUL make the four bytes.
  ASSERT_EQ(DdeTextBody(DdeSlotText(0), body, sizeof body), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(body), 4), std::string(" \r\n\0", 4));
  const char poke[] = "12.5\r\nmore text";
  DdePokeSlot(1, poke, sizeof poke);
  EXPECT_STREQ(DdeSlotText(1), "12.5");
  // The length 40 leaves out the literal's NUL, so the copy has to stop by count; 29 characters
  // remain.
  DdePokeSlot(2, "0123456789012345678901234567890123456789", 40);
  EXPECT_EQ(strlen(DdeSlotText(2)), 29u);
  DdeSetSlot(3, " 1.234");
  const size_t n = DdeTableBody(DdeSlotText(3), body, sizeof body);
  // 13 bytes of head, six characters and a NUL: 20.
  ASSERT_EQ(n, 20u);
  const uint8_t head[] = {16, 0, 4, 0, 1, 0, 1, 0, 2, 0, 7, 0, 6};
  EXPECT_EQ(memcmp(body, head, sizeof head), 0);
  EXPECT_EQ(memcmp(body + 13, " 1.234", 7), 0);
  // "abc" needs 3 + 2 + 1 = 6 bytes; with room for 5 the result is 0, not a shortened body.
  EXPECT_EQ(DdeTextBody("abc", body, 5), 0u);
}

TEST_F(DdeTablesTest, ConversationAndLinkLimits) {
  for (int i = 0; i < kDdeConversations; ++i) EXPECT_EQ(DdeAddConversation(100 + i, 1), 0);
  EXPECT_EQ(DdeAddConversation(200, 1), -1);  // the eleventh
  EXPECT_EQ(DdeAddLink(Link(100, 0)), kDdeLinkAdded);
  EXPECT_EQ(DdeAddLink(Link(100, 0)), kDdeLinkDuplicate);
  EXPECT_EQ(DdeAddLink(Link(100, -1)), kDdeLinkInvalid);
  // Starts at 1 because the link of server 100 is already in the table. The other 29 take servers
  // 101 to 107 with four items and 108 with one, so the pair 109/3 below is new and is refused for
  // lack of room, not as a duplicate.
  int added = 1;
  for (int s = 101; added < kDdeLinks; ++s)
    for (int item = 0; item < kDdeItems && added < kDdeLinks; ++item, ++added)
      ASSERT_EQ(DdeAddLink(Link(s, item)), kDdeLinkAdded);
  EXPECT_EQ(DdeAddLink(Link(109, 3)), kDdeLinksFull);  // the 31st
  int released = 0;
  // Static, so that the lambda can reach the counter without capturing anything.
  static int* counter;
  counter = &released;
  Dde().Links[0].Waiting = 1;
  DdeRemoveConversation(100, [](const DdeLink&) { ++*counter; });
  EXPECT_EQ(released, 1);
  EXPECT_EQ(Dde().ConversationCount, kDdeConversations - 1);
  EXPECT_EQ(Dde().LinkCount, kDdeLinks - 1);
  EXPECT_EQ(DdeRemoveLinks(101, 2, nullptr), 1);
  // Item -1 stands for whatever items the server still has: three, after item 2 went above.
  EXPECT_EQ(DdeRemoveLinks(101, -1, nullptr), 3);
}

TEST_F(DdeTablesTest, AWaitingLinkGetsNoSecondMessage) {
  ASSERT_EQ(DdeAddLink(Link(1, 0)), kDdeLinkAdded);
  DdeLink& l = Dde().Links[0];
  EXPECT_EQ(DdeUpdateLink(l), DdeSend::Data);
  l.Waiting = 1;
  l.WaitAtom = 77;
  // Two more values while the acknowledgement is out: nothing is sent and the
  // waiting atom stays; the link remembers that a newer value is due.
  EXPECT_EQ(DdeUpdateLink(l), DdeSend::Skip);
  EXPECT_EQ(DdeUpdateLink(l), DdeSend::Skip);
  EXPECT_EQ(l.WaitAtom, 77u);
  EXPECT_EQ(l.Pending, 1);
  EXPECT_EQ(DdeFindWaitingLink(1, 0), &l);
  EXPECT_EQ(DdeFindWaitingLink(1, 1), nullptr);
  // Once the wait is over, the next update sends again and clears Pending.
  l.Waiting = 0;
  EXPECT_EQ(DdeUpdateLink(l), DdeSend::Data);
  EXPECT_EQ(l.Pending, 0);
  ASSERT_EQ(DdeAddLink(Link(2, 1, 0, 1)), kDdeLinkAdded);
  EXPECT_EQ(DdeUpdateLink(Dde().Links[1]), DdeSend::Notice);
}

// Two acknowledged links of one conversation wait at once: each
// acknowledgement reaches the link of the item it names, in whatever order
// they come, and each link has a timer of its own.
TEST_F(DdeTablesTest, AcknowledgementsAreMatchedByTheirItem) {
  ASSERT_EQ(DdeAddLink(Link(1, 0)), kDdeLinkAdded);
  ASSERT_EQ(DdeAddLink(Link(1, 1)), kDdeLinkAdded);
  // Item 1 is also linked in conversation 2, so a search by item alone would find the wrong link.
  ASSERT_EQ(DdeAddLink(Link(2, 1)), kDdeLinkAdded);
  for (int i = 0; i < 3; ++i) Dde().Links[i].Waiting = 1;
  EXPECT_EQ(DdeFindWaitingLink(1, 1), &Dde().Links[1]);
  EXPECT_EQ(DdeFindWaitingLink(1, 0), &Dde().Links[0]);
  EXPECT_EQ(DdeFindWaitingLink(2, 1), &Dde().Links[2]);
  EXPECT_EQ(DdeFindWaitingLink(2, 0), nullptr);
  Dde().Links[1].Waiting = 0;
  EXPECT_EQ(DdeFindWaitingLink(1, 1), nullptr);
  for (int item = 0; item < kDdeItems; ++item) {
    EXPECT_NE(DdeAckTimerId(item), 0u) << item;
    EXPECT_EQ(DdeAckTimerItem(DdeAckTimerId(item)), item);
  }
  // The valid ids run from 1 to kDdeItems; the numbers on either side belong to no item.
  EXPECT_EQ(DdeAckTimerItem(0), -1);
  EXPECT_EQ(DdeAckTimerItem(kDdeItems + 1), -1);
}

}  // namespace
