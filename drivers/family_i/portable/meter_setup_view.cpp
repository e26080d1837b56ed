/*
 * Keeps the list of devices found on the line and the one chosen from it, and derives from them
 * what the set-up window offers: box entries, usable controls and the version text. The functions
 * share the single model behind MeterDialog, while the current class lives in MeterSetup, so
 * choosing an entry also decides which table rows apply. A search result goes in through
 * SetFoundDevices, FillAddressBox brings the list's choice into range, and ChooseEntry makes one
 * entry the device that SelectedDevice hands to the rest. SendToAddress extends the same list
 * after a successful send.
 */
#include "drivers/family_i/portable/meter_setup_view.h"

#include <cstdio>

#include "common/driver_text.h"
#include "drivers/family_i/portable/meter_tables.h"

namespace family_i {

namespace {

constexpr char kNoValue[] = "- - - -";

std::string Text(int id, int size) { return MeterSetup().ui ? MeterSetup().ui->Text(id, size) : std::string(); }

// A kind of the class, for an address that a send in demonstration mode
// adds without a selected entry.
int KindOfClass(uint8_t kindClass) {
  // For classes 1, 2, 4 and 8 the result maps back to the same class through KindClass; class 1
  // covers kinds 4 to 8 and gets 8.
  switch (kindClass) {
    case 1: return 8;
    case 2: return 9;
    case 4: return 10;
    default: return 11;
  }
}

}  // namespace

MeterDialogModel& MeterDialog() {
  static MeterDialogModel model;
  return model;
}

std::vector<FoundDevice> DemoDevices() {
  auto d = [](int address, int kind, int major, int minor) {
    FoundDevice f;
    f.address = static_cast<uint8_t>(address);
    f.kind = kind;
    f.version[0] = static_cast<uint8_t>(major);
    f.version[1] = static_cast<uint8_t>(minor);
    return f;
  };
  return {d(3, 10, 1, 1), d(7, 9, 1, 0), d(9, 5, 1, 1), d(12, 11, 1, 3),
          d(0, 3, 0, 0),  d(0, 2, 0, 0), d(0, 0, 0, 0), d(0, 1, 0, 0)};
}

void SetFoundDevices(const std::vector<FoundDevice>& devices) {
  MeterDialogModel& m = MeterDialog();
  m.count = 0;
  for (const FoundDevice& d : devices) {
    // The model holds a fixed array of 15 entries, so further devices are dropped.
    if (m.count >= 15) break;
    m.found[m.count++] = d;
  }
  m.listSelected = 0;
}

AddressBox FillAddressBox() {
  MeterDialogModel& m = MeterDialog();
  AddressBox box;
  if (m.count > 0) box.countText = std::to_string(m.count);
  for (int i = 0; i < m.count; ++i) {
    const FoundDevice& d = m.found[i];
    switch (d.kind) {
      case kKindAdapter: box.entries.push_back(Text(21850, 99)); break;
      case kKindScanner: box.entries.push_back(Text(21869, 99)); break;
      case kKindCalibrator74C: box.entries.push_back(Text(21917, 99)); break;
      case kKindMeter73I: box.entries.push_back(Text(21918, 99)); break;
      default: box.entries.push_back(std::to_string(d.address)); break;
    }
  }
  if (m.count == 0) return box;
  // A shorter list can leave the choice past its end; it then moves to the last entry, so a choice
  // of 7 in a list of 3 becomes 2.
  if (m.listSelected > m.count - 1) m.listSelected = static_cast<int16_t>(m.count - 1);
  if (m.listSelected < 0) m.listSelected = 0;
  MeterSetup().kindClass = KindClass(m.found[m.listSelected].kind);
  box.selected = m.listSelected;
  return box;
}

void ChooseEntry(int index) {
  MeterDialogModel& m = MeterDialog();
  if (index < 0 || index >= m.count) return;
  m.listSelected = static_cast<int16_t>(index);
  m.shown = static_cast<int16_t>(index);
  MeterSetup().kindClass = KindClass(m.found[index].kind);
  // What was shown belonged to the earlier entry, so the controls that need a shown set-up turn
  // grey until the state changes again.
  m.state = kShowsNothing;
}

const FoundDevice* SelectedDevice() {
  const MeterDialogModel& m = MeterDialog();
  // The test covers both -1 and an index beyond the present count. The pointer leads into the
  // model's own array, so refilling the list changes what it points to.
  return m.shown >= 0 && m.shown < m.count ? &m.found[m.shown] : nullptr;
}

bool DeviceSetupAvailable(int kind) {
  // The memory adapter's set-up belongs to the program.
  return kind == kKindScanner || kind == kKindCalibrator74C || kind == kKindMeter73I;
}

bool DeviceSetupOpens(int kind) {
  const MeterDialogModel& m = MeterDialog();
  // The text-speaking instruments are not reached over the program's link.
  if (m.borrowed && (kind == kKindCalibrator74C || kind == kKindMeter73I)) return false;
  return DeviceSetupAvailable(kind);
}

std::vector<std::pair<int, bool>> SetupControlStates() {
  const MeterDialogModel& m = MeterDialog();
  const uint8_t cls = MeterSetup().kindClass;
  const FoundDevice* selected = SelectedDevice();
  const bool shown = m.state != kShowsNothing;
  const bool meter = m.state == kShowsMeter;
  return {
      {1602, selected && (KindClass(selected->kind) != 0 || DeviceSetupOpens(selected->kind))},
      {1002, selected != nullptr},
      {1603, meter},
      {1609, meter},
      {1610, meter},
      {1605, shown},
      {1606, shown},
      {1607, shown},
      {1613, shown},
      {1614, shown},
      {1608, shown && cls == 1},
      {1611, meter && (cls == 1 || cls == 4 || cls == 8)},
      {1612, !selected || cls != 0},
      {1627, DeviceSetupOpens(kKindCalibrator74C)},
      {1628, DeviceSetupOpens(kKindMeter73I)},
      {1001, m.demonstration || m.comIndex != -1},
  };
}

std::string DeviceVersionText() {
  const uint8_t cls = MeterSetup().kindClass;
  const FoundDevice* d = SelectedDevice();
  if (!d) return cls ? DeviceClassText(cls) : kNoValue;
  char text[64];
  switch (cls) {
    // A kind 5 meter passes 69 to the text's format.
    case 1: return FormatWithIntegers(Text(21007, 99), {64L + d->kind});
    case 2: return Text(21000, 99);
    case 4:
    case 8: std::snprintf(text, sizeof text, " %d.%d", d->version[0], d->version[1]); return Text(21001, 99) + text;
    default: return kNoValue;
  }
}

int SendToAddress(MeterBus& bus, int address) {
  FoundDevice detected;
  if (!SendDeviceParameters(bus, address, true, &detected)) return 0;
  MeterDialogModel& m = MeterDialog();
  // Only meters carry their bus address in the list.
  for (int i = 0; i < m.count; ++i)
    if (m.found[i].kind > kKindAdapter && m.found[i].address == address) return 1;
  FoundDevice entry;
  // The new entry copies kind and version from the selected device; only without one does the
  // device reported by the send count, or in demonstration mode a kind made from the class.
  if (const FoundDevice* selected = SelectedDevice()) {
    entry = *selected;
  } else if (bus.demonstration) {
    entry.kind = KindOfClass(MeterSetup().kindClass);
  } else {
    entry = detected;
  }
  entry.address = static_cast<uint8_t>(address);
  if (m.count < 15) m.found[m.count++] = entry;
  else m.found[14] = entry;
  return 1;
}

}  // namespace family_i
