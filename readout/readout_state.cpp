/*
 * Keeps one process-wide copy of the read-out state, which the accessors return by reference so
 * that callers change it in place. The window block and the conversion log exist only between
 * their open and close calls.
 */
#include "readout/readout_state.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {
SourceState g_sourceSlots[kSourceSlots];
}  // namespace
SourceSlotsArray& SourceSlots() { return g_sourceSlots; }

const double kAdapterIntervals[kAdapterIntervalCount] = {0.05, 0.1, 0.2, 0.5, 1,    2,   5,
                                                         10,   20,  30,  60,  0.05, 0.05};
// Seconds by rate code. The first 20 must keep rising: for a 1 s gap RateIndexForGap stops at
// index 10 and returns 8.
const double kStreamIntervals[kStreamIntervalCount] = {
    0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2,    0.5,    1,      2,
    5,      10,    20,    30,    60,   120,  300,  600, 0.0005, 0.0005, 0.0005, 0.0001};

namespace {
ImageFileListState g_imageFileList;
}  // namespace
ImageFileListState& ImageFileList() { return g_imageFileList; }
namespace {
TempImageListState g_tempImageList;
}  // namespace
TempImageListState& TempImageList() { return g_tempImageList; }
namespace {
char g_weekdayTexts[7][4];
}  // namespace
WeekdayTextArray& WeekdayTexts() { return g_weekdayTexts; }

namespace {

struct ReadoutModule {
  uint8_t* windows = nullptr;
  FILE* log = nullptr;
};
ReadoutModule Module;

}  // namespace

int AllocAkkuWindows() {
  // A repeated call keeps the block and its contents.
  if (Module.windows) return 1;
  Module.windows = static_cast<uint8_t*>(std::calloc(kAkkuWindowBytes, 1));
  return Module.windows ? 1 : 0;
}

void FreeAkkuWindows() {
  std::free(Module.windows);
  Module.windows = nullptr;
}

uint8_t* AkkuReadWindow(int row) {
  if (!Module.windows || row < 0 || row >= kSourceSlots) return nullptr;
  return Module.windows + row * kAkkuWindowSize;
}

void StripFolder(char* path) {
  char* slash = std::strrchr(path, '\\');
  // A path ending in a backslash stays whole. The ranges overlap, hence memmove; the extra byte
  // carries the NUL.
  if (slash && slash[1]) std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
}

int OpenConversionLog(const char* path) {
  // An open log stays in use and the new path is ignored.
  if (Module.log) return 1;
  Module.log = std::fopen(path, "ab");
  return Module.log ? 1 : 0;
}

void CloseConversionLog() {
  if (Module.log) std::fclose(Module.log);
  Module.log = nullptr;
}

bool ConversionLogOpen() { return Module.log != nullptr; }

void ConversionLogPrintf(const char* format, ...) {
  // Without a log the text is dropped, so ReadSamples needs no check.
  if (!Module.log) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(Module.log, format, args);
  va_end(args);
}
