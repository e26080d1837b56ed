// Records the message boxes that the formula services show, for the tests of
// the formula engine and the calculated channels.
#pragma once

#include <string>
#include <vector>

#include "core/formula/formula_engine.h"
#include "core/formula/formula_host.h"

namespace vt_test {

struct ShownMessage {
  int id;
  std::string argument;
};

// While alive, every message box of the formula services is recorded in
// `shown` and answered with 1; the services are reset afterwards.
class FormulaMessages {
 public:
  FormulaMessages() {
    active_ = this;
    FormulaServices().messageBox = &FormulaMessages::Record;
  }
  ~FormulaMessages() {
    ResetFormulaServices();
    active_ = nullptr;
  }
  std::vector<ShownMessage> shown;

 private:
  static int Record(void*, unsigned, int id, const char* argument) {
    if (active_) active_->shown.push_back({id, argument ? argument : ""});
    return 1;
  }
  static inline FormulaMessages* active_ = nullptr;
};

}  // namespace vt_test
