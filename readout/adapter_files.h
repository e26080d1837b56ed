// The files of a listing or conversion of adapter memories: the open image
// files, the data file being written, the common report of bad memory data
// and the listing of recordings in the read-out dialog's rows.
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "readout/adapter_decoder.h"
#include "readout/adapter_image.h"

// The recorded-data file a conversion is writing: closed (mode 1) or closed
// and deleted (mode 2) together with the image files.
struct ConversionOutputState {
  FileHandle Handle = kNoFile;
  char Path[kMaxPath] = {};
};
ConversionOutputState& ConversionOutput();

// Set by the conversion around each decoding call: bad data asks question
// 7413 (go on or stop) instead of only reporting 7425.
bool& AskOnDecodeError();

// Mode 0: closes any open image files, then opens every file of the listing
// or conversion read-only (family I: TempImageList, else ImageFileList):
// 0, or -1 with all closed when one cannot be opened (its path in
// failedPath when given). Mode 1 closes every image file and the data file
// being written, mode 2 also deletes that data file; both return -1.
int OpenCloseImageFiles(int mode, bool familyI = false, const char** failedPath = nullptr);
// The image files that mode 0 opened, in list order.
ImageFileAccess* const* OpenImageFiles(int* count);
// Number of the temporary image file's dump file (TempImageList), or -1.
int& TempImageDumpNumber(int n);

// The common exit of the image reader and the decoder on bad data: 0 when
// the user chose to go on (question 7413), else -1 after the files were
// closed and the data file deleted (warning 7425 when an owner is given).
// Matches AdapterDecodeContext::Report; owner is the window or null.
int ReportDecodeError(void* owner, int code);

// The rows of the read-out dialog that the listing fills.
class RecordingListView {
 public:
  virtual ~RecordingListView() = default;
  // Empties every row's list and unchecks it.
  virtual void ClearRows() = 0;
  // Adds a line to row n's list, selects it, enables the list and the
  // check box and checks it.
  virtual void AddLine(int row, const char* line) = 0;
};

struct RecordingListOptions {
  void* Window = nullptr;  // owner of the messages
  int Family = 0;          // kFamilyA, kFamilyI or kFamilyR
  int64_t Now = 0;         // seconds since 1970, for the week of the headers
};

// Lists the recordings of every file of ImageFileList: 1 listed (rows may
// be empty), 0 a file could not be read, -1 a recording could not be
// positioned. ImageFileList().UnitCount becomes the units found.
int FillRecordingList(RecordingListView& view, const RecordingListOptions& options);
