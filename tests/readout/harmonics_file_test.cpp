// Harmonic spectra written as data files of one time step: the file's
// layout, where each value lands, and the live capture's single file.
#include "readout/harmonics_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/core/datafile/mdf_test_support.h"
#include "tests/readout/converted_data.h"
#include "tests/readout/fake_mem_driver.h"

namespace {

// Runs the two spectrum conversions against FakeMemDriver and checks the files they write. A
// stored spectrum needs a listed memory file with a selected record, so those tests call
// LoadAllMemFiles first; a live capture only needs the driver's live numbers. The fixture's Value
// then picks single fields out of the file's bytes by the layout in Recording(), so it has to be
// called while Recording() still describes that file. The last test uses temporary names from the
// test host to see what remains in its folder.
class SpectrumUiRecorder : public SpectrumUi {
 public:
  std::vector<std::string> calls;
  void RemoveWaitCursor() override {}
  void CloseImageFiles(int) override {}
  void FileMessage(int id, const char* name) override { calls.push_back(std::to_string(id)); }
  void LoadText(int id, char* out, int size) override { std::snprintf(out, size, "T%d", id); }
  void SetTwoChannelViewDefaults() override { calls.push_back("views"); }
  // Passed on to memUi, whose names lie in the system's temporary folder, not in the fixture's;
  // tests using this recorder directly therefore delete their file themselves.
  int MakeTempFileName(const char* prefix, char* out) override { return memUi.MakeTempFileName(prefix, out); }
  FakeMemUi memUi;
};

class SpectrumFileTest : public mdf_test::MdfFixture {
 protected:
  // The channel model and the read-out state are global, so they are set up anew for each test,
  // the family before M_Init runs.
  void SetUp() override {
    mdf_test::MdfFixture::SetUp();
    ChannelModel().Family = kFamilyK;
    M_Init();
    ResetMemReadout();
  }
  // The value field i of the file's data record group.
  SampleValue Value(const std::string& bytes, int type, int i) {
    // The text header ends at the first line feed; the records start right after it.
    const size_t headerEnd = bytes.find('\n') + 1;
    // Ten fields fit in a physical record, rounded up: 41 blocks of 12 channels are 492 fields,
    // hence 50 records. As many format records come before the data and are skipped.
    const int physical = (Recording().bNum * Recording().lChn + 9) / 10;
    const size_t data = headerEnd + static_cast<size_t>(physical) * Recording().physLength;
    // Each physical record starts with the type's prefix. Field 69, for example, is field 9 of
    // data record 6.
    const size_t at = data + (i / 10) * Recording().physLength + MdfType(type).Prefix + (i % 10) * Recording().fieldLength;
    SampleValue v{};
    EXPECT_LE(at + Recording().fieldLength, bytes.size());
    DecodeSampleFieldOfType(&v, reinterpret_cast<const uint8_t*>(bytes.data()) + at, type);
    return v;
  }
  FakeMemDriver driver;
  SpectrumUiRecorder ui;
};

TEST_F(SpectrumFileTest, StoredSpectrumTakesTheFirstSelectedRecordAndPlacesEveryQuantity) {
  // Two records, of which only the second gets selected, so that a conversion that just took
  // record 0 would be noticed.
  driver.files["a.MDV"] = std::vector<FakeRecord>(2);
  driver.files["a.MDV"][1].header[kMemDirFftFlags] = 8;
  MemReadoutState& s = MemReadout();
  std::snprintf(s.Path[0], kMemPathSize, "a.MDV");
  s.MemFileCount = 1;
  FakeMemUi memUi;
  ASSERT_EQ(LoadAllMemFiles(driver, memUi, nullptr), 1);
  // Nothing selected: nothing written.
  EXPECT_EQ(StoredSpectrumToDataFile(driver, ui), 0);
  // The driver's fftA is still empty at this point, so its GetFftData answers 0 although a record
  // is now selected.
  s.Dir[1].ItemSelected[0] = 1;
  // No stored spectrum from the driver: nothing written.
  EXPECT_EQ(StoredSpectrumToDataFile(driver, ui), 0);

  // fftA holds 41 blocks of three phases for voltage, then the same for current from index 123 on.
  // fftB (three phases) and fftC (one value) have 40 blocks: THD in block 0 and harmonic n in
  // block n - 1, with no place for the fundamental.
  driver.fftA.assign(246, 0);
  driver.fftB.assign(120, 0);
  driver.fftC.assign(40, 0);
  driver.fftA[5 * 3 + 2] = 230.4;          // voltage harmonic 5 of phase 3
  driver.fftA[123 + 5 * 3 + 2] = 0.0015;   // current harmonic 5 of phase 3: one count becomes 0
  driver.fftA[123 + 7 * 3 + 0] = 1.234;    // current harmonic 7 of phase 1
  driver.fftC[0] = 3.5;                    // THD
  driver.fftC[4] = 4.5;                    // harmonic 5
  driver.fftB[1] = 42;                     // THD of phase 2
  driver.fftB[4 * 3 + 1] = 420;            // harmonic 5 of phase 2
  ASSERT_EQ(StoredSpectrumToDataFile(driver, ui), 1);
  EXPECT_EQ(driver.lastFftRecord, 1);
  EXPECT_EQ(s.SavedCount, 1);
  EXPECT_EQ(s.Saved[0], 1);
  EXPECT_EQ(Recording().type, 29);
  EXPECT_EQ(Recording().bNum, 41);
  EXPECT_EQ(Recording().lChn, 12);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  ASSERT_EQ(bytes.compare(0, 7, "TSLF210"), 0);
  // Header, 50 format records, 50 data records.
  EXPECT_EQ(bytes.size(), bytes.find('\n') + 1 + 100u * Recording().physLength);
  // Twelve fields per block, four per phase: current, voltage, the fftC value and the fftB value.
  // Voltage harmonic 5 of phase 3 is 5 * 12 + 2 * 4 + 1 = 69.
  auto at = [](int block, int phase, int quantity) { return block * 12 + phase * 4 + quantity; };
  EXPECT_EQ(Value(bytes, 29, at(5, 2, 1)).Mantissa, 23040);  // " 230.4" in five digits
  EXPECT_EQ(Value(bytes, 29, at(5, 2, 0)).Mantissa, 0);
  EXPECT_EQ(Value(bytes, 29, at(7, 0, 0)).Mantissa, 1234);
  // fftC has no phases, so its one value per block must turn up in all three.
  for (int phase = 0; phase < 3; ++phase) {
    EXPECT_EQ(Value(bytes, 29, at(0, phase, 2)).Mantissa, 350);
    EXPECT_EQ(Value(bytes, 29, at(5, phase, 2)).Mantissa, 450);
    EXPECT_EQ(Value(bytes, 29, at(1, phase, 2)).Mantissa, 0);  // the fundamental is always 0
    EXPECT_EQ(Value(bytes, 29, at(1, phase, 3)).Mantissa, 0);
  }
  // The mantissa alone does not show the decimal point: 42 and 420 both read 42000.
  EXPECT_EQ(Value(bytes, 29, at(0, 1, 3)).Mantissa, 42000);
  EXPECT_EQ(Value(bytes, 29, at(5, 1, 3)).Mantissa, 42000);
  // The view defaults were set once and no file message was shown.
  EXPECT_EQ(ui.calls, std::vector<std::string>{"views"});
  FileDelete(Recording().fullPath);
}

TEST_F(SpectrumFileTest, TwoLiveCapturesLeaveOnlyTheSecondFile) {
  // The first 16 numbers are distortions and the next 16 effective values, one per block. The file
  // pairs them by block, so number 17 lands in field 3.
  driver.liveNumbers.assign(32, 0);
  driver.liveKinds.assign(32, 31);
  driver.liveNumbers[0] = 3.5;   // THD distortion
  driver.liveNumbers[16] = 12;   // THD effective value
  driver.liveNumbers[17] = 7.25;
  driver.liveKinds[17] = 33;
  ASSERT_EQ(MonitorFftToDataFile(driver, ui, 2), 1);
  EXPECT_EQ(driver.lastLiveDevice, 2);
  // Copied, because the second capture puts its own name into Recording().fullPath.
  const std::string first = Recording().fullPath;
  std::string bytes = vt_test::ReadBytes(first);
  ASSERT_EQ(bytes.compare(0, 7, "VXLF210"), 0);
  EXPECT_EQ(Value(bytes, 40, 0).Mantissa, 3500);
  EXPECT_EQ(Value(bytes, 40, 1).Mantissa, 12000);
  EXPECT_EQ(Value(bytes, 40, 3).Mantissa, 720);  // block 1, effective value, kind 33 in tenths
  ASSERT_EQ(MonitorFftToDataFile(driver, ui, 2), 1);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(Recording().fullPath));
  FileDelete(Recording().fullPath);
  driver.missing.insert("MONITORFFT");
  EXPECT_EQ(MonitorFftToDataFile(driver, ui, 2), 0);
}

// A stored spectrum and a live capture: once the data are saved elsewhere,
// and once they are closed, no file is left in the temporary folder.
TEST_F(SpectrumFileTest, TheSpectraLeaveNoTemporaryFile) {
  // These names land in the fixture's folder, where left() can see them.
  converted_data::TempNamesFromHost<SpectrumUiRecorder> tempUi(host.get());
  // Saved files go to a subfolder, which FilesIn neither lists nor enters, so a save does not
  // count as a leftover.
  const std::string saved = dir.File("saved");
  std::filesystem::create_directory(saved);
  driver.files["a.MDV"] = std::vector<FakeRecord>(1);
  driver.files["a.MDV"][0].header[kMemDirFftFlags] = 8;
  MemReadoutState& s = MemReadout();
  std::snprintf(s.Path[0], kMemPathSize, "a.MDV");
  s.MemFileCount = 1;
  FakeMemUi memUi;
  ASSERT_EQ(LoadAllMemFiles(driver, memUi, nullptr), 1);
  driver.fftA.assign(246, 1);
  driver.fftB.assign(120, 1);
  driver.fftC.assign(40, 1);
  driver.liveNumbers.assign(32, 1);
  driver.liveKinds.assign(32, 31);
  auto left = [&] { return converted_data::FilesIn(dir.Path()); };
  for (const bool live : {false, true}) {
    for (const converted_data::End end : {converted_data::kSavedAndClosed, converted_data::kClosed}) {
      SCOPED_TRACE(testing::Message()
                   << (live ? "live capture" : "stored spectrum") << ", " << converted_data::EndName(end));
      host->saveNames = {saved + "/spectrum.mdf"};
      // Selected again in each pass, so that no pass depends on the selection the one before left
      // behind.
      s.Dir[0].ItemSelected[0] = 1;
      ASSERT_EQ(live ? MonitorFftToDataFile(driver, tempUi, 0) : StoredSpectrumToDataFile(driver, tempUi), 1);
      // A failed ASSERT inside this helper only leaves the helper, so the check after it still
      // runs. The record count is 1 because a spectrum is a single time step.
      converted_data::EndConvertedData(end, 1, left);
      EXPECT_EQ(left(), std::vector<std::string>{});
    }
  }
}

}  // namespace
