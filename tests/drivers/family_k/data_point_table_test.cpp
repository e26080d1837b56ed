// Checks every row of the data-point tables against the loggers' register
// documentation: the register list and the column table below are that
// documentation's text, kept as written, and parsed here independently of the
// tables in the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/family_k/data_points.h"

namespace {

// One bullet per table, with items in row order, because the test compares them with the driver's
// rows by position. "; " separates groups and ", " separates items; a group may begin with a label
// that ends in ": ". "A 1 ... B 9" stands for a run of single registers and "51-52" for one value
// over two. Text in brackets is dropped, apart from the number in "(register 0: ...)".
const char kRegisterList[] = R"DOC(
- `LiveTable`: U1N/U12 4, U2N/U23 5, U3N/U31 6, UNPE 7, US 8, F 9, I1 10, I2 11, I3 12, IN 13, IS 14, P 15, Q 16, S 17, PF 18, PST1 19, PST2 20, PST3 21, UB 76, P1 78, P2 79, P3 80, UK 84, IK 85, PLT1 87, PLT2 88, PLT3 89, SNR 51-52, TYP 53, PVER 83, UNT 46, DAT 54-55, TIM 56-57.
- `DailyTable`: I1MAX 22, I2MAX 23, I3MAX 24, PMAX 25, QMAX 26, SMAX 27, WP 28-29, WQ 30-31, UUD 32, UOD 33, UNPED 34, UASD 35, PSTD 36, ZTSXYD 37, and "ULD " 38 (the name holds a trailing blank).
- `ParameterTable`, parameters: UR 42, UG 43, ST 44, UN 45, FT 47, IR 48, IG 49, IW 50, UNNT 61, UST 62, OUT10 92, UUT10 93, OUT 94, UUT 95, HYST 96, UR2 97, FN 98; relay: RSTAT 608, RMODE 609, RPULS 610, RPLSMD (register 0: no register of its own); LCD lines: LCD1 66 ... LCD10 75; statistics: UU1T 388, UU2T 389, UU3T 390, UUDT 391, UO1T 392, UO2T 393, UO3T 394, UODT 395, UNPET 396, UNPEDT 397, UAST 398, UASDT 399, P1T 400, P1DT 401, P2T 402, P2DT 403, P3T 404, P3DT 405, FUT 406, FUDT 407, FOT 408, FODT 409, U1Z 410, U2Z 411, U3Z 412, U1T 413, U2T 414, U3T 415, U1S 416, U2S 417, U3S 418, U1X 419, U2X 420, U3X 421, U1Y 422, U2Y 423, U3Y 424, UL1 425, UL1T 426-427, UL2 428, UL2T 429-430, UL3 431, UL3T 432-433, ZTSXY1 434, ZTSXY2 435, ZTSXY3 436, TIMT 442-443, UHI 444, UHIT 445-446, FRUT2 453, FROT2 454; memory definition: LTYP 517, ITYP 519, SPAUF 520, SMODE 522, IINT 523, IS0 524 ... IS39 563, QS0 568 ... QS39 607, PHSEL 611, ACT 516.
- `ModeSubFields`: mask 5 (bits 0 and 2 of SMODE), mask 10 (bits 1 and 3).
)DOC";

// Each line names rows on the left and their columns on the right. On the left " / " splits the
// rows into groups; on the right it splits values by group, or label controls from value controls.
// Wording matters: a clause that ColumnReader does not know fails the test, and a column left out
// means that the driver must hold 0 there.
const char kColumnTable[] = R"DOC(
| U1N/U12, U2N/U23, U3N/U31, UNPE, US, UK | format 0; texts 27001..27005, 27023 |
| F, PST1..PST3, PLT1..PLT3 | format 2; texts 27006, 27016..27018, 27026..27028 |
| I1, I2, I3, IN, IS, IK | format 1; texts 27007..27011, 27024 |
| P, Q / S | format 3, signed / unsigned; texts 27012..27014, unit texts 28700..28702 |
| PF | format 4, signed; text 27015, unit text 28703 |
| UB | format 6; text 27019 |
| P1, P2, P3 | format 15, signed; texts 27020..27022 |
| SNR, TYP, PVER | formats 10, 7, 7; texts 27045..27047; min 1 |
| UNT | format 6; text 27205; max 65535 |
| DAT, TIM | format 13; texts 27043, 27044 |
| I1MAX, I2MAX, I3MAX | format 1; texts 27029..27031; controls 1071..1073 / 1011..1013 |
| PMAX, QMAX / SMAX | format 3, signed / unsigned; texts 27032..27034; controls 1074..1076 / 1014..1016 |
| WP, WQ | format 5, signed; texts 27035, 27036; unit text 28704; controls 1077, 1078 / 1017, 1018 |
| UUD, UOD, UNPED, UASD | format 6; texts 27037..27040; unit texts 28705, 28706, 0, 28707; controls 1079..1082 / 1019..1022 |
| PSTD | format 2; text 27025; unit text 28709; controls 1083 / 1023 |
| ZTSXYD, "ULD " | format 7; texts 27041, 27042; unit texts 0, 28708; controls 1084, 1085 / 1024, 1025 |
| UR | format 2; text 27200; controls 1071 / 1011, spin 1111; min 1, max 6553500; dependents {UN} |
| UG | format 8; text 27201; controls 1072 / 1002; choices 27500..27501; dependents {UN} |
| ST | format 8; text 27202; controls 1073 / 1003; choices 27502..27503 |
| UN | format 0; text 27203; controls 1074 / 1014, spin 1114; min 1, max 65535 |
| FT | format 6; text 27206; controls 1076 / 1016, spin 1116; max 65535 |
| IR | format 7; text 27207; controls 1077 / 1017, spin 1117; min 1, max 65535 |
| IG, IW | format 8; texts 27208, 27209; controls 1078, 1079 / 1008, 1009; choices 27504.., 27506.. (two each) |
| UNNT, UST | format 6; texts 27210, 27211; controls 1088, 1089 / 1028, 1029, spins 1118, 1119; max 65535 |
| OUT10, UUT10 | format 6; texts 27212, 27213; controls 1090, 1091 / 1030, 1031, spins 1120, 1121; max 900 |
| OUT, UUT, HYST | format 6; texts 27214..27216; controls 1092..1094 / 1032..1034, spins 1122..1124; max 65535 |
| UR2 | format 7; no text, no controls; min 1, max 100 (multiplier of UR, below) |
| FN | format 2; text 27204; controls 1075 / 1015, spin 1115; min 4500, max 6500 |
| RSTAT, RMODE | format 8; texts 27217, 27218; controls 1071, 1072 / 1001, 1002; choices 27508.., 27510.. (two each) |
| RPULS | format 7; text 27220; controls 1074 / 1011, spin 1111; min 1, max 65534 |
| RPLSMD | format 8; text 27219; controls 1073 / 1003; choices 27512..27514 |
| LCD1..LCD10 | format 7; text 27550; min 4, max 65535 |
| UU1T, UU2T, UU3T, UO1T, UO2T, UO3T, UNPET, UAST, P1T, P2T, P3T | format 9; list unit 27900 |
| UUDT, UODT, UNPEDT, UASDT, P1DT, P2DT, P3DT, FUDT, FODT | format 11; list unit 27901 |
| FUT, FOT, FRUT2, FROT2 | format 16; list unit 27902 |
| TIMT | format 12; list unit 27900 |
| UL1T, UL2T, UL3T, UHIT | format 10; list unit 27902 |
| U1Z..U3Z, U1T..U3T, U1S..U3S, U1X..U3X, U1Y..U3Y, UL1, UL2, UL3, ZTSXY1..ZTSXY3, UHI | format 7; no list unit |
| all 51 statistics rows | texts 28000..28050 in row order; unit texts 28712..28729 or 0 (UNPET, UNPEDT, FUDT, FODT, UL1, UL2, UL3, ZTSXY3, TIMT: 0; UL1T, UL2T, UL3T, UHIT: 28704) |
| LTYP, ITYP | format 8; texts 27222, 27224; controls 1072, 1074 / 1002, 1004; choices 27517..27518 |
| SPAUF | format 8; text 27225; controls 1075 / 1005; choices 27519..27523 (memory layout 0..4) |
| SMODE | format 14; text 27226; max 15 |
| IINT | format 8; text 27227; controls 1076 / 1006; choices 27524..27531 (interval code 0..7) |
| IS0..IS39 / QS0..QS39 | format 7; texts 27228 / 27229; max 65535 / 3 |
| PHSEL | format 7; text 27251; max 31 |
| ACT | format 8; text 27221; controls 1071 / 1001; choices 27515..27516 |
| sub-field mask 5 / mask 10 | format 8; texts 27223 / 27226; controls 1073, 1077 / 1003, 1007; choices 27532..27534 / 27535..27537 |
)DOC";

// Text made up of blanks alone gives an empty string. Otherwise both searches find a character, so
// the length is valid.
std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  size_t b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Keeps empty parts and returns the whole text when the separator does not occur, so the result
// has at least one element. The separator must not be empty, or the position would never advance.
std::vector<std::string> Split(const std::string& s, const std::string& by) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(by, at);
    out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + by.size();
  }
}

// Trims outside the quotes only, which is how the trailing blank in "ULD " survives.
std::string Unquote(std::string s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// One expected row: its name, its first register and the number of registers it takes, so "SNR
// 51-52" becomes SNR, 51, 2.
struct Listed {
  std::string name;
  int reg;
  int words;
};

// "NAME 4", "NAME 51-52", "\"ULD \" 38", "LCD1 66 ... LCD10 75".
void ParseListedItem(std::string item, std::vector<Listed>* out) {
  // Rows go out through a pointer because gtest's ASSERT macros need a function that returns void.
  // A failed one leaves only this function; the caller goes on with the item missing, and the row
  // count then fails as well.
  item = Trim(item);
  if (item.rfind("and ", 0) == 0) item = item.substr(4);
  // Drops a group label such as "relay: " in front of the first item of a group.
  size_t colon = item.rfind(": ");
  if (colon != std::string::npos) item = item.substr(colon + 2);
  if (item.find(" ... ") != std::string::npos) {
    std::vector<std::string> ends = Split(item, " ... ");
    std::smatch a, b;
    std::regex form("([A-Z]+)([0-9]+) ([0-9]+)");
    std::string left = Trim(ends[0]), right = Trim(ends[1]);
    ASSERT_TRUE(std::regex_match(left, a, form)) << item;
    ASSERT_TRUE(std::regex_match(right, b, form)) << item;
    int first = std::stoi(a[2]), last = std::stoi(b[2]), reg = std::stoi(a[3]);
    // "LCD1 66 ... LCD10 75" gives LCD1 at 66, LCD2 at 67 and so on, one register each.
    for (int k = first; k <= last; ++k) out->push_back({a[1].str() + std::to_string(k), reg + k - first, 1});
    // Checks the text against itself: 66 + 10 - 1 must be the 75 written at the end of the run.
    EXPECT_EQ(reg + last - first, std::stoi(b[3])) << item;
    return;
  }
  std::smatch m;
  // A quoted name may hold blanks, any other name may not. The third group matches only for a span
  // such as "28-29", which makes 29 - 28 + 1 = 2 words.
  std::regex form("(\"[^\"]*\"|\\S+) ([0-9]+)(?:-([0-9]+))?");
  ASSERT_TRUE(std::regex_match(item, m, form)) << item;
  int reg = std::stoi(m[2]);
  int words = m[3].matched ? std::stoi(m[3]) - reg + 1 : 1;
  out->push_back({Unquote(m[1]), reg, words});
}

std::vector<std::vector<Listed>> ParseRegisterList() {
  std::vector<std::vector<Listed>> tables;
  std::istringstream lines(kRegisterList);
  std::string line;
  while (std::getline(lines, line)) {
    // Skips the empty line with which the raw string begins.
    if (line.rfind("- `", 0) != 0) continue;
    // The table name opens at index 2, so the search from 3 finds the closing backtick. Adding 2
    // steps over it and the colon or comma behind it.
    std::string body = line.substr(line.find('`', 3) + 2);
    // Has to run before the general removal of brackets: it turns "RPLSMD (register 0: ...)" into
    // "RPLSMD 0", which would otherwise lose its number and not parse.
    body = std::regex_replace(body, std::regex("\\(register ([0-9]+)[^)]*\\)"), "$1");
    body = std::regex_replace(body, std::regex(" \\([^)]*\\)"), "");
    if (!body.empty() && body.back() == '.') body.pop_back();
    std::vector<Listed> rows;
    for (const std::string& part : Split(body, "; "))
      for (const std::string& item : Split(part, ", ")) ParseListedItem(item, &rows);
    tables.push_back(rows);
  }
  return tables;
}

TEST(DataPointTable, NamesAndRegistersOfEveryRow) {
  ResetDataPoints();
  std::vector<std::vector<Listed>> listed = ParseRegisterList();
  // The sub-field line is parsed as a fourth table, but its items all read "mask", so those rows
  // are checked by mask at the end instead.
  ASSERT_EQ(listed.size(), 4u);
  struct Table {
    const DataPoint* rows;
    int n;
  } tables[] = {{LiveTable(), kLiveRows}, {DailyTable(), kDailyRows}, {ParameterTable(), kParameterRows},
                {ModeSubFields(), kModeSubFieldRows}};
  int checked = 0;
  for (int t = 0; t < 3; ++t) {
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(static_cast<int>(listed[t].size()), tables[t].n) << "table " << t;
    for (int i = 0; i < tables[t].n; ++i) {
      const DataPoint& p = tables[t].rows[i];
      const Listed& l = listed[t][i];
      // Compares the characters and not the pointers, including the trailing blank of "ULD ".
      EXPECT_EQ(std::string(p.name), l.name) << "table " << t << " row " << i;
      EXPECT_EQ(p.reg, l.reg) << l.name;
      EXPECT_EQ(DataPointWords(p), l.words) << l.name;
      ++checked;
    }
  }
  // The sub-fields are listed by their masks.
  EXPECT_NE(std::string(kRegisterList).find("mask 5 (bits 0 and 2 of SMODE), mask 10"), std::string::npos);
  // For sub-fields this member holds a bit mask and not a register: bits 0 and 2 make 1 + 4 = 5,
  // bits 1 and 3 make 2 + 8 = 10.
  EXPECT_EQ(ModeSubFields()[0].reg, 5);
  EXPECT_EQ(ModeSubFields()[1].reg, 10);
  checked += 2;
  EXPECT_EQ(checked, kDataPointRows);
  // 33 live, 15 daily, 169 parameter and 2 sub-field rows. A new row needs its entry in both texts
  // above as well as a new total here.
  EXPECT_EQ(kDataPointRows, 219);
}

// Expected columns of one row, filled from the column table.
struct Columns {
  // A format of -1 marks a row that no line has described, which Check reports. The other columns
  // start at 0, the value that the driver must hold when the table says nothing.
  int format = -1, isSigned = 0, text = 0, unitText = 0, label = 0, value = 0, spin = 0, min = 0, max = 0;
  bool dependsOnUn = false;
};

// Turns the column table into expected values and compares them with the driver. Call Line for
// each table line first and Check once at the end. The rows of all four tables are numbered in one
// sequence, and order_ and expected_ share that index.
class ColumnReader {
 public:
  ColumnReader() {
    struct Table {
      DataPoint* rows;
      int n;
    } tables[] = {{LiveTable(), kLiveRows}, {DailyTable(), kDailyRows}, {ParameterTable(), kParameterRows},
                  {ModeSubFields(), kModeSubFieldRows}};
    // The order of the tables is relied on later: the two sub-field rows have to come last, where
    // Line finds them by position.
    for (const Table& t : tables)
      for (int i = 0; i < t.n; ++i) order_.push_back(&t.rows[i]);
    expected_.resize(order_.size());
  }

  // Returns the first row with that name. An unknown name fails the test but still yields a valid
  // index, so that parsing can go on and report further errors.
  int IndexOf(const std::string& name) {
    for (size_t i = 0; i < order_.size(); ++i)
      if (name == order_[i]->name) return static_cast<int>(i);
    ADD_FAILURE() << "no row " << name;
    return 0;
  }

  // "A, B..C" -> row indexes.
  std::vector<int> Rows(const std::string& list) {
    std::vector<int> rows;
    for (std::string item : Split(list, ", ")) {
      item = Unquote(item);
      size_t dots = item.find("..");
      if (dots == std::string::npos) {
        rows.push_back(IndexOf(item));
        continue;
      }
      // A range follows the positions of the rows and not the digits in their names, so
      // "LCD1..LCD10" covers whatever lies between these two rows in the driver.
      int a = IndexOf(item.substr(0, dots)), b = IndexOf(item.substr(dots + 2));
      for (int i = a; i <= b; ++i) rows.push_back(i);
    }
    return rows;
  }

  // "27001..27005, 27023" -> numbers; "27504.." is an open range of two.
  static std::vector<int> Numbers(const std::string& list, std::vector<int>* counts = nullptr) {
    // The meaning of a range depends on counts. Without it "27001..27005" becomes five numbers;
    // with it "27524..27531" becomes the single number 27524 with the count 8.
    std::vector<int> out;
    for (std::string item : Split(list, ", ")) {
      item = Trim(item);
      size_t dots = item.find("..");
      if (dots == std::string::npos) {
        out.push_back(std::stoi(item));
        if (counts) counts->push_back(1);
      } else if (dots + 2 == item.size()) {
        // Gives one number even without counts; the size of two is reported only through counts.
        out.push_back(std::stoi(item.substr(0, dots)));
        if (counts) counts->push_back(2);
      } else {
        int a = std::stoi(item.substr(0, dots)), b = std::stoi(item.substr(dots + 2));
        if (counts) {
          out.push_back(a);
          counts->push_back(b - a + 1);
        } else {
          for (int v = a; v <= b; ++v) out.push_back(v);
        }
      }
    }
    return out;
  }

  // One value for all rows, one per row, or one per group split by " / ".
  void Assign(const std::string& values, int Columns::*field, const std::vector<std::vector<int>>& groups,
              const std::vector<int>& rows, bool grouped) {
    // With groups, "65535 / 3" for IS0..IS39 / QS0..QS39 gives 65535 to the first forty rows and 3
    // to the others. The inner call passes false, since each part then belongs to a single group.
    if (grouped && values.find(" / ") != std::string::npos) {
      std::vector<std::string> parts = Split(values, " / ");
      ASSERT_EQ(parts.size(), groups.size()) << values;
      for (size_t g = 0; g < groups.size(); ++g) Assign(parts[g], field, groups, groups[g], false);
      return;
    }
    std::vector<int> v = Numbers(values);
    if (v.size() == 1) {
      for (int r : rows) expected_[r].*field = v[0];
    } else {
      // A list without " / " runs across the groups in row order: "27012..27014" for "P, Q / S"
      // gives 27012 to P, 27013 to Q and 27014 to S.
      ASSERT_EQ(v.size(), rows.size()) << values;
      for (size_t i = 0; i < rows.size(); ++i) expected_[rows[i]].*field = v[i];
    }
  }

  void Line(const std::string& line) {
    // The outer bars lack a blank on one side, so only the middle one separates. This leaves a bar
    // at the start of the first cell and one at the end of the second, which the next steps cut
    // off.
    std::vector<std::string> cells = Split(line, " | ");
    ASSERT_EQ(cells.size(), 2u) << line;
    std::string rowsCell = Trim(cells[0].substr(1));
    std::string valuesCell = Trim(cells[1].substr(0, cells[1].rfind('|')));
    std::vector<std::vector<int>> groups;
    // This line has a form of its own, with names inside brackets, so it must branch off before
    // brackets are removed and clauses are split.
    if (rowsCell == "all 51 statistics rows") return Statistics(valuesCell);
    if (rowsCell == "sub-field mask 5 / mask 10") {
      groups = {{static_cast<int>(order_.size()) - 2}, {static_cast<int>(order_.size()) - 1}};
    } else {
      // The blanks in the separator matter: a name such as "U1N/U12" has a slash without blanks
      // and stays whole.
      for (const std::string& g : Split(rowsCell, " / ")) groups.push_back(Rows(g));
    }
    std::vector<int> rows;
    // The flat list keeps the order of the groups, which values given one per row rely on.
    for (const auto& g : groups) rows.insert(rows.end(), g.begin(), g.end());
    // Clauses: "; " and ", " separate them, but a number after ", " belongs
    // to the clause before it.
    std::string clean = std::regex_replace(valuesCell, std::regex(" \\([^)]*\\)"), "");
    std::vector<std::string> clauses;
    for (const std::string& part : Split(clean, "; "))
      for (const std::string& piece : Split(part, ", ")) {
        // In "controls 1078, 1079 / 1008, 1009" the pieces "1079 / 1008" and "1009" begin with a
        // digit and are joined to the clause again. "spin 1111" begins with a letter and starts a
        // new one. The cast keeps isdigit defined for negative characters.
        if (!clauses.empty() && !piece.empty() && isdigit(static_cast<unsigned char>(piece[0])) &&
            Split(part, ", ").front() != piece)
          clauses.back() += ", " + piece;
        else
          clauses.push_back(piece);
      }
    for (std::string c : clauses) {
      c = Trim(c);
      auto after = [&](const char* key) { return Trim(c.substr(strlen(key))); };
      // Each key ends in a blank, so "format " does not match "formats 10, 7, 7" and the order of
      // these two tests does not matter.
      if (c.rfind("formats ", 0) == 0) {
        Assign(after("formats "), &Columns::format, groups, rows, true);
      } else if (c.rfind("format ", 0) == 0) {
        Assign(after("format "), &Columns::format, groups, rows, true);
      } else if (c == "signed") {
        for (int r : rows) expected_[r].isSigned = 1;
      } else if (c == "signed / unsigned") {
        // Only the first group is signed; the second keeps the default 0.
        for (int r : groups[0]) expected_[r].isSigned = 1;
      } else if (c.rfind("unit texts ", 0) == 0) {
        Assign(after("unit texts "), &Columns::unitText, groups, rows, true);
      } else if (c.rfind("unit text ", 0) == 0) {
        Assign(after("unit text "), &Columns::unitText, groups, rows, true);
      } else if (c.rfind("texts ", 0) == 0) {
        Assign(after("texts "), &Columns::text, groups, rows, true);
      } else if (c.rfind("text ", 0) == 0) {
        Assign(after("text "), &Columns::text, groups, rows, true);
      } else if (c.rfind("list unit ", 0) == 0) {
        // The unit of a statistics list is compared with labelControl, the same member that holds
        // the label control in rows with controls.
        Assign(after("list unit "), &Columns::label, groups, rows, false);
      } else if (c.rfind("controls ", 0) == 0) {
        // Here " / " separates label controls from value controls and not row groups, so each side
        // is assigned over the flat row list with grouping off.
        std::vector<std::string> sides = Split(after("controls "), " / ");
        ASSERT_EQ(sides.size(), 2u) << c;
        Assign(sides[0], &Columns::label, groups, rows, false);
        Assign(sides[1], &Columns::value, groups, rows, false);
      } else if (c.rfind("spins ", 0) == 0) {
        Assign(after("spins "), &Columns::spin, groups, rows, false);
      } else if (c.rfind("spin ", 0) == 0) {
        Assign(after("spin "), &Columns::spin, groups, rows, false);
      } else if (c.rfind("choices ", 0) == 0) {
        Choices(after("choices "), groups, rows);
      } else if (c.rfind("min ", 0) == 0) {
        Assign(after("min "), &Columns::min, groups, rows, true);
      } else if (c.rfind("max ", 0) == 0) {
        Assign(after("max "), &Columns::max, groups, rows, true);
      } else if (c == "dependents {UN}") {
        for (int r : rows) expected_[r].dependsOnUn = true;
      } else if (c == "no text" || c == "no controls" || c == "no list unit") {
      } else {
        // A clause in new wording fails here instead of being skipped. The empty branch before it
        // accepts the "no ..." clauses, which leave the defaults of 0 in place.
        ADD_FAILURE() << "clause not understood: " << c;
      }
    }
  }

  // A row with choices uses its number columns differently: spinControl holds the first choice
  // text, and min and max bound the choice index. "27519..27523" therefore expects 27519, 0 and 4.
  void Choices(const std::string& values, const std::vector<std::vector<int>>& groups, const std::vector<int>& rows) {
    std::vector<std::string> parts = Split(values, " / ");
    auto apply = [&](const std::string& part, const std::vector<int>& target) {
      std::vector<int> counts;
      std::vector<int> firsts = Numbers(part, &counts);
      for (size_t i = 0; i < target.size(); ++i) {
        // One range serves all the rows, as for LTYP and ITYP. Otherwise the i-th range belongs to
        // the i-th row, as in "27504.., 27506..".
        size_t k = firsts.size() == 1 ? 0 : i;
        ASSERT_LT(k, firsts.size()) << part;
        expected_[target[i]].spin = firsts[k];
        expected_[target[i]].min = 0;
        expected_[target[i]].max = counts[k] - 1;
      }
    };
    if (parts.size() > 1) {
      ASSERT_EQ(parts.size(), groups.size());
      for (size_t g = 0; g < groups.size(); ++g) apply(parts[g], groups[g]);
    } else {
      apply(values, rows);
    }
  }

  // "texts 28000..28050 in row order; unit texts 28712..28729 or 0 (A, B: 0;
  // C, D: 28704)".
  void Statistics(const std::string& values) {
    // The texts are numbered in row order from UU1T on, so the statistics rows must stay together
    // in the driver's table. 28000..28050 makes 51 ids, which has to equal kStatisticsRows.
    int first = IndexOf("UU1T");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(values, m, std::regex("texts ([0-9]+)\\.\\.([0-9]+) in row order")));
    int a = std::stoi(m[1]), b = std::stoi(m[2]);
    ASSERT_EQ(b - a + 1, kStatisticsRows);
    for (int i = 0; i < kStatisticsRows; ++i) expected_[first + i].text = a + i;
    // Captures the bounds of the unit ids, the names whose unit is 0, and the names that share one
    // id outside these bounds.
    ASSERT_TRUE(std::regex_search(values, m, std::regex("unit texts ([0-9]+)\\.\\.([0-9]+) or 0 \\(([^;]*): 0; ([^:]*): ([0-9]+)\\)")));
    unitLow_ = std::stoi(m[1]);
    unitHigh_ = std::stoi(m[2]);
    // The comma operator keeps both steps inside the loop, so each named row is also noted as
    // known and later compared exactly.
    for (int r : Rows(m[3])) expected_[r].unitText = 0, statUnitKnown_.push_back(r);
    for (int r : Rows(m[4])) expected_[r].unitText = std::stoi(m[5]), statUnitKnown_.push_back(r);
    statFirst_ = first;
  }

  // Needs the statistics line to have been read, because that line sets the first statistics row
  // and the bounds of the unit ids.
  void Check() {
    int statEnd = statFirst_ + kStatisticsRows;
    for (size_t i = 0; i < order_.size(); ++i) {
      const DataPoint& p = *order_[i];
      const Columns& e = expected_[i];
      std::string what = std::string("row ") + std::to_string(i) + " " + p.name;
      // Catches a driver row that no line of the column table names.
      EXPECT_GE(e.format, 0) << what << ": no format in the column table";
      EXPECT_EQ(p.format, e.format) << what;
      EXPECT_EQ(p.isSigned, e.isSigned) << what;
      EXPECT_EQ(p.text, e.text) << what;
      bool statistics = static_cast<int>(i) >= statFirst_ && static_cast<int>(i) < statEnd;
      bool known = std::find(statUnitKnown_.begin(), statUnitKnown_.end(), static_cast<int>(i)) != statUnitKnown_.end();
      if (statistics && !known) {
        // Which of the ids each remaining row takes is not listed.
        EXPECT_TRUE(p.unitText == 0 || (p.unitText >= unitLow_ && p.unitText <= unitHigh_)) << what;
      } else {
        EXPECT_EQ(p.unitText, e.unitText) << what;
      }
      EXPECT_EQ(p.labelControl, e.label) << what;
      EXPECT_EQ(p.valueControl, e.value) << what;
      EXPECT_EQ(p.spinControl, e.spin) << what;
      EXPECT_EQ(p.min, e.min) << what;
      EXPECT_EQ(p.max, e.max) << what;
      // The list has to be exactly 0, kParUn, -1. The null test comes first, so a row without
      // dependents is not dereferenced.
      bool dependsOnUn = p.dependents && p.dependents[0] == 0 && p.dependents[1] == kParUn && p.dependents[2] == -1;
      EXPECT_EQ(dependsOnUn, e.dependsOnUn) << what;
      // Together with the line above this allows just two forms: no list, or that one.
      EXPECT_TRUE(p.dependents == nullptr || dependsOnUn) << what;
    }
  }

 private:
  // Points into the driver's own tables, so Check compares what they hold when it runs.
  std::vector<DataPoint*> order_;
  std::vector<Columns> expected_;
  // Indexes of the statistics rows whose unit text the table names; the rest are only checked
  // against the bounds.
  std::vector<int> statUnitKnown_;
  int statFirst_ = 0, unitLow_ = 0, unitHigh_ = 0;
};

TEST(DataPointTable, ColumnsOfEveryRow) {
  ResetDataPoints();
  ColumnReader reader;
  std::istringstream lines(kColumnTable);
  std::string line;
  int lineCount = 0;
  while (std::getline(lines, line)) {
    // Passes over the empty first line of the raw string. It would also pass over a table line
    // with a damaged start, which the count after the loop detects.
    if (line.rfind("| ", 0) != 0) continue;
    reader.Line(line);
    ++lineCount;
  }
  EXPECT_EQ(lineCount, 47);
  reader.Check();
}

}  // namespace
