// The channel set-up dialog (3007, 3037): a thin procedure over the rules of
// acquisition/channel_setup.h. Maps, names and colours change at once; the
// mask, the link settings, the speeds and the connection type are taken at
// OK; Cancel restores the link mode and the port.
#include "acquisition/win/channel_setup_dialog.h"

#include <cstdio>
#include <cstring>

#include "acquisition/channel_setup.h"
#include "acquisition/comm_port.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/remote_link.h"
#include "acquisition/rx_rings.h"
#include "acquisition/win/advice_dialog.h"
#include "core/formula/win/calc_dialog.h"
#include "acquisition/win/channel_slot_dialog.h"
#include "core/shell/win/start_panel_win.h"
#include "acquisition/win/trigger_dialog.h"
#include "core/shell/win/language_win.h"
#include "acquisition/win/lut_dialog_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_state.h"

namespace {

// Fills one row of controls per channel and a group of link controls, and carries the user's
// actions into the link state, the settings and the recording's slot map. RunChannelsDialog
// presets g_ch and shows the dialog, InitDialog fills it, and SChannelsDlgProc passes each command
// to its handler. The link group runs in a circle: CurrentInput gathers the state, the set-up
// rules turn it into a LinkGroupView, and ApplyView writes that to the controls and the link mode.
// Mask, changed and reload collect in g_ch until RunChannelsDialog hands them to its caller.
enum : int {
  kDeviceCombo = 3500,
  kCheckBox = 3510,
  kNameEdit = 3520,
  kColourButton = 3530,
  kLutBox = 3595,
  kMarker = 3700,
  kFileCombo = 3710,
  kItemCombo = 11000,
  kPortCombo = 3724,
  kPortLabel = 3725,
  kTestButton = 3726,
  kSpeedFirst = 3727,
  kConverterCombo = 3731,
  kPortList = 3732,
  kSpeedKFirst = 11201,
  kSpeedOFirst = 11301,
  kAddressButton = 11400,
  kAdviceButton = 3900,
  kBarButton = 4010,
  kCalcButton = 4100,
  kCalcBox = 4102,
  kDisplayButton = 5202,
  kDefaultsButton = 5208,
  kNameButton = 5209,
  kTriggerButton = 5300,
  kTextChannelWord = 6032,
  kTextDirect = 10021,
};

// One static instance serves each run. InitDialog resets the values of a single run, while the
// hooks stay as the program set them through ChannelSetupUi.
struct ChannelsDialogState {
  int templateId = 3007;
  // Bit n stands for row n. It comes in as the start mask and goes out as the result.
  uint32_t mask = 0;
  int changed = 0;
  int reload = 0;
  int savedLinkMode = 2;
  int savedPort = 0;
  int colour = 0;
  int speedChoice = 0;
  // The widest item text measured since the dialog opened, in pixels and with its margins; the
  // item lists of all rows share it.
  int dropWidth = 0;
  int filling = 0;         // the dialog writes its own controls
  uint32_t typedNames = 0;  // rows whose name field was edited and not yet stored
  // The part that is fixed while the dialog is open; CurrentInput adds the changing values to a
  // copy.
  LinkGroupInput in;
  LinkGroupView view;
  ChannelSetupHooks hooks;
};
ChannelsDialogState g_ch;

int Family() { return ChannelModel().Family; }
int State() { return Program.state; }

void Show(HWND d, int id, bool on) {
  if (HWND w = GetDlgItem(d, id)) ShowWindow(w, on ? SW_SHOWNA : SW_HIDE);
}
void Enable(HWND d, int id, bool on) {
  if (HWND w = GetDlgItem(d, id)) EnableWindow(w, on ? TRUE : FALSE);
}
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Gives -1 when nothing is selected or the control is missing or empty; callers must allow for it.
int Selection(HWND d, int id) { return static_cast<int>(SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0)); }

int ValidAddresses() { return ValidAddressCount(AdrTab()); }

// The unit and coupling of a family O channel's current function.
void FamilyOFunction(int n, const char** unit, char* coupling) {
  *unit = "";
  *coupling = ' ';
  // Without channels, a measured value or a known function, the caller keeps the empty unit and
  // the blank coupling set above.
  if (!ChannelModel().Channels) return;
  const SampleValue& v = ChannelModel().Channels->Published(n).Slots[kSlotNewest];
  if (v.State <= kStateNoValue) return;
  const FunctionEntry* f = FunctionRow(v.Range);
  if (!f) return;
  *unit = f->Unit;
  *coupling = v.Coupling;
}

// Gathers what SourceItemText needs for the current family. For family O the text also depends on
// the function measured last on channel n, so the same index can read differently from row to row.
void ItemText(int n, int32_t index, int withPrefix, char* out, int size) {
  SourceTextContext c;
  c.loadText = LoadStringX;
  c.busAddresses = AdrTab();
  c.familyRNames = DriverLive().Names;
  c.dataPointName = g_ch.hooks.DataPointName;
  // The context points into this buffer, so it must live until SourceItemText has returned.
  char unitCopy[12] = "";
  if (Family() == kLinkFamilyO) {
    const char* unit = "";
    FamilyOFunction(n, &unit, &c.coupling);
    std::snprintf(unitCopy, sizeof unitCopy, "%s", unit);
    // The table keeps a blank where a range has no prefix.
    const char* u = unitCopy;
    while (*u == ' ') ++u;
    c.unitText = u;
    SourceItemText(Family(), index, withPrefix, c, out, size);
    return;
  }
  SourceItemText(Family(), index, withPrefix, c, out, size);
}

// Gives the writable name slot of a row. An index outside the table falls back to the row's own
// number, and several rows may share one slot.
char* NameSlot(int n) {
  int slot = Settings().Names.Fchinx[n];
  if (slot < 0 || slot >= kChannelNameSlots) slot = n;
  return Settings().Names.Names[slot];
}

// When idle the row shows its stored, editable name, otherwise the label of the input channel. The
// filling flag keeps the EN_CHANGE this causes from being taken for typing.
void ShowName(HWND d, int n) {
  const char* name = State() == 0 ? NameSlot(n) : InputChannelLabel(n, 0);
  g_ch.filling = 1;
  SetDlgItemTextA(d, kNameEdit + n, name);
  g_ch.filling = 0;
}

// Stores the name field of channel n into its slot and shows it in every row
// that uses the same slot.
void StoreName(HWND d, int n) {
  // Clears the row's mark, as the field is now being stored; OnOk would otherwise store it once
  // more.
  g_ch.typedNames &= ~(1u << n);
  char text[64] = "";
  GetDlgItemTextA(d, kNameEdit + n, text, sizeof text);
  char name[kChannelNameLength + 1];
  TrimChannelName(text, name, sizeof name);
  std::snprintf(NameSlot(n), kChannelNameLength + 1, "%s", name);
  // NameSlot returns addresses, so this compares slots and not texts: two rows with equal names in
  // different slots do not affect each other.
  for (int k = 0; k < kSetupChannels; ++k)
    if (k != n && NameSlot(k) == NameSlot(n)) ShowName(d, k);
}

// Replaces the row's name, a typed one included, by the text of its source. Going through the edit
// field lets StoreName do the trimming and update rows with the same slot.
void NameAfterSource(HWND d, int n) {
  char text[96];
  ItemText(n, LinkChannelSource(n), 1, text, sizeof text);
  g_ch.filling = 1;
  SetDlgItemTextA(d, kNameEdit + n, text);
  g_ch.filling = 0;
  StoreName(d, n);
}

// Fills the row's device and item lists; 0 when its entry was out of range
// and set to 0.
int FillSourceCombos(HWND d, int n, int fillItems) {
  const int family = Family();
  if (!HasSourceCombos(family)) return 1;
  const int addresses = ValidAddresses();
  int result = 1;
  int32_t entry = LinkChannelSource(n);
  // An entry can fall out of range when the address table shrinks. The 0 is written to the link
  // state too, so that the list and the map agree.
  if (!SourceEntryInRange(family, entry, addresses)) {
    entry = 0;
    SetLinkChannelSource(n, 0);
    result = 0;
  }
  const int items = SourceItemsPerDevice(family);
  entry = SourceEntryBase(family, entry);
  // An entry counts through the items of one device after another: with 8 items per device, entry
  // 19 is device 2, item 3, since 2 * 8 + 3 = 19.
  const int device = entry / items;
  HWND itemCombo = GetDlgItem(d, kItemCombo + n);
  (void)fillItems;  // both lists are filled anew: the device may have changed
  {
    SendMessageA(itemCombo, CB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(itemCombo);
    // The texts are measured in the list's own font, as a fresh device context has the system font
    // selected. The old font must be selected again before the context is released.
    HFONT old = static_cast<HFONT>(SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(itemCombo, WM_GETFONT, 0, 0))));
    SIZE blanks{};
    GetTextExtentPoint32A(dc, "  ", 2, &blanks);
    for (int k = 0; k < items; ++k) {
      char text[96];
      ItemText(n, device * items + k, 0, text, sizeof text);
      SendMessageA(itemCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SIZE s{};
      GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
      // Text width plus the scroll bar, two blanks and 4 pixels, so that the longest text is not
      // cut off in the opened list.
      const int width = s.cx + GetSystemMetrics(SM_CXVSCROLL) + blanks.cx + 4;
      if (width > g_ch.dropWidth) g_ch.dropWidth = width;
    }
    SelectObject(dc, old);
    ReleaseDC(itemCombo, dc);
  }
  SendMessageA(itemCombo, CB_SETCURSEL, static_cast<WPARAM>(entry % items), 0);
  HWND deviceCombo = GetDlgItem(d, kDeviceCombo + n);
  SendMessageA(deviceCombo, CB_RESETCONTENT, 0, 0);
  const int devices = SourceDeviceCount(family, addresses);
  for (int k = 0; k < devices; ++k) {
    char text[16];
    SourceDeviceText(family, k, AdrTab(), text, sizeof text);
    SendMessageA(deviceCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(deviceCombo, CB_SETCURSEL, static_cast<WPARAM>(device), 0);
  return result;
}

void RefillAllSources(HWND d) {
  for (int n = 0; n < kSetupChannels; ++n) FillSourceCombos(d, n, 1);
}

void ClearMarkers(HWND d) {
  for (int n = 0; n < kSetupChannels; ++n) SetDlgItemTextA(d, kMarker + n, "");
}

// A file of more than ten channels in one block: each row chooses the file
// channel it shows.
bool FileChannelRows() { return g_ch.in.fileChannels > kSetupChannels && g_ch.in.fileBlocks <= 1; }

// Which file channels hold data is not looked up: no entry carries the mark.
void FillFileChannelCombo(HWND d, int n, int withNames) {
  // Positions equal file channel numbers from 0. The selection comes from the slot map and not
  // from the old list, so a new choice must be taken with TakeFileChannel before refilling.
  HWND combo = GetDlgItem(d, kFileCombo + n);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  char word[16] = "";
  LoadStringX(kTextChannelWord, word, sizeof word);
  for (int k = 0; k < g_ch.in.fileChannels; ++k) {
    char text[80];
    FileChannelEntryText(word, k, 0, CalcHost().StoredChannelName(k), withNames, text, sizeof text);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(Recording().slotMap[n]), 0);
}

// Sets the slot map and the name index together, so that the row shows the name belonging to its
// file channel. Without a valid selection both stay as they are.
void TakeFileChannel(HWND d, int n) {
  const int sel = Selection(d, kFileCombo + n);
  if (sel < 0 || sel >= g_ch.in.fileChannels) return;
  Recording().slotMap[n] = sel;
  Settings().Names.Fchinx[n] = sel;
}

// The box is checked only for an active table that also has a file; without a label it shows
// "___".
void ShowLutBox(HWND d, int n) {
  const LutEntry& e = Settings().Luts.Entries[n];
  SetDlgItemTextA(d, kLutBox + n, e.Label[0] ? e.Label : "___");
  Check(d, kLutBox + n, e.Active && e.FileName[0]);
}

// A click on look-up-table box n: when idle, checking it opens the table
// editor and unchecking switches the table off; during a measurement or with a
// file open the box keeps the table's state and the editor opens.
void OnLutBox(HWND d, int n) {
  LutEntry& e = Settings().Luts.Entries[n];
  if (State() == 0 && !Checked(d, kLutBox + n)) {
    e.Active = 0;
  } else {
    // Undoes the click before the editor opens; the call after it shows what the editor left
    // behind.
    ShowLutBox(d, n);
    OpenLutDialog(d, n);
  }
  ShowLutBox(d, n);
  g_ch.changed = 1;
}

// For family R the port list holds two modes instead of ports; position 1 is "SEL-COM", the choice
// of several ports.
bool MultiPortSelected(HWND d) {
  return Family() == kLinkFamilyR && Selection(d, kPortCombo) == 1;
}

// Positions 0 to 7 are COM1 to COM8; no selection gives 0, which is COM1.
int PortFromCombo(HWND d) {
  const int sel = Selection(d, kPortCombo);
  return sel >= 0 && sel <= 7 ? sel : 0;
}

int SelectedRadio(HWND d, int first, int count) {
  for (int k = 0; k < count; ++k)
    if (Checked(d, first + k)) return k;
  return -1;
}

// Families K and O keep the speed chosen in the dialog in "devbd".
void StoreDeviceSpeed(HWND d, int family) {
  int k = -1;
  if (family == kLinkFamilyK) k = SelectedRadio(d, kSpeedKFirst, 4);
  if (family == kLinkFamilyO) k = SelectedRadio(d, kSpeedOFirst, 3);
  // Place 1 belongs to family K and place 2 to family O. With another family or no button checked,
  // k stays -1 and the stored speeds remain.
  if (k >= 0) DevbdSpeeds()[family == kLinkFamilyK ? 1 : 2] = k;
}

// Besides showing the view, this writes its link mode to the link state at once, which is why
// OnCancel has to put the old mode back.
void ApplyView(HWND d, const LinkGroupView& v, bool clearMarkers) {
  g_ch.view = v;
  SetLinkMode(v.linkMode);
  Show(d, kCsLinkAdapter, v.adapterRadioShown);
  Show(d, kCsLinkSend, v.sendRadioShown);
  // With checkedRadio 0 both buttons keep their state. Otherwise both are set, because
  // CheckDlgButton does not clear the other button of a group.
  if (v.checkedRadio) {
    Check(d, kCsLinkAdapter, v.checkedRadio == kCsLinkAdapter);
    Check(d, kCsLinkSend, v.checkedRadio == kCsLinkSend);
  }
  Enable(d, kCsLinkAdapter, v.linkRadiosEnabled);
  Enable(d, kCsLinkSend, v.linkRadiosEnabled);
  Show(d, kPortLabel, v.portLabelShown);
  Show(d, kPortCombo, v.portComboShown);
  Enable(d, kPortCombo, v.portComboEnabled);
  Enable(d, kPortList, v.portComboEnabled);
  Show(d, 31241, v.speedShown);
  for (int k = 0; k < 3; ++k) {
    Show(d, kSpeedFirst + k, v.speedShown);
    Enable(d, kSpeedFirst + k, v.speedEnabled);
  }
  Show(d, 31242, v.speedKShown);
  for (int k = 0; k < 4; ++k) {
    Show(d, kSpeedKFirst + k, v.speedKShown);
    Enable(d, kSpeedKFirst + k, v.speedKEnabled);
  }
  Show(d, 31243, v.speedOShown);
  for (int k = 0; k < 3; ++k) {
    Show(d, kSpeedOFirst + k, v.speedOShown);
    Enable(d, kSpeedOFirst + k, v.speedOEnabled);
  }
  Show(d, kAddressButton, v.addressTableShown);
  Enable(d, kAddressButton, v.addressTableEnabled);
  Enable(d, kTestButton, v.testEnabled);
  Show(d, kConverterCombo, v.converterShown);
  Show(d, 31244, v.converterShown);
  Enable(d, kConverterCombo, v.converterEnabled);
  if (v.converterShown) SendDlgItemMessageA(d, kConverterCombo, CB_SETCURSEL, static_cast<WPARAM>(v.connectionType), 0);
  // The source lists are in use only when idle and for families that have them; in other cases
  // their enabled state is left alone.
  const bool combos = State() == 0 && HasSourceCombos(Family());
  for (int n = 0; n < kSetupChannels; ++n) {
    Enable(d, kCheckBox + n, v.channelBoxesEnabled);
    if (combos) {
      Enable(d, kDeviceCombo + n, v.sourceCombosEnabled);
      Enable(d, kItemCombo + n, v.sourceCombosEnabled);
    }
  }
  if (clearMarkers) ClearMarkers(d);
}

// Reads link mode, connection type and remote state anew on each call, since the handlers change
// them while the dialog is open.
LinkGroupInput CurrentInput(int request) {
  LinkGroupInput in = g_ch.in;
  in.linkMode = LinkMode();
  in.request = request;
  in.connectionType = LinkConnectionType();
  in.remoteEstablished = RemoteLink().State > kRemoteConnecting;
  return in;
}

// Works out the group for a pressed link button, or for 0 when there is none. A needed hang-up
// comes before the new connection type is set, so the old connection ends under its own type.
void ShowLinkGroup(HWND d, int request) {
  LinkGroupView v = LinkGroupFor(CurrentInput(request));
  if (v.hangUp && RemoteLink().State > kRemoteNone) HangUpConnection(0);
  if (v.connectionType != LinkConnectionType()) SetLinkConnectionType(v.connectionType);
  // With more file channels than rows the markers are kept.
  ApplyView(d, v, g_ch.in.fileChannels <= kSetupChannels);
}

// Starts from the view shown last and lets the rules rework it for the converter, so the rest of
// the group need not be worked out from a button again.
void ShowConverterGroup(HWND d) {
  LinkGroupView v = g_ch.view;
  ApplyConverterGroup(CurrentInput(g_ch.view.checkedRadio), v);
  if (v.hangUp && RemoteLink().State > kRemoteNone) HangUpConnection(0);
  if (v.connectionType != LinkConnectionType()) SetLinkConnectionType(v.connectionType);
  ApplyView(d, v, false);
}

void FillPorts(HWND d) {
  HWND combo = GetDlgItem(d, kPortCombo);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  if (Family() == kLinkFamilyR) {
    FindComPorts();
    HWND list = GetDlgItem(d, kPortList);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const MultiPortList& m = Settings().MultiPort;
    for (int i = 0; i < FoundComPorts().Count; ++i) {
      char text[16];
      const int number = FoundComPorts().Numbers[i];
      std::snprintf(text, sizeof text, "COM%d", number);
      const int pos = static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
      // The list may sort its entries, so the port number is kept as item data and the returned
      // position is used for the selection.
      SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(pos), number);
      for (int32_t p : m.Ports)
        if (p == number) SendMessageA(list, LB_SETSEL, TRUE, pos);
    }
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("USB-COM"));
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("SEL-COM"));
    SendMessageA(combo, CB_SETCURSEL, m.On ? 1 : 0, 0);
    // The port list is needed only while several ports are to be chosen.
    Show(d, kPortList, m.On != 0);
    return;
  }
  for (int k = 1; k <= 8; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "COM%d", k);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  const int port = LinkComIndex();
  // The position equals the port index: index 2 shows COM3, and an index outside 0 to 7 shows
  // COM1.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(port >= 0 && port <= 7 ? port : 0), 0);
}

// Starts from the stored choice and lets TakeMultiPortChoice work in the selected ports, at most
// 64. Nothing is stored here; callers do that with StoreMultiPort.
MultiPortChoice DialogMultiPort(HWND d) {
  MultiPortChoice m{};
  m.On = Settings().MultiPort.On;
  std::memcpy(m.Ports, Settings().MultiPort.Ports, sizeof m.Ports);
  HWND list = GetDlgItem(d, kPortList);
  int numbers[64];
  int count = 0;
  const int items = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < items && count < 64; ++i)
    if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
      numbers[count++] = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  TakeMultiPortChoice(MultiPortSelected(d), numbers, count, m);
  return m;
}

void StoreMultiPort(const MultiPortChoice& m) {
  Settings().MultiPort.On = m.On;
  std::memcpy(Settings().MultiPort.Ports, m.Ports, sizeof m.Ports);
}

uint32_t CheckedMask(HWND d) {
  uint32_t mask = 0;
  for (int n = 0; n < kSetupChannels; ++n)
    if (Checked(d, kCheckBox + n)) mask |= 1u << n;
  return mask;
}

void InitRows(HWND d) {
  const bool combos = State() == 0 && HasSourceCombos(Family());
  char word[16] = "";
  LoadStringX(kTextChannelWord, word, sizeof word);
  // Keeps three letters of the word so that the label fits: "Channel" gives "Cha1:" in the first
  // row.
  word[3] = 0;
  for (int n = 0; n < kSetupChannels; ++n) {
    char label[24];
    std::snprintf(label, sizeof label, "%s%d:", word, n + 1);
    SetDlgItemTextA(d, kCheckBox + n, label);
    Check(d, kCheckBox + n, (g_ch.mask >> n) & 1u);
    Show(d, kDeviceCombo + n, combos);
    Show(d, kItemCombo + n, combos);
    const bool fileRow = FileChannelRows();
    Show(d, kFileCombo + n, fileRow);
    // In a file row the file channel list replaces the check box and the marker.
    if (fileRow) {
      Show(d, kCheckBox + n, false);
      Show(d, kMarker + n, false);
      FillFileChannelCombo(d, n, 0);
    }
    if (combos) {
      FillSourceCombos(d, n, 1);
    } else if (!fileRow) {
      // The name field takes the place of the hidden lists.
      RECT device, name;
      GetWindowRect(GetDlgItem(d, kDeviceCombo + n), &device);
      GetWindowRect(GetDlgItem(d, kNameEdit + n), &name);
      // The left edge comes from the device list and the right edge stays, so the width is
      // name.right - device.left. The rectangles are in screen coordinates, but SetWindowPos wants
      // those of the dialog.
      POINT p{device.left, name.top};
      ScreenToClient(d, &p);
      SetWindowPos(GetDlgItem(d, kNameEdit + n), nullptr, p.x, p.y, name.right - device.left, name.bottom - name.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendDlgItemMessageA(d, kNameEdit + n, EM_LIMITTEXT, kChannelNameLength, 0);
    ShowName(d, n);
    Show(d, kColourButton + n, g_ch.colour != 0);
    ShowLutBox(d, n);
  }
}

void InitDialog(HWND d) {
  DlgInitTexts(d, g_ch.templateId);
  DlgInitTip(d, g_ch.templateId);
  g_ch.changed = g_ch.reload = 0;
  g_ch.typedNames = 0;
  // Saved before ShowLinkGroup below can change the link mode; OnCancel restores both values.
  g_ch.savedLinkMode = LinkMode();
  g_ch.savedPort = LinkComIndex();
  g_ch.dropWidth = 0;
  HDC dc = GetDC(d);
  g_ch.colour = IsColorDC(dc);
  ReleaseDC(d, dc);

  g_ch.in = LinkGroupInput{};
  g_ch.in.family = Family();
  g_ch.in.state = State();
  // When idle the file counts keep their defaults, so FileChannelRows depends on an open file or a
  // running measurement.
  if (State() != 0) {
    g_ch.in.fileChannels = CalcHost().ChannelsPerBlock();
    g_ch.in.fileBlocks = CalcHost().BlockCount();
  }
  g_ch.in.converters = QueryIcChoices(0);

  FillPorts(d);
  const int speed = LinkSpeedIndex();
  g_ch.speedChoice = speed >= 0 && speed <= 2 ? speed : 0;
  Check(d, kSpeedFirst + g_ch.speedChoice, true);
  if (Family() == kLinkFamilyK) Check(d, kSpeedKFirst + DevbdSpeeds()[1], true);
  if (Family() == kLinkFamilyO) Check(d, kSpeedOFirst + DevbdSpeeds()[2], true);

  InitRows(d);

  if (g_ch.in.converters) {
    // The bit of value 2 adds a third entry: converters 1 gives two entries, 3 gives three.
    for (int k = 0; k < (g_ch.in.converters & 2 ? 3 : 2); ++k) {
      char text[64];
      LoadStringX(kTextDirect + k, text, sizeof text);
      SendDlgItemMessageA(d, kConverterCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  }

  int request = 0;
  if (Family() == kLinkFamilyA || Family() == kLinkFamilyI)
    request = LinkMode() == kLinkModeSendMode ? kCsLinkSend : kCsLinkAdapter;
  if (Family() == kLinkFamilyI) {
    // Family I shows the send-mode button first: the two exchange places.
    HWND a = GetDlgItem(d, kCsLinkAdapter), s = GetDlgItem(d, kCsLinkSend);
    RECT ra, rs;
    GetWindowRect(a, &ra);
    GetWindowRect(s, &rs);
    POINT pa{ra.left, ra.top}, ps{rs.left, rs.top};
    ScreenToClient(d, &pa);
    ScreenToClient(d, &ps);
    SetWindowPos(a, nullptr, ps.x, ps.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(s, nullptr, pa.x, pa.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Must follow the filling of the rows and the converter list: ApplyView enables the row controls
  // and selects an entry, which would fail in an empty list.
  ShowLinkGroup(d, request);

  Check(d, kCalcBox, Settings().View.CalcDisplayMode != 0);
  Show(d, kNameButton, NameAfterSourceShown(Family(), State()));
  Show(d, kAdviceButton, AdviceButtonShown(Family(), State()));
  Show(d, kBarButton, BarButtonShown(Family()));
}

void OnSourceChange(HWND d, int n) {
  if (State() != 0 || !HasSourceCombos(Family())) return;
  const int device = Selection(d, kDeviceCombo + n);
  const int item = Selection(d, kItemCombo + n);
  // A missing item selection counts as the first item. A negative result means that the pair
  // stands for no entry, and the map is then left alone.
  const int32_t entry = SourceEntryOf(Family(), device, item < 0 ? 0 : item, ValidAddresses());
  if (entry < 0 || entry == LinkChannelSource(n)) return;
  const int items = SourceItemsPerDevice(Family());
  // Compared before the new entry is stored, as the old one is gone afterwards. Only another
  // device needs new lists, since the item texts depend on the device.
  const bool deviceChanged = entry / items != SourceEntryBase(Family(), LinkChannelSource(n)) / items;
  SetLinkChannelSource(n, entry);
  // A new source also replaces the row's name, even one typed by the user.
  NameAfterSource(d, n);
  if (deviceChanged) FillSourceCombos(d, n, 0);
  g_ch.changed = 1;
}

void OnDefaults(HWND d) {
  const int family = Family();
  if (State() == 0 && HasSourceCombos(family)) {
    RefillAllSources(d);
    ClearMarkers(d);
  }
  // The first six rows are switched on for families A and I, the first ten for the others.
  // Disabled boxes keep their state.
  const int first = family == kLinkFamilyA || family == kLinkFamilyI ? 6 : 10;
  for (int n = 0; n < kSetupChannels; ++n) {
    if (IsWindowEnabled(GetDlgItem(d, kCheckBox + n))) Check(d, kCheckBox + n, n < first);
    Settings().Luts.Entries[n].Active = 0;
    ShowLutBox(d, n);
  }
  if (State() == 0 && HasSourceCombos(family))
    for (int n = 0; n < kSetupChannels; ++n) NameAfterSource(d, n);
  if (FileChannelRows() && family != kLinkFamilyK) {
    uint8_t marked[256] = {};
    int32_t slots[kSetupChannels];
    // The marks stay 0, so the slots are chosen without regard to which channels hold data. At
    // most 256 file channels fit the table.
    DefaultFileSlots(marked, g_ch.in.fileChannels > 256 ? 256 : g_ch.in.fileChannels, slots);
    for (int n = 0; n < kSetupChannels; ++n) {
      Recording().slotMap[n] = slots[n];
      Settings().Names.Fchinx[n] = slots[n];
      FillFileChannelCombo(d, n, 0);
    }
    g_ch.reload = 1;
  }
  if (g_ch.colour) {
    for (int k = 0; k < kChannelCount; ++k) ChannelColors()[k] = kDefaultChannelColors[k];
    for (int n = 0; n < kSetupChannels; ++n) InvalidateRect(GetDlgItem(d, kColourButton + n), nullptr, TRUE);
  }
  Check(d, kCalcBox, false);
  // Read after the boxes have been set, so the mask holds the defaults as well as the disabled
  // boxes that kept their state.
  g_ch.mask = CheckedMask(d);
  if (g_ch.hooks.DefaultDisplaySets) g_ch.hooks.DefaultDisplaySets(0);
  g_ch.changed = 1;
}

void OnConverter(HWND d) {
  const int old = LinkConnectionType();
  const int type = ConnectionTypeOfSelection(Selection(d, kConverterCombo));
  if (type != old) {
    // The hang-up comes first, because its outcome decides whether the new type may be taken.
    HangUpConnection(1);
    // A link that is still up keeps its type.
    if (RemoteLink().State > kRemoteConnecting)
      SetLinkConnectionType(old);
    else
      SetLinkConnectionType(type);
  }
  // Runs for an unchanged type too. When the old type had to stay, this sets the list's selection
  // back to it.
  ShowConverterGroup(d);
}

void OnInterfaceTest(HWND d);
void OnAdvice(HWND d);

void OnOk(HWND d) {
  // A name typed last and confirmed with Enter never lost its focus.
  for (int n = 0; n < kSetupChannels; ++n)
    if (g_ch.typedNames & (1u << n)) StoreName(d, n);
  const int family = Family();
  // Link mode and port are taken only when idle; a running measurement or an open file keeps them.
  if (State() == 0) {
    if (family == kLinkFamilyA || family == kLinkFamilyI)
      SetLinkMode(Checked(d, kCsLinkSend) && family == kLinkFamilyI ? kLinkModeSendMode : kLinkModeAdapter);
    if (family == kLinkFamilyR) {
      // Family R keeps its ports in the multi-port settings, so the single port index is set to 0.
      SetLinkComIndex(0);
      StoreMultiPort(DialogMultiPort(d));
    } else {
      SetLinkComIndex(PortFromCombo(d));
    }
  }
  // The check boxes are hidden in file rows, so the mask stays as it came in and the file channels
  // are taken instead.
  if (FileChannelRows()) {
    for (int n = 0; n < kSetupChannels; ++n) TakeFileChannel(d, n);
    g_ch.reload = 1;
  } else {
    g_ch.mask = CheckedMask(d);
  }
  if (State() == 0 && (family == kLinkFamilyA || family == kLinkFamilyI))
    g_ch.mask = AdapterChannelMask(g_ch.mask, ChannelModel().ChannelSourceMap[kMapFamilyI]);
  Settings().View.CalcDisplayMode = Checked(d, kCalcBox) ? 3 : 0;
  // The adapter speed buttons set the adapter speed of families A and I,
  // the family that has them; families K and O keep theirs in "devbd".
  if (family == kLinkFamilyA || family == kLinkFamilyI) SetLinkSpeedIndex(g_ch.speedChoice);
  StoreDeviceSpeed(d, family);
  SetLinkConnectionType(ConnectionTypeOfSelection(Selection(d, kConverterCombo)));
  QueryIcChoices(1);
  // OK counts as a change even when nothing was touched.
  g_ch.changed = 1;
  EndDialog(d, 1);
}

// Maps, names and colours already changed are not put back. The changed flag stays set for them,
// so RunChannelsDialog still reports the change to its caller.
void OnCancel(HWND d) {
  SetLinkMode(g_ch.savedLinkMode);
  SetLinkComIndex(g_ch.savedPort);
  EndDialog(d, 0);
}

}  // namespace

// Gives the callbacks for the program to fill in. Those the dialog calls itself are tested for
// null first, and their buttons then do nothing.
ChannelSetupHooks& ChannelSetupUi() { return g_ch.hooks; }

// ---------------------------------------------------------------------------
// Interface test and connection advice from the dialog

namespace {

// Runs the test on default maps and either takes over what it found or puts the old maps back.
// Mask, maps and port choice are saved first, because the test reads its set-up from the shared
// link state.
void OnInterfaceTest(HWND d) {
  if (State() != 0) return;
  const int family = Family();
  const uint32_t savedMask = LinkChannelMask();
  int32_t savedMaps[kChannelMapCount][kInputChannels];
  std::memcpy(savedMaps, ChannelModel().ChannelSourceMap, sizeof savedMaps);
  const MultiPortList savedMulti = Settings().MultiPort;
  if (family == kLinkFamilyR) {
    SetLinkComIndex(0);
    StoreMultiPort(DialogMultiPort(d));
  } else {
    SetLinkComIndex(PortFromCombo(d));
  }
  uint32_t mask = 0x3FF;
  if (family == kLinkFamilyA || family == kLinkFamilyI) {
    SetLinkMode(Checked(d, kCsLinkSend) && family == kLinkFamilyI ? kLinkModeSendMode : kLinkModeAdapter);
    mask = SetDefaultChannelMaps(2);
  } else if (family == kLinkFamilyR) {
    mask = SetDefaultChannelMaps(2);
  } else {
    SetDefaultChannelMaps(1);
    mask = TestMaskFromMap(family, ChannelModel().ChannelSourceMap[family == kLinkFamilyK ? kMapFamilyK : kMapFamilyI],
                           ValidAddresses());
    StoreDeviceSpeed(d, family);
  }
  SetLinkChannelMask(mask);
  // Cleared so that only inputs received during this test count, and cleared again below once the
  // result has been read.
  std::memset(AdapterStreamState().InputsSeen, 0, sizeof AdapterStreamState().InputsSeen);
  InterfaceTestOutcome() = InterfaceTestResult{};
  ShowDialog(3726, d, InpTestDlgProc);
  const InterfaceTestResult r = InterfaceTestOutcome();
  // The ports chosen for the test are not taken over by it; OnOk stores them.
  Settings().MultiPort = savedMulti;
  const bool found = r.TakeOver && r.FoundMask != 0;
  uint32_t detected = r.FoundMask;
  if (found && (family == kLinkFamilyA || family == kLinkFamilyI)) {
    uint8_t seen[kSetupChannels];
    InterfaceTestInputsSeen(LinkMode(), r.FoundMask, seen);
    int32_t* map = ChannelModel().ChannelSourceMap[kMapFamilyI];
    const int made = MapFromInputsSeen(seen, kSetupChannels, map);
    // The map is filled from its start, so the mask has one bit for each entry made: with 3 inputs
    // seen, (1 << 3) - 1 = 7, the first three rows.
    detected = made > 0 ? (1u << made) - 1 : 0;
  } else if (!found) {
    // Without a result to take over, the default maps of the test must not remain.
    std::memcpy(ChannelModel().ChannelSourceMap, savedMaps, sizeof savedMaps);
  }
  // The maps have changed or been put back, so the lists are filled from them again.
  if (HasSourceCombos(family)) RefillAllSources(d);
  std::memset(AdapterStreamState().InputsSeen, 0, sizeof AdapterStreamState().InputsSeen);
  // The link state gets its old mask back; the detected channels travel in g_ch.mask to the caller
  // of RunChannelsDialog.
  SetLinkChannelMask(savedMask);
  if (found && detected && g_ch.in.fileChannels <= kSetupChannels) {
    g_ch.mask = detected;
    WindowChannelSlotDialog slots(d, detected);
    AssignChannelSlots(slots, 1);
    g_ch.changed = 1;
    if (family != kLinkFamilyA && HasSourceCombos(family))
      for (int n = 0; n < kSetupChannels; ++n) NameAfterSource(d, n);
    if (family == kLinkFamilyO)
      for (int n = 0; n < kSetupChannels; ++n) {
        const char* unit;
        char coupling;
        FamilyOFunction(n, &unit, &coupling);
        if (unit[0]) NameAfterSource(d, n);
      }
  }
  for (int k = 0; k < 3; ++k) Check(d, kSpeedFirst + k, k == g_ch.speedChoice);
}

// Lends the port chosen here to the advice dialog, which may talk to devices. The flag is cleared
// before, so an old value cannot pass for a new plan, and again once it has been acted on.
void OnAdvice(HWND d) {
  if (State() != 0 || Family() != kLinkFamilyI) return;
  SetLinkComIndex(PortFromCombo(d));
  AdviceChannelSetupChanged = 0;
  ShowDialog(3900, d, AdviceDialogProc);
  if (!AdviceChannelSetupChanged) return;
  AdviceChannelSetupChanged = 0;
  // The advice dialog wrote its plan straight into the link state, so the mask, lists, names and
  // link group here are all brought up to date from there.
  g_ch.mask = LinkChannelMask();
  WindowChannelSlotDialog slots(d, g_ch.mask);
  AssignChannelSlots(slots, 0);
  RefillAllSources(d);
  for (int n = 0; n < kSetupChannels; ++n) NameAfterSource(d, n);
  ShowLinkGroup(d, LinkMode() != kLinkModeAdapter ? kCsLinkSend : kCsLinkAdapter);
  g_ch.changed = 1;
}

}  // namespace

extern "C" INT_PTR CALLBACK SChannelsDlgProc(HWND d, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: InitDialog(d); return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      const int n = static_cast<int>(wp) - kColourButton;
      // Other owner-drawn controls are left to the default handling; n must be a valid row before
      // it picks a colour.
      if (n < 0 || n >= kSetupChannels) return FALSE;
      DrawColorButton(d, static_cast<int>(wp), item, g_ch.colour ? ChannelColors()[n] : 0);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id >= kDeviceCombo && id < kDeviceCombo + kSetupChannels) {
        if (code == CBN_SELCHANGE) OnSourceChange(d, id - kDeviceCombo);
        return TRUE;
      }
      if (id >= kItemCombo && id < kItemCombo + kSetupChannels) {
        if (code == CBN_DROPDOWN) {
          HWND combo = GetDlgItem(d, id);
          // Widens the list only while it is open; the 0 at closing takes the extra width away
          // again.
          SendMessageA(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(g_ch.dropWidth), 0);
        } else if (code == CBN_CLOSEUP) {
          SendMessageA(GetDlgItem(d, id), CB_SETDROPPEDWIDTH, 0, 0);
        } else if (code == CBN_SELCHANGE) {
          OnSourceChange(d, id - kItemCombo);
        }
        return TRUE;
      }
      if (id >= kFileCombo && id < kFileCombo + kSetupChannels) {
        const int n = id - kFileCombo;
        if (code == CBN_DROPDOWN) {
          // Channel names appear only in the opened list; closing fills it again with the short
          // texts.
          FillFileChannelCombo(d, n, 1);
        } else if (code == CBN_CLOSEUP) {
          // The choice must be taken before the refill, which empties the list and selects by the
          // slot map.
          TakeFileChannel(d, n);
          FillFileChannelCombo(d, n, 0);
        } else if (code == CBN_SELCHANGE) {
          TakeFileChannel(d, n);
          ShowName(d, n);
          g_ch.reload = 1;
          g_ch.changed = 1;
        }
        return TRUE;
      }
      if (id >= kNameEdit && id < kNameEdit + kSetupChannels) {
        if (code == EN_KILLFOCUS) StoreName(d, id - kNameEdit);
        // Text written by the dialog itself is skipped. Typing only marks the row; the name is
        // stored when the field loses the focus or at OK.
        if (code == EN_CHANGE && !g_ch.filling) {
          g_ch.changed = 1;
          g_ch.typedNames |= 1u << (id - kNameEdit);
        }
        return TRUE;
      }
      if (id >= kLutBox && id < kLutBox + kSetupChannels) {
        if (code == BN_CLICKED) OnLutBox(d, id - kLutBox);
        return TRUE;
      }
      if (id >= kColourButton && id < kColourButton + kSetupChannels) {
        if (g_ch.colour && SetupColor(d, id - kColourButton)) {
          InvalidateRect(GetDlgItem(d, id), nullptr, TRUE);
          g_ch.changed = 1;
        }
        return TRUE;
      }
      if (id >= kSpeedFirst && id < kSpeedFirst + 3) {
        // The choice is remembered at once, but reaches the link speed only in OnOk.
        g_ch.speedChoice = id - kSpeedFirst;
        Settings().Link.LastSpeedChoice = g_ch.speedChoice;
        return TRUE;
      }
      switch (id) {
        case kCsLinkAdapter:
        case kCsLinkSend:
          ShowLinkGroup(d, id);
          g_ch.changed = 1;
          return TRUE;
        case kConverterCombo:
          if (code == CBN_SELCHANGE) OnConverter(d);
          return TRUE;
        case kPortCombo:
          if (code == CBN_SELCHANGE) {
            g_ch.changed = 1;
            // Markers from an earlier test belong to the port used then.
            if (g_ch.in.fileChannels <= kSetupChannels) ClearMarkers(d);
            Show(d, kPortList, MultiPortSelected(d));
          }
          return TRUE;
        case kNameButton:
          if (State() == 0 && HasSourceCombos(Family()))
            for (int n = 0; n < kSetupChannels; ++n)
              if (Checked(d, kCheckBox + n)) NameAfterSource(d, n);
          return TRUE;
        case kDefaultsButton: OnDefaults(d); return TRUE;
        case kDisplayButton:
          if (g_ch.hooks.DisplayChannels) g_ch.hooks.DisplayChannels(d, Checked(d, kCalcBox));
          return TRUE;
        case kCalcBox: g_ch.changed = 1; return TRUE;
        case kCalcButton: SetupCalc(d, 0); return TRUE;
        case kTriggerButton:
          TriggerDialogOnline = Program.state != 0;
          ShowDialog(5300, d, STriggerDlgProc);
          // The status line shows the new trigger when the set-up closes
          // (OpenChannelsDlg redraws it).
          return TRUE;
        case kAddressButton:
          if (EditAdrTab()) {
            // A changed address table can make entries invalid, so the maps are checked before the
            // lists are filled from them.
            CheckChannelMaps();
            RefillAllSources(d);
          }
          return TRUE;
        case kTestButton: OnInterfaceTest(d); return TRUE;
        case kAdviceButton: OnAdvice(d); return TRUE;
        case kBarButton:
          if (g_ch.hooks.HarmonicLimits) g_ch.hooks.HarmonicLimits();
          return TRUE;
        case IDOK: OnOk(d); return TRUE;
        case IDCANCEL: OnCancel(d); return TRUE;
      }
      break;
    }
    case WM_DESTROY: DlgInitTip(d, 0); break;
  }
  return FALSE;
}

// Kind 1 only opens the display channels through its hook and reports no change; kind 2 uses
// template 3037, other kinds 3007. The return value is the changed flag, and mask and reload may
// be null. The mask is handed back after a Cancel too, so callers should look at the return value
// as well.
int RunChannelsDialog(HWND owner, int kind, uint32_t startMask, uint32_t* mask, int* reload) {
  g_ch.mask = startMask;
  g_ch.changed = g_ch.reload = 0;
  if (kind == 1) {
    if (g_ch.hooks.OpenDisplayChannels) g_ch.hooks.OpenDisplayChannels(owner);
    if (mask) *mask = startMask;
    if (reload) *reload = 0;
    return 0;
  }
  g_ch.templateId = kind == 2 ? 3037 : 3007;
  ShowDialog(g_ch.templateId, owner, SChannelsDlgProc);
  if (mask) *mask = g_ch.mask;
  if (reload) *reload = g_ch.reload;
  return g_ch.changed;
}
