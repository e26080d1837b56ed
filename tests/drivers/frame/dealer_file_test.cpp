// The dealer and price file: what a sound file gives, and every way a file
// is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/le_bytes.h"
#include "drivers/frame/core/dealer_file.h"
#include "tests/drivers/frame/dealer_file_writer.h"
#include "tests/test_support.h"

namespace {

// A builder describes a dealer file, its bytes are written to a temporary folder as VELTRANO.CNF,
// and the loader fills a DealerData that the tests read back. Load does all of this for a
// described file; the damage tests build the bytes once, change them and call Write and LoadFile
// themselves. A refused file must return 0 and leave the data empty, which ExpectCleared checks.
// Today's date is passed in and fixed here, so the price date rule does not depend on the clock.
const CnfDate kToday = {2026, 6, 15};

// One DealerData serves all loads of a test, so a refusal after a good load also shows that the
// old contents were removed.
class DealerFile : public testing::Test {
 protected:
  void Write(const std::vector<uint8_t>& bytes) {
    vt_test::WriteBytes(dir.File("VELTRANO.CNF"), std::string(bytes.begin(), bytes.end()));
  }
  int Load(const DealerFileFixture& fixture, CnfDate today = kToday) {
    Write(fixture.Build());
    return LoadFile(today);
  }
  int LoadFile(CnfDate today = kToday) {
    CnfLocale locale;
    // One digit differs from the two that most currency texts here lead to, so a test can tell the
    // locale's value from the file's.
    locale.currencyDigits = 1;
    return LoadLocaleAndCnf(folder().c_str(), locale, today, *data);
  }
  std::string folder() const { return dir.File(""); }
  // Checks samples from each group of fields. Position 1 is the first in the display order, and -1
  // there means that no item is shown.
  void ExpectCleared() {
    EXPECT_STREQ(data->distributor, "");
    EXPECT_STREQ(data->currency, "");
    EXPECT_EQ(data->itemCount, 0);
    EXPECT_EQ(data->dealerCount, 0);
    EXPECT_STREQ(data->distributorText[0][0], "");
    EXPECT_EQ(data->itemAtPosition[1], -1);
  }

  vt_test::TempDir dir;
  std::unique_ptr<DealerData> data{new DealerData};
};

TEST_F(DealerFile, SoundFileGivesEveryField) {
  DealerFileFixture f;
  f.names.push_back({});  // language 1 names all fall back
  // An empty name and a missing one differ: item 0 has an empty name here, while item 2 is not
  // listed at all.
  f.names.push_back({"", "Kabel"});
  // Only item 0 is named in language 3, so the rest come from the default language.
  f.names.push_back({"M3"});
  ASSERT_EQ(Load(f), 1);
  EXPECT_STREQ(data->distributor, "Northfield Instruments");
  EXPECT_STREQ(data->currency, "EUR");
  EXPECT_EQ(data->currencyDecimals, 2);
  // The year lies far after the fixed today, so the date is kept.
  EXPECT_EQ(data->priceDate.year, 2099);
  EXPECT_EQ(data->priceDate.month, 12);
  EXPECT_EQ(data->priceDate.day, 31);
  EXPECT_STREQ(data->distributorText[0][0], "Line one");
  EXPECT_STREQ(data->distributorText[0][1], "Line two");
  EXPECT_STREQ(data->distributorText[1][0], "Zeile eins");
  // Languages without text show the default language's lines.
  EXPECT_STREQ(data->distributorText[5][1], "Line two");
  ASSERT_EQ(data->dealerCount, 2);
  EXPECT_STREQ(data->dealers[0].name, "First Dealer");
  EXPECT_STREQ(data->dealers[0].lines[1], "12345 Town");
  EXPECT_STREQ(data->dealers[0].lines[2], "Phone 1");
  EXPECT_STREQ(data->dealers[0].lines[3], "");
  ASSERT_EQ(data->itemCount, 3);
  EXPECT_DOUBLE_EQ(data->prices[0], 1234.5);
  // Items count from 0 and positions from 1, so position 0 can mean not shown. Item 2 comes first
  // and item 0 second; item 1 is in no place.
  EXPECT_EQ(data->positionOfItem[2], 1);
  EXPECT_EQ(data->positionOfItem[0], 2);
  EXPECT_EQ(data->positionOfItem[1], 0);
  // The same order seen from the other side: each shown item's position leads back to it, and the
  // place after the last holds -1.
  EXPECT_EQ(data->itemAtPosition[1], 2);
  EXPECT_EQ(data->itemAtPosition[2], 0);
  EXPECT_EQ(data->itemAtPosition[3], -1);
  EXPECT_STREQ(data->items[0][0].name, "Meter");
  // Names without an offset take the default language's; an empty name
  // that has an offset stays empty.
  EXPECT_STREQ(data->items[1][2].name, "Case");
  EXPECT_STREQ(data->items[2][0].name, "");
  EXPECT_STREQ(data->items[2][1].name, "Kabel");
  EXPECT_STREQ(data->items[3][0].name, "M3");
  EXPECT_STREQ(data->items[3][1].name, "Cable");
  EXPECT_STREQ(data->items[7][2].text, "A hard case");
  EXPECT_STREQ(data->items[0][1].text, "");
}

TEST_F(DealerFile, DefaultLanguageFillsTheOthers) {
  DealerFileFixture f;
  // With default language 1, missing texts come from the second set, while language 0 keeps its
  // own names.
  f.language = 1;
  f.names = {{"Meter", "Cable", "Case"}, {"Messgerät", "Kabel", "Koffer"}};
  ASSERT_EQ(Load(f), 1);
  EXPECT_STREQ(data->distributorText[4][0], "Zeile eins");
  EXPECT_STREQ(data->items[3][2].name, "Koffer");
  EXPECT_STREQ(data->items[0][2].name, "Case");
}

TEST_F(DealerFile, PriceDateMustLieAfterToday) {
  const struct {
    // Kept is the year expected after loading, 0 for a date that was dropped. The year decides
    // first: 2025-12-31 is dropped in spite of its later month and day, and 2027-01-01 is kept.
    int year, month, day, kept;
  } cases[] = {{2026, 6, 15, 0}, {2026, 6, 16, 2026}, {2026, 6, 14, 0}, {2026, 7, 1, 2026},
               {2025, 12, 31, 0}, {2027, 1, 1, 2027}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    DealerFileFixture f;
    f.year = c.year;
    f.month = c.month;
    f.day = c.day;
    // An outdated price date does not refuse the file; only the date is cleared.
    ASSERT_EQ(Load(f), 1);
    EXPECT_EQ(data->priceDate.year, c.kept) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(DealerFile, CurrencyDecimals) {
  // The digits after the comma give the decimals, with 2 as the result for three digits. A comma
  // with nothing after it gives 0, and no comma at all leaves the locale's 1.
  const struct {
    const char* text;
    const char* symbol;
    int decimals;
  } cases[] = {{"EUR,000", "EUR", 2}, {"$,0", "$", 1}, {"CHF,", "CHF", 0}, {"kr", "kr", 1}, {"", "", 1}};
  for (const auto& c : cases) {
    DealerFileFixture f;
    f.currency = c.text;
    ASSERT_EQ(Load(f), 1) << c.text;
    EXPECT_STREQ(data->currency, c.symbol);
    EXPECT_EQ(data->currencyDecimals, c.decimals) << c.text;
  }
}

TEST_F(DealerFile, LongLinesEndTheText) {
  DealerFileFixture f;
  // A line over the limit is cut at 150 characters and ends the whole text, so the second line
  // stays empty.
  f.distributorText[0] = std::string(200, 'a') + "\r\nsecond";
  f.dealers[0].text = "1\r2\r3\r4\r5\r6\r7\r8\r9";
  // Dealer lines hold 40 characters; the 41st ends the text in the same way, and "next" is lost.
  f.dealers[1].text = std::string(41, 'b') + "\rnext";
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(std::string(data->distributorText[0][0]), std::string(150, 'a'));
  EXPECT_STREQ(data->distributorText[0][1], "");
  EXPECT_STREQ(data->dealers[0].lines[6], "7");
  EXPECT_EQ(std::string(data->dealers[1].lines[0]), std::string(40, 'b'));
  EXPECT_STREQ(data->dealers[1].lines[1], "");
}

TEST_F(DealerFile, DisplayOrderKeepsToPositionsOneTo99) {
  DealerFileFixture f;
  // 100 items is the largest count accepted; the refusal test uses 101.
  f.prices.assign(100, 5.0);
  // The default names and texts are dropped, as this test is about the order alone.
  f.names = {};
  f.texts = {};
  // 120 places: item 99 at place 1, then items 0..98, then more places
  // that would be positions 101 to 120.
  f.order = {99};
  // Item i stands at place i + 2, so item 97 gets place 99, the last position, and item 98 place
  // 100.
  for (int i = 0; i < 99; ++i) f.order.push_back(static_cast<int16_t>(i));
  for (int i = 0; i < 20; ++i) f.order.push_back(5);
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(data->itemAtPosition[1], 99);
  EXPECT_EQ(data->itemAtPosition[99], 97);
  EXPECT_EQ(data->positionOfItem[98], 0);  // its place, 100, has no position
  EXPECT_EQ(data->positionOfItem[5], 7);   // later places beyond 99 change nothing
  EXPECT_EQ(data->positionOfItem[99], 1);
}

TEST_F(DealerFile, IndexesOutsideTheItemsAreSkipped) {
  DealerFileFixture f;
  // Three items make 0 to 2 valid. A skipped index still uses up its place, so item 1 stands at
  // place 3 and then again at place 4, and the later place wins.
  f.order = {-1, 3, 1, 1};
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(data->itemAtPosition[1], -1);
  EXPECT_EQ(data->itemAtPosition[2], -1);
  EXPECT_EQ(data->itemAtPosition[3], -1);  // item 1 moved on to place 4
  EXPECT_EQ(data->itemAtPosition[4], 1);
}

TEST_F(DealerFile, RefusedFilesLeaveNothingShown) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since none of the changes captures anything.
    void (*change)(DealerFileFixture&);
  };
  // Text rows go one character past a limit, such as 31 for the distributor's name or 21 for an
  // item name. Count rows go just outside the range, or overwrite the count alone so that it no
  // longer fits the contents. The order count 0x40000000 times two bytes is 2^31, which would
  // overflow a signed 32-bit size.
  const Case cases[] = {
      {"magic", [](DealerFileFixture& f) { f.magic = "C306"; }},
      {"language", [](DealerFileFixture& f) { f.language = 8; }},
      {"negative language", [](DealerFileFixture& f) { f.language = -1; }},
      {"long name", [](DealerFileFixture& f) { f.distributor = std::string(31, 'n'); }},
      {"long currency", [](DealerFileFixture& f) { f.currency = "EURO,000"; }},
      {"long dealer", [](DealerFileFixture& f) { f.dealers[1].name = std::string(41, 'd'); }},
      {"no dealers", [](DealerFileFixture& f) { f.dealers.clear(); }},
      {"31 dealers", [](DealerFileFixture& f) { f.dealers.assign(31, {"d", "t"}); }},
      {"huge dealer count", [](DealerFileFixture& f) { f.dealerCount = 0x7fffffff; }},
      {"no items", [](DealerFileFixture& f) { f.prices.clear(); f.order.clear(); f.names = {}; f.texts = {}; }},
      {"101 items", [](DealerFileFixture& f) { f.prices.assign(101, 1.0); f.names = {}; f.texts = {}; }},
      {"negative item count", [](DealerFileFixture& f) { f.itemCount = -3; }},
      {"negative order count", [](DealerFileFixture& f) { f.orderCount = -1 - 0x10000; }},
      {"huge order count", [](DealerFileFixture& f) { f.orderCount = 0x40000000; }},
      {"long item name", [](DealerFileFixture& f) { f.names[0][1] = std::string(21, 'i'); }},
      {"long item text", [](DealerFileFixture& f) { f.texts[0][0] = std::string(51, 't'); }},
  };
  for (const auto& c : cases) {
    // Each row starts from a fresh sound file, so its one change is the only reason for a refusal.
    DealerFileFixture f;
    c.change(f);
    EXPECT_EQ(Load(f), 0) << c.what;
    ExpectCleared();
  }
}

TEST_F(DealerFile, DamagedBytesAreRefused) {
  const std::vector<uint8_t> good = DealerFileFixture().Build();
  Write(good);
  // The unchanged bytes must load first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(LoadFile(), 1);

  // Each byte changed alone, except the two check bytes, refuses the file.
  for (size_t at = 0; at < good.size(); at += 7) {
    if (at == 4 || at == 5) continue;
    std::vector<uint8_t> bad = good;
    // The exclusive or with a nonzero value always changes the byte, whatever it held.
    bad[at] ^= 0x21;
    Write(bad);
    EXPECT_EQ(LoadFile(), 0) << "byte " << at;
  }
  // The check bytes do not enter the sums: changing one breaks only itself.
  std::vector<uint8_t> bad = good;
  bad[4] ^= 1;
  Write(bad);
  EXPECT_EQ(LoadFile(), 0);

  // Length field off by one either way.
  for (int delta : {-1, 1}) {
    bad = good;
    // The length is a 32-bit little-endian number at offset 6. Only this field is rewritten, so it
    // disagrees with the true size by one byte.
    PutLE32(bad.data() + 6, static_cast<uint32_t>(good.size() + delta));
    Write(bad);
    EXPECT_EQ(LoadFile(), 0) << delta;
  }
  // Truncated anywhere, with length and sums made to fit the shorter file.
  for (size_t keep : {size_t(0), size_t(3), size_t(9), size_t(40), good.size() / 2, good.size() - 1}) {
    bad.assign(good.begin(), good.begin() + keep);
    // The length field ends at byte 10, so shorter pieces have no complete header to seal. The
    // longer ones get a matching length and sums, which leaves the missing contents as the reason
    // to refuse them.
    if (keep >= 10) SealDealerFile(bad);
    Write(bad);
    EXPECT_EQ(LoadFile(), 0) << "kept " << keep;
    ExpectCleared();
  }
}

TEST_F(DealerFile, MissingFileOrFolder) {
  // Nothing has been written to the folder yet, so the file does not exist.
  EXPECT_EQ(LoadFile(), 0);
  ExpectCleared();
  CnfLocale locale;
  // A null folder is reported as a failed load, like a missing file.
  EXPECT_EQ(LoadLocaleAndCnf(nullptr, locale, kToday, *data), 0);
  // A sound file read after a refused one fills everything again.
  ASSERT_EQ(Load(DealerFileFixture()), 1);
  EXPECT_EQ(data->itemCount, 3);
  // Freeing the item blocks leaves the pointers empty, so a later test of items[0] finds nothing.
  FreeCnfItemBlocks(*data);
  EXPECT_FALSE(data->items[0]);
}

TEST(DealerLocale, ProfileTexts) {
  CnfLocale l = LocaleFromProfile(",", ".", "2");
  EXPECT_EQ(l.decimal, ',');
  EXPECT_EQ(l.thousand, '.');
  EXPECT_EQ(l.currencyDigits, 2);
  // An empty decimal text falls back to a point, a blank thousands text means no separator, and 7
  // digits are limited to 2.
  l = LocaleFromProfile("", " ", "7");
  EXPECT_EQ(l.decimal, '.');
  EXPECT_EQ(l.thousand, 0);
  EXPECT_EQ(l.currencyDigits, 2);
  // Null texts fall back like empty ones, and a negative digit count becomes 0.
  l = LocaleFromProfile(nullptr, nullptr, "-4");
  EXPECT_EQ(l.decimal, '.');
  EXPECT_EQ(l.currencyDigits, 0);
}

TEST(DealerText, SplitsAtCarriageReturns) {
  // Each row has room for five characters and the terminating zero, which is why 5 is passed as
  // the line length.
  char lines[3][6];
  // The line feed after a carriage return is dropped, and two returns in a row give an empty line.
  // The fourth piece, ef, has no row left and is discarded.
  SplitCnfText("ab\r\n\rcd\ref", &lines[0][0], 3, 5);
  EXPECT_STREQ(lines[0], "ab");
  EXPECT_STREQ(lines[1], "");
  EXPECT_STREQ(lines[2], "cd");
  SplitCnfText("12345\r6", &lines[0][0], 3, 5);  // exactly full: the line still ends at CR
  EXPECT_STREQ(lines[0], "12345");
  EXPECT_STREQ(lines[1], "6");
}

}  // namespace
