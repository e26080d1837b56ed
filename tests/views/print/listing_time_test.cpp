#include <gtest/gtest.h>

#include <vector>

#include "views/print/listing_time.h"

namespace {

// Rows one after the other and the part the listing prints for each.
struct Row {
  const char* text;
  const char* printed;
};

void ExpectColumn(const std::vector<Row>& rows) {
  ListingTimeColumn column;
  for (const Row& r : rows) {
    char part[16];
    ListingTimePart(&column, r.text, ',', part, sizeof part);
    EXPECT_STREQ(r.printed, part) << r.text;
  }
}

TEST(ListingTime, PartByFirstDifference) {
  ExpectColumn({
      {"2003.05.06 10:20:30", "10:20:30"},          // first row: against itself
      {"2003.05.06 10:20:30", "10:20:30"},          // no difference
      {"2003.05.06 10:20:31", "10:20:31"},          // second, m 19 < 24: 11..22
      {"2003.05.06 10:21:00", "10:21:00"},          // minute, m < 24
      {"2003.05.06 11:00:00", "11:00:00"},          // hour: 11..22
      {"2003.05.07 00:00:00", "07 00:00:00"},       // new day: 8..18
      {"2003.06.01 00:00:00", "06.01 00:00"},       // month: 5..15
      {"2004.01.01 00:00:00", "2004.01.01"},        // year: the date alone
  });
}

TEST(ListingTime, FractionsAndLengthening) {
  ExpectColumn({
      {"2003.05.06 10:20:30,125", "10:20:30"},  // first row: no difference
      // Minute changes with milliseconds (m 23): hours to milliseconds.
      {"2003.05.06 10:21:31,125", "10:21:31,125"},
      {"2003.05.06 10:21:31,25", "31,250"},  // fraction: 17..28 of the lengthened text
      {"2003.05.06 10:21:32", "10:21:32,000"},  // lengthened (m 23 < 24): 11..22
      {"2003.05.06 10:21:32,123456", "32,123456"},
      {"2003.05.06 10:21:33,123456", "21:33,123456"},  // second, m 26: 14..25
      {"2003.05.06 10:21:34,123456789", "21:34,123456"},  // second, m 26 again
      {"2003.05.06 10:21:35,123456789", "35,123456789"},  // m 29 >= 27: 17..28
      {"2003.05.06 10:22:35,123456789", "22:35,123456"},  // minute, m >= 24: 14..25
  });
}

}  // namespace
