// A value rounded to a double before it is cut to a whole number. The 32-bit
// build computes in the x87 unit's wider registers, where 1.23 x 100 stays a
// hair below 123 and a cut gives 122; storing the value as a double first
// gives what the other builds give.
#pragma once

inline double AsStoredDouble(double value) {
  volatile double stored = value;
  return stored;
}
