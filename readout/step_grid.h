// RoundToStep (core/model/time_base.h) for one step without its division:
// the conversion rounds every sample's time to its rate's step, and the
// division with the floor is the larger part of that work. Round gives the
// very value RoundToStep gives: it multiplies by the step's inverse and
// takes the whole part only when the quotient lies clearly inside a step;
// at a step's very edge it asks RoundToStep itself.
#pragma once

#include <cstdint>

#include "core/model/time_base.h"

class StepGrid {
 public:
  StepGrid() = default;
  explicit StepGrid(double step) : step_(step), half_(step / 2), inverse_(step > 0.0 ? 1.0 / step : 0.0) {}

  double Round(double x) const {
    // The same sum as RoundToStep's, so that the quotient differs from its
    // own by the inverse's, the product's and the division's rounding only:
    // under 3.4e-16 of the quotient. A whole part further than three times
    // that from both ends of its step is RoundToStep's. The margin follows
    // the quotient, so that a time on a half step, which the tolerance puts
    // 1e-7 above the edge, is still taken here (for quotients up to 1e8;
    // a recording's half-second times are as common as its whole ones).
    const double e = (x + half_ + kRoundTolerance) * inverse_;
    if (e >= 0.0 && e < kLargest) {
      const double q = static_cast<double>(static_cast<int64_t>(e));
      const double part = e - q;
      const double margin = e * kRelativeMargin;
      if (part > margin && part < 1.0 - margin) return q * step_;
    }
    return RoundToStep(x, step_);
  }

 private:
  static constexpr double kRoundTolerance = 1e-7;  // RoundToStep's
  static constexpr double kLargest = 1e9;
  static constexpr double kRelativeMargin = 1e-15;
  double step_ = 0.0, half_ = 0.0, inverse_ = 0.0;
};
