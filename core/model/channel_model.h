// The channel model: how the main program holds measured and calculated
// quantities. One reading is a SampleValue everywhere; each instrument family
// has a table of measuring functions and ranges (FunctionEntry) and of
// quantities (QuantityEntry) with its display constants; the ChannelTable
// holds a working and a published ChannelRecord for each of the 20 channels.
//
// Channels 0 to 9 are instrument inputs, 10 to 19 the calculated channels
// A to J. Channel numbers here are 0-based; the user sees them 1-based.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"

// ---------------------------------------------------------------------------
// The channel table

// ChangeWord bits.
enum : uint32_t {
  kChangeLine1 = 0x01,  // value line 1 (overall minimum)
  kChangeLine2 = 0x02,  // value line 2 (overall maximum)
  kChangeLine3 = 0x04,  // value line 3
  kChangeMean = 0x08,
  kChangeDisplay = 0x10,  // display value (channel windows only, with 0x80)
  kChangeNew = 0x80,      // a new value was published
};

// Indices of ChannelRecord::Slots.
enum : int {
  kSlotMin = 0,  // value line 1
  kSlotMean = 1,
  kSlotMax = 2,  // value line 2
  kSlotLast = 3,
  kSlotLine3 = 4,
  kSlotNewest = 5,
  kSlotDisplay = 6,  // large digits ("cvalue")
  kSlotCount = 7,
};

struct ChannelRecord {
  uint32_t ChangeWord;
  long double MeanSum;  // sum of sample values since the statistics reset
  int32_t MeanCount;
  int32_t MeanState;   // 2 or 3; 0 none
  long double IntSum;  // sum of readings in the current sample interval
  int32_t IntCount;
  int32_t IntState;  // 2 or 3; 0 none
  SampleValue IntMin;
  SampleValue IntValue;
  SampleValue IntMax;
  SampleValue RangeHold;
  SampleValue Slots[kSlotCount];
  SampleValue TrigLast;
  SampleValue PreTrigger[3];
  double SlotTime[kSlotCount];
  int32_t SampleRepeat;
};

struct ChannelTable {
  ChannelRecord Records[kChannelRecordCount];

  ChannelRecord& Working(int channel) { return Records[channel]; }
  ChannelRecord& Published(int channel) { return Records[kChannelCount + channel]; }
};

// ---------------------------------------------------------------------------
// View channel sets

enum : int {
  kLoggerSlots = 12,
  kRecorderSlots = 6,
  kXyRecorderSlots = 4,
  kChannelWindowSlots = 4,
};

struct ViewChannelSlot {
  int32_t Channel;   // 0..9 input, 10 + k calculated channel k
  int32_t SubValue;  // 0 minimum, 1 value, 2 maximum (logger only)
  int32_t Enabled;
};

// Every view has an input set and a set used while it shows calculated channels.
struct ViewChannelSets {
  ViewChannelSlot LoggerInput[kLoggerSlots];             // "loginp"
  ViewChannelSlot LoggerCalc[kLoggerSlots];              // "logcal"
  ViewChannelSlot RecorderInput[kRecorderSlots];         // "recinp"
  ViewChannelSlot RecorderCalc[kRecorderSlots];          // "reccal"
  ViewChannelSlot XyInput[kXyRecorderSlots];             // "xyrinp"
  ViewChannelSlot XyCalc[kXyRecorderSlots];              // "xyrcal"
  ViewChannelSlot ChannelWinInput[kChannelWindowSlots];  // "mulinp"
  ViewChannelSlot ChannelWinCalc[kChannelWindowSlots];   // "mulcal"
};

// ---------------------------------------------------------------------------
// Channel source maps: for each input channel the instrument item it shows.

// The settings keys bind each map by these names (settings_keywords.cpp); the
// order here is the model's own and is not the keys' order.
enum : int {
  kMapFamilyI = 0,   // "chK74": family I, device times 4 plus input
  kMapFamilyK = 1,   // "chtsl": family K, 273 items per device
  kMapFamily12 = 2,  // "chP83": 138 items per device
  kMapDwq = 3,       // "chDWQ": 110 items per device
  kMapFamily13 = 4,  // "chRZN"
  kMapWbt = 5,       // "chWBT"
  kMapFamilyR = 6,   // "chVXL": family R, 32 items per meter
  kChannelMapCount = 7,
};
// Items per device of each map: the step of SetDefaultChannelMaps' "one
// device per channel" maps.
extern const int32_t kChannelMapItemsPerDevice[kChannelMapCount];

// The sampling interval a run starts with and a settings file falls back to.
constexpr double kDefaultSamplingInterval = 1.0;

// ---------------------------------------------------------------------------
// Module state

enum : int { kMaxDisplayDigits = 7 };

struct ChannelModelState {
  int Family = kFamilyA;  // the current family index

  // Selected tables (SelectFunctionTables).
  const FunctionEntry* Functions = nullptr;
  int FunctionCount = 0;  // entry count n; the table has n + 1 rows
  const QuantityEntry* Quantities = nullptr;
  int QuantityCount = 0;
  FamilyDisplayConstants Display = {};

  // Display constants of the selected family (M_Init).
  double TimeGrid = 0.05;          // smallest sampling step, seconds
  double FinestMemoryStep = 0.05;  // finest time step of memory read-outs
  int Digits = 5;                  // display digits D
  int TextWidth = 7;               // Digits + 2
  char InputWidthTemplate[16] = {};
  char CalcWidthTemplate[16] = {};
  int FamilyNameId = 0;                           // text id of the family name; 0 = "..."
  double RecipSteps[kMaxDisplayDigits + 2] = {};  // 1 / 10^(D - i)
  int DriverOwnsPorts = 0;                        // the driver finds and opens its ports itself

  // Channel masks and per-channel values.
  uint32_t ActiveChannelMask = 1;  // bit n: input channel n is measured; never 0
  uint32_t FileChannelMask = 0;    // input channels of the open data file
  int32_t ChannelSourceMap[kChannelMapCount][kInputChannels] = {};
  int32_t DisplayDigits[kInputChannels] = {};
  double ReadingPeriod[kInputChannels] = {};
  int32_t ReadingPeriodWord[kInputChannels] = {};

  ViewChannelSets ViewSets = {};

  ChannelTable* Channels = nullptr;  // one block, allocated at main initialisation
};

ChannelModelState& ChannelModel();

// ---------------------------------------------------------------------------
// What the channel model needs from the rest of the program. The main program
// installs its implementation; the default one keeps the values to itself.

class ChannelModelHost {
 public:
  virtual ~ChannelModelHost() = default;

  // Run settings owned by the acquisition, links and dispatcher.
  virtual double SamplingInterval() = 0;
  virtual void SetSamplingInterval(double seconds) = 0;
  virtual int LinkMode() = 0;
  virtual void SetLinkMode(int mode) = 0;
  virtual int ConnectionType() = 0;
  virtual void SetConnectionType(int type) = 0;
  virtual void SetSinglePortIndex(int index) = 0;
  virtual void ClearUsbPortFlag() = 0;
  virtual int DemoMode() = 0;

  // Driver host: the family-name text id the loaded driver gave (0 none) and
  // the capability mask of its OpenIC export (-1: no driver or no OpenIC).
  virtual int DriverFamilyNameId() = 0;
  virtual int DriverLoaded() = 0;
  // Calls the driver's OpenIC with nine zero arguments: 0 when the driver
  // does not export it, else 1 with the capability mask in *mask.
  virtual int DriverOpenIcMask(int* mask) = 0;
  virtual void NormaliseBusAddressTable() = 0;

  // Other modules' parts of the family switch and the run-state reset.
  virtual void EndRemoteConnection() = 0;
  virtual void RebuildReadMemoryMenuText() = 0;
  virtual void ClearMemoryReadoutStates() = 0;
  virtual void ResetRunState() = 0;  // program state, recording, warnings, recorders, trigger, names
  // The settings that belong to a run back to their defaults: record count,
  // X-Y recorder, trigger, recorder labels, channel names. The settings
  // module owns them (ResetRunSettings); the model does not depend on it.
  virtual void ResetRunSettings() = 0;
  virtual void ReadDecimalSeparator() = 0;
  // One of the two trigger levels of an input channel, or nullptr.
  virtual SampleValue* TriggerLevel(int channel, int which) = 0;

  // Channel display records and scale/linearisation state of other modules.
  virtual int AllocDisplayRecords() = 0;  // 1 ok, 0 out of memory
  virtual void FreeDisplayRecords() = 0;
  virtual void ResetDisplayRecord(int channel) = 0;  // C_Init step for one record
  virtual void ClearScaleState(int channel) = 0;     // views' and dialogs' scale words
  virtual void ClearLutState(int channel) = 0;       // linearisation table of an input
};

// The host in use until the main program installs its own (and in the native
// tests): it keeps the run settings and the trigger levels to itself and has
// no driver, dialogs or display records.
class DefaultChannelModelHost : public ChannelModelHost {
 public:
  double SamplingInterval() override { return interval_; }
  void SetSamplingInterval(double seconds) override { interval_ = seconds; }
  int LinkMode() override { return linkMode_; }
  void SetLinkMode(int mode) override { linkMode_ = mode; }
  int ConnectionType() override { return connection_; }
  void SetConnectionType(int type) override { connection_ = type; }
  void SetSinglePortIndex(int) override {}
  void ClearUsbPortFlag() override {}
  int DemoMode() override { return 0; }
  int DriverFamilyNameId() override { return 0; }
  int DriverLoaded() override { return 0; }
  int DriverOpenIcMask(int*) override { return 0; }
  void NormaliseBusAddressTable() override {}
  void EndRemoteConnection() override {}
  void RebuildReadMemoryMenuText() override {}
  void ClearMemoryReadoutStates() override {}
  void ResetRunState() override {}
  void ResetRunSettings() override {}
  void ReadDecimalSeparator() override {}
  SampleValue* TriggerLevel(int channel, int which) override;
  int AllocDisplayRecords() override { return 1; }
  void FreeDisplayRecords() override {}
  void ResetDisplayRecord(int) override {}
  void ClearScaleState(int) override {}
  void ClearLutState(int) override {}

 private:
  double interval_ = kDefaultSamplingInterval;
  int linkMode_ = 2;
  int connection_ = 0;
  SampleValue levels_[kInputChannels][2] = {};
};

// Installs the program's host (nullptr: the default). Returns the old one.
ChannelModelHost* SetChannelModelHost(ChannelModelHost* host);
ChannelModelHost& ChannelHost();

// The channel set-up dialog as AssignChannelSlots sees it.
class ChannelSlotDialog {
 public:
  virtual ~ChannelSlotDialog() = default;
  virtual void SetMarker(int control, const char* text) = 0;
  virtual int IsControlEnabled(int control) = 0;
  virtual void SetChecked(int control, int checked) = 0;
  virtual uint32_t ChannelMask() = 0;
};

enum : int { kMarkerControlBase = 3700, kChannelCheckBase = 3510 };

// ---------------------------------------------------------------------------
// Operations

void M_Init();
// The display digit count D of a family (M_Init's, without switching to it).
int FamilyDigits(int family);
void V_Init();
void C_Init();
void SelectFunctionTables();
int AllocDisplayRecords();
void FreeDisplayRecords();
// Allocates the zeroed channel table (main initialisation); 0 when out of memory.
int AllocChannelTable();
void FreeChannelTable();
void ClearChannelData();
void NormaliseActiveMask();
void EnsureLoggerColumn(int maskChoice);
void DefaultViewSetsFromMask();
void AssignChannelSlots(ChannelSlotDialog& dialog, int mark);
uint32_t SetDefaultChannelMaps(int mode);
int QueryIcChoices(int apply);

// The selected family's entry count n: rows 0..n-1 are the measuring
// functions ending with "LUT" at n-1; row n is the calculated-channel "CAL".
inline int FunctionEntryCount() { return ChannelModel().FunctionCount; }
// A row of the selected table (0..n), or nullptr for a range outside it.
inline const FunctionEntry* FunctionRow(int range) {
  const ChannelModelState& m = ChannelModel();
  if (!m.Functions || range < 0 || range > m.FunctionCount) return nullptr;
  return &m.Functions[range];
}
