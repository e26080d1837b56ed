// The slide show's timing and navigation, and the texts and prices its
// pages show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/frame/core/demo_pages.h"

namespace {

// Notes what the show asks for and answers from its fields, so a test steers the show by setting
// dealers or tour. The button states start as true, so a false in a test proves that the show
// switched them off.
class RecordingPageHost : public PageShowHost {
 public:
  void DrawPage(int page) override { drawn.push_back(page); }
  void EnableButtons(bool b, bool n) override {
    back = b;
    next = n;
  }
  void Beep(int type) override { beeps.push_back(type); }
  bool OpenDealerList() override { return dealers; }
  void CloseDealerList() override { ++listClosed; }
  void DestroyButtons() override { buttonsGone = true; }
  bool HasTour() override { return tour; }
  void StartTour(uint32_t) override { tourStarted = true; }

  std::vector<int> drawn, beeps;
  bool back = true, next = true, dealers = false, tour = true, buttonsGone = false, tourStarted = false;
  int listClosed = 0;
};

// Ticks every 100 ms from start until the show gives something other than
// 0; returns that code and the time it came at.
int RunUntilCode(PageShow& show, PageShowHost& host, uint32_t start, uint32_t* at) {
  // Gives up after 60 s of show time and returns -1, leaving *at as it was.
  for (uint32_t t = start; t < start + 60000; t += 100) {
    int code = PageShowTick(show, host, t);
    if (code != kDemoContinue) {
      *at = t;
      return code;
    }
  }
  return -1;
}

TEST(DemoPages, DefaultTimingZoomsHoldsAndEnds) {
  PageShow show;
  RecordingPageHost host;
  StartPageShow(show, 'I');
  const uint32_t start = 1000;
  ASSERT_EQ(ShowDemoPage(show, host, 0, start), kDemoContinue);
  EXPECT_FALSE(host.back);
  EXPECT_FALSE(host.next);
  uint32_t at = 0;
  // Ticks begin 100 ms after start because ShowDemoPage has already drawn page 0 at start itself.
  // Page 4 then comes at 400 ms, page 5 at 2400 ms and the tour at 6400 ms.
  EXPECT_EQ(RunUntilCode(show, host, start + 100, &at), kDemoTourBegins);
  EXPECT_EQ(host.drawn, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // 4 x 100 ms, then 2 s on page 4 and 4 s on page 5.
  EXPECT_EQ(at - start, 6400u);
  EXPECT_TRUE(host.buttonsGone);
  EXPECT_TRUE(host.tourStarted);
  EXPECT_EQ(PageShowTick(show, host, at + 100), kDemoContinue);  // the tour's now

  PageShow noTour;
  RecordingPageHost alone;
  alone.tour = false;
  StartPageShow(noTour, 'K');
  ShowDemoPage(noTour, alone, 0, 0);
  // Without a tour the same run ends with another code, and the buttons stay.
  EXPECT_EQ(RunUntilCode(noTour, alone, 100, &at), kDemoPagesDone);
  EXPECT_FALSE(alone.buttonsGone);
}

TEST(DemoPages, RepeatsJumpBackThenGoOn) {
  PageShow show;
  RecordingPageHost host;
  StartPageShow(show, 'I');
  // Page 2 goes back to page 1 twice (relative jump) before going on.
  show.pages[2].repeat = 2;
  // Counted from the page itself: 2 - 1 = 1.
  show.pages[2].jump = -1;
  ShowDemoPage(show, host, 0, 0);
  uint32_t at;
  RunUntilCode(show, host, 100, &at);
  // The repeat count is the number of jumps, not of showings, so a repeat of 2 shows page 2 three
  // times.
  EXPECT_EQ(host.drawn, (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3, 4, 5}));
}

TEST(DemoPages, NavigationStopsPendingChangesAndEndsPastTheCount) {
  PageShow show;
  RecordingPageHost host;
  StartPageShow(show, 'I');
  // Links the pages 1 to 4 to 5 for the next button, and 5 to 4 for the back button.
  show.pages[4].next = 5;
  show.pages[5].back = 4;
  show.pages[1].next = 4;
  ShowDemoPage(show, host, 1, 0);
  EXPECT_TRUE(host.next);
  // true steps to the next page, false to the page before.
  EXPECT_EQ(PageShowNavigate(show, host, true, 50), kDemoContinue);
  EXPECT_EQ(show.current, 4);
  // Page 4's time was -20: after a manual step it changes no more by itself.
  EXPECT_FALSE(show.hasNextTime);
  // Far later than any page time, so a change still pending would show here.
  EXPECT_EQ(PageShowTick(show, host, 100000), kDemoContinue);
  EXPECT_EQ(show.current, 4);
  EXPECT_EQ(PageShowNavigate(show, host, false, 100), kDemoContinue);  // page 4 has no back page
  EXPECT_EQ(show.current, 4);
  EXPECT_EQ(PageShowNavigate(show, host, true, 100), kDemoContinue);
  EXPECT_EQ(show.current, 5);
  // Page -1 cannot be shown, so the show gives its end code.
  EXPECT_EQ(ShowDemoPage(show, host, -1, 100), kDemoEnd);
}

TEST(DemoPages, DealerPageFallsBackToItsNextPage) {
  PageShow show;
  RecordingPageHost host;
  StartPageShow(show, 'I');
  // Adds pages up to number 7 as copies of page 5. Only page 6 asks the host for the dealer list;
  // when that fails, its next page is shown instead.
  show.pages.resize(8, show.pages[5]);
  show.pages[6].next = 7;
  EXPECT_EQ(ShowDemoPage(show, host, 6, 0), kDemoContinue);
  EXPECT_EQ(show.current, 7);
  host.dealers = true;
  EXPECT_EQ(ShowDemoPage(show, host, 6, 0), kDemoContinue);
  EXPECT_EQ(show.current, 6);
  EXPECT_EQ(ShowDemoPage(show, host, 7, 0), kDemoContinue);
  // Leaving page 6 closes the list. The count is 1, so the failed opening before it closed
  // nothing.
  EXPECT_EQ(host.listClosed, 1);
}

// Decimals that are all zero become one dash each, and rounding comes before grouping: 999.95 with
// one decimal becomes 1000, hence "1.000,-". The limit applies to the price scaled by its
// decimals: 40000000.0 with two gives 4000000000 and still fits, while 40000000.01 gives
// 4000000001 and turns into stars.
TEST(DemoPrices, Formats) {
  const struct {
    double price;
    int decimals;
    char thousand;
    const char* text;
  } cases[] = {
      {1234.5, 2, '.', "1.234,50"},    {1234.5, 2, 0, "1234,50"},       {12.0, 2, '.', "12,--"},
      {0.0, 0, '.', "0"},              {0.004, 2, '.', "0,--"},         {0.005, 2, '.', "0,01"},
      {1234567.0, 0, '.', "1.234.567"}, {999.95, 1, '.', "1.000,-"},    {1.05, 1, 0, "1,1"},
      {-0.01, 2, '.', "*****"},        {40000000.0, 2, 0, "40000000,--"}, {40000000.01, 2, 0, "*****"},
      {400000000.0, 0, 0, "400000000"}, {400000001.0, 1, 0, "*****"},   {1e300, 0, 0, "*****"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDemoPrice(c.price, c.decimals, ',', c.thousand), c.text) << c.price << " " << c.decimals;
  // NaN compares false with every limit, so a plain range check would not catch it.
  EXPECT_EQ(FormatDemoPrice(std::nan(""), 2, ',', 0), "*****");
}

// One dealer and two items. Position 1 shows item 1 and position 99 shows item 0, so a mix-up of
// position and item gives the wrong price.
class DemoTexts : public testing::Test {
 protected:
  void SetUp() override {
    strcpy(data->distributor, "Northfield");
    strcpy(data->currency, "EUR");
    data->currencyDecimals = 2;
    data->locale.decimal = ',';
    data->locale.thousand = '.';
    // Prices are shown only with a valid date, so the fixture needs a year.
    data->priceDate.year = 2099;
    data->dealerCount = 1;
    strcpy(data->dealers[0].name, "First Dealer");
    strcpy(data->dealers[0].lines[0], "Street 1");
    data->itemCount = 2;
    data->prices[1] = 99.5;
    data->itemAtPosition[1] = 1;
    data->itemAtPosition[99] = 0;
    data->prices[0] = 5;
  }
  std::string Text(int id, const std::string& loaded = "") {
    std::string out;
    return ComposeDemoText(id, loaded, *data, 0, &out) ? out : "<none>";
  }
  std::unique_ptr<DealerData> data{new DealerData};
};

TEST_F(DemoTexts, DistributorCurrencyDealerAndPrices) {
  EXPECT_EQ(Text(10, "Sold by %c"), "Sold by Northfield");
  EXPECT_EQ(Text(10, "Prices in %s"), "Prices in EUR");
  EXPECT_EQ(Text(10, "%c: %s, %s"), "Northfield: EUR, EUR");
  // Language texts are never formats: other conversions stay as they are.
  EXPECT_EQ(Text(10, "%d %n %x %%"), "%d %n %x %%");
  EXPECT_EQ(Text(10, ""), "<none>");
  EXPECT_EQ(Text(-1000), "First Dealer");
  EXPECT_EQ(Text(-1001), "Street 1");
  // The second address line, which SetUp leaves unfilled.
  EXPECT_EQ(Text(-1002), "<none>");
  // Id -1 is position 1, so item 1 at 99.5; id -99 is the last position, so item 0 at 5.
  EXPECT_EQ(Text(-1), "99,50");
  EXPECT_EQ(Text(-99), "5,--");
  EXPECT_EQ(Text(-2), "<none>");
  // Position 100 does not exist.
  EXPECT_EQ(Text(-100), "<none>");
  EXPECT_EQ(Text(-1008), "<none>");
  EXPECT_EQ(Text(-5000), "<none>");
}

TEST_F(DemoTexts, WithoutDealerFileTheirElementsDisappear) {
  ClearDealerData(*data);
  // A text whose placeholder has no value disappears whole instead of showing a gap; a text
  // without placeholders stays.
  EXPECT_EQ(Text(10, "Sold by %c"), "<none>");
  EXPECT_EQ(Text(10, "Prices in %s"), "<none>");
  EXPECT_EQ(Text(10, "Plain"), "Plain");
  EXPECT_EQ(Text(-1000), "<none>");
  EXPECT_EQ(Text(-1), "<none>");
}

TEST_F(DemoTexts, PricesNeedAValidDate) {
  // The only change from the data that gives "99,50" for the same id.
  data->priceDate.year = 0;
  EXPECT_EQ(Text(-1), "<none>");
}

}  // namespace
