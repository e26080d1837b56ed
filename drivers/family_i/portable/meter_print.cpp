/*
 * Prints the current meter set-up as label and value lines, with the title at the top of each
 * page. PrintMeterSetup goes through the tables and PrintTable picks and formats their rows, while
 * SetupPrintJob keeps the position on the page and breaks pages. Start has to succeed first: until
 * then surface_ is null and Line and End do nothing.
 */
#include "drivers/family_i/portable/meter_print.h"

#include "drivers/family_i/portable/meter_tables.h"

namespace family_i {

const char kSetupPrintDocument[] = "K68..75 Print Job";

int SetupPrintJob::Start(PrintSurface* surface, const std::string& title) {
  surface_ = nullptr;
  if (!surface) return 0;
  title_ = title;
  // 5 mm margins.
  left_ = surface->DotsPerInchX() * 50 / 254;
  // 50/254 of an inch is 5 mm, about 59 dots at 300 dpi.
  top_ = surface->DotsPerInchY() * 50 / 254;
  valueColumn_ = (surface->PageWidth() - left_) * 2 / 3;
  lineHeight_ = surface->TextHeight("Yy");
  // Keeps the division below from failing on a surface that reports no text height.
  if (lineHeight_ < 1) lineHeight_ = 1;
  linesPerPage_ = (surface->PageHeight() - top_) / lineHeight_;
  if (linesPerPage_ < 3) linesPerPage_ = 3;
  if (!surface->StartDocument(kSetupPrintDocument)) return 0;
  surface_ = surface;
  line_ = 0;
  page_ = 1;
  return 1;
}

// Pages open and close only when a line needs them, so a page filled exactly brings no empty one
// after it. Two null arguments leave a blank line.
void SetupPrintJob::Line(const char* label, const char* value) {
  if (!surface_) return;
  // Line n spans n to n + 1 line heights below the top margin: the last
  // one that fits the page is linesPerPage - 1.
  if (line_ >= linesPerPage_) {
    ++page_;
    line_ = 0;
    surface_->EndPage();
  }
  if (line_ == 0) {
    surface_->StartPage();
    surface_->DrawText(left_, top_, title_.c_str());
    line_ = 2;
  }
  const int y = line_ * lineHeight_ + top_;
  if (label) surface_->DrawText(left_, y, label);
  if (value) surface_->DrawText(valueColumn_, y, value);
  ++line_;
}

void SetupPrintJob::End() {
  if (!surface_) return;
  if (page_ > 1 || line_ > 0) surface_->EndPage();
  surface_->EndDocument();
  surface_ = nullptr;
}

namespace {

// Selector 0 prints for every meter of the row's class; higher ones also need a slot with a
// selector that is not negative.
bool Printed(int table, int index) {
  const MeterSetupState& s = MeterSetup();
  const MeterParamEntry& row = MeterRow(table, index);
  if (row.label == 0 || row.selector < 0 || !(row.classMask & s.kindClass)) return false;
  if (row.selector == 0) return true;
  const RangeSlot* slot = MeterSlot(table, row.control);
  if (!slot || slot->selector < 0) return false;
  // All reference values and trigger limits of the class, but only the
  // range row in use.
  return table != kMainTable || index >= kMainReferenceChoice || slot->selector == row.selector;
}

void PrintTable(SetupPrintJob& job, MeterSetupUi* ui, int table, int heading) {
  // Runs before any row is tested or read, so the print shows the state the rules leave.
  ApplyMeterRules(table);
  job.Line(nullptr, nullptr);
  job.Line(ui->Text(heading, 254).c_str(), nullptr);
  job.Line(nullptr, nullptr);
  for (int i = 0; i < MeterRowCount(table); ++i) {
    if (!Printed(table, i)) continue;
    const MeterParamEntry& row = MeterRow(table, i);
    const std::string value =
        row.kind == kParamList ? ui->Text(row.listBase + row.value, 99) : FormatParamValue(row);
    job.Line(ui->Text(row.label, 99).c_str(), value.c_str());
  }
}

// Stands in when no user interface is set: labels and list choices print empty, but numbers still
// appear through FormatParamValue.
class NoTexts : public MeterSetupUi {
 public:
  std::string Text(int, int) override { return ""; }
  void Warning(const std::string&, int) override {}
};

}  // namespace

int PrintMeterSetup(PrintSurface* surface, const std::string& title) {
  SetupPrintJob job;
  if (!job.Start(surface, title)) return 0;
  NoTexts none;
  MeterSetupUi* ui = MeterSetup().ui ? MeterSetup().ui : &none;
  PrintTable(job, ui, kMainTable, 21751);
  PrintTable(job, ui, kTriggerTable, 21753);
  PrintTable(job, ui, kSensorTable, 21752);
  if (MeterSetup().kindClass == 1) PrintTable(job, ui, kGeneratorTable, 21770);
  job.End();
  return 1;
}

}  // namespace family_i
