/*
 * Builds small distributions in a temporary folder and runs the setup's check on them. The check
 * reads the folder from the shared setup state and the wanted language from the user profile, and
 * leaves the languages, the components and the default paths in that same state, where the tests
 * look. Both are therefore reset around each test. The usual course is to make a complete
 * distribution, remove or overwrite a piece, run the check, then compare the state and the
 * recorded message boxes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "core/model/language_store.h"
#include "setup/setup_state.h"
#include "setup/setup_text.h"
#include "tests/test_support.h"

namespace {

// A language file in the loader's layout: "MKSTRING", 8 bytes, the count, the
// {id, offset} entries and the zero-terminated texts.
std::string DlsFile(const std::map<int, std::string>& texts) {
  auto le32 = [](uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  std::string table, data;
  for (const auto& [id, text] : texts) {
    // Offsets count from the start of the texts, not of the file. With "Setup " as the first text
    // its offset is 0, and the next text is at 7, after six characters and the zero. std::map
    // keeps the entries in ascending order of id.
    table += le32(static_cast<uint32_t>(id)) + le32(static_cast<uint32_t>(data.size()));
    data += text + '\0';
  }
  return "MKSTRING" + std::string(8, 'x') + le32(static_cast<uint32_t>(texts.size())) + table + data;
}

// The sum line is made over exactly the body before it, so a body changed afterwards no longer
// matches.
std::string Protected(const std::string& body) { return body + ChecksumLine(TextChecksum(body.data(), body.size())); }

class DistributionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSetupState();
    SetUserProfileValue("VELTRANO", "Language", nullptr);
    SetupState().folder = dir.Path();
  }
  // Under Wine the value lands in the prefix's win.ini: it is taken out again.
  void TearDown() override {
    ResetSetupState();
    SetUserProfileValue("VELTRANO", "Language", nullptr);
  }

 public:
  // Put and Remove are public because the spoiling functions in the case table call them through a
  // DistributionCheckTest reference, which does not give the test's own class access to protected
  // members.
  void Put(const std::string& name, const std::string& bytes) { vt_test::WriteBytes(dir.File(name), bytes); }
  void Remove(const std::string& name) { std::remove(dir.File(name).c_str()); }
  // A language needs both files: without its set_ file it is simply not available, but a set_ file
  // without its lic_ file fails the whole check.
  void AddLanguage(const char* code, const char* caption) {
    Put(std::string("set_") + code + ".dls", DlsFile({{20026, caption}, {20053, std::string("missing ") + code}}));
    Put(std::string("lic_") + code + ".txt", Protected(std::string("Agreement ") + code + "\r\n"));
  }
  // A distribution that passes: English and German, components a and k.
  void MakeDistribution() {
    AddLanguage("ENG", "Setup ");
    AddLanguage("GER", "Installation ");
    // Two bytes are enough for the programs and packages to pass; the record and the agreements
    // need a valid sum line.
    Put("uninst.exe", "MZ");
    Put("scrubo.exe", "MZ");
    Put("veltrano.zip", "PK");
    Put("veltrano.id", Protected("\"Zentavis 10\" measuring software\r\nsecond line\r\n"));
    for (const char* name : {"veltd_a.zip", "veltd_ad.zip", "veltd_k.zip", "veltd_kd.zip"}) Put(name, "PK");
  }

 protected:
  vt_test::TempDir dir;
  vt_test::BoxRecorder boxes;
};

TEST_F(DistributionCheckTest, CompleteDistributionGivesLanguagesDefaultsAndComponents) {
  MakeDistribution();
  Put("veltd_o.zip", "PK");  // a component with only its program package
  ASSERT_EQ(CheckDistribution("C:\\Program Files"), 1);
  const SetupWizardState& s = SetupState();
  EXPECT_EQ(s.available[0], 1);
  EXPECT_EQ(s.available[1], 1);
  EXPECT_EQ(s.available[2], 0);
  EXPECT_EQ(s.chosen, 0);
  EXPECT_EQ(SetupText(20026), "Setup ");
  EXPECT_EQ(s.languageFile, "set_ENG.dls");
  EXPECT_EQ(s.target, "C:\\Program Files\\Pelvik-Dransholm\\Zentavis10");
  EXPECT_EQ(s.group, "Pelvik-Dransholm\\Zentavis 10");
  EXPECT_EQ(s.title, "Zentavis 10 V6.22");
  EXPECT_EQ(s.uninstallKey, "Zentavis10 6");
  EXPECT_EQ(s.productLine, "\"Zentavis 10\" measuring software");
  // Components are numbered by letter from a = 0, so k is 10. The o package at 14 has no data
  // package beside it and is not offered.
  for (int i = 0; i < kSetupComponentCount; ++i) EXPECT_EQ(s.offered[i], i == 0 || i == 10) << i;
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DistributionCheckTest, SettingChoosesTheLanguageAndTheProgramsFolderFallsBack) {
  MakeDistribution();
  SetUserProfileValue("VELTRANO", "Language", "ger");
  ASSERT_EQ(CheckDistribution(""), 1);
  EXPECT_EQ(SetupState().chosen, 1);
  EXPECT_EQ(SetupText(20026), "Installation ");
  EXPECT_EQ(SetupState().languageFile, "set_GER.dls");
  EXPECT_EQ(SetupState().target, "C:\\PROGRAMME\\Pelvik-Dransholm\\Zentavis10");
}

TEST_F(DistributionCheckTest, ThreeLanguagesAreAvailableAndAnyOfThemLoads) {
  MakeDistribution();
  // The German agreement stays behind without its language file, and the check still passes.
  Remove("set_GER.dls");
  AddLanguage("FRE", "Installation (FR) ");
  AddLanguage("SPA", "Instalacion ");
  SetUserProfileValue("VELTRANO", "Language", "GER");
  ASSERT_EQ(CheckDistribution(""), 1);
  const SetupWizardState& s = SetupState();
  // The entries are 0 or 1, so their sum counts the languages: English, French and Spanish at 0, 2
  // and 4.
  EXPECT_EQ(s.available[0] + s.available[1] + s.available[2] + s.available[3] + s.available[4] + s.available[5], 3);
  EXPECT_EQ(s.chosen, 0);  // German is not there: English
  ASSERT_EQ(LoadSetupLanguage(4), 1);
  EXPECT_EQ(SetupText(20026), "Instalacion ");
  EXPECT_EQ(SetupState().languageFile, "set_SPA.dls");
  // The same file again is read anew.
  Put("set_SPA.dls", DlsFile({{20026, "Otra vez "}}));
  ASSERT_EQ(LoadSetupLanguage(4), 1);
  EXPECT_EQ(SetupText(20026), "Otra vez ");
  // Six languages are numbered 0 to 5, so 6 is refused.
  EXPECT_EQ(LoadSetupLanguage(6), 0);
}

TEST_F(DistributionCheckTest, EachMissingOrBrokenPieceFailsTheCheck) {
  const std::string body = "\"Zentavis 10\"\r\n";
  struct Case {
    const char* what;
    std::function<void(DistributionCheckTest&)> spoil;
    int languageLoaded;  // whether the message can be shown in a language
  } cases[] = {
      {"no language file", [](DistributionCheckTest& t) { t.Remove("set_ENG.dls"), t.Remove("set_GER.dls"); }, 0},
      {"language without agreement", [](DistributionCheckTest& t) { t.Remove("lic_GER.txt"); }, 1},
      {"uninst.exe", [](DistributionCheckTest& t) { t.Remove("uninst.exe"); }, 1},
      {"scrubo.exe", [](DistributionCheckTest& t) { t.Remove("scrubo.exe"); }, 1},
      {"veltrano.zip", [](DistributionCheckTest& t) { t.Remove("veltrano.zip"); }, 1},
      {"veltrano.id", [](DistributionCheckTest& t) { t.Remove("veltrano.id"); }, 1},
      {"record with a wrong sum", [&](DistributionCheckTest& t) { t.Put("veltrano.id", body + "1234"); }, 1},
      {"record without its sum line", [&](DistributionCheckTest& t) { t.Put("veltrano.id", body); }, 1},
      {"record without the quote",
       [](DistributionCheckTest& t) { t.Put("veltrano.id", Protected("Zentavis 10\r\n")); }, 1},
      {"no component",
       [](DistributionCheckTest& t) { t.Remove("veltd_ad.zip"), t.Remove("veltd_k.zip"); }, 1},
  };
  for (const Case& c : cases) {
    ResetSetupState();
    SetupState().folder = dir.Path();
    // Writes again whatever the case before removed or overwrote, so each case has a single fault.
    // This must come before spoil, and the reset above keeps languageLoaded from carrying over.
    MakeDistribution();
    c.spoil(*this);
    EXPECT_EQ(CheckDistribution(""), 0) << c.what;
    EXPECT_EQ(SetupState().languageLoaded, c.languageLoaded) << c.what;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DistributionCheckTest, DamagedLanguageFileIsReportedWithItsPath) {
  MakeDistribution();
  // The signature and the eight bytes are right but the count is 0. Unlike a missing agreement,
  // this does not fail the check: German is reported and dropped, and English is chosen.
  Put("set_GER.dls", "MKSTRINGxxxxxxxx" + std::string(4, '\0'));  // no entries
  SetUserProfileValue("VELTRANO", "Language", "GER");
  ASSERT_EQ(CheckDistribution(""), 1);
  EXPECT_EQ(SetupState().available[1], 0);
  EXPECT_EQ(SetupState().chosen, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Err: 1 - " + dir.File("set_GER.dls"));
  EXPECT_EQ(boxes.boxes[0].caption, "Error!");
}

TEST(DistributionFolderTest, FolderOfTheProgramFile) {
  EXPECT_EQ(DistributionFolderOf("C:\\dist\\setup.exe"), "C:\\dist");
  // The cut is at the last backslash, which is dropped even after a drive; a bare file name has no
  // folder and gives an empty text.
  EXPECT_EQ(DistributionFolderOf("C:\\setup.exe"), "C:");
  EXPECT_EQ(DistributionFolderOf("setup.exe"), "");
}

}  // namespace
