// Data-point codes of the family K loggers: a register number of a table
// point or a harmonic code. Names, descriptions, units and value texts of
// codes; the harmonic limit arrays; the selectable data-point list of the
// interval-list and LCD dialogs; the device's ten LCD lines; and the layout of
// the daily-values and statistics printouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/driver_text.h"
#include "common/print_surface.h"

struct DataPoint;

// The main program's text lookup, stored when a dialog or export starts.
void SetDriverTexts(LoadStringFn texts);
LoadStringFn DriverTexts();

const DataPoint* FindInTable(int code, const DataPoint* points, int count);
DataPoint* FindDataPoint(int code);
int IsTwoRegisterPoint(int code);
int UnitCodeOf(const DataPoint& point);
constexpr int kUnitTextBase = 28659;
constexpr int kNoUnit = 11;

// -1 for codes that are no harmonic code, else the kind 0..7.
int HarmonicKind(int code);
// name needs 16 bytes.
void HarmonicName(int code, char* name);
void HarmonicDescription(int code, char* out, int size, LoadStringFn texts);
int HarmonicUnitCode(int code);
// given = 0 takes the value from the limit arrays. -1 and "" for codes that
// are no harmonic code.
double HarmonicValue(int code, char* out, int size, double value, bool given);
int StoreHarmonicLimit(int code, const char* text);
// The limit array entry of a harmonic code, or null.
uint16_t* HarmonicEntry(int code);

// Both outputs start empty; name needs 16 bytes.
void DataPointNameText(int code, char* description, int descriptionSize, char* name, LoadStringFn texts);
// out needs 15 bytes.
int UnitText(int code, char* out, LoadStringFn texts, bool always);
void PhaseLongName(int phase, char* out, LoadStringFn texts);   // out: 10 bytes
void PhaseShortName(int phase, char* out, LoadStringFn texts);  // out: 10 bytes

double ValueOfCode(int code, int voltDecimals, int currentDecimals, int32_t raw, int* unitCode, char* text,
                   int textSize);
double VoltageOfRaw(int32_t raw, int voltDecimals);
// values: 40 words of the daily harmonic block, or null.
void SetStoredOptions(const uint16_t* values);
int IsIntervalPoint(int code);

// The selectable data-point list.
struct SelectableEntry {
  int32_t code;       // 0 ends the list
  int32_t phaseMask;  // bits 1, 2, 4, 8 for phases 0..3
  char text[120];
};
static_assert(sizeof(SelectableEntry) == 128, "one entry is 128 bytes");
int BuildSelectableList(LoadStringFn texts);
void FreeSelectableList();
// Entries in code order, ended by an entry with code 0; null when none.
SelectableEntry* SelectableList();

// LCD lines.
void ResetLcdDefaults();
int ReadLcdTable();
int ReadLcdPointValue(char* text, int textSize, int line, char* unit);
int SendLcdTable();
// The entries the LCD list shows (DAT and TIM added), in list order.
std::vector<SelectableEntry> LcdListEntries();
// The list position of a code, -1 when the list does not show it.
int SelectLcdListEntry(int code);
// The code of the list position goes to the line; 0 when there is none.
int StoreLcdSelection(int line, int listIndex);

// A print job in lines: title and page number on line 0 of every page, body
// lines from line 3 on.
class PrintJob {
 public:
  // No surface: no job (a missing printer ends the print silently).
  bool Start(PrintSurface* surface, const std::string& title, const std::string& pageFormat);
  void MeasureColumns(const char* first, const char* third);
  void Line(const char* first, const char* second, const char* third);
  void End();
  int Page() const { return page_; }

 private:
  PrintSurface* surface_ = nullptr;
  std::string title_, pageFormat_;
  int left_ = 0, top_ = 0, right_ = 0, lineHeight_ = 1, pageNumberWidth_ = 0, valueWidth_ = 0;
  int linesPerPage_ = 1, widestFirst_ = 0, widestThird_ = 0;
  int page_ = 0, line_ = 0;
};

// The device has the harmonic and flicker option (TYP bit 0).
bool HasOptionBlock();
// A point as a list line of the dialog pages: label, TAB, name, TAB, value
// (durations as "[d.]hh:mm[:ss]"), and TAB and its unit where the point
// carries a unit text id.
std::string DataPointLine(const DataPoint& point, LoadStringFn texts);
// The lines of the daily page's harmonic list (codes 905..944, only with the
// option) and of the statistics page (51 points, then codes 777..896 with
// the option).
std::vector<std::string> DailyHarmonicLines(LoadStringFn texts);
std::vector<std::string> StatisticsLines(LoadStringFn texts);

// The daily-values and statistics printouts from the tables' current values.
void PrintDailyPage(PrintSurface* surface, LoadStringFn texts);
void PrintStatisticsPage(PrintSurface* surface, LoadStringFn texts);
