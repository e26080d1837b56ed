// The conversion of the read-out dialog's chosen recordings (families A, I
// and R) into one recorded-data file: adapter recordings straight from the
// opened image files, the devices of dump files through their work streams
// (ConvertDevicesToStreams). Every source becomes one channel; the samples
// are put on one common time grid, interpolated where a source has no sample
// of its own, and written as the program's temporary recording file, which
// the program then opens like a finished recording.
#pragma once

#include <cstdint>

#include "readout/readout_state.h"

// The dialog's choice in row n: its check box and the line selected in its
// recording list (-1 none).
struct ConversionChoice {
  int Checked = 0;
  int Recording = -1;
};

// What the conversion needs of the program beyond the readout's host
// (DeviceHost(): messages, texts, the wait cursor).
class ConversionHost {
 public:
  virtual ~ConversionHost() = default;
  // Saves the full file as the user chooses: 6 saved, anything else not.
  virtual int SaveRecording() { return 2; }
  virtual void ResetAcquisition() {}
  virtual void ResetTrigger() {}
  // The Y-t and X-Y recorder labels.
  virtual void ClearRecorderLabels() {}
  // The PC's local year.
  virtual int LocalYear();
  // Seconds since 1970, for the week of adapter headers.
  virtual int64_t Now();
  // More steps than this in one file ask question 7412 and start a new one.
  virtual int64_t StepsPerFile() { return 9999999; }
};
// nullptr: the default (no saving, no acquisition to reset).
ConversionHost* SetConversionHost(ConversionHost* host);
ConversionHost& ConvHost();

// Converts the chosen recordings: the number of time steps written into the
// last output file, 0 when nothing was converted, -1 after an error. The
// clock-correction flag is check box 4289 (family I).
int AkkuReadDataFile(void* window, int clockCorrection, const ConversionChoice choices[kSourceSlots]);

// The snap option's next step time of a source: its first grid point
// (base + a whole number of intervals) after the previous step time, at
// least one interval on from the grid point at or before it.
double NextGridPoint(double previous, double base, double interval);

// The display digits of a source's channel in the channel code block.
int SourceDisplayDigits(const SourceState& source);

// Clock synchronisation of the stream sources (families I and R with the
// clock correction): the precise way over the reference times of the entry
// headers when every pass holds, else the 0.1 s rule. Applies to the slots
// of `open` (bit n: slot n).
void SynchroniseStreamClocks(uint32_t open, bool anyAdapter);
