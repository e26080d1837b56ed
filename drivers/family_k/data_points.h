// The data points of the family K loggers: one record per register (or
// register pair) with its scaling, limits and dialog controls, and the
// routines that turn raw register values into values and texts and back,
// and read and write runs of consecutive registers.
#pragma once

#include <cstdint>

struct DataPoint {
  char name[10];      // NUL-padded; also the key in parameter files
  int32_t reg;        // first register; in ModeSubFields the bit mask inside SMODE
  int32_t format;     // format code 0..16
  int32_t isSigned;   // 1: the raw value is signed
  int32_t text;       // text id of the label and description
  int32_t unitText;   // text id of the unit in parameter database records, 0 none
  int32_t labelControl;  // statistics rows: the text id of their list unit
  int32_t valueControl;
  int32_t spinControl;   // format 8: the text id of the first choice
  int32_t min;           // format 8: raw value of the first choice
  int32_t max;
  const int* dependents;  // {0 = recompute the voltage decimals, rows..., -1} or null
  int32_t raw;
  double value;           // format 8: the choice index
  char valueText[20];
};

// Table sizes and the row indexes the other modules name.
constexpr int kLiveRows = 33;
constexpr int kDailyRows = 15;
constexpr int kParameterRows = 169;
constexpr int kModeSubFieldRows = 2;
constexpr int kDataPointRows = kLiveRows + kDailyRows + kParameterRows + kModeSubFieldRows;

enum LiveRow { kLiveSnr = 27, kLiveTyp = 28, kLivePver = 29, kLiveUnt = 30, kLiveDat = 31, kLiveTim = 32 };
enum DailyRow { kDailyI1max = 0, kDailyWp = 6, kDailyUud = 8 };
enum ParameterRow {
  kParUr = 0,
  kParUg = 1,
  kParUn = 3,
  kParIr = 5,
  kParIg = 6,
  kParUr2 = 15,
  kParFn = 16,
  kParRstat = 17,
  kParRmode = 18,
  kParRpuls = 19,
  kParRplsmd = 20,
  kParLcd1 = 21,
  kParStatistics = 31,  // UU1T, 51 rows
  kParMemory = 82,      // LTYP, 87 rows
  kParSmode = 85,
  kParPhsel = 167,
};
constexpr int kParameterCount = 17;
constexpr int kRelayCount = 3;  // RSTAT, RMODE, RPULS (RPLSMD has no register)
constexpr int kLcdLines = 10;
constexpr int kStatisticsRows = 51;
constexpr int kMemoryRows = 87;

DataPoint* LiveTable();
DataPoint* DailyTable();
DataPoint* ParameterTable();
DataPoint* ModeSubFields();
// Every table back to its state at load: raw and value 0, texts empty.
void ResetDataPoints();

struct DataPointScaling {
  int voltDecimals = 2;
  int currentDecimals = 2;
};
DataPointScaling& Scaling();

// Decimals and divisor of a format code (formats 9, 12, 16: 0 and 0.1).
void ScaleForFormat(int format, int* decimals, double* divisor);
int DataPointWords(const DataPoint& point);
void FormatDataPoint(DataPoint* point, bool dateFlag);
void FormatTable(DataPoint* table, int n);
int UnscaleDataPoint(DataPoint* point, bool checkOnly);
// Asks through these when an entry breaks its limits (tests replace them).
struct DataPointPrompts {
  void (*warn)(int textId, int titleId) = nullptr;
  int (*askYesNo)(int textId, int titleId) = nullptr;  // 1 for yes
};
DataPointPrompts& Prompts();
int SetDataPointValue(DataPoint* point, double value);
void ClampTable(DataPoint* table, int n);
void ComputeVoltDecimals();
void ComputeCurrentDecimals();
void RefreshScaling();

class BusTransport;
// Reads n rows from table[first] on in runs of consecutive registers.
int ReadDataPointRun(int address, DataPoint* table, int first, int n);
// Writes n rows to the current device: 1 all accepted, 0 some refused, -1 failed.
int WriteDataPointRun(DataPoint* table, int n);

void SplitModeWord();
void JoinModeWord();
void DeriveRelayMode(bool fromValue);
int32_t ApplyRelayMode();
void SetRelayPulse(int32_t raw);

// The harmonic buffers read with the parameters: 246 voltage limits, 120
// flicker/harmonic time limits, 40 daily harmonic values.
struct HarmonicBuffers {
  uint16_t u[246];
  uint16_t x[120];
  uint16_t y[40];
};
HarmonicBuffers& Harmonics();
int ReadHarmonicTables(int address, uint16_t* u, uint16_t* x, uint16_t* y);
int ReadCurrentHarmonics(uint16_t* u, uint16_t* x, uint16_t* y);
int ReadAllDataPoints();

// Every table's rows, the scaling and the harmonic buffers, kept to be put
// back when an operation fails half-way.
struct TablesSnapshot {
  DataPoint live[kLiveRows];
  DataPoint daily[kDailyRows];
  DataPoint parameters[kParameterRows];
  DataPoint subFields[kModeSubFieldRows];
  DataPointScaling scaling;
  HarmonicBuffers harmonics;
};
void TakeTablesSnapshot(TablesSnapshot* out);
void RestoreTablesSnapshot(const TablesSnapshot& in);

// The device-date text of a DAT/TIM pair; used by FormatDataPoint.
void DeviceDateTimeText(char* out, int size, bool dateFlag);
