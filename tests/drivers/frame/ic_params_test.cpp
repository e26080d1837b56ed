// The script parameter block and the hold after a failed script run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/frame/core/ic_params.h"

namespace {

std::vector<std::string> Entries(const IcParamBlock& b) {
  std::vector<std::string> out;
  for (int at = 0; at < b.length;) {
    std::string s(b.bytes + at);
    out.push_back(s);
    at += static_cast<int>(s.size()) + 1;
  }
  return out;
}

TEST(IcParamBlock, PacksNamesAndValues) {
  const IcParam p[] = {{"ComPar_port", 0, nullptr, 3}, {"text", 1, "a b", 0}, {"neg", 0, nullptr, -7},
                       {nullptr, 0, nullptr, 0}, {"after", 0, nullptr, 1}};
  IcParamBlock b;
  EXPECT_EQ(BuildIcParamBlock(p, 5, b), 3);
  EXPECT_EQ(Entries(b), (std::vector<std::string>{"ComPar_port", "3", "text", "a b", "neg", "-7"}));
}

TEST(IcParamBlock, Limits) {
  // 51 parameters: only the first 50 go.
  std::vector<IcParam> many(51, IcParam{"p", 0, nullptr, 1});
  IcParamBlock b;
  EXPECT_EQ(BuildIcParamBlock(many.data(), 51, b), 50);

  // A name of 50 characters ends the list before it; 49 still goes.
  const std::string n49(49, 'a'), n50(50, 'b');
  const IcParam names[] = {{n49.c_str(), 0, nullptr, 1}, {n50.c_str(), 0, nullptr, 2}, {"x", 0, nullptr, 3}};
  EXPECT_EQ(BuildIcParamBlock(names, 3, b), 1);

  // The block stays under 2000 bytes: an entry that would make it 2000 is
  // left out, one that makes it 1999 goes.
  const std::string big(1993, 'v');  // "n" 0 big 0: 1996 bytes
  const IcParam full[] = {{"n", 1, big.c_str(), 0}, {"mm", 1, "", 0}};
  EXPECT_EQ(BuildIcParamBlock(full, 2, b), 1);
  EXPECT_EQ(b.length, 1996);
  const IcParam fits[] = {{"n", 1, big.c_str(), 0}, {"m", 1, "", 0}};
  EXPECT_EQ(BuildIcParamBlock(fits, 2, b), 2);
  EXPECT_EQ(b.length, 1999);
}

TEST(IcCheckState, FailedRunHoldsFiveSecondsThenClearsOnce) {
  IcState ic;
  bool lampOff = true;
  EXPECT_EQ(CheckIcState(ic, 100, &lampOff), 0);
  EXPECT_FALSE(lampOff);
  ic.state = 1;
  NoteIcFailure(ic, 100);
  EXPECT_EQ(CheckIcState(ic, 200, &lampOff), 1);  // script mode before ready: usable
  ic.state = 2;
  EXPECT_EQ(CheckIcState(ic, 200, &lampOff), 0);
  EXPECT_EQ(CheckIcState(ic, 5099, &lampOff), 0);
  EXPECT_FALSE(lampOff);
  EXPECT_EQ(CheckIcState(ic, 5100, &lampOff), 1);
  EXPECT_TRUE(lampOff);
  EXPECT_EQ(CheckIcState(ic, 5101, &lampOff), 1);
  EXPECT_FALSE(lampOff);
  // A failure at tick 0 still counts, across the tick counter's wrap.
  NoteIcFailure(ic, 0);
  EXPECT_EQ(ic.failureTick, 0xffffffffu);
  EXPECT_EQ(CheckIcState(ic, 4000, &lampOff), 0);
  EXPECT_EQ(CheckIcState(ic, 4999, &lampOff), 1);
  // The guard refuses a nested check.
  NoteIcFailure(ic, 10);
  ic.checkGuard = 1;
  EXPECT_EQ(CheckIcState(ic, 100000, &lampOff), 0);
}

}  // namespace
