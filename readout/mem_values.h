// Value texts of the family K and O memory conversions: fitting a driver
// value to a range of the family's function table, the samples of stored
// event curves and the values of harmonic spectra.
//
// Driver values may be NaN or infinite (a damaged record): NaN is no value,
// an infinity an overload with its sign.
#pragma once

#include <cstdint>

#include "common/mem_dir_entry.h"
#include "core/datafile/sample_codec.h"
#include "core/model/reading_types.h"
#include "readout/sample_fit.h"

// Chooses range (row), decimal position and mantissa of a value in base
// units. Returns `sample`, or nullptr for no value and overload (which are
// still described in *sample). `row` is the starting row of the function
// table. The decimal position is one that the row's field in a data file
// keeps, and the mantissa has at most the family's digits.
SampleValue* FitSampleToRange(SampleValue* sample, double value, int row, const FitFamily& family);

// A value as a data file of the family stores it: FitSampleToRange, then the
// file's fit (FitSampleToField), so that the field gives the value back.
// Returns `sample`, or nullptr for no value and overload.
SampleValue* FitValueToFile(SampleValue* sample, double value, int row, const FitFamily& family,
                            const SampleCodecFamily& file);

// The value between a (at time ta) and b (at tb) at time t: a's value moved
// along the line to b, fitted anew to a's range and its neighbours as the
// file stores it; an overload of either (a's first) is copied; without a
// value in both, a copy of a without value.
void InterpolateValue(const SampleValue& a, double ta, const SampleValue& b, double tb, SampleValue* out,
                      double t, const FitFamily& family, const SampleCodecFamily& file);

// Family K unit code of a data-point sample to the function-table row.
int FamilyKUnitRow(int unit);

// One sample of a stored event curve: codes 40..43 voltages, 44..47 currents,
// other codes percentages.
SampleValue CurveSampleValue(int code, double value);

// Values of harmonic spectra.
enum SpectrumForm : int {
  kSpectrumCurrent = 0,   // stored spectrum, quantity 0 (thousandths, row 6)
  kSpectrumVoltage = 1,   // stored spectrum, quantities 1 and 2 (tenths, row 42)
  kSpectrumPower = 3,     // stored spectrum, quantity 3
  kSpectrumLiveTenths,    // live harmonics of kind 33 (tenths, row 15)
  kSpectrumLiveVoltage,   // live harmonics of kind 29 (thousandths, row 2)
  kSpectrumLiveOther,     // other live harmonics (thousandths, row 43)
};
SampleValue SpectrumValue(double x, SpectrumForm form);
