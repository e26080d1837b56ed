// Common set-up of the dialog tests: the templates come from this program,
// the texts from the English language file.
#pragma once

#include <gtest/gtest.h>

#include "core/model/language_store.h"
#include "core/shell/win/ui_win.h"
#include "tests/win/dialogs/modal_driver.h"

namespace vt_test {

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    Shell.instance = GetModuleHandleA(nullptr);
    Shell.mainWindow = nullptr;
    ASSERT_EQ(LoadDlsFile(VT_TEST_LANGUAGE_FILE), 1) << VT_TEST_LANGUAGE_FILE;
  }

  static std::string LanguageText(int id) {
    char text[300];
    LoadStringX(id, text, sizeof text);
    return text;
  }

  ModalDriver driver_;
};

}  // namespace vt_test
