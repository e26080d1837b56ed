// Small fixtures shared by the unit tests of both builds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/platform.h"

namespace vt_test {

// A fresh folder below the working folder, removed again after the test.
class TempDir {
 public:
  TempDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tmp_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::current_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Full path of a name inside the folder, with the platform's separator.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records message boxes instead of showing them, for the life of the object.
class BoxRecorder {
 public:
  BoxRecorder() {
    active_ = this;
    previous_ = SetMessageBoxHook(&BoxRecorder::Record);
  }
  ~BoxRecorder() {
    SetMessageBoxHook(previous_);
    active_ = nullptr;
  }
  struct Box {
    std::string text, caption;
    unsigned type;
  };
  std::vector<Box> boxes;
  int answer = kIdOk;

 private:
  static int Record(const char* text, const char* caption, unsigned type) {
    active_->boxes.push_back({text ? text : "", caption ? caption : "", type});
    return active_->answer;
  }
  static inline BoxRecorder* active_ = nullptr;
  MessageBoxHook previous_;
};

// The system's temporary folder (as the program asks for it) set to another
// for the life of the object: TMP on Windows, which GetTempPath takes first,
// TMPDIR elsewhere.
class TempVariable {
 public:
  explicit TempVariable(const std::string& folder) {
    if (const char* was = std::getenv(kName)) {
      had_ = true;
      was_ = was;
    }
    Set(folder);
  }
  ~TempVariable() { Set(had_ ? was_ : ""); }

 private:
#ifdef _WIN32
  static constexpr const char* kName = "TMP";
  static void Set(const std::string& value) { _putenv((std::string(kName) + "=" + value).c_str()); }
#else
  static constexpr const char* kName = "TMPDIR";
  static void Set(const std::string& value) {
    if (value.empty())
      unsetenv(kName);
    else
      setenv(kName, value.c_str(), 1);
  }
#endif
  bool had_ = false;
  std::string was_;
};

}  // namespace vt_test
