// The channel set-up dialog's rules: which instrument input feeds each
// channel and how it is named, which link controls the dialog shows and
// enables for a family and program state, which checked channels an adapter
// link can serve, and how an interface test's findings become a source map.
// The dialog procedures (win/channel_setup_dialog.cpp,
// win/interface_test_dialog.cpp) only copy these answers to controls.
#pragma once

#include <cstdint>

enum : int {
  kSetupChannels = 10,
  kChannelNameMax = 30,
  kFamilyIDevices = 10,
  kFamilyIInputs = 4,
  kFamilyKItems = 273,
  kFamilyRDevices = 10,
  kFamilyRInputs = 32,
  kAdapterMaxDevices = 6,  // one adapter serves at most six meters
};

// Control ids of the channel set-up dialogs (3007, 3037) that the rules name.
enum : int {
  kCsLinkAdapter = 3722,  // link mode 2
  kCsLinkSend = 3723,     // link mode 3
};

// ---------------------------------------------------------------------------
// Source items

// The families that pick an instrument input per channel (8, 10 and 17).
bool HasSourceCombos(int family);
// Devices the device list offers: family I and R ten, family K the number of
// valid bus addresses (at most ten); 0 for the others.
int SourceDeviceCount(int family, int validAddresses);
// Inputs per device: 4, 273 or 32; 0 for the others.
int SourceItemsPerDevice(int family);
// The device and item part of a map entry: family I entries of the
// automatic input choice (1000 or 2000 added) give their device and input.
int32_t SourceEntryBase(int family, int32_t entry);
// A map entry (its base) lies in 0 .. devices x items - 1.
bool SourceEntryInRange(int family, int32_t entry, int validAddresses);
// The entry of a device and item chosen in the lists; -1 when the device is
// beyond the list (family K: the valid addresses; family R: ten).
int32_t SourceEntryOf(int family, int device, int item, int validAddresses);

// What SourceItemText needs from the program: texts by id, the bus address
// table, the driver's names of family R inputs and the current function's
// unit text and coupling letter of family O channels.
struct SourceTextContext {
  void (*loadText)(int id, char* out, int size) = nullptr;
  const int32_t* busAddresses = nullptr;             // ten entries, family K
  const char (*familyRNames)[32][32] = nullptr;      // ten devices of 32 names
  // Family K: the name of a data point, or 0 when the driver has none.
  int (*dataPointName)(int code, char* out, int size) = nullptr;
  const char* unitText = nullptr;  // family O: "" when the channel has no function
  char coupling = ' ';             // family O: 'A', 'D', other, or blank for none
};

// The name of the instrument input `index` of the family, with or without the
// device prefix (at most size - 1 characters).
void SourceItemText(int family, int32_t index, int withPrefix, const SourceTextContext& context, char* out,
                    int size);
// The device list's entry: "%d." with 1..10, or family K's bus address.
void SourceDeviceText(int family, int device, const int32_t* busAddresses, char* out, int size);
// The valid bus addresses of the table: the entries up to the first empty one.
int ValidAddressCount(const int32_t* busAddresses);

// A name as the name field stores it: at most 30 characters, trailing blanks
// removed.
void TrimChannelName(const char* text, char* out, int size);

// ---------------------------------------------------------------------------
// Checked channels at OK

// Families 0 and 8 on one adapter: a checked channel whose source equals that
// of an earlier kept channel is dropped, and so is one whose device no earlier
// kept channel uses while six devices are in use already. Sources carry 1000
// or 2000 for the automatic input choice; the device and input are the rest.
uint32_t AdapterChannelMask(uint32_t checked, const int32_t* familyIMap);

// ---------------------------------------------------------------------------
// Files with more than ten channels

// A file channel list entry: channel word, k + 1, '*' when marked or a blank,
// then with names a blank and the name.
void FileChannelEntryText(const char* channelWord, int k, int marked, const char* name, int withNames,
                          char* out, int size);
// Defaults: the marked file channels first, then the unmarked ones, into the
// ten slots (fewer file channels leave the rest at their index).
void DefaultFileSlots(const uint8_t* marked, int fileChannels, int32_t* slots);

// ---------------------------------------------------------------------------
// Link group

struct LinkGroupInput {
  int family = 0;
  int state = 0;  // 0 idle, 1 data file open, 2 online
  int linkMode = 2;
  int request = 0;       // kCsLinkAdapter, kCsLinkSend or 0
  int fileChannels = 0;  // channels of the open file (0 without one)
  int fileBlocks = 0;
  int converters = 0;  // QueryIcChoices (0): bit 0 modem, bit 1 network box
  int connectionType = 0;
  int remoteEstablished = 0;  // a modem or box link is up
};

struct LinkGroupView {
  int linkMode = 2;
  int checkedRadio = 0;  // kCsLinkAdapter, kCsLinkSend or 0
  bool adapterRadioShown = false, sendRadioShown = false, linkRadiosEnabled = true;
  bool swapLinkRadios = false;  // family I shows the send-mode button first
  bool portLabelShown = false, portComboShown = true, portComboEnabled = true;
  bool speedShown = false, speedEnabled = true;        // 3727-3729
  bool speedKShown = false, speedKEnabled = true;      // 11201-11204
  bool speedOShown = false, speedOEnabled = true;      // 11301-11303
  bool addressTableShown = false, addressTableEnabled = true;
  bool sourceCombosEnabled = true;
  bool channelBoxesEnabled = true;
  bool testEnabled = true;
  bool converterShown = false, converterEnabled = false;
  int connectionType = 0;
  bool hangUp = false;  // the converter group ended the remote connection
};

// The link group for a request (ShowLinkGroup) followed by the converter
// group (ShowConverterGroup).
LinkGroupView LinkGroupFor(const LinkGroupInput& in);
// The converter group alone, over a view the link group gave.
void ApplyConverterGroup(const LinkGroupInput& in, LinkGroupView& view);

// Buttons that only some families or states have.
bool NameAfterSourceShown(int family, int state);  // 5209
bool AdviceButtonShown(int family, int state);     // 3900
bool BarButtonShown(int family);                   // 4010
bool BarButtonEnabled(int state, int fileBlocks);

// The connection type of the converter list's selection: 1 or 2, else 0.
int ConnectionTypeOfSelection(int selection);

// Family R's port choice: the list is switched off, and with "SEL-COM"
// selected it takes the selected COM numbers in list order (at most ten),
// each switching it on.
struct MultiPortChoice {
  int32_t On;
  int32_t Ports[10];
};
void TakeMultiPortChoice(int selComSelected, const int* selectedPorts, int count, MultiPortChoice& out);

// ---------------------------------------------------------------------------
// Interface test with detection

// After a test of families 0 and 8: the map built from the inputs seen per
// device (bit k: input k of device d). Each device with inputs gives its
// first input, and its further inputs while fewer than ten channels would be
// used with the first inputs of the devices still to come; the remaining
// entries are 0. Returns the number of entries made.
int MapFromInputsSeen(const uint8_t* inputsSeen, int devices, int32_t* map);
// The inputs each device delivered in the interface test, for the map above:
// through the adapter (link mode 2) the adapter stream's inputs seen; in send
// mode (link mode 3) the sub-channels that arrived for each found channel's
// meter (device = bus address - 1). Only channels in `found` count.
void InterfaceTestInputsSeen(int linkMode, uint32_t found, uint8_t seen[kSetupChannels]);

// The channels a test runs with when it starts from the map: every channel
// whose entry cannot be filled is off, channel 1 stays on at least.
uint32_t TestMaskFromMap(int family, const int32_t* map, int validAddresses);

// ---------------------------------------------------------------------------
// The interface test dialog's fields

// The label: text 7472 for family K, text 6032 otherwise, at most four
// characters.
void TestLabelText(const char* text, char* out, int size);
// One port line of field 3510 (without the line break).
struct TestPortLine {
  int family;
  int comNumber;     // COM number of the port index
  int multiPortOn;   // family R: "SEL-COM"
  int netBox;        // a network-box connection
  int delivering;    // bytes or values arrived
  int blink;         // every second refresh
};
void TestPortText(const TestPortLine& line, const char* netBoxText, char* out, int size);
// One found channel of field 3595: family K the label and its slot's bus
// address, else the label and the channel number, then the unit text and the
// coupling of its reading when it has a function.
void TestChannelText(int family, const char* label, int channel, int busAddress, const char* unitText,
                     char coupling, char* out, int size);
// The found-channel mask after a refresh: channels that produced a reading
// join, channels the no-data warning names leave.
uint32_t TestFoundMask(uint32_t found, uint32_t producedReading, uint32_t noDataWarning);
