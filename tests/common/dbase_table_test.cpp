/*
 * Checks a dBASE table module that keeps the open table to itself, so its calls take no handle and
 * one table is closed before the next is opened. The fixture writes a fresh three-record table
 * before each test and closes it; the tests reopen it by mode, read records as raw bytes or append
 * to it. Field values go in by position: each write fills the next field of the newest record.
 */
#include "common/dbase_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class DbaseTableTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "dbase_table_test.dbf";
    std::remove(path_.c_str());
    // Mode 0 makes the table and returns 1; modes 1 and 2 return 2 for a table already on disk.
    ASSERT_EQ(DbfOpen(path_.c_str(), 0), 1);
    ASSERT_EQ(DbfAddField("NAME", 0, 5, 0), 1);
    ASSERT_EQ(DbfAddField("N", 1, 3, 0), 1);
    for (const char* row : {"one", "two", "three"}) {
      ASSERT_EQ(DbfNewRecord(), 1);
      ASSERT_EQ(DbfWriteField(row, 5), 1);
      ASSERT_EQ(DbfWriteField("7", 3), 1);
    }
    ASSERT_EQ(DbfClose(), 1);
  }
  void TearDown() override {
    // Tests may end with the table still open, so it is closed before the file is removed.
    DbfClose();
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(DbaseTableTest, ATableOpenedForReadingGivesItsRecordsAndTakesNoWrite) {
  ASSERT_EQ(DbfOpen(path_.c_str(), 2), 2);
  int fields = 0, length = 0;
  int32_t records = 0;
  ASSERT_EQ(DbfGetLayout(&fields, &records, &length), 1);
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(records, 3);
  EXPECT_EQ(length, 9);
  char record[9];
  ASSERT_EQ(DbfReadRecord(2, record), 1);
  // A record is one leading byte, blank here, then the padded fields: 1 + 5 + 3 = 9, with no
  // terminating zero, hence the explicit length.
  EXPECT_EQ(std::string(record, 9), " three7  ");
  ASSERT_EQ(DbfReadRecord(0, record), 1);
  EXPECT_EQ(std::string(record, 9), " one  7  ");
  EXPECT_EQ(DbfReadRecord(3, record), 0) << "beyond the count";
  EXPECT_EQ(DbfReadRecord(-1, record), 0);
  EXPECT_EQ(DbfNewRecord(), 0);
  EXPECT_EQ(DbfWriteField("x", 5), 0);
  EXPECT_EQ(DbfClose(), 1);
  // Reading leaves the file as it was: still three records.
  ASSERT_EQ(DbfOpen(path_.c_str(), 1), 2);
  ASSERT_EQ(DbfGetLayout(&fields, &records, &length), 1);
  EXPECT_EQ(records, 3);
}

TEST_F(DbaseTableTest, AMissingTableIsNotMadeForReading) {
  const std::string missing = testing::TempDir() + "no_such_table.dbf";
  std::remove(missing.c_str());
  EXPECT_EQ(DbfOpen(missing.c_str(), 2), 0);
  FILE* f = fopen(missing.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) fclose(f);
}

TEST_F(DbaseTableTest, RecordsAreReadAfterAppendedOnes) {
  ASSERT_EQ(DbfOpen(path_.c_str(), 1), 2);
  int fields = 0, length = 0;
  int32_t records = 0;
  ASSERT_EQ(DbfGetLayout(&fields, &records, &length), 1);
  ASSERT_EQ(DbfNewRecord(), 1);
  ASSERT_EQ(DbfWriteField("four", 5), 1);
  ASSERT_EQ(DbfWriteField("8", 3), 1);
  char record[9];
  ASSERT_EQ(DbfReadRecord(3, record), 1);
  EXPECT_EQ(std::string(record, 9), " four 8  ");
}

}  // namespace
