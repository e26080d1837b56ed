// The set-up print-out of the family I dialogs: a plain list of label and
// value lines under a title, on as many pages as it takes, and the
// multimeter's print-out built on its set-up tables.
#pragma once

#include <string>

#include "common/print_surface.h"

namespace family_i {

// A print job in lines: the title on line 0 of every page, body lines from
// line 2 on; a line whose foot would fall below the page starts the next
// page.
class SetupPrintJob {
 public:
  // 1 started; 0 without a surface or when the document cannot be started.
  int Start(PrintSurface* surface, const std::string& title);
  // Either text may be NULL (an empty line has neither).
  void Line(const char* label, const char* value);
  void End();
  int LinesPerPage() const { return linesPerPage_; }
  int Page() const { return page_; }

 private:
  PrintSurface* surface_ = nullptr;
  std::string title_;
  int left_ = 0, top_ = 0, valueColumn_ = 0, lineHeight_ = 1, linesPerPage_ = 1;
  int line_ = 0, page_ = 1;
};

// The document name of the family's print jobs.
extern const char kSetupPrintDocument[];

// The multimeter set-up: the main, trigger and sensor tables and, for
// class 1 meters, the generator table, each under its heading; every row of
// the class that is switched on, but of the range rows only the one in use.
// Texts through the set-up's ui. 1 printed, 0 no job.
int PrintMeterSetup(PrintSurface* surface, const std::string& title);

}  // namespace family_i
