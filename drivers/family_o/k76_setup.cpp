/*
 * Translates a K76 meter's settings between positions in letter lists and the command lines that
 * carry those letters, in both directions, and sends the stop, clear and start sequences. One
 * table drives both ways: building picks the letter at a stored position, and reading a reply
 * looks up the position of a received letter. The range belongs to the mode, so it has its own
 * lists, reached through the mode's position. Sending goes to the meter in the link state's
 * current slot, or to address 0 when a run command is meant for all.
 */
#include "drivers/family_o/k76_setup.h"

#include <cstdio>
#include <cstring>

#include "drivers/family_o/k76_link.h"

// Row order matters: row 0 is the mode, whose command also carries a range letter, and
// K76StartRate reads row 2 by index. The entry count must equal the length of the letter string,
// since building checks the count while parsing searches the string.
const K76SettingRecord K76SettingTable[kK76SettingCount] = {
    {1003, 1073, 29012, 11, 0, "0", "0123458CDEF"},
    {1005, 1075, 29023, 2, 1, "10", "01"},
    {1006, 1076, 29025, 5, 0, "11", "13567"},
    {1007, 1077, 29030, 6, 0, "12", "012349"},
    {1008, 1078, 29036, 5, 0, "13", "01234"},
    {1009, 1079, 29041, 3, 0, "14", "078"},
    {1010, 1080, 29044, 2, 0, "1C", "12"},
};

const K76RangeList K76RangeLists[kK76RangeListCount] = {
    {29046, 6, "901234"}, {29052, 5, "90123"}, {29057, 7, "9012345"},
    {29064, 10, "9012345678"}, {29074, 3, "035"}, {29077, 3, "012"},
};

const int K76StateControls[] = {1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1141,
                                1011, 1145, 1142, 1143, 1144};
const int K76StateControlCount = static_cast<int>(sizeof K76StateControls / sizeof K76StateControls[0]);

namespace {

// Indexed by the mode's position, not its letter: 'C' is at position 7, which gives list 3,
// "9012345678".
const int kModeLists[kK76ModeCount] = {0, 0, 1, 1, 2, 2, 0, 3, 4, 4, 5};

// Command texts: the first character stands for the address.
char g_readSettings[] = "02C2";
// These texts are writable because sending puts the address into them; each send sets it anew, so
// one text serves every meter.
char g_stop[] = "0190";
char g_clear[] = "0194";
char g_record[] = "0160";
char g_run[] = "0191";

// Position of c in letters; -1 for none. The terminating zero is no letter.
int LetterPosition(const char* letters, char c) {
  if (c == 0) return -1;
  const char* at = strchr(letters, c);
  return at ? static_cast<int>(at - letters) : -1;
}

char LetterOf(const char* letters, int entries, int entry, int fallback) {
  return letters[entry >= 0 && entry < entries ? entry : fallback];
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 5;
}

}  // namespace

int K76RangeListOfMode(int mode) { return mode >= 0 && mode < kK76ModeCount ? kModeLists[mode] : -1; }

void ResetK76Settings(K76Settings* settings) {
  for (int i = 0; i < kK76SettingCount; ++i) settings->Selection[i] = K76SettingTable[i].DefaultEntry;
  for (int& range : settings->RangePerMode) range = 0;
}

// The mode letter comes from Selection[0] but the range letter from rangeMode's list, so the
// caller has to keep the two in step; RangePerMode is not consulted. With mode and rangeMode 7 and
// rangeEntry 2 the first command is "00C1".
void BuildK76SettingCommands(const K76Settings& settings, int rangeMode, int rangeEntry,
                             char commands[kK76SettingCount][kK76CommandSize]) {
  for (int i = 0; i < kK76SettingCount; ++i) {
    const K76SettingRecord& record = K76SettingTable[i];
    char* out = commands[i];
    snprintf(out, kK76CommandSize, "0%s%c", record.Command,
             LetterOf(record.Letters, record.Entries, settings.Selection[i], record.DefaultEntry));
    if (i == 0) {
      const int list = K76RangeListOfMode(rangeMode);
      const K76RangeList& ranges = K76RangeLists[list < 0 ? 0 : list];
      const size_t length = strlen(out);
      out[length] = LetterOf(ranges.Letters, ranges.Entries, rangeEntry, 0);
      out[length + 1] = 0;
    }
  }
}

int SendK76Settings(const K76Settings& settings, int rangeMode, int rangeEntry) {
  char commands[kK76SettingCount][kK76CommandSize];
  BuildK76SettingCommands(settings, rangeMode, rangeEntry, commands);
  K76State& state = K76();
  int sent = 0;
  for (auto& command : commands) sent += SendK76Command(command, state.Devices[state.CurrentSlot]);
  return sent;
}

int ApplyK76SettingLine(const char* line, K76Settings* settings) {
  // A short line is read as far as it goes: a letter it lacks is its
  // terminating zero, which LetterPosition finds in no list. "0C" thus
  // selects its mode and leaves the mode's range alone.
  if (line[0] == '0') {
    const int mode = LetterPosition(K76SettingTable[0].Letters, line[1]);
    if (mode < 0) return 1;
    settings->Selection[0] = mode;
    // line[1] was a letter, so line[2] is at most the terminating zero.
    const int range = LetterPosition(K76RangeLists[K76RangeListOfMode(mode)].Letters, line[2]);
    if (range >= 0) settings->RangePerMode[mode] = range;
    return 1;
  }
  // Starts at 1 because the mode row was handled above and its command has one character, not two.
  // "129" matches row 3 and stores 5, the position of '9' in "012349".
  for (int i = 1; i < kK76SettingCount; ++i) {
    const K76SettingRecord& record = K76SettingTable[i];
    // Two matching characters, so line[2] is at most the terminating zero.
    if (strncmp(line, record.Command, 2) != 0) continue;
    const int entry = LetterPosition(record.Letters, line[2]);
    if (entry < 0) return 0;
    settings->Selection[i] = entry;
    return 1;
  }
  return 0;
}

// The defaults go in first, so a setting the reply does not mention keeps its default, and without
// a port they are the whole result.
int ReadK76Settings(K76Settings* settings, int noPort) {
  ResetK76Settings(settings);
  if (noPort) return 1;
  K76State& state = K76();
  const int address = state.Devices[state.CurrentSlot];
  WakeK76Device(address);
  SendK76Command(g_readSettings, address);
  if (TakeK76Line(1, nullptr, 0) <= 0) return 0;
  char line[30];
  int applied = 0;
  while (TakeK76Line(0, line, 0)) applied += ApplyK76SettingLine(line, settings);
  return applied > 0 ? 1 : 0;
}

// Stop goes out before either action, and any other action value only stops.
void SendK76RunCommand(int action, int all, int rate) {
  K76State& state = K76();
  const int address = all ? 0 : state.Devices[state.CurrentSlot];
  PurgeK76Port();
  SendK76Command(g_stop, address);
  if (action == kK76RunClear) {
    PurgeK76Port();
    SendK76Command(g_clear, address);
  } else if (action == kK76RunStart) {
    char rateText[8];
    // The mask keeps the rate to one hexadecimal digit: 3 gives "0113".
    snprintf(rateText, sizeof rateText, "011%1X", rate & 0xF);
    PurgeK76Port();
    SendK76Command(rateText, address);
    PurgeK76Port();
    SendK76Command(g_record, address);
    SendK76Command(g_run, address);
  }
  PurgeK76Port();
}

int K76StartRate(int measureTimeEntry) {
  const K76SettingRecord& record = K76SettingTable[2];
  // An entry outside the list gives 5, not the row's default entry, whose letter is '1'.
  if (measureTimeEntry < 0 || measureTimeEntry >= record.Entries) return 5;
  // The option letter is a hexadecimal digit: its value is sent.
  return DigitValue(record.Letters[measureTimeEntry]);
}

bool K76ControlEnabled(int control, int dialogState, int allDevices) {
  if (control == 1001 || control == 1002) return true;
  if ((control >= 1003 && control <= 1010) || control == 1141) return dialogState == 2;
  if (control == 1011 || control == 1145) return dialogState == 1 || dialogState == 2;
  if (control >= 1142 && control <= 1144) return allDevices || dialogState == 1 || dialogState == 2;
  return true;
}
