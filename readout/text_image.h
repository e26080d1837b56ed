// Reading memory text images: the memories of the line-protocol meters and of
// the family R loggers as the live acquisition stores them. Layout: int32
// length L at 0, the tag "K74C01" at 4, L again at 10, 34 time bytes at 14,
// the text from 48 to L + 4: a record marker, keyword lines naming the
// measuring function and data lines with date, time (and for the loggers a
// sub-channel) and value. The readers list the recordings and deliver their
// samples with a MeterSampleInfo, as the bus-meter decoder does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readout/meter_sample_info.h"

enum : int { kTextImageStart = 48, kTextImageTimeBytes = 34, kTextNameSize = 7 };

struct TextKeywordRow {
  const char* keyword;
  const char* unit;  // Windows-1252
  int16_t code;      // function code
  int16_t width;     // formatting columns of the live line protocol; a
  int16_t decimals;  // memory's values keep their unit and digits
};

// Date and time as the system clock gives them.
struct SystemTimeParts {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

// Family R: the model index of the meters (0..13) and the model code of the
// text images (2..15) are the same models shifted by 2.
inline int TextModelOfIndex(int modelIndex) { return modelIndex + 2; }
inline int ModelIndexOfText(int model) { return model - 2; }

// The record marker of a model code 2..15 ("RECVXL:" ...), nullptr otherwise.
const char* TextModelMarker(int model);

// What the readers take from the rest of the program.
class TextImageHost {
 public:
  virtual ~TextImageHost() = default;
  // The PC's current local time.
  virtual void LocalTime(SystemTimeParts* now);
  // The family R driver's ENERGY_FINDRATE (model 13) or ULTRA_FINDRATE (14):
  // 1 with the interval of a rate word, 0 when the driver has no such export.
  virtual int FindRate(int model, const char* word, double* seconds);
  // The display text of a value word (FormatAsciiValue): "0.320000E+38"
  // becomes "OL", "-0.320000E+38" "-OL", a number its six significant digits
  // ("0.151234E+02" is "1.51234E1"), a word that is no number stays as it is.
  virtual void FormatAsciiValue(const char* word, char* text, int size, int keywordRow, int model);
};
void SetTextImageHost(TextImageHost* host);  // nullptr: the default

struct TextReadingContext {
  const uint8_t* image;
  size_t imageSize;
  int32_t start;  // 48
  int32_t current;
  int32_t end;       // L + 4
  int32_t selected;  // 1-based, 0 none
  int32_t count;
  int32_t state;       // 0 not started, 1 reading, 2 ended
  int32_t keywordRow;  // -1 none
  SystemTimeParts first;
  char name[kTextNameSize];
  int32_t model;
  int32_t rateIndex;  // -1 none
};

// The recording count; 0 on any failure, *context then null. The caller
// frees the context with FreeTextContext and keeps the image alive.
int OpenTextImage(const uint8_t* image, size_t size, TextReadingContext** context, uint8_t* time34);
void FreeTextContext(TextReadingContext* context);
// n >= 0: 1 found and selected, 0 not; n = -1: the number of recordings.
int SelectTextRecording(int n, TextReadingContext* context);
// text gets at least 30 bytes. 1 sample, 3 sample with an empty value text,
// 4 end of the recording, 6 no context.
int NextTextSample(char* text, double* time, MeterSampleInfo* info, TextReadingContext* context);
const char* TextRecordingName(TextReadingContext* context);

const char* FindTextInBlock(const char* block, const char* text, size_t length);
size_t CutLine(const char* text, size_t length, char* out, size_t size);
size_t CutWord(const char* text, char* out, size_t size);
double SystemTimeDiff(const SystemTimeParts& first, const SystemTimeParts& second);
