// Reading a logger's memory: the event block and the interval block, page by
// page or in fast blocks, stopped early at a cut-off time so that only newer
// records are read; and the four daily and statistics tables.
#pragma once

#include <cstdint>
#include <vector>

// The progress report of a readout: the device's address and the running
// count of pages or fast blocks. Not 0 cancels.
using ReadoutProgress = int (*)(int address, double count);

enum : int {
  kEventBufferWords = 393216,     // the block buffer: 786,432 bytes
  kIntervalHeaderWords = 40,      // the column header of the interval block
  kReadLimitWords = 360447,       // a read ends before it passes this many words
  kFastBlockMaximum = 327680,     // largest fast block taken at once
  kPageWords = 120,
};

// Which blocks a memory layout (SPAUF 0..4) keeps: layouts 0 and 3 events
// only, 1 intervals only, 2 and 4 both.
bool EventBlockPresent(int spauf);
bool IntervalBlockPresent(int spauf);

// Interval length in seconds of a record's interval code (the top three bits
// of its time word) or of the IINT setting: 60, 600, 900, 3600, 86400, 10,
// 1, and 300 s for code 0.
int IntervalSeconds(int code);

// The state of one block read: points per interval group, the cut-off
// scan's position and continuation flag, and the progress counter of the
// device.
struct ReadoutState {
  int groupPoints = 0;
  int scanPosition = 0;
  bool scanResume = false;
  int counter = 0;
};
ReadoutState& Readout();
// Sets the points per interval group and clears the scan state.
void IntervalPointCount(int points);

// The cut-off scans over a new page that starts at word `start` of the
// buffer and holds `count` words. Returns the number of words of the buffer
// to keep when the read ends here; *found tells that a record older than the
// cut-off was reached (the read ends). Interval records may be shortened in
// place to their newer groups.
int TrimEventsByTime(uint16_t* buffer, int start, int count, double cutoff, bool* found);
int TrimIntervalsByTime(uint16_t* buffer, int start, int count, double cutoff, bool* found);

// Reads the event block (kind 0) or the interval block (kind 1, its 40-word
// column header first) of the device. *words: the words read, 0 when the
// device keeps no such block or it is empty (the result is then empty), -1
// on failure or cancel.
std::vector<uint16_t> ReadMemoryBlock(int address, int* words, int kind, ReadoutProgress progress, double cutoff);
// Appends the block to buffer[*words...]; 1 / 0. The fast read returns -1
// when the user cancelled (through the progress report or the link's check).
int XGetEventsBlock(uint16_t* buffer, int capacity, int address, int* words, int kind, ReadoutProgress progress,
                    double cutoff);
int XGetEventsBlockFast(uint16_t* buffer, int capacity, int address, int* words, int kind,
                        ReadoutProgress progress, double cutoff);
// Waits until register 565 reads 0, at most 9,999 ms.
int WaitReadPointerZero(int address);

// The daily and statistics tables: kind 0 the maxima (6 rows), 1 the
// energies (2 rows of 32 bits), 2 the daily values (7), 3 the statistics
// (51), packed little-endian in table order. *words -1 on failure.
std::vector<uint16_t> ReadDailyBlock(int address, int* words, int kind);
// The words a packed table of the kind takes, 0 for another kind.
int DailyBlockWords(int kind);
// Unpacks a stored table into its data points with the stored decimals.
int LoadDailyBlock(int voltDecimals, int currentDecimals, const uint16_t* block, int kind, int words);
