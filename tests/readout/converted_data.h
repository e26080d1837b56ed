// What the program does with the data of a conversion once it is done, for
// the checks that no temporary file is left behind: the data are opened as
// saved data, then saved under another name (File > Save) or not, and
// closed (File > Close, its question answered No).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_temp_files.h"
#include "core/datafile/sample_codec.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace converted_data {

enum End { kSavedAndClosed, kClosed };
inline const char* EndName(End end) { return end == kSavedAndClosed ? "saved, then closed" : "closed"; }

// A conversion's interface whose temporary names come from the test host,
// so that they land in the host's temporary folder.
template <typename Ui>
struct TempNamesFromHost : Ui {
  explicit TempNamesFromHost(mdf_test::TestHost* h) : host(h) {}
  int MakeTempFileName(const char* prefix, char* out) override { return host->MakeTempFileName(prefix, out); }
  mdf_test::TestHost* host;
};

// The files in a folder (not its folders), by name.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  return names;
}

// Opens the converted data as the program does after a conversion that
// gave `records`; with kSavedAndClosed saves them (the host's save dialog
// names the file) and checks `left()` after the save; then closes them.
// `left()` gives the files left in the temporary folder.
template <typename Left>
void EndConvertedData(End end, int32_t records, Left left) {
  RecordingInfo& r = Recording();
  ASSERT_GT(records, 0);
  r.recordCount = -records;
  r.state = 2;
  ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
  if (end == kSavedAndClosed) {
    ASSERT_EQ(SaveDataAs(nullptr, 0, 0, records), kSaveDone);
    EXPECT_EQ(left(), std::vector<std::string>{}) << "after the save";
  }
  RecordSource(-1, 0, 0, 0);
  RecordSource(-2, 0, 0, 0);
  DropRecordCache();
  CloseConversionOutput();
  r = RecordingInfo{};
}

// The converted data opened as the program opens them after a conversion:
// each record's time and the sample of channel c.
inline std::vector<std::pair<double, SampleValue>> ReadSamples(int c) {
  std::vector<std::pair<double, SampleValue>> rows;
  Recording().fileInterval = 0;
  EXPECT_EQ(GetDataRecord(-2, nullptr, 0), 0);
  std::vector<uint8_t> record(Recording().recordSize > 0 ? Recording().recordSize : 1);
  for (int n = 0; n < Recording().recordCount; ++n) {
    if (GetDataRecord(n, record.data(), 0) != 1) {
      ADD_FAILURE() << "record " << n << " cannot be read";
      break;
    }
    SampleValue v{};
    DecodeSampleFieldOfType(&v, record.data() + Recording().fieldOffsets[c] + Recording().fieldLength,
                            Recording().type);
    rows.emplace_back(GetRecordTime(record.data()), v);
  }
  return rows;
}

}  // namespace converted_data
