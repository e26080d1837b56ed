// The settings keyword table and the parsers that turn a setting's value text
// into program state, with the formatters that write it back. The same
// keywords name the keys of "VELTRANO.INI" and open the lines of the text part
// of data and set-up files. Parsers never report errors: a value that fails
// its checks keeps the default or the previous state.
#pragma once

#include "core/settings/settings_state.h"

enum SettingsKey : int {
  kKeyComment = 0,
  kKeyChan,
  kKeyLalarm,
  kKeyHalarm,
  kKeyRate,
  kKeySize,
  kKeyTrig,
  kKeyScale,
  kKeyXysize,
  kKeyXydraw,
  kKeyHyst,  // 10
  kKeyRlabel,
  kKeyXlabel,
  kKeyLut,
  kKeyView,
  kKeyTimemode,
  kKeyLanguage,
  kKeyChannels,
  kKeyColors,
  kKeyProgmode,
  kKeyLoginp,  // 20
  kKeyLogcal,
  kKeyRecinp,
  kKeyReccal,
  kKeyXyrinp,
  kKeyXyrcal,
  kKeyMulinp,
  kKeyMulcal,
  kKeyVardef,
  kKeyVarscale,
  kKeyCalmode,  // 30
  kKeyScreen,
  kKeyDigirec,
  kKeyPrcoinf,
  kKeyPrcoch,
  kKeyFfttab,
  kKeyFftlim,
  kKeyFftspos,
  kKeyFchinx,
  kKeyFile,
  kKeyCh17,  // 40
  kKeyCh24,
  kKeyChK74,
  kKeyChVXL,
  kKeyChtsl,
  kKeyChP83,
  kKeyChDWQ,
  kKeyChRZN,
  kKeyChWBT,
  kKeyDevadr,
  kKeyDevbd,  // 50
  kKeyRmenu,
  kKeyExtset,
  kKeyAdvimul,
  kKeyAdviakku,
  kKeyAdvimem,
  kKeyVintlim,
  kKeyIcadr,
  kKeyIcpass,
  kKeyIcport,
  kKeyUpdate,  // 60
  kKeyAutoname,
  kKeyAutodir,
  kKeyZV50DIR,
  kKeyZV50IP,
  kSettingsKeyCount  // 65
};

// ---------------------------------------------------------------------------
// The table: one row per key, in key order. The settings file, the text part
// of data files, the run reset and the tests all read it.

// A row's parser gets the slot (the key's number minus the range's first
// value, 0 for a key without a number); fromFile 1: the value comes from a
// data or set-up file, 0: from the settings file.
using SettingParser = void (*)(int key, int slot, const char* text, int fromFile);
// A row's formatter writes the value text; 0 when there is nothing to write.
using SettingFormatter = int (*)(int key, int slot, char* out, int size);

// Reader groups of the settings file.
enum : char {
  kIniNotRead = 0,
  kIniIdle = 'I',      // only with no data file open and not online (state 0)
  kIniDataFile = 'F',  // only while a data file is open (state 1)
  kIniAlways = 'A',
  kIniStartUp = '0',  // the start-up pass only
};

struct SettingsKeyRow {
  const char* Name;
  bool Indexed;  // the key carries a number Low..High
  int Low, High;
  SettingParser Parse;      // nullptr: no value is read
  SettingFormatter Format;  // nullptr: no value is written
  void (*Default)();        // puts the key's start value back; nullptr: none kept here
  // Family-map keys: the ChannelSourceMap the key binds (-1 others) and its
  // item count, MapItems or MapItems per leading bus address.
  int Map;
  int MapItems;
  bool MapPerAddress;
  // Data and set-up files: read from their text part; place among the text
  // part's lines (0: not written). Keys of one place are written number by
  // number, interleaved.
  bool FromFiles;
  int FileStep;
  // The settings file: reader group, places in the load and save lists (0:
  // not in the list). Keys of one place are read or written interleaved.
  char IniGroup;
  int IniLoadStep;
  int IniSaveStep;
  // One line per entry ("rlabel", "xlabel", "file"): Format(entry) until it
  // returns 0, no number written.
  bool Lines;
};

const SettingsKeyRow& SettingsKeyRowOf(int key);
// No list of the table has more places than this.
constexpr int kMaxSettingsStep = 64;

// The 65 keywords followed by an empty entry.
const char* const* GetSettingsKeywords();
// Position of a whole word in the table (without regard to case), -1 none.
int FindSettingsKeyword(const char* word);
// Number range of an indexed key; 0 for a key without a number.
int KeyIndexRange(int key, int* low, int* high);
// A plain decimal inside the key's range: 1 and the number, else 0.
int ParseKeyIndex(int key, const char* word, int* index);
// A whole word as a plain decimal number: digits only, at most `digits` of
// them (at most 18), read in 64 bits on every platform.
bool PlainDecimal(const char* word, int digits, int64_t* value);

// The settings that a run starts from (V_Init): record count, X-Y recorder,
// trigger mode and option, recorder labels and channel names, each from its
// key's default.
void ResetRunSettings();

// ---------------------------------------------------------------------------
// Parsers. Slots and channels are 0-based here (the key number minus the
// range's first value).

void ParseCommentValue(const char* text);
void ParseChanValue(const char* text, int slot);
void ParseAlarmValue(const char* text, int channel, int which);
void ParseScaleValue(const char* text, int channel);
int SetScaleRange(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                  const char* unit, int mode);
int SetScaleDef(int channel, const char* t1, const char* t2, const char* t3, const char* t4, const char* unit,
                int mode);
// The stored scale definitions of all 20 channels applied again (as the view
// windows are made): the recorders' axes, and the channel windows' user
// scales of the definitions in mode 1. A definition that does not parse
// leaves its channel as it is.
void ApplyAllScales();
void ParseVarscaleValue(const char* text, int channel);
void ParseLutValue(const char* text, int channel);
void ParseLogSetValue(const char* text, int calc);
void ParseRecSetValue(const char* text, int calc);
void ParseXyrSetValue(const char* text, int calc);
void ParseMulSetValue(const char* text, int calc);
void ParseChannelMapValue(const char* text, int32_t* map, int count);
void ParseFileValue(const char* text);
// fromFile 1: the rate of a data file (up to a day; invalid gives 0), else of
// the settings file (up to 3600 s; invalid gives 1 s).
void ApplyRateValue(const char* text, int fromFile);
void ParseSizeValue(const char* text);
void ParseTrigValue(const char* text);
void ParseXysizeValue(const char* text);
void ParseXydrawValue(const char* text);
void ParseHystValue(const char* text);
void ParseViewValue(const char* text);
void ParseTimemodeValue(const char* text);
void ParseChannelsValue(const char* text);
// exact 1 (data files): taken only with exactly 20 numbers.
void ParseColorsValue(const char* text, int exact);
void ParseProgmodeValue(const char* text);
// The three-letter code of a language: its index in the language list, else 0.
void ParseLanguageValue(const char* text);
void ParseCalmodeValue(const char* text);
void ParseScreenValue(const char* text);
void ParseFchinxValue(const char* text);
void ParseExtsetValue(const char* text, int n);
void ParseIcadrValue(const char* text);
void ParseIcpassValue(const char* text);
void ParseIcportValue(const char* text);
void ParseUpdateValue(const char* text);
void ParseAutonameValue(const char* text);
void ParseAutodirValue(const char* text);

// Settings lines of the views and printing, kept in their settings form.
int ParseRlabelValue(const char* text);
int ParseXlabelValue(const char* text);
// A label text without its control characters (a line break would split its
// stored line); out holds size bytes.
void StripControlCharacters(const char* in, char* out, int size);
void ParsePrcoinfValue(const char* text);
void ParsePrcochValue(const char* text, int pen);
void ParseFfttabValue(const char* text);
void ParseFftlimValue(const char* text, int n);
void ParseFftsposValue(const char* text);

// The channel source map that a family-map key (kKeyChK74..kKeyChWBT) binds,
// nullptr for other keys, and its item count for n leading bus addresses.
int32_t* ChannelMapOfKey(int key);
int ChannelMapItemCount(int key, int addresses);
// Leading entries of the bus address table that are not empty (at most 10).
int LeadingBusAddresses();

// ---------------------------------------------------------------------------
// Formatters: the value text of a key, as the writers put it after the key and
// the number. Each returns 0 when the key has nothing to write (the line is
// then the bare key and number), 1 otherwise.
int FormatSettingValue(int key, int index, char* out, int size);

// Y-t and X-Y recorder label lines: each line "key value", in the order kept.
int FormatRlabelLine(int i, char* out, int size);
int FormatXlabelLine(int i, char* out, int size);

// An interval smaller than this in size means "every reading": no fixed
// interval, and so no change-threshold recording.
constexpr double kIntervalEpsilon = 1e-7;
