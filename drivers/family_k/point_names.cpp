/*
 * Resolves register codes to names, units, values and texts, and builds the selection lists, the
 * LCD line setup and the printed pages on top of that. A code is first tested as a harmonic, whose
 * name and storage follow from arithmetic on the code; other codes are searched in the shared
 * point tables. Formatting depends on the global scaling, so the decimals must be right before a
 * value is turned into text. The LCD list needs BuildSelectableList to have run and SetDriverTexts
 * to have set the lookup, or it holds just the two clock entries or lacks descriptions.
 */
#include "drivers/family_k/point_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"

namespace {

struct NamesState {
  LoadStringFn texts = nullptr;
  // Entries beyond selectableCount are zeroed spares, so the vector's size is not the number of
  // points.
  std::vector<SelectableEntry> selectable;  // n entries, then room for the two LCD extras and the end
  int selectableCount = 0;
};
NamesState g_names;

// Gives an empty string without a lookup function. The last byte is set to 0 after the call, so a
// text that fills the buffer still ends.
std::string Text(LoadStringFn texts, int id, int size = 100) {
  if (!texts || size <= 1) return "";
  std::vector<char> buf(size, 0);
  texts(id, buf.data(), size);
  buf[size - 1] = 0;
  return buf.data();
}

// Cuts the text to size - 1 characters and ignores a null buffer, which lets callers pass optional
// outputs straight through.
void CopyOut(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  snprintf(out, size, "%s", text.c_str());
}

struct Group {
  DataPoint* (*table)();
  int first;
  int count;
};
// Searched from front to back: should a code stand in two groups, the earlier one supplies the
// point.
const Group kLookupOrder[] = {
    {LiveTable, 0, 27},          {LiveTable, kLiveSnr, 4},     {LiveTable, kLiveDat, 2},
    {DailyTable, 0, 6},          {DailyTable, kDailyWp, 2},    {DailyTable, kDailyUud, 7},
    {ParameterTable, 0, 17},     {ParameterTable, kParRstat, 3}, {ParameterTable, kParStatistics, 51},
    {ParameterTable, kParMemory, 87}, {ParameterTable, kParLcd1, 10},
};

// The point of a code, or of code - 1 when that is a two-register point.
DataPoint* PointOrFirstHalf(int code) {
  DataPoint* p = FindDataPoint(code);
  // DAT occupies registers 54 and 55, so a code 55 that no row carries is resolved to the point at
  // 54.
  if (!p && IsTwoRegisterPoint(code - 1)) p = FindDataPoint(code - 1);
  return p;
}

int HarmonicDecimals(int kind) {
  if (kind == 2 || kind == 3) return Scaling().currentDecimals;
  if (kind == 4 || kind == 5) return 0;
  return 1;
}

// Has to agree with HarmonicDecimals: with two current decimals a raw 1234 is divided by 100 and
// shown with two places as 12.34.
double HarmonicFactor(int kind) {
  if (kind == 2 || kind == 3) return std::pow(10.0, Scaling().currentDecimals);
  if (kind == 4 || kind == 5) return 1;
  return 10;
}

// Appends the clock points DAT and TIM, which IsIntervalPoint leaves out of the selectable list.
// Their descriptions come from the lookup set by SetDriverTexts, not from the one given to
// BuildSelectableList.
void AddLcdExtras(std::vector<SelectableEntry>* list) {
  const int codes[] = {54, 56};
  for (int code : codes) {
    SelectableEntry e = {};
    e.code = code;
    char description[100] = "", name[16] = "";
    DataPointNameText(code, description, sizeof description, name, g_names.texts);
    snprintf(e.text, sizeof e.text, "%s\t%s", name, description);
    list->push_back(e);
  }
}

// The four codes named here are let through whatever their width; other points must occupy a
// single register.
bool ShownInLcdList(int code) {
  if (HarmonicKind(code) >= 0) return true;
  if (code == 28 || code == 30 || code == 54 || code == 56) return true;
  DataPoint* p = FindDataPoint(code);
  return p && DataPointWords(*p) == 1;
}

}  // namespace

void SetDriverTexts(LoadStringFn texts) { g_names.texts = texts; }
LoadStringFn DriverTexts() { return g_names.texts; }

const DataPoint* FindInTable(int code, const DataPoint* points, int count) {
  for (int i = 0; i < count; ++i)
    if (points[i].reg == code) return &points[i];
  return nullptr;
}

// The result points into the shared table, so writing through it changes the value that the other
// users of that table see.
DataPoint* FindDataPoint(int code) {
  for (const Group& g : kLookupOrder) {
    DataPoint* rows = g.table() + g.first;
    if (const DataPoint* p = FindInTable(code, rows, g.count)) return const_cast<DataPoint*>(p);
  }
  return nullptr;
}

int IsTwoRegisterPoint(int code) {
  DataPoint* p = FindDataPoint(code);
  return p && DataPointWords(*p) == 2 ? 1 : 0;
}

// Tests by register come first and override the format: register 9 gives unit 4 whatever its
// format, while an ordinary register with format 4 gives 10. The order matters, as the format
// table is reached only when no register rule has matched.
int UnitCodeOf(const DataPoint& point) {
  static const int kByFormat[17] = {2, 3, 0, 5, 10, 11, 1, 11, 0, 13, 12, 14, 13, 0, 13, 5, 12};
  int r = point.reg;
  if ((r >= 19 && r <= 21) || (r >= 86 && r <= 89)) return 15;
  if (r == 16 || r == 26) return 6;
  if (r == 17 || r == 27) return 7;
  if (r == 28) return 8;
  if (r == 30) return 9;
  if (r == 9) return 4;
  if (r == 51) return 11;
  if (r >= 516) return 0;
  return point.format >= 0 && point.format <= 16 ? kByFormat[point.format] : 0;
}

// Classifies a code by its range, -1 for no harmonic. The even kinds are the THD values, and the
// odd kind after each holds the single harmonics of the same group. The gaps, such as 255 to 259,
// belong to no kind. HarmonicEntry covers exactly the same codes, and callers rely on that.
int HarmonicKind(int code) {
  if (code >= 132 && code <= 134) return 0;
  if (code >= 135 && code <= 254) return 1;
  if (code >= 260 && code <= 262) return 2;
  if (code >= 263 && code <= 382) return 3;
  if (code >= 777 && code <= 779) return 4;
  if (code >= 780 && code <= 896) return 5;
  if (code == 905) return 6;
  if (code >= 906 && code <= 944) return 7;
  return -1;
}

// Three phases follow each other within an order, so the remainder by 3 gives the phase and the
// quotient the order: code 138 is 6 past 132, hence U1H2. Kind 5 starts at the second harmonic and
// adds 1 to the quotient: code 780 is U1H2T. The output is empty for a code that is no harmonic
// and needs room for 16 bytes.
void HarmonicName(int code, char* out) {
  char name[32] = "";
  switch (HarmonicKind(code)) {
    case 0: snprintf(name, sizeof name, "U%dTHD", code - 131); break;
    case 1: snprintf(name, sizeof name, "U%dH%d", (code - 132) % 3 + 1, (code - 132) / 3); break;
    case 2: snprintf(name, sizeof name, "I%dTHD", code - 259); break;
    case 3: snprintf(name, sizeof name, "I%dH%d", (code - 260) % 3 + 1, (code - 260) / 3); break;
    case 4: snprintf(name, sizeof name, "U%dTHDT", code - 776); break;
    case 5: snprintf(name, sizeof name, "U%dH%dT", (code - 777) % 3 + 1, (code - 777) / 3 + 1); break;
    case 6: snprintf(name, sizeof name, "UTHDD"); break;
    case 7: snprintf(name, sizeof name, "UH%dD", code - 904); break;
    default: break;
  }
  // The names above are at most eight characters: the caller's 16 hold them.
  snprintf(out, 16, "%.15s", name);
}

void HarmonicDescription(int code, char* out, int size, LoadStringFn texts) {
  if (!out || size <= 0) return;
  out[0] = 0;
  int kind = HarmonicKind(code);
  if (kind < 0) return;
  // The eight format texts lie in the order of the kinds, from 28685 to 28692. The numbers filled
  // in must stay the same as those in HarmonicName, or name and description would disagree.
  std::string f = Text(texts, 28685 + kind);
  std::string t;
  switch (kind) {
    case 0: t = FormatWithIntegers(f, {code - 131}); break;
    case 1: t = FormatWithIntegers(f, {(code - 132) % 3 + 1, (code - 132) / 3}); break;
    case 2: t = FormatWithIntegers(f, {code - 259}); break;
    case 3: t = FormatWithIntegers(f, {(code - 260) % 3 + 1, (code - 260) / 3}); break;
    case 4: t = FormatWithIntegers(f, {code - 776}); break;
    case 5: t = FormatWithIntegers(f, {(code - 777) % 3 + 1, (code - 777) / 3 + 1}); break;
    case 6: t = FormatWithIntegers(f, {}); break;
    default: t = FormatWithIntegers(f, {code - 904}); break;
  }
  // At most 99 characters are delivered, even into a larger buffer.
  CopyOut(out, size < 100 ? size : 100, t);
}

int HarmonicUnitCode(int code) {
  static const int kUnits[8] = {1, 1, 3, 3, 11, 11, 1, 1};
  int kind = HarmonicKind(code);
  return kind < 0 ? 0 : kUnits[kind];
}

// The voltage values take the first 123 words of u and the current values follow directly: code
// 254 is index 122 and code 260 index 123. Null for a code that is no harmonic.
uint16_t* HarmonicEntry(int code) {
  HarmonicBuffers& h = Harmonics();
  if (code >= 132 && code <= 254) return &h.u[code - 132];
  if (code >= 260 && code <= 382) return &h.u[123 + code - 260];
  if (code >= 777 && code <= 896) return &h.x[code - 777];
  if (code >= 905 && code <= 944) return &h.y[code - 905];
  return nullptr;
}

// Scales the value passed in when given is true, otherwise the stored word, in which case the
// value argument is ignored. A voltage harmonic of raw 57 gives 5.7. A code that is no harmonic
// returns -1 with an empty text.
double HarmonicValue(int code, char* out, int size, double value, bool given) {
  if (out && size > 0) out[0] = 0;
  int kind = HarmonicKind(code);
  if (kind < 0) return -1;
  // The entry is not null here, since the kind has already been checked and both functions accept
  // the same ranges.
  double entry = given ? value : *HarmonicEntry(code);
  double result = entry / HarmonicFactor(kind);
  if (out) FormatValue(out, size, result, HarmonicDecimals(kind));
  return result;
}

// The reverse of HarmonicValue: the text is multiplied by the factor and cut, so 5.78 for a
// voltage harmonic is stored as 57. Text that is no number leaves the stored word untouched and
// returns 0.
int StoreHarmonicLimit(int code, const char* text) {
  int kind = HarmonicKind(code);
  if (kind < 0) return 0;
  double value;
  if (!ParseNumber(text, &value, -1)) return 0;
  // Stored as a double before the cut: x87 registers would keep 1.7 x 10 as
  // a hair below 17.
  volatile double scaled = value * HarmonicFactor(kind);
  double raw = std::trunc(scaled);
  // The arrays hold register words.
  if (raw < 0) raw = 0;
  // Converting a double above 65535 to uint16_t would be undefined, so a larger limit is held at
  // the highest word.
  if (raw > 65535) raw = 65535;
  *HarmonicEntry(code) = static_cast<uint16_t>(raw);
  return 1;
}

// Both outputs are optional and start out empty, so an unknown code leaves empty strings. The name
// buffer must have 16 bytes. The second register of a two-register point gets the name of the
// whole point.
void DataPointNameText(int code, char* description, int descriptionSize, char* name, LoadStringFn texts) {
  if (description && descriptionSize > 0) description[0] = 0;
  if (name) name[0] = 0;
  if (HarmonicKind(code) >= 0) {
    if (description && texts) HarmonicDescription(code, description, descriptionSize, texts);
    if (name) HarmonicName(code, name);
    return;
  }
  DataPoint* p = PointOrFirstHalf(code);
  if (!p) return;
  if (description && descriptionSize > 0 && p->text) CopyOut(description, descriptionSize, Text(texts, p->text));
  if (name) snprintf(name, 16, "%.10s", p->name);
}

// Returns 1 for a known code even when it has no unit and the text stays empty; 0 means that the
// code is unknown. The second half of a two-register point is not resolved here, so the caller has
// to step back to the first. The output needs 15 bytes.
int UnitText(int code, char* out, LoadStringFn texts, bool always) {
  out[0] = 0;
  int unit;
  if (HarmonicKind(code) >= 0) {
    unit = HarmonicUnitCode(code);
  } else {
    DataPoint* p = FindDataPoint(code);
    if (!p) return 0;
    unit = UnitCodeOf(*p);
  }
  if (unit != kNoUnit || always) CopyOut(out, 15, Text(texts, kUnitTextBase + unit, 15));
  return 1;
}

// The mask keeps the text id within four entries, so phase 4 gives the text of phase 0.
void PhaseLongName(int phase, char* out, LoadStringFn texts) { CopyOut(out, 10, Text(texts, 28675 + (phase & 3), 10)); }
void PhaseShortName(int phase, char* out, LoadStringFn texts) { CopyOut(out, 10, Text(texts, 28679 + (phase & 3), 10)); }

// Works on shared state: the decimals passed in stay in the global scaling, and for a table point
// the raw value and its text stay in the table. An unknown code returns the raw number itself with
// unit 0 and an empty text.
double ValueOfCode(int code, int voltDecimals, int currentDecimals, int32_t raw, int* unitCode, char* text,
                   int textSize) {
  Scaling().voltDecimals = voltDecimals;
  Scaling().currentDecimals = currentDecimals;
  if (text && textSize > 0) text[0] = 0;
  if (HarmonicKind(code) >= 0) {
    if (unitCode) *unitCode = HarmonicUnitCode(code);
    return HarmonicValue(code, text, textSize, raw, true);
  }
  DataPoint* p = FindDataPoint(code);
  if (!p) {
    if (unitCode) *unitCode = 0;
    return raw;
  }
  p->raw = raw;
  FormatDataPoint(p, true);
  if (unitCode) *unitCode = UnitCodeOf(*p);
  CopyOut(text, textSize, p->valueText);
  return p->value;
}

// Formats a temporary point, so no table row changes, and puts the scaling back afterwards, unlike
// ValueOfCode.
double VoltageOfRaw(int32_t raw, int voltDecimals) {
  DataPoint point = {};
  point.format = 0;
  point.raw = raw;
  DataPointScaling saved = Scaling();
  Scaling().voltDecimals = voltDecimals;
  FormatDataPoint(&point, false);
  Scaling() = saved;
  return point.value;
}

// Replaces the whole type word: 1 sets the bit that HasOptionBlock tests, and 0 for a null pointer
// hides the option values, though the old words stay in y. A given array must be at least as long
// as y.
void SetStoredOptions(const uint16_t* values) {
  LiveTable()[kLiveTyp].raw = values ? 1 : 0;
  if (values) memcpy(Harmonics().y, values, sizeof Harmonics().y);
}

int IsIntervalPoint(int code) {
  if (code >= 4 && code <= 28) return 1;
  if (code == 30 || (code >= 32 && code <= 38)) return 1;
  if (code == 76 || (code >= 78 && code <= 80) || code == 84 || code == 85 || (code >= 87 && code <= 89)) return 1;
  if ((code >= 410 && code <= 425) || code == 428 || code == 431 || (code >= 434 && code <= 436)) return 1;
  return 0;
}

// Rebuilding invalidates pointers obtained earlier from SelectableList.
int BuildSelectableList(LoadStringFn texts) {
  FreeSelectableList();
  std::vector<int> codes;
  for (int code = 0; code <= 998; ++code) {
    int kind = HarmonicKind(code);
    // Takes the harmonics of kinds 0 to 3, and interval points only if a table has a row for them.
    // Walking the codes upward leaves the list sorted by code.
    if ((kind >= 0 && kind <= 3) || (IsIntervalPoint(code) && FindDataPoint(code))) codes.push_back(code);
  }
  g_names.selectable.assign(codes.size() + 3, SelectableEntry{});
  for (size_t i = 0; i < codes.size(); ++i) {
    SelectableEntry& e = g_names.selectable[i];
    e.code = codes[i];
    char name[16] = "";
    if (HarmonicKind(codes[i]) >= 0) {
      HarmonicName(codes[i], name);
      snprintf(e.text, sizeof e.text, "%s", name);
    } else {
      char description[100] = "";
      DataPointNameText(codes[i], description, sizeof description, name, texts);
      snprintf(e.text, sizeof e.text, "%s\t%s", name, description);
    }
  }
  g_names.selectableCount = static_cast<int>(codes.size());
  return 1;
}

void FreeSelectableList() {
  g_names.selectable.clear();
  g_names.selectableCount = 0;
}

// The pointer is valid until the list is rebuilt or freed; null before the first build.
SelectableEntry* SelectableList() { return g_names.selectable.empty() ? nullptr : g_names.selectable.data(); }

// The raw value of an LCD line is the code of the point it shows, so these are register codes.
void ResetLcdDefaults() {
  static const int kDefaults[kLcdLines] = {4, 5, 6, 9, 10, 11, 12, 13, 15, 16};
  DataPoint* lcd = ParameterTable() + kParLcd1;
  for (int i = 0; i < kLcdLines; ++i) lcd[i].raw = kDefaults[i];
  FormatTable(lcd, kLcdLines);
}

int ReadLcdTable() {
  int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  if (BusLink().demo) {
    ResetLcdDefaults();
    return 1;
  }
  if (!ReadDataPointRun(address, ParameterTable(), kParLcd1, kLcdLines)) return 0;
  FormatTable(ParameterTable() + kParLcd1, kLcdLines);
  return 1;
}

// Reads one LCD line's point as the current device has it now. The text must be scaled with the
// device's own ratings, so these are read into the parameter table for the moment and the previous
// rows put back. The unit may already be filled in when a later read fails; its buffer needs 15
// bytes.
int ReadLcdPointValue(char* text, int textSize, int line, char* unit) {
  if (text && textSize > 0) text[0] = 0;
  if (unit) unit[0] = 0;
  int address = CurrentDeviceAddress();
  if (FoundDevices().count <= 0 || address < 0 || line < 0 || line >= kLcdLines) return 0;
  int code = ParameterTable()[kParLcd1 + line].raw;
  bool harmonic = HarmonicKind(code) >= 0;
  // Done before UnitText, which would reject the second half of a two-register point.
  if (!harmonic && !FindDataPoint(code) && IsTwoRegisterPoint(code - 1)) --code;
  char unitText[15];
  if (!UnitText(code, unitText, g_names.texts, false)) return 0;
  if (unit) strcpy(unit, unitText);
  DataPoint* par = ParameterTable();
  const int kSaved[] = {kParUr, kParUg, kParUr2, kParIr, kParIg};
  DataPoint saved[5];
  // Whole rows are kept, not just raw values, so the texts come back as well.
  for (int i = 0; i < 5; ++i) saved[i] = par[kSaved[i]];
  int ok = ReadDataPointRun(address, par, kParUr, 2) && ReadDataPointRun(address, par, kParUr2, 1) &&
           ReadDataPointRun(address, par, kParIr, 2);
  if (ok) {
    // Scales with the ratings just read, before either branch formats its value.
    RefreshScaling();
    if (harmonic) {
      uint16_t word;
      ok = ReadWordsRetry(BusLink().port, address, &word, code, 1);
      if (ok) HarmonicValue(code, text, textSize, word, true);
    } else {
      DataPoint* p = FindDataPoint(code);
      // Goes into the shared row, which keeps the new value after the return unless it is one of
      // the five saved ones.
      ok = p && ReadDataPointRun(address, p, 0, 1);
      if (ok) {
        FormatDataPoint(p, true);
        CopyOut(text, textSize, p->valueText);
      }
    }
  }
  // Also runs after a failed read, which may have replaced some of the ratings. Without the second
  // refresh later texts would be scaled for the device's ratings instead of the table's.
  for (int i = 0; i < 5; ++i) par[kSaved[i]] = saved[i];
  RefreshScaling();
  return ok ? 1 : 0;
}

int SendLcdTable() { return WriteDataPointRun(ParameterTable() + kParLcd1, kLcdLines); }

// Built anew on every call. SelectLcdListEntry and StoreLcdSelection both count positions in this
// filtered list, so an index is valid only while the selectable list and the tables behind it stay
// the same.
std::vector<SelectableEntry> LcdListEntries() {
  std::vector<SelectableEntry> all(g_names.selectable.begin(), g_names.selectable.begin() + g_names.selectableCount);
  AddLcdExtras(&all);
  std::vector<SelectableEntry> shown;
  for (const SelectableEntry& e : all)
    if (ShownInLcdList(e.code)) shown.push_back(e);
  return shown;
}

int SelectLcdListEntry(int code) {
  std::vector<SelectableEntry> shown = LcdListEntries();
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i].code == code) return static_cast<int>(i);
  return -1;
}

// The index counts in the filtered list, not in SelectableList, where entries hidden from the LCD
// would shift it.
int StoreLcdSelection(int line, int listIndex) {
  std::vector<SelectableEntry> shown = LcdListEntries();
  if (line < 0 || line >= kLcdLines || listIndex < 0 || listIndex >= static_cast<int>(shown.size())) return 0;
  ParameterTable()[kParLcd1 + line].raw = shown[listIndex].code;
  FormatTable(ParameterTable() + kParLcd1, kLcdLines);
  return 1;
}

// Takes the page measures from the surface and opens the document. No page is started yet; the
// first Line does that. After a failure page_ is 0, which turns Line and End into no-ops.
bool PrintJob::Start(PrintSurface* surface, const std::string& title, const std::string& pageFormat) {
  title_ = title;
  pageFormat_ = pageFormat;
  page_ = 0;
  if (!surface) return false;
  surface_ = surface;
  // The margin is 5 mm: 50 tenths of a millimetre, with 254 to the inch. At 600 dots per inch that
  // is 118 dots.
  left_ = surface->DotsPerInchX() * 50 / 254;
  top_ = surface->DotsPerInchY() * 50 / 254;
  right_ = surface->PageWidth() - left_;
  // The page number's room is measured with three digits, so numbers up to 999 fit.
  std::string sample = FormatWithIntegers(pageFormat_, {999});
  lineHeight_ = surface->TextHeight(sample.c_str());
  // The line height divides the page height below and must not be 0.
  if (lineHeight_ < 1) lineHeight_ = 1;
  pageNumberWidth_ = surface->TextWidth(sample.c_str());
  valueWidth_ = surface->TextWidth("123456789012345678");
  linesPerPage_ = (surface->PageHeight() - top_) / lineHeight_;
  if (linesPerPage_ < 4) linesPerPage_ = 4;  // title, gap, one body line at least
  widestFirst_ = widestThird_ = 0;
  if (!surface->StartDocument("Veltrano Print Job")) {
    surface_ = nullptr;
    return false;
  }
  page_ = 1;
  line_ = 0;
  return true;
}

// To be called between Start, which resets the widths, and the first Line, as the columns are
// placed by the widest texts known at that moment.
void PrintJob::MeasureColumns(const char* first, const char* third) {
  if (!surface_) return;
  if (first) widestFirst_ = std::max(widestFirst_, surface_->TextWidth(first));
  if (third) widestThird_ = std::max(widestThird_, surface_->TextWidth(third));
}

void PrintJob::Line(const char* first, const char* second, const char* third) {
  if (!surface_ || page_ == 0) return;
  if (line_ > linesPerPage_) {
    surface_->EndPage();
    ++page_;
    line_ = 0;
  }
  if (line_ == 0) {
    surface_->StartPage();
    surface_->DrawText(left_, top_, title_.c_str());
    std::string number = FormatWithIntegers(pageFormat_, {page_});
    surface_->DrawText(right_ - pageNumberWidth_, top_, number.c_str());
    line_ = 3;
  }
  int y = line_ * lineHeight_ + top_;
  if (first) surface_->DrawText(left_, y, first);
  // The third column ends at the right margin with its widest text, and the value column starts 18
  // digits' width to the left of it.
  if (second) surface_->DrawText(right_ - widestThird_ - valueWidth_, y, second);
  if (third) surface_->DrawText(right_ - widestThird_, y, third);
  ++line_;
}

void PrintJob::End() {
  if (!surface_ || page_ == 0) return;
  // A job that printed no line has not started a page, so there is none to end.
  if (page_ > 1 || line_ > 0) surface_->EndPage();
  surface_->EndDocument();
  surface_ = nullptr;
  page_ = 0;
}

namespace {

// Durations are written from the numeric value, other formats from the text already in the row, so
// the row must have been formatted before.
std::string PointValueText(const DataPoint& p) {
  char out[40] = "";
  if (p.format == 10 || p.format == 16) {
    DurationText(out, sizeof out, p.value, true);
  } else if (p.format == 9 || p.format == 12) {
    DurationText(out, sizeof out, p.value, false);
  } else {
    return p.valueText;
  }
  return out;
}

std::string PointUnit(const DataPoint& p, LoadStringFn texts) {
  int unit = UnitCodeOf(p);
  return unit == kNoUnit ? "" : Text(texts, kUnitTextBase + unit, 15);
}

struct PageLine {
  std::string first, second, third;
};

// Needs two passes, because the column positions depend on the widest text of the whole job.
// Prints nothing when the document cannot be started.
void RunJob(PrintSurface* surface, const std::string& title, const std::string& pageFormat,
            const std::vector<PageLine>& lines) {
  PrintJob job;
  if (!job.Start(surface, title, pageFormat)) return;
  for (const PageLine& l : lines) job.MeasureColumns(l.first.c_str(), l.third.c_str());
  for (const PageLine& l : lines)
    job.Line(l.first.c_str(), l.second.empty() ? nullptr : l.second.c_str(), l.third.empty() ? nullptr : l.third.c_str());
  job.End();
}

}  // namespace

bool HasOptionBlock() { return LiveTable()[kLiveTyp].raw & 1; }

std::string DataPointLine(const DataPoint& p, LoadStringFn texts) {
  std::string line = Text(texts, p.text) + "\t" + p.name + "\t" + PointValueText(p);
  // The statistics points carry the text id of their list unit there; the
  // other points a control id.
  if (p.labelControl >= 20000) line += "\t" + Text(texts, p.labelControl);
  return line;
}

// One unit lookup serves the whole list, since kinds 6 and 7 share a unit code. Empty without the
// option block.
std::vector<std::string> DailyHarmonicLines(LoadStringFn texts) {
  std::vector<std::string> lines;
  if (!HasOptionBlock()) return lines;
  char unit[15];
  UnitText(905, unit, texts, false);
  for (int code = 905; code <= 944; ++code) {
    char name[16], value[40];
    HarmonicName(code, name);
    HarmonicValue(code, value, sizeof value, 0, false);
    lines.push_back(std::string(name) + "\t" + value + "\t" + unit);
  }
  return lines;
}

std::vector<std::string> StatisticsLines(LoadStringFn texts) {
  std::vector<std::string> lines;
  for (int i = 0; i < kStatisticsRows; ++i) lines.push_back(DataPointLine(ParameterTable()[kParStatistics + i], texts));
  if (!HasOptionBlock()) return lines;
  for (int code = 777; code <= 896; ++code) {
    char description[100], name[16], value[40], unit[15];
    HarmonicDescription(code, description, sizeof description, texts);
    HarmonicName(code, name);
    HarmonicValue(code, value, sizeof value, 0, false);
    UnitText(code, unit, texts, false);
    lines.push_back(std::string(description) + "\t" + name + "\t" + value + "\t" + unit);
  }
  return lines;
}

void PrintDailyPage(PrintSurface* surface, LoadStringFn texts) {
  const DataPoint* live = LiveTable();
  std::string title = FormatWithIntegers(Text(texts, 28773), {static_cast<long>(static_cast<uint32_t>(live[kLiveSnr].raw))});
  title += " ";
  title += FoundDevices().dayBeforeText;
  std::vector<PageLine> lines;
  lines.push_back({});
  lines.push_back({Text(texts, 28780), "", ""});
  // Bits 0 to 3 of the type word, one line for each: a clear bit prints text 28785, a set one
  // 28786.
  for (int i = 0; i < 4; ++i)
    lines.push_back({Text(texts, 28781 + i), Text(texts, 28785 + ((live[kLiveTyp].raw >> i) & 1)), ""});
  lines.push_back({});
  const struct {
    int first, count;
  } groups[] = {{kDailyUud, 7}, {kDailyWp, 2}, {kDailyI1max, 6}};
  for (const auto& g : groups)
    for (int i = 0; i < g.count; ++i) {
      const DataPoint& p = DailyTable()[g.first + i];
      // A row without a text id has no label to print and is left out.
      if (!p.text) continue;
      lines.push_back({Text(texts, p.text), PointValueText(p), PointUnit(p, texts)});
    }
  if (HasOptionBlock()) {
    char unit[15];
    UnitText(905, unit, texts, false);
    for (int code = 905; code <= 944; ++code) {
      char description[100], value[40];
      HarmonicDescription(code, description, sizeof description, texts);
      HarmonicValue(code, value, sizeof value, 0, false);
      lines.push_back({description, value, unit});
    }
  }
  RunJob(surface, title, Text(texts, 28774), lines);
}

void PrintStatisticsPage(PrintSurface* surface, LoadStringFn texts) {
  const DataPoint* live = LiveTable();
  std::string title = FormatWithIntegers(Text(texts, 28775), {static_cast<long>(static_cast<uint32_t>(live[kLiveSnr].raw))});
  title += " ";
  title += FoundDevices().dateTimeText;
  std::vector<PageLine> lines;
  for (int i = 0; i < kStatisticsRows; ++i) {
    const DataPoint& p = ParameterTable()[kParStatistics + i];
    lines.push_back({Text(texts, p.text), PointValueText(p), p.labelControl ? Text(texts, p.labelControl) : ""});
  }
  if (HasOptionBlock()) {
    char unit[15];
    // Code 777 stands for the whole range up to 896, as kinds 4 and 5 have the same unit code.
    UnitText(777, unit, texts, false);
    for (int code = 777; code <= 896; ++code) {
      char description[100], value[40];
      HarmonicDescription(code, description, sizeof description, texts);
      HarmonicValue(code, value, sizeof value, 0, false);
      lines.push_back({description, value, unit});
    }
  }
  RunJob(surface, title, Text(texts, 28774), lines);
}
