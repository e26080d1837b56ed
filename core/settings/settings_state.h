// State that the settings keys fill and that no other module keeps yet, one
// struct per concern, and the services of other modules that the settings
// readers and writers use (SettingsHost).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/model/channel_model.h"

// ---------------------------------------------------------------------------
// Channel names, alarm limits, colours

enum : int {
  kChannelNameSlots = 50,
  kChannelNameLength = 30,
};

struct ChannelNameTable {
  char Names[kChannelNameSlots][kChannelNameLength + 1];
  int32_t Fchinx[kInputChannels];  // slot (0..49) that names each input channel
};

// Low and high limit of each input channel; State 2 means the limit is set.
struct AlarmLimits {
  SampleValue Low[kInputChannels];
  SampleValue High[kInputChannels];
};

// ---------------------------------------------------------------------------
// Scales and linearisation tables

enum : int { kScaleTextSize = 20, kScaleUnitSize = 10, kAxisTextSize = 50 };

// The stored scale definition of a channel.
struct ScaleDefEntry {
  int32_t Mode;  // 1 user scale, 0 automatic
  int32_t QuantityRow;
  char Texts[4][kScaleTextSize];  // scale low, scale high, limit low, limit high
  char UnitText[kScaleUnitSize];
  int32_t Milli[4];
};

// The axis the recorders draw for a channel.
struct ChannelAxisEntry {
  int32_t Function, DefFunction;
  int32_t Mode;
  double Values[4];
  double LimitFractions[2];
  int32_t Span[4];
  int32_t TickCount, MediumPeriod, SmallPeriod, TickPhase;
  char UnitText[kScaleUnitSize];
  char StartText[kAxisTextSize], EndText[kAxisTextSize];
};

struct ScaleDefTable {
  ScaleDefEntry Entries[kChannelCount];
};
struct ChannelAxisTable {
  ChannelAxisEntry Entries[kChannelCount];
};

enum : int { kLutLabelSize = 8, kLutFileNameSize = 259 };

struct LutEntry {
  int32_t Active;
  char Label[kLutLabelSize + 1];
  char FileName[kLutFileNameSize + 1];
};
struct LutTable {
  LutEntry Entries[kInputChannels];
};

// ---------------------------------------------------------------------------
// Start values of the settings keys. Each is written here once; the state's
// initialisers, the parsers' fallbacks and the run reset (V_Init) use them.

constexpr long kDefaultRecordCount = 10000;     // "size": ring size of recordings
constexpr int32_t kDefaultXyPointCount = 1000;  // "xysize", within the range below
constexpr int32_t kMinXyPointCount = 10;
constexpr int32_t kMaxXyPointCount = 1000;
constexpr int32_t kDefaultXyDrawStyle = 1082;     // "xydraw"
constexpr int32_t kDefaultAutoFileCount = 1;      // "trig", third number
constexpr int32_t kDefaultUpdatePeriod = 604800;  // "update": a week, in seconds
constexpr int32_t kDefaultAdapterSpeedC = 2;      // "channels", fifth number
constexpr int32_t kDefaultScreenFlag0 = 0;        // "screen"
constexpr int32_t kDefaultScreenFlag1 = 1;
constexpr int32_t kDefaultViewMode = 1;  // "view": channel windows

// ---------------------------------------------------------------------------
// Recording, views, links

// The sampling interval ("rate"), the link mode of family 8 and the connection
// type live with the channel model's host (ChannelHost()).
struct RecordingSettings {
  long RecordCount = kDefaultRecordCount;  // "size"
  int32_t TriggerMode = 0;                 // "trig"
  int32_t TriggerOption = 0;
  int32_t AutoFileCount = kDefaultAutoFileCount;
  int32_t TableTwin = 0;
  int32_t ThresholdOn = 0;    // "hyst": change-threshold recording
  int32_t Threshold = 0;      // 0..500
  int32_t Threshold10 = 0;    // the threshold times ten
  char AutoName[21] = {};     // "autoname"
  char AutoDir[261] = ".\\";  // "autodir": the program folder
  char Comment[201] = {};     // "comment", line breaks as tab characters
};

struct XyRecorderSettings {
  int32_t PointCount = kDefaultXyPointCount;  // "xysize"
  int32_t DrawStyle = kDefaultXyDrawStyle;    // "xydraw": command 1081..1083
};

struct ViewSettings {
  int32_t ViewMode = kDefaultViewMode;  // 1 channel windows, 2 Y-t, 3 logger, 4 X-Y
  int32_t ChannelWindowStyle = 0;       // 0..2
  int32_t SingleChannelWindow = 0;      // 0/1
  int32_t TimeMode = 0;                 // 1 absolute date and time on time axes
  int32_t CalcDisplayMode = 0;          // "calmode": 3 views show the calculated sets
  int32_t ScreenFlags[2] = {kDefaultScreenFlag0, kDefaultScreenFlag1};
};

struct LinkSettings {
  int32_t PortIndex = 0;                          // COM1 = 0
  int32_t AdapterSpeedI = 0;                      // 0 9600, 1 19200, 2 38400 baud
  int32_t AdapterSpeedC = kDefaultAdapterSpeedC;  // family 2, 0..2
  int32_t LastSpeedChoice = 0;                    // 0..2
  int32_t ReadoutOption = 0;                      // option 4288 of the memory-readout dialogs
  char NetBoxAddress[270] = {};                   // "icadr"
  char NetBoxPassword[32] = {};                   // "icpass"
  int32_t NetBoxPort = 0;                         // "icport"
};

struct UpdateCheckSettings {
  int32_t Period = kDefaultUpdatePeriod;  // seconds; 0 = never
  // Calendar seconds since 1970; 64 bits so that checks after 2038 keep
  // their time where long has 32 bits.
  int64_t LastCheck = 0;
};

struct ExtraTexts {
  char Texts[3][261];  // "extset" 1..3
};

struct MultiPortList {
  int32_t On = 0;          // "SELCOM_ON"
  int32_t Ports[10] = {};  // "SELCOM_0".."SELCOM_9": 1..255, 0 unused
};

// ---------------------------------------------------------------------------
// Values of the views and printing kept here in their settings form

enum : int { kMaxRecLabels = 30, kMaxXyLabels = 10, kLabelTextSize = 80, kRecLabelTextSize = 200 };

// Flags of a Y-t recorder label.
enum : uint8_t {
  kLabelFramed = 1,
  kLabelAttached = 2,  // moves with the data; clear: fixed in the window
  kLabelInFront = 4,   // drawn after the traces
  kLabelPlaced = 8,    // laid out by the last paint: Box is valid
};

// One Y-t recorder label.
struct RecLabel {
  char Text[kRecLabelTextSize + 1];
  uint8_t Flags;
  // Attached: absolute record, or -1 when attached by Time. Fixed: 0..10000
  // across the plot, 10001..20000 the share of the plot's left margin to
  // the left of it.
  int32_t Anchor;
  double Time;     // seconds since the start of the recording (Anchor -1)
  int32_t VPos;    // 0..10000 of the plot height from the top
  int32_t Box[4];  // left, top, right, bottom as drawn last
  int32_t DataSet;
};

// One X-Y recorder label; Flags as a Y-t label's, bit 1 always clear.
struct XyLabel {
  char Text[kRecLabelTextSize + 1];
  uint8_t Flags;
  // 0..10000 across the plot; 10001..20000 the share of the plot's left
  // margin to the left of the plot.
  uint32_t HPos;
  uint32_t VPos;   // 0..10000 of the plot height from the top
  int32_t Box[4];  // left, top, right, bottom as drawn last
  int32_t DataSet;
};

struct RecorderLabels {
  RecLabel Rec[kMaxRecLabels];
  int32_t RecCount = 0;
  int32_t SelectedLabel = -1;
  int32_t LabelDragging = 0;
  int32_t LabelDragPoint[2] = {};
  XyLabel Xy[kMaxXyLabels];
  int32_t XyCount = 0;
  int32_t XySelected = -1;
};

// One pen of the continuous print-out: the channel it draws, the band of the
// page it draws in and its scale (texts as the user gave them, values and
// ticks copied from the channel's display scale when the options are
// confirmed). A pen never set draws nothing.
struct ContPrintPen {
  int32_t Channel = -1;  // -1 none, 0..9 input channel, 10 + k calculated channel k
  int32_t Band = 0;      // 0..5
  char ScaleStart[20] = {}, ScaleEnd[20] = {}, RangeText[10] = {};
  double Low = 0, High = 0;  // scale ends in the channel's value unit
  // One unit of the scale texts in the channel's value unit: a volt range of
  // a quantity counted in millivolts gives 1000. The band's value labels are
  // in the unit of the scale texts.
  double TextUnit = 1;
  int32_t Ticks[4] = {};
};

enum : int { kContPrintPens = 10 };

// Paper settings of the continuous print-out: speed in mm/s, the four
// options (margin on every page, band labels, recorder range, grid lines)
// and the unit the speed is shown in.
struct ContPrintSettings {
  double Speed = 1000.0 / 3600;  // 1000 mm/h
  int32_t Options[4] = {};
  int32_t UnitIndex = 0;
  ContPrintPen Pens[kContPrintPens];
};

enum : int { kFftLimitCount = 100 };

struct FftSettings {
  int32_t LimitSet = 0;  // 0..4; 4 = user limits
  int32_t Flags[2] = {};
  float UserLimits[kFftLimitCount] = {};
  int32_t WindowPos[8] = {};  // value, open state, rectangle, two more
  int32_t WindowRectValid = 0;
};

// The valid range of a harmonic limit, and of a bar display scale, by mode
// (Flags[1] of the user set): 0 percent of the fundamental, 1 absolute values.
// A value from 0 up to below the lower bound means "no limit".
inline double FftRangeLow(int mode) { return mode == 1 ? 0.001 : 0.1; }
inline double FftRangeHigh(int mode) { return mode == 1 ? 100000.0 : 100.0; }

// ---------------------------------------------------------------------------
// All of it together

struct SettingsState {
  ChannelNameTable Names = {};
  AlarmLimits Alarms = {};
  ScaleDefTable ScaleDefs = {};
  ChannelAxisTable Axes = {};
  LutTable Luts = {};
  RecordingSettings Recording;
  XyRecorderSettings XyRecorder;
  ViewSettings View;
  LinkSettings Link;
  UpdateCheckSettings Update;
  ExtraTexts Extra = {};
  MultiPortList MultiPort;
  RecorderLabels Labels;
  ContPrintSettings ContPrint;
  FftSettings Fft;
};

SettingsState& Settings();
// Back to the start values (tests, and before a fresh start).
void ResetSettingsState();

// The colours that a settings file without all 20 gives the remaining channels.
extern const int32_t kDefaultChannelColors[kChannelCount];

// ---------------------------------------------------------------------------
// Services of other modules that the settings use. The program installs its
// implementation; the default keeps the values of other modules' keys as
// texts, so that they survive a read and a write unchanged.

// What ApplyScaleText made of a scale definition.
struct ScaleTextResult {
  int32_t Function;  // the unit's function row
  int32_t QuantityRow;
  double Values[4];  // scale low, high, limit low, high in base units
  int32_t Milli[4];
  char Texts[4][kScaleTextSize];  // the four texts rebuilt from the values
  int32_t TickCount, MediumPeriod, SmallPeriod, TickPhase;
  // The unit as the scale was built for it, its prefix letter first (" V"
  // for a unit read as "V"); empty when the host cannot tell.
  char UnitText[kScaleUnitSize];
};

class SettingsHost {
 public:
  virtual ~SettingsHost() = default;

  // Families.
  virtual int FamilyEnabled(int family) = 0;
  // Sends command 1029 + family to the main window and returns when it is done.
  virtual void SwitchFamily(int family) = 0;
  // Message 6166 (error icon) with the family's name as its argument.
  virtual void ShowFamilyNotAvailable(int family) = 0;
  // The menu state of a view command (1012..1015).
  virtual void ApplyViewCommand(int command) = 0;
  // File dialogs for ".INI": 1 and the chosen name in path (kMaxPath), 0 cancelled.
  virtual int OpenSettingsFileDialog(char* path) = 0;
  virtual int SaveSettingsFileDialog(char* path) = 0;

  // Times and limits.
  virtual int64_t CalendarTime() = 0;  // seconds since 1970
  // Port index given on the automatic mode's command line, -1 none.
  virtual int AutoModePort() = 0;
  virtual int ContPrintWindowOpen() = 0;
  // The open data set is read again after its channel names moved.
  virtual void RereadDataSet() = 0;
  // Temporary file name with the prefix "INI" in the system's temporary folder.
  virtual int MakeTempSettingsName(char* path) = 0;

  // Scales (ApplyScaleText without messages; ApplyCalcScale without a dialog).
  virtual int ApplyScaleText(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                             const char* unit, int updateEnds, ScaleTextResult* out) = 0;
  // Makes the last parsed scale the channel window's user scale.
  virtual void CommitUserScale(int channel) = 0;
  virtual int ApplyCalcScale(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                             int mode) = 0;
  // Loads a linearisation table: the number of points, -1 on failure.
  virtual int LoadLutFile(const char* path, int channel) = 0;

  // Calculated channels.
  virtual int CalcChannelCount() = 0;
  virtual void ClearCalcChannels() = 0;
  virtual int ParseCalcLine(const char* line) = 0;
  virtual void FormatCalcLine(char* out, int size, int k) = 0;

  // Bus address table.
  virtual void CheckAdrTab(int validate) = 0;
  virtual int BusAddress(int slot) = 0;  // -1 empty

  // Keys whose values other modules parse and format: devadr, devbd,
  // advimul, adviakku, advimem, vintlim. Format returns 0
  // when the key has no value to write.
  virtual void ParseForeignValue(int key, int index, const char* text) = 0;
  virtual int FormatForeignValue(int key, int index, char* out, int size) = 0;

  // The modem section "Mult_Modem" of the current settings path.
  virtual void ReadModemIni(const char* path) = 0;
  virtual void WriteModemIni(const char* path) = 0;
};

// The host that answers until the program installs its own: every family
// enabled, no dialogs, a plain number check for scales, the calculated
// channels of calc_channels.h, and the values of other modules' keys kept as
// texts. Tests derive from it to change single answers.
class DefaultSettingsHost : public SettingsHost {
 public:
  int FamilyEnabled(int family) override;
  void SwitchFamily(int family) override;
  void ShowFamilyNotAvailable(int family) override;
  void ApplyViewCommand(int command) override;
  int OpenSettingsFileDialog(char* path) override;
  int SaveSettingsFileDialog(char* path) override;
  int64_t CalendarTime() override;
  int AutoModePort() override;
  int ContPrintWindowOpen() override;
  void RereadDataSet() override;
  int MakeTempSettingsName(char* path) override;
  int ApplyScaleText(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                     const char* unit, int updateEnds, ScaleTextResult* out) override;
  void CommitUserScale(int channel) override;
  int ApplyCalcScale(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                     int mode) override;
  int LoadLutFile(const char* path, int channel) override;
  int CalcChannelCount() override;
  void ClearCalcChannels() override;
  int ParseCalcLine(const char* line) override;
  void FormatCalcLine(char* out, int size, int k) override;
  void CheckAdrTab(int validate) override;
  int BusAddress(int slot) override;
  void ParseForeignValue(int key, int index, const char* text) override;
  int FormatForeignValue(int key, int index, char* out, int size) override;
  void ReadModemIni(const char* path) override;
  void WriteModemIni(const char* path) override;

 private:
  std::map<std::pair<int, int>, std::string> foreign_;
};

// Installs the program's host (nullptr: the default); returns the old one.
SettingsHost* SetSettingsHost(SettingsHost* host);
SettingsHost& SettingsHostRef();
