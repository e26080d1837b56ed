// The adapter unit set-up dialog (4201) with its send dialog (4202) and
// line-speed dialog (3730): the units on the port, one unit's recording
// set-up edited in its AkkuUnit record, copied into one, several or all
// units, memories cleared, clocks and line speed set, two broadcast
// commands, and set-up files (".MDK"). The file's text and the rules for
// typed values are portable (readout/akku_setup_file.h).
#include "readout/win/akku_setup_dialog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "acquisition/acq_session.h"
#include "acquisition/bus_port.h"
#include "acquisition/link_state.h"
#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/ui_win.h"
#include "common/file_helpers.h"
#include "common/text_ids.h"
#include "common/text_ids/adapter_readout.h"
#include "core/model/language_store.h"
#include "protocols/akku_protocol.h"
#include "readout/akku_setup_file.h"
#include "readout/readout_state.h"

namespace {

// Control numbers double as command numbers in HandleSetupCommand. The unit check boxes of the
// send dialog must be numbered without a gap, since slot n is addressed as kUnitCheck + n.
// kMakeCurrent also arrives as a sent message with the slot in lParam, and kSpeed has the same
// number as the dialog it opens.
enum : int {
  kPcClock = 4208,
  kUnitClock = 4205,
  kRateNormal = 4209,
  kRateExtended = 4210,
  kClassNormal = 4211,
  kClassExtended = 4212,
  kDurationFlag = 4277,
  kDurationTime = 4278,
  kDurationDays = 4279,
  kLimitFlag = 4280,
  kTriggerNormal = 4213,
  kTriggerExtended = 4214,
  kLevelNormal = 4216,
  kLevelLabel = 4215,
  kLevelBit0 = 4217,
  kLevelBit1 = 4218,
  kTriggerFirst = 4220,
  kTriggerSecond = 4229,
  kStartFlag = 4281,
  kStartTime = 4282,
  kStartDay = 4283,
  kPort = 4221,
  kFoundText = 4222,
  kSearch = 4223,
  kUnitList = 4204,
  kSetClocks = 4207,
  kSend = 4224,
  kClear = 4225,
  kSpeed = 3730,
  kStartRecording = 4285,
  kStartAll = 4286,
  kLoad = 4007,
  kSave = 4008,
  kMakeCurrent = 4287,
  kSendCurrent = 4239,
  kSendAll = 4230,
  kSendChecked = 4231,
  kSendText = 4232,
  kUnitCheck = 4250,
};

// Limits for the stored indexes as well as the list lengths. The older kind uses the first 12
// entries of kRateTexts, so "DATA" (index 12) exists for extended units only.
enum : int { kRatesNormal = 12, kRatesExtended = 13, kClassesNormal = 11, kClassesExtended = 14 };

// The position in the table is what the record's Rate byte holds: Rate 4 is "1" for both kinds.
// Reordering or inserting entries would change the meaning of stored set-ups.
const char* const kRateTexts[kRatesExtended] = {"0.05", "0.1", "0.2", "0.5", "1",  "2",   "5",
                                                "10",   "20",  "30",  "60",  "---", "DATA"};
// The Hysteresis byte is an index into this table or the next, depending on the unit's kind. Index
// 5 means "20" here but "19" for an extended unit; from index 6 ("50") to 10 ("1000") both tables
// agree.
const char* const kClassNormalTexts[kClassesNormal] = {"0", "1", "2", "5", "10", "20", "50", "100", "200", "500",
                                                       "1000"};
const char* const kClassExtendedTexts[kClassesExtended] = {"ALL", "0",   "1",    "4",    "9",    "19",   "50",
                                                           "100", "200", "500",  "1000", "2000", "5000", "10000"};

// State of the open set-up dialog, shared with the send and speed dialogs. `current` is a 0-based
// slot, not a place in the unit list; `position` translates a list place into its slot.
struct SetupDialog {
  int listed = -1;  // units listed; -1 before the first listing
  int current = -1;
  int position[kAkkuUnits] = {};
  // Bit n is set while slot n's record holds edits that have not been sent. AskSendChangedSetups
  // works through these bits.
  uint32_t changed = 0;
  // The connection and the first listing wait for the first timer tick; later ticks only move the
  // PC clock.
  bool firstTick = true;
  int sendMode = 0;  // 0 send the set-up, 1 clear memories
  HWND dialog = nullptr;
};
SetupDialog g_setup;

AkkuUnit* Units() { return AkkuState().Units; }
// Null until a listing has found a unit, so callers test the result before using the record.
AkkuUnit* Current() { return g_setup.current >= 0 ? &Units()[g_setup.current] : nullptr; }
bool Extended(const AkkuUnit& u) { return u.NewGeneration != 0; }

// One link object serves all bus calls. Its port is set again on each call, so a port chosen in
// the dialog applies from the next request on.
ComBusLink& SetupLink() {
  static ComBusLink link;
  link.SetPort(SlotPort(LinkComIndex()));
  return link;
}

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }
void Show(HWND dialog, int id, bool on) { ShowWindow(GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE); }
// Index -1 clears the selection, which is how the fields are emptied when no unit is current.
void Select(HWND dialog, int id, int index) { SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(index), 0); }
// Gives CB_ERR (-1) when nothing is selected, hence the `at >= 0` tests before an index is stored.
int Selection(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}
void AddItem(HWND dialog, int id, const char* text) {
  SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// "%d" numbers of the slots, separated by ",", the last comma removed.
std::string SlotNumbers(uint32_t mask) {
  std::string s;
  char n[8];
  for (int slot = 0; slot < kAkkuUnits; ++slot)
    if ((mask >> slot) & 1) {
      std::snprintf(n, sizeof n, "%d,", slot + 1);
      s += n;
    }
  // Mask 5 builds "1,3," and becomes "1,3". The test is needed because pop_back on an empty string
  // is undefined.
  if (!s.empty()) s.pop_back();
  return s;
}

// Reads the answering units again; the others are emptied.
void ReadAnswering(uint32_t mask) {
  // An emptied record has Source 0, which SendUnitSetup and the send dialog take as "no unit in
  // this slot". Records are overwritten here, so unsent edits have to be dealt with before the
  // call.
  for (int slot = 0; slot < kAkkuUnits; ++slot) {
    if ((mask >> slot) & 1)
      AkkuReadUnit(SetupLink(), slot, slot, 0);
    else
      std::memset(&Units()[slot], 0, sizeof(AkkuUnit));
  }
}

// ---- showing the current unit

// The text a time field shows: "%d%d:%d%d" from the hour and minute digits
// of a start or duration group ([4] minute units ... [7] hour tens).
std::string TimeText(const uint8_t* g) {
  // Digits {[7]=0, [6]=8, [5]=3, [4]=0} give "08:30".
  char text[32];
  std::snprintf(text, sizeof text, "%d%d:%d%d", g[7], g[6], g[5], g[4]);
  return text;
}

// The text a trigger value field shows: a sign character ("-" or blank) and
// five digits, a byte outside 0 to 9 shown as "0".
std::string TriggerText(const uint8_t* v) {
  // Sign, five digits and terminator take seven bytes. The bytes 1, 0, 1, 2, 5, 0 give "-01250"; a
  // first byte other than 1 gives a blank as sign.
  char text[8];
  text[0] = v[0] == 1 ? '-' : ' ';
  for (int i = 1; i <= 5; ++i) text[i] = v[i] <= 9 ? char('0' + v[i]) : '0';
  text[6] = 0;
  return text;
}

// What the time or trigger value field shows for the unit.
std::string EditFieldText(const AkkuUnit& u, int id) {
  // Both showing a field and testing it for typed changes in TakeTypedValues go through this
  // function, so the two cannot disagree on the format. The two trigger values are stored in the
  // record's Start and Duration, the start and duration times in Parameter7 and Parameter6.
  switch (id) {
    case kStartTime: return TimeText(u.Parameter7);
    case kDurationTime: return TimeText(u.Parameter6);
    case kTriggerFirst: return TriggerText(u.Start);
    default: return TriggerText(u.Duration);
  }
}

void ShowTimes(HWND dialog, const AkkuUnit& u) {
  for (int id : {kStartTime, kDurationTime}) SetDlgItemTextA(dialog, id, EditFieldText(u, id).c_str());
}

void ShowTriggerValues(HWND dialog, const AkkuUnit& u) {
  for (int id : {kTriggerFirst, kTriggerSecond}) SetDlgItemTextA(dialog, id, EditFieldText(u, id).c_str());
}

void ShowUnitClock(HWND dialog, const AkkuUnit& u) {
  // Keeps the index within the seven names that InitSetupDialog loads.
  const int weekday = u.Weekday > 6 ? 0 : u.Weekday;
  char text[40];
  const uint8_t* c = u.Clock;
  // The clock digits run from c[7], the hour tens, down to c[2], the second units. A "~" stands in
  // front while Parameter1Flag is 0.
  std::snprintf(text, sizeof text, "%c %d%d:%d%d:%d%d  %s", u.Parameter1Flag == 0 ? '~' : ' ', c[7], c[6], c[5], c[4],
                c[3], c[2], WeekdayTexts()[weekday]);
  SetDlgItemTextA(dialog, kUnitClock, text);
}

// Greys the fields that depend on another setting. It runs after each edit as well as after a full
// display, so a flag acts on its dependent fields at once.
void EnableTrigger(HWND dialog, const AkkuUnit& u) {
  const bool trigger = u.Trigger != 0;
  Enable(dialog, kTriggerFirst, trigger);
  Enable(dialog, kTriggerSecond, trigger);
  // An older unit can use a start time only together with a trigger; an extended unit can use one
  // without. The time and day also need the start flag itself.
  const bool startBox = trigger || Extended(u);
  Enable(dialog, kStartFlag, startBox);
  Enable(dialog, kStartTime, startBox && u.Parameter10);
  Enable(dialog, kStartDay, startBox && u.Parameter10);
  Enable(dialog, kDurationTime, u.Parameter8 != 0);
  Enable(dialog, kDurationDays, u.Parameter8 != 0);
}

// The controls that are greyed while no unit is current. ShowCurrentUnit also empties them,
// telling text fields, buttons and selection lists apart by number, so a control added here needs
// its place in those tests too.
const int kUnitFields[] = {kUnitClock,     kRateNormal,    kRateExtended,  kClassNormal,   kClassExtended,
                           kDurationFlag,  kDurationTime,  kDurationDays,  kLimitFlag,     kTriggerNormal,
                           kTriggerExtended, kLevelNormal, kLevelBit0,     kLevelBit1,     kTriggerFirst,
                           kTriggerSecond, kStartFlag,     kStartTime,     kStartDay,      kSend,
                           kClear,         kSpeed,         kLoad,          kSave,          kUnitList};

// The controls of a unit of the older kind and of the extended kind stand
// at the same places: only one kind shows at a time. Without a unit the
// older kind's stand, greyed.
void ShowUnitKind(HWND dialog, bool ext) {
  Show(dialog, kRateNormal, !ext);
  Show(dialog, kRateExtended, ext);
  Show(dialog, kClassNormal, !ext);
  Show(dialog, kClassExtended, ext);
  Show(dialog, kTriggerNormal, !ext);
  Show(dialog, kTriggerExtended, ext);
  Show(dialog, kLevelNormal, !ext);
  Show(dialog, kLevelLabel, !ext);
  Show(dialog, kLevelBit0, ext);
  Show(dialog, kLevelBit1, ext);
}

// Brings all controls in line with the current record and runs after nearly every handled command.
// Setting selections and check marks from code sends no CBN_SELCHANGE or BN_CLICKED, so displaying
// a unit does not count as editing it.
void ShowCurrentUnit(HWND dialog) {
  AkkuUnit* unit = Current();
  if (!unit) {
    ShowUnitKind(dialog, false);
    for (int id : kUnitFields) {
      if (id == kUnitClock || id == kTriggerFirst || id == kTriggerSecond || id == kStartTime || id == kDurationTime)
        SetDlgItemTextA(dialog, id, "");
      else if (id != kSend && id != kClear && id != kSpeed && id != kLoad && id != kSave && id != kUnitList)
        Select(dialog, id, -1);
      Enable(dialog, id, false);
    }
    for (int id : {kDurationFlag, kLimitFlag, kTriggerNormal, kLevelBit0, kLevelBit1, kStartFlag})
      CheckDlgButton(dialog, id, BST_UNCHECKED);
    return;
  }
  AkkuUnit& u = *unit;
  // Everything is enabled first, and EnableTrigger at the end greys what the record's flags rule
  // out. The reverse order would undo that greying.
  for (int id : kUnitFields) Enable(dialog, id, true);
  const bool ext = Extended(u);
  ShowUnitClock(dialog, u);
  // An index outside the unit's list is set to 0 in the record itself, not just on screen, so a
  // later send carries the value shown. Rate 12 in an older unit, for example, becomes 0 ("0.05").
  if (u.Rate >= (ext ? kRatesExtended : kRatesNormal)) u.Rate = 0;
  if (u.Hysteresis >= (ext ? kClassesExtended : kClassesNormal)) u.Hysteresis = 0;
  ShowUnitKind(dialog, ext);
  Select(dialog, ext ? kRateExtended : kRateNormal, u.Rate);
  Select(dialog, ext ? kClassExtended : kClassNormal, u.Hysteresis);
  // Byte 8 of each time group is the index of the day list: a weekday for the start, a number of
  // days from 0 to 6 for the duration.
  if (u.Parameter7[8] > 6) u.Parameter7[8] = 0;
  if (u.Parameter6[8] > 6) u.Parameter6[8] = 0;
  Select(dialog, kStartDay, u.Parameter7[8]);
  Select(dialog, kDurationDays, u.Parameter6[8]);
  ShowTimes(dialog, u);
  CheckDlgButton(dialog, kDurationFlag, u.Parameter8 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kStartFlag, u.Parameter10 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kLimitFlag, u.LimitFlag ? BST_CHECKED : BST_UNCHECKED);
  ShowTriggerValues(dialog, u);
  if (ext) {
    // In an extended unit TriggerMode is a pair of bits, one per check box. The accepted values
    // are 0, 1 and 2; with both bits set (3) it returns to 0 and both boxes show empty.
    if (u.TriggerMode > 2) u.TriggerMode = 0;
    if (u.Trigger > 4) u.Trigger = 0;
    Select(dialog, kTriggerExtended, u.Trigger);
    CheckDlgButton(dialog, kLevelBit0, (u.TriggerMode & 1) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kLevelBit1, (u.TriggerMode & 2) ? BST_CHECKED : BST_UNCHECKED);
  } else {
    // In an older unit the same byte is an index into the levels 0 to 100 in steps of ten: 3 shows
    // "30", 10 shows "100".
    if (u.TriggerMode > 10) u.TriggerMode = 0;
    CheckDlgButton(dialog, kTriggerNormal, u.Trigger ? BST_CHECKED : BST_UNCHECKED);
    Select(dialog, kLevelNormal, u.TriggerMode);
  }
  EnableTrigger(dialog, u);
}

void MarkChanged() {
  if (g_setup.current >= 0) g_setup.changed |= 1u << g_setup.current;
}

// ---- listing

void ListUnits(HWND dialog) {
  // Rebuilds the list from the bus: detect the units, read each one that answered, and make the
  // first one read the current unit. All records are replaced, which is why the search command
  // asks about unsent edits first.
  SendDlgItemMessageA(dialog, kUnitList, CB_RESETCONTENT, 0, 0);
  g_setup.listed = 0;
  g_setup.current = -1;
  SetWaitCursor(1);
  int sending = 0;
  const uint32_t answering = static_cast<uint32_t>(AkkuDetectUnits(SetupLink(), 0, &sending));
  // The marks refer to records that the loop below overwrites or empties.
  g_setup.changed = 0;
  for (int slot = 0; slot < kAkkuUnits; ++slot) {
    // A unit is listed only if it answered the detection and its record could then be read. If
    // slots 0 and 2 pass, the list shows "1." and "3.", position begins 0, 2 and current is 0.
    if (((answering >> slot) & 1) && AkkuReadUnit(SetupLink(), slot, slot, 0) > 0) {
      char text[8];
      std::snprintf(text, sizeof text, "%d.", slot + 1);
      AddItem(dialog, kUnitList, text);
      g_setup.position[g_setup.listed++] = slot;
      if (g_setup.current < 0) g_setup.current = slot;
    } else {
      std::memset(&Units()[slot], 0, sizeof(AkkuUnit));
    }
  }
  SetWaitCursor(0);
  // The text is built from the records rather than from the detection mask, so a unit that
  // answered but could not be read is left out.
  uint32_t found = 0;
  for (int slot = 0; slot < kAkkuUnits; ++slot)
    if (Units()[slot].Source == 1) found |= 1u << slot;
  SetDlgItemTextA(dialog, kFoundText, found ? SlotNumbers(found).c_str() : "---");
  // List place 0 belongs to the slot that the loop made current.
  Select(dialog, kUnitList, 0);
  if (g_setup.listed == 0) g_setup.current = -1;
}

// ---- sending

int SendUnitSetup(HWND owner, int slot, int clear) {
  // Sends the current unit's record to `slot`, which may be another unit, or clears that unit's
  // memory if `clear` is set. A refused call returns 0 without touching the bus or showing a
  // message.
  if (g_setup.listed <= 0 || g_setup.current < 0 || slot < 0 || slot >= kAkkuUnits) return 0;
  if (Units()[g_setup.current].Source == 0 || Units()[slot].Source == 0) return 0;
  // A copy, because the read-back below overwrites the slot's record, which may be this very one.
  const AkkuUnit record = Units()[g_setup.current];
  SetWaitCursor(1);
  int result;
  if (clear) {
    uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
    // Units are addressed from 1 on the bus, slots from 0; address 0 is the one the broadcasts
    // use.
    result = AkkuTransact(SetupLink(), slot + 1, 2, 0, request, answer);
  } else {
    // The target's own edits are given up in favour of the record being sent, whatever the result
    // of the transfer.
    g_setup.changed &= ~(1u << slot);
    result = AkkuWriteUnit(SetupLink(), slot, record);
  }
  // Reads the unit again after sending or clearing, so that the dialog goes on with the unit's own
  // data.
  AkkuReadUnit(SetupLink(), slot, slot, 0);
  SetWaitCursor(0);
  // A negative result is reported as a failure and 0 as a missing answer; a positive result passes
  // silently.
  if (result < 0) MsgBoxId(owner, MB_ICONWARNING | MB_OK, text_id::kMsgSetupFailed, slot + 1);
  if (result == 0) MsgBoxId(owner, MB_ICONWARNING | MB_OK, text_id::kMsgSetupNoAnswer, slot + 1);
  return result;
}

// Returns only IDCANCEL (stop the command) or IDNO (go on); after the edits have been sent the
// result is IDNO too. Callers therefore compare with IDCANCEL alone.
int AskSendChangedSetups(HWND owner) {
  if (!g_setup.changed) return IDNO;
  const int answer = MsgBoxId(owner, MB_ICONSTOP | MB_YESNOCANCEL, text_id::kAskSendChangedSetups);
  if (answer == IDCANCEL) return IDCANCEL;
  if (answer == IDNO) {
    // Only the marks are dropped. The edited values stay in the records until the units are read
    // again.
    g_setup.changed = 0;
    return IDNO;
  }
  for (int slot = 0; slot < kAkkuUnits; ++slot) {
    if (!((g_setup.changed >> slot) & 1)) continue;
    // SendUnitSetup takes its data from the current unit, so each changed slot is made current
    // first and thus receives its own record. SendMessage returns only after the switch is done.
    // `owner` must be the set-up dialog, as only that one handles kMakeCurrent.
    SendMessageA(owner, WM_COMMAND, kMakeCurrent, slot);
    SendUnitSetup(owner, slot, 0);
    // SendUnitSetup leaves the bit set when it refuses early, so it is cleared here for that case.
    g_setup.changed &= ~(1u << slot);
  }
  return IDNO;
}

INT_PTR CALLBACK SendAkkuDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, 4202);
      // Without a current unit there is nothing to copy from, and the dialog ends during its
      // initialisation.
      if (g_setup.current < 0) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      char text[200];
      LoadStringX(g_setup.sendMode ? text_id::kSendClearText : text_id::kSendSetupText, text, sizeof text);
      SetDlgItemTextA(dialog, kSendText, text);
      char label[120], suffix[16];
      // Leaves 16 bytes of the label free, the full size of the suffix that strcat appends.
      GetDlgItemTextA(dialog, kSendCurrent, label, sizeof label - 16);
      std::snprintf(suffix, sizeof suffix, " (%d.)", g_setup.current + 1);
      std::strcat(label, suffix);
      SetDlgItemTextA(dialog, kSendCurrent, label);
      // With a single unit only the button for the current one remains usable.
      const bool several = g_setup.listed > 1;
      Enable(dialog, kSendAll, several);
      Enable(dialog, kSendChecked, several);
      for (int slot = 0; slot < kAkkuUnits; ++slot)
        Enable(dialog, kUnitCheck + slot, several && Units()[slot].Source != 0);
      CheckDlgButton(dialog, kUnitCheck + g_setup.current, BST_CHECKED);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == kSendCurrent || id == kSendAll || id == kSendChecked) {
        AkkuWakeUp(SetupLink());
        // The slots run in ascending order. Once the current unit has had its turn, its record has
        // been read back, and the slots after it receive that version.
        for (int slot = 0; slot < kAkkuUnits; ++slot) {
          const bool chosen = id == kSendCurrent   ? slot == g_setup.current
                              : id == kSendAll     ? Units()[slot].Source != 0
                                                   : Checked(dialog, kUnitCheck + slot);
          if (chosen) SendUnitSetup(dialog, slot, g_setup.sendMode);
        }
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK SetAkkuSpeed(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: DlgInitTexts(dialog, 3730); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // Buttons 3727, 3728 and 3729 stand for the speed indexes 0, 1 and 2.
      if (id >= 3727 && id <= 3729) {
        const int speed = id - 3727;
        SetWaitCursor(1);
        int sending = 0;
        const uint32_t answering = static_cast<uint32_t>(AkkuDetectUnits(SetupLink(), 0, &sending));
        // If no unit answers, neither the link's speed nor the units' is changed.
        if (answering) {
          SetLinkSpeedIndex(speed);
          uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
          // The speed index travels in byte 5 of the request, which goes to address 0 and so to
          // all units at once.
          request[5] = static_cast<uint8_t>(speed);
          AkkuTransact(SetupLink(), 0, 4, 12, request, answer);
        }
        SetWaitCursor(0);
        if (answering)
          MsgBoxId(dialog, MB_ICONINFORMATION | MB_OK, text_id::kMsgSpeedSet, SlotNumbers(answering).c_str());
        else
          MsgBoxId(dialog, MB_ICONWARNING | MB_OK, text_id::kMsgNoUnitAnswers);
        // Refreshes the records of the units found and empties the others. The caller has already
        // asked about unsent edits.
        ReadAnswering(answering);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// ---- set-up files

void LoadAkkuSetup(HWND owner) {
  AkkuUnit* unit = Current();
  if (!unit) return;
  char path[MAX_PATH + 1] = "";
  OpenFileDlg(Shell.instance, owner, path, ".MDK", 0);
  // The path stays empty when no file was chosen.
  if (!path[0]) return;
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    MsgBoxId(owner, MB_ICONERROR | MB_OK, text_id::kMsgCannotOpen, path);
    return;
  }
  // The loop below stops collecting at 65536 bytes, 16 full pieces, so choosing a huge file by
  // mistake does not fill the memory.
  std::string text;
  char piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0 && text.size() < 65536) text.append(piece, n);
  std::fclose(f);
  // The file is parsed straight into the current unit's record. It is marked as changed only on
  // success, and reaches the unit itself only when the set-up is sent.
  if (!ParseAkkuSetup(text.c_str(), unit)) {
    MsgBoxId(owner, MB_ICONERROR | MB_OK, text_id::kMsgNotDataFile, path, ".MDK");
    return;
  }
  MarkChanged();
}

void SaveAkkuSetup(HWND owner) {
  const AkkuUnit* unit = Current();
  if (!unit) return;
  char path[MAX_PATH + 1] = "";
  SaveFileDlg(Shell.instance, owner, path, ".MDK", 0);
  if (!path[0]) return;
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    MsgBoxId(owner, MB_ICONERROR | MB_OK, text_id::kMsgCannotCreate, path);
    return;
  }
  const std::string text = FormatAkkuSetup(*unit);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may reach the disk only at fclose, so its result counts as much as that of
  // fwrite.
  if (std::fclose(f) != 0 || !written) {
    MsgBoxId(owner, MB_ICONERROR | MB_OK, text_id::kMsgWriteError, path);
    // Removes the incomplete file. As "wb" has already emptied an existing file of that name, its
    // earlier content is lost in any case.
    std::remove(path);
  }
}

// ---- the set-up dialog

void InitSetupDialog(HWND dialog) {
  // Drops what an earlier run of the dialog left in the shared state, so it starts without units,
  // marks or a finished first tick.
  g_setup = SetupDialog();
  g_setup.dialog = dialog;
  SetTimer(dialog, 1, 1000, nullptr);
  DlgInitTexts(dialog, 4201);
  for (int d = 0; d < 7; ++d) {
    // Room for three characters and the terminator. The same names serve the start-day list and
    // both clock displays.
    LoadStringX(kFirstWeekdayTextId + d, WeekdayTexts()[d], 4);
    AddItem(dialog, kStartDay, WeekdayTexts()[d]);
  }
  // The lists have to keep the order of insertion, because the selected index is what goes into
  // the record. A sorting style on these controls would break that.
  for (int i = 0; i < kRatesNormal; ++i) AddItem(dialog, kRateNormal, kRateTexts[i]);
  for (int i = 0; i < kRatesExtended; ++i) AddItem(dialog, kRateExtended, kRateTexts[i]);
  for (const char* t : kClassNormalTexts) AddItem(dialog, kClassNormal, t);
  for (const char* t : kClassExtendedTexts) AddItem(dialog, kClassExtended, t);
  char text[64];
  for (int d = 0; d <= 6; ++d) {
    std::snprintf(text, sizeof text, "%d", d);
    AddItem(dialog, kDurationDays, text);
  }
  // Eleven entries, so index n stands for level 10 * n; this matches the limit of 10 applied to
  // TriggerMode.
  for (int level = 0; level <= 100; level += 10) {
    std::snprintf(text, sizeof text, "%d", level);
    AddItem(dialog, kLevelNormal, text);
  }
  for (int m = 0; m < 5; ++m) {
    LoadStringX(text_id::kTriggerModeFirst + m, text, sizeof text);
    AddItem(dialog, kTriggerExtended, text);
  }
  // Entry 0 is COM1, the same counting as LinkComIndex.
  for (int n = 1; n <= 8; ++n) {
    std::snprintf(text, sizeof text, "COM%d", n);
    AddItem(dialog, kPort, text);
  }
  Select(dialog, kPort, LinkComIndex());
  // The port can be chosen only when the link is connected directly.
  Enable(dialog, kPort, LinkConnectionType() == kConnectionDirect);
  g_setup.listed = 0;
  ShowCurrentUnit(dialog);
}

void ShowPcClock(HWND dialog) {
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  if (!t) return;
  char text[40];
  std::snprintf(text, sizeof text, "  %02d:%02d:%02d  %s", t->tm_hour, t->tm_min, t->tm_sec,
                WeekdayTexts()[t->tm_wday % 7]);
  SetDlgItemTextA(dialog, kPcClock, text);
}

// An edit of a field of the current unit's record: marks the unit changed
// when the record differs afterwards.
template <typename Edit>
void EditUnit(HWND dialog, Edit edit, bool markAlways = false) {
  AkkuUnit* u = Current();
  if (!u) return;
  // Choosing the value already set leaves the bytes equal and the unit unmarked. That also makes
  // it harmless that a list reports both a selection change and its closing.
  const AkkuUnit before = *u;
  edit(*u);
  if (markAlways || std::memcmp(&before, u, sizeof before) != 0) MarkChanged();
  EnableTrigger(dialog, *u);
}

// Needs a current unit, since the last line uses Current() untested. Showing the value again
// replaces the typed text by the form in which the record holds it.
void ReadTriggerEdit(HWND dialog, int id) {
  char text[64] = "";
  GetDlgItemTextA(dialog, id, text, 51);
  EditUnit(dialog, [&](AkkuUnit& u) { ParseTriggerValueText(text, id == kTriggerFirst ? u.Start : u.Duration); });
  ShowTriggerValues(dialog, *Current());
}

void ReadTimeEdit(HWND dialog, int id) {
  char text[64] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  int hours = 0, minutes = 0;
  ParseHoursMinutes(text, &hours, &minutes);
  EditUnit(dialog, [&](AkkuUnit& u) {
    uint8_t* t = id == kStartTime ? u.Parameter7 : u.Parameter6;
    // Clears the two places below the minutes; the field offers hours and minutes only.
    t[2] = t[3] = 0;
    // 8:05 is stored as t[4]=5, t[5]=0, t[6]=8, t[7]=0, the order that TimeText reads back.
    t[4] = uint8_t(minutes % 10);
    t[5] = uint8_t(minutes / 10);
    t[6] = uint8_t(hours % 10);
    t[7] = uint8_t(hours / 10);
  });
  ShowTimes(dialog, *Current());
}

// A value typed into a time or trigger field is taken when the field is
// left. Enter, Esc and a button's access key act without leaving it: before
// such a command every field whose text differs from what it shows for the
// unit is taken as if it had been left, so the value is marked as changed,
// offered for sending on close and used by the command.
void TakeTypedValues(HWND dialog) {
  for (int id : {kTriggerFirst, kTriggerSecond, kStartTime, kDurationTime}) {
    const AkkuUnit* u = Current();
    if (!u) return;
    char text[64] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // Without this test, merely pressing a button would rewrite all four fields, clearing bytes 2
    // and 3 of the times, and could mark an untouched unit as changed.
    if (EditFieldText(*u, id) == text) continue;
    if (id == kStartTime || id == kDurationTime)
      ReadTimeEdit(dialog, id);
    else
      ReadTriggerEdit(dialog, id);
  }
}

// Broadcast commands 4285 (start recording: command 6, sub-code 15) and 4286
// (start all units: command 8); the read-out list is emptied and the dialog
// ends.
void Broadcast(HWND dialog, int id) {
  const int question = id == kStartRecording ? text_id::kAskStartRecording : text_id::kAskStartAll;
  if (MsgBoxId(dialog, MB_ICONSTOP | MB_YESNO, question) != IDYES) return;
  // Unsent set-ups are offered before the start command goes out, so that the units can begin
  // recording with them.
  if (AskSendChangedSetups(dialog) == IDCANCEL) return;
  SetWaitCursor(1);
  int sending = 0;
  // Nothing is broadcast if no unit answers; the records are emptied and the dialog ends all the
  // same.
  if (AkkuDetectUnits(SetupLink(), 0, &sending)) {
    uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
    if (id == kStartRecording)
      AkkuTransact(SetupLink(), 0, 6, 15, request, answer);
    else
      AkkuTransact(SetupLink(), 0, 8, 0, request, answer);
  }
  SetWaitCursor(0);
  std::memset(Units(), 0, sizeof(AkkuUnit) * kAkkuUnits);
  EndDialog(dialog, 1);
}

void SetClocks(HWND dialog) {
  // Comes first because ReadAnswering at the end overwrites the records.
  if (AskSendChangedSetups(dialog) == IDCANCEL) return;
  SetWaitCursor(1);
  int sending = 0;
  uint32_t answering = static_cast<uint32_t>(AkkuDetectUnits(SetupLink(), 0, &sending));
  uint32_t set = answering ? static_cast<uint32_t>(AkkuSetClocks(SetupLink())) : 0;
  SetWaitCursor(0);
  if (set)
    MsgBoxId(dialog, MB_ICONINFORMATION | MB_OK, text_id::kMsgClocksSet, SlotNumbers(set).c_str());
  else
    MsgBoxId(dialog, MB_ICONWARNING | MB_OK, text_id::kMsgNoUnitAnswers);
  SetWaitCursor(1);
  // Uses the detection mask, not the mask of clocks set, so a unit whose clock could not be set
  // still keeps a record.
  ReadAnswering(answering);
  SetWaitCursor(0);
}

// Returns true for each control it knows, whether or not anything changed; SetupAkkuDlg then shows
// the current unit again.
bool HandleSetupCommand(HWND dialog, int id, int code, LPARAM lp) {
  switch (id) {
    case kSetClocks:
    case kSend:
    case kClear:
    case kSpeed:
    case kStartRecording:
    case kStartAll:
    case kSave:
    case kSearch:
    case IDOK:
    case IDCANCEL: TakeTypedValues(dialog); break;
  }
  AkkuUnit* u = Current();
  switch (id) {
    case kUnitList:
      if ((code == CBN_SELCHANGE || code == CBN_CLOSEUP)) {
        const int at = Selection(dialog, kUnitList);
        // Turns the place in the list into a slot: with position 0, 2, the second entry selects
        // slot 2.
        if (at >= 0 && at < g_setup.listed) g_setup.current = g_setup.position[at];
      }
      return true;
    case kPort:
      if ((code == CBN_SELCHANGE || code == CBN_CLOSEUP)) {
        const int index = Selection(dialog, kPort);
        // Comparing with the port in use keeps the second notification of one choice from starting
        // the session again.
        if (index >= 0 && index != LinkComIndex()) {
          SetLinkComIndex(index);
          SetCommSession(dialog, kSessionDriverDialog);
        }
      }
      return true;
    case kSearch:
      if (AskSendChangedSetups(dialog) != IDCANCEL) ListUnits(dialog);
      return true;
    case kRateNormal:
    case kRateExtended:
    case kClassNormal:
    case kClassExtended:
      if ((code == CBN_SELCHANGE || code == CBN_CLOSEUP) && u) {
        const int at = Selection(dialog, id);
        const bool rate = id == kRateNormal || id == kRateExtended;
        // The limit follows the unit's kind, so an index from the other kind's longer list cannot
        // enter the record.
        const int limit = rate ? (Extended(*u) ? kRatesExtended : kRatesNormal)
                               : (Extended(*u) ? kClassesExtended : kClassesNormal);
        if (at >= 0 && at < limit)
          EditUnit(dialog, [&](AkkuUnit& x) { (rate ? x.Rate : x.Hysteresis) = uint8_t(at); });
      }
      return true;
    case kTriggerNormal:
      EditUnit(dialog, [&](AkkuUnit& x) { x.Trigger = Checked(dialog, kTriggerNormal) ? 1 : 0; });
      return true;
    case kTriggerExtended:
      if ((code == CBN_SELCHANGE || code == CBN_CLOSEUP)) {
        const int at = Selection(dialog, id);
        if (at >= 0 && at <= 4) EditUnit(dialog, [&](AkkuUnit& x) { x.Trigger = uint8_t(at); });
      }
      return true;
    case kStartFlag:
      EditUnit(dialog, [&](AkkuUnit& x) { x.Parameter10 = Checked(dialog, kStartFlag) ? 1 : 0; });
      return true;
    case kLevelNormal:
      if ((code == CBN_SELCHANGE || code == CBN_CLOSEUP)) {
        const int at = Selection(dialog, id);
        if (at >= 0 && at <= 10) EditUnit(dialog, [&](AkkuUnit& x) { x.TriggerMode = uint8_t(at); });
      }
      return true;
    case kLevelBit0:
    case kLevelBit1:
      EditUnit(dialog, [&](AkkuUnit& x) {
        x.TriggerMode = uint8_t((Checked(dialog, kLevelBit0) ? 1 : 0) | (Checked(dialog, kLevelBit1) ? 2 : 0));
      });
      return true;
    case kDurationFlag:
      EditUnit(dialog, [&](AkkuUnit& x) { x.Parameter8 = Checked(dialog, kDurationFlag) ? 1 : 0; });
      return true;
    case kLimitFlag:
      // The limit flag is part of the set-up like every other field: its
      // change is marked, so closing offers to send it.
      EditUnit(dialog, [&](AkkuUnit& x) { x.LimitFlag = Checked(dialog, kLimitFlag) ? 1 : 0; });
      return true;
    case kStartDay:
    case kDurationDays:
      if ((code == CBN_SELCHANGE || code == CBN_CLOSEUP)) {
        const int at = Selection(dialog, id);
        if (at >= 0 && at <= 6)
          EditUnit(dialog, [&](AkkuUnit& x) { (id == kStartDay ? x.Parameter7 : x.Parameter6)[8] = uint8_t(at); });
      }
      return true;
    case kTriggerFirst:
    case kTriggerSecond:
      // The test of `u` protects ReadTriggerEdit, which relies on a current unit.
      if (code == EN_KILLFOCUS && u) ReadTriggerEdit(dialog, id);
      return true;
    case kStartTime:
    case kDurationTime:
      if (code == EN_KILLFOCUS && u) ReadTimeEdit(dialog, id);
      return true;
    case kSetClocks: SetClocks(dialog); return true;
    case kSend:
      // A single unit is sent to at once; the dialog for choosing targets appears only from two
      // units on.
      if (g_setup.listed == 1) {
        SendUnitSetup(dialog, g_setup.current, 0);
      } else if (g_setup.listed > 1) {
        g_setup.sendMode = 0;
        ShowDialog(4202, dialog, SendAkkuDlg);
      }
      return true;
    case kClear:
      // Clearing reads the units back, which would overwrite unsent edits. Unlike sending, it goes
      // through dialog 4202 even with one unit.
      if (AskSendChangedSetups(dialog) == IDCANCEL) return true;
      g_setup.sendMode = 1;
      ShowDialog(4202, dialog, SendAkkuDlg);
      return true;
    case kSpeed:
      if (g_setup.current >= 0 && AskSendChangedSetups(dialog) != IDCANCEL) ShowDialog(3730, dialog, SetAkkuSpeed);
      return true;
    case kStartRecording:
    case kStartAll: Broadcast(dialog, id); return true;
    case kLoad: LoadAkkuSetup(dialog); return true;
    case kSave: SaveAkkuSetup(dialog); return true;
    case kMakeCurrent:
      // The slot indexes the records and shifts the change mask, so a value outside the range is
      // ignored.
      if (lp >= 0 && lp < kAkkuUnits) g_setup.current = static_cast<int>(lp);
      return true;
    case IDOK:
    case IDCANCEL:
      // OK and Cancel close alike; what happens to unsent edits is decided by the question, and
      // cancelling that keeps the dialog open.
      if (AskSendChangedSetups(dialog) != IDCANCEL) EndDialog(dialog, 1);
      return true;
  }
  return false;
}

}  // namespace

extern "C" INT_PTR CALLBACK SetupAkkuDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: InitSetupDialog(dialog); return TRUE;
    case WM_TIMER:
      if (g_setup.firstTick) {
        g_setup.firstTick = false;
        // If the session cannot be opened it is closed again. The listing runs in either case, so
        // the display ends in a defined state.
        if (!SetCommSession(dialog, kSessionDriverDialog)) SetCommSession(dialog, kSessionClose);
        ListUnits(dialog);
        ShowCurrentUnit(dialog);
      } else {
        ShowPcClock(dialog);
      }
      return TRUE;
    case WM_COMMAND:
      if (!HandleSetupCommand(dialog, LOWORD(wp), HIWORD(wp), lp)) return FALSE;
      // Edits of a text field show the unit again only when they are left.
      if (!((LOWORD(wp) == kTriggerFirst || LOWORD(wp) == kTriggerSecond || LOWORD(wp) == kStartTime ||
             LOWORD(wp) == kDurationTime) &&
            HIWORD(wp) != EN_KILLFOCUS))
        ShowCurrentUnit(dialog);
      return TRUE;
    case WM_DESTROY:
      // Done on destruction rather than in the commands, so the session is closed whichever way
      // the dialog ends.
      SetCommSession(dialog, kSessionClose);
      KillTimer(dialog, 1);
      return FALSE;
  }
  return FALSE;
}

void RunAkkuSetupDialog(HWND owner) {
  // Set before the dialog opens, so the shared state has the link's family before the first tick
  // reads any unit.
  AkkuState().Family = LinkFamily();
  ShowDialog(4201, owner, SetupAkkuDlg);
}
