// Family K records handed to the driver's own exports: dBASE tables of
// events or data points, the fixed-width event text (".HUE"), and the
// driver's displays of stored daily values and statistics.
#pragma once

#include <cstdint>

#include "readout/mem_records.h"

enum : int { kExportDataPoints = 0, kExportEvents = 1, kExportEventText = 2 };

class MemExportUi : public MemRecordUi {
 public:
  // The save dialog with the extension and the proposal; 0 when no name.
  virtual int SaveFileDialog(const char* extension, const char* proposal, char* out) = 0;
  // The text-export title dialog: 8 characters in and out; 0 cancelled.
  virtual int TitleDialog(char* title) = 0;
  virtual void SetWaitCursor(int on) {}
  virtual bool FileExists(const char* path) = 0;
  // The automatic mode: its letter (0 none), result name and status bits.
  virtual int AutoLetter() { return 0; }
  virtual const char* AutoResultName() { return ""; }
  virtual int AutoSubStep() { return 0; }
  virtual void SetAutoStatusBit(int bit) {}
};

// 1 done or nothing selected, 0 failure or cancelled.
int ExportMemRecords(MemRecordDriver& driver, MemExportUi& ui, void* owner, int kind);
// The record whose line holds the caret: the driver's display of its daily
// values or statistics when the record has them. 1 when shown.
int ShowDailyValues(MemRecordDriver& driver, MemExportUi& ui, void* owner, int caret);
int ShowStatistics(MemRecordDriver& driver, MemExportUi& ui, void* owner, int caret);
