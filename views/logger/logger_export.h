// The logger's export of records as tab-separated text (three header lines,
// one line per record, CR LF): the same bytes go to the clipboard and into a
// text file. The text is written through an ExportSink; the clipboard's sink
// is a block that grows when a line would not fit (ClipBlock), the file's a
// stdio file. The Windows half asks the questions and owns the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum : int32_t {
  kClipMaxRecords = 65530,
  kClipAskBytes = 2000,
};
constexpr double kClipMaxEstimate = 100000000.0;

class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // Writes one piece; false when it could not be written.
  virtual bool Write(const char* text, size_t length) = 0;
};

// A block of memory the clipboard text is built in. It starts at the size
// the estimate gave and grows (by Grow) whenever a text would not fit with
// its terminating zero: the estimate is no upper bound of the text.
class ClipBlock : public ExportSink {
 public:
  // Grows the block to at least `size` bytes, keeping its contents and
  // zero-filling the rest; false when the memory cannot be had. The default
  // uses realloc.
  virtual bool Grow(size_t size);
  bool Write(const char* text, size_t length) override;
  ~ClipBlock() override;

  char* data = nullptr;  // zero-terminated text
  size_t size = 0;       // bytes of the block
  size_t length = 0;     // text written (the write position)
  bool owned = false;    // data came from realloc and is freed here
};
// Copies text with its terminating zero at the block's write position,
// leaves the position on the terminator and returns the text's length; -1
// when the block cannot grow to hold it.
long AppendClipText(ClipBlock& block, const char* text);

// A file sink: one fwrite per piece.
class FileSink : public ExportSink {
 public:
  explicit FileSink(FILE* f) : file(f) {}
  bool Write(const char* text, size_t length) override;
  FILE* file;
};

// The clipboard copy's plan from the selection ends.
struct ClipPlan {
  int32_t first = 0, end = 0;  // records first .. end - 1
  bool cut = false;            // more than 65530 records: question 7241, then cut
  int32_t requested = 0;       // record count before the cut
  double estimate = 0;         // characters of the records
  bool tooLarge = false;       // above 100,000,000: message 6042, nothing exported
  size_t size = 0;             // first size of the block (with the header)
  bool ask = false;            // above 2000 bytes: question 7240
};
// columns: the logger's column count; sampleLength: length of the widest
// calculated value sample text; timeMode 0 elapsed, 1 date and time.
ClipPlan PlanClipboardCopy(int32_t selStart, int32_t selEnd, int columns, int sampleLength, int timeMode);

enum : int {
  kExportDone = 0,
  kExportCalcFailed = -1,  // the running state could not be had
  kExportReadError = -2,   // command 1004 posted
  kExportWriteFailed = -3,
};
// Writes the header lines and records first .. end - 1 of the logger's
// columns (all of them) through the logger's host.
int WriteLoggerExport(int32_t first, int32_t end, ExportSink& sink);
// The three header lines alone.
bool WriteExportHeader(ExportSink& sink);
