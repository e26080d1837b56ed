// Harmonic spectra as small recorded-data files of one time step: the stored
// spectrum of a family K memory record (type 29) and the live harmonics of a
// family R meter (type 40).
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"
#include "readout/mem_records.h"
#include "readout/sample_fit.h"

enum : int {
  kStoredSpectrumBlocks = 41,
  kStoredSpectrumChannels = 12,
  kStoredSpectrumValues = kStoredSpectrumBlocks * kStoredSpectrumChannels,  // 492
  kLiveSpectrumBlocks = 16,
  kLiveSpectrumChannels = 2,
  kLiveSpectrumValues = 32,
};

// What the spectrum files need of the program besides the conversion output.
class SpectrumUi : public ConversionUi {
 public:
  // The texts 6151 and 6152 (channel names of the stored spectrum).
  virtual void LoadText(int id, char* out, int size) = 0;
  // Views reset for a new file (trigger, recorder and X-Y labels) before the
  // layout is set, and the two-channel view defaults after the file is done.
  virtual void ResetForNewFile() {}
  virtual void SetTwoChannelViewDefaults() {}
  // For the memory conversions: a message with a number argument, a yes/no
  // question with a number (6 = yes), temporary files, the wait cursor and
  // the conversion option of check box 4288.
  virtual void NumberMessage(int textId, int number) {}
  virtual int Question(int textId, int number) { return 6; }
  virtual int MakeTempFileName(const char* prefix, char* out) = 0;
  virtual void SetWaitCursor(int on) {}
  virtual bool SnapToGrid() { return false; }
  // For the event conversion: the yes/no/cancel question of a full file
  // (6 yes, 7 no, 2 cancel), saving the full file through the save dialog
  // (1 saved) and the views of the six event channels.
  virtual int Question3(int textId) { return 2; }
  virtual int SaveConvertedFile() { return 0; }
  virtual void SetEventViewDefaults() {}
};

// The 492 values of a stored spectrum from the driver's three tables: value
// i is block i / 12, channel i mod 12 (phase (i mod 12) / 4, quantity i mod 4).
void StoredSpectrumValues(const double* a, const double* b, const double* c,
                          SampleValue out[kStoredSpectrumValues]);
// The 32 values of a live capture: value i is block i / 2, channel i mod 2.
void LiveSpectrumValues(const double* numbers, const int32_t* kinds, SampleValue out[kLiveSpectrumValues]);

// Writes the spectrum file: header, format record group and one data record
// group. 1 written and closed; 0 not created (6003 shown by the output) or a
// failed write (file deleted, 6004 shown).
int WriteSpectrumFile(SpectrumUi& ui, int type, int blocks, int channels, uint32_t mask, double begin,
                      const char* const* names, int nameCount, const SampleValue* values, int count);

// The stored spectrum of the first directory entry whose first selection
// byte is set: 1 when the file was written.
int StoredSpectrumToDataFile(MemRecordDriver& driver, SpectrumUi& ui);
// The live harmonics of family R `device`: 1 when the file was written. The
// file of the previous capture is deleted first.
int MonitorFftToDataFile(MemRecordDriver& driver, SpectrumUi& ui, int device);
