// The reading listing's choice of columns and rows and its record loop: the
// records are read through the logger's data host (the open recording and
// the formula engine), each row's time and values are made into texts and
// printed through a listing sink. The Windows half measures the widths on
// the printer, asks for the title and prints the head lines.
#pragma once

#include <cstdint>

#include "views/logger/logger_view.h"
#include "views/print/listing.h"

// The default columns: for each channel of the mask one column per stored
// sub-value (0 .. valueLines - 1), or sub-value 1 alone when the recording
// keeps one value per channel; at most kListingMaxColumns. Returns the count.
int DefaultListingColumns(uint32_t mask, int valueLines, ListingColumn* out);

// Rows from the smaller to the larger selection end; false when an end is
// not set.
bool SelectedListingRows(int32_t anchor, int32_t end, int32_t* first, int32_t* last);

// What one listing prints and how its values read.
struct ListingRun {
  const ListingColumn* columns = nullptr;
  int count = 0;
  int32_t first = 0, last = -1;  // rows, both included
  bool barMode = false;          // rows are the blocks of one record
  bool oneValue = false;         // the records keep one value per channel (no sub-value offset)
  int digits = 5;                // the family's digits
  int valueWidth = 7;            // the family's value width in characters
  char decimal = '.';
  // Bar mode: selects the block (the row) and reads the shown record; 1
  // read, 0 past the end, negative on error. Otherwise the host reads row r.
  int (*readBlock)(int32_t row, void* context) = nullptr;
  // After each record: the progress in percent.
  void (*progress)(int percent, void* context) = nullptr;
  void* context = nullptr;
};

enum : int { kListingDone = 0, kListingStopped = -1, kListingReadError = -2 };

// Prints the rows: each record's time part (or "%02d." of the block in bar
// mode) and its values at the columns' places. kListingStopped when the
// sink refused a line (printer failure or abort), kListingReadError when a
// record could not be read (the caller posts the close command).
int PrintListingRecords(LoggerHost* host, ListingSink* sink, const ListingRun& run);

// One value of an input column of a record keeping one value per channel:
// the number, a blank and the range's unit; range 43 names an event kind
// (EventKindName of the value / 10).
void ListingOneValue(const SampleValue& sample, int digits, char decimal, char* out, int size);

// The legend's unit of an input channel: the linearisation unit for the
// linearisation table, else the function's unit without its prefix letter
// and " AC", " ACDC" or " DC" for the coupling letter A, C or D.
void ListingLegendUnit(int function, char coupling, const char* linUnit, char* out, int size);
