// Channel model: family selection, the run-state and channel-record
// initialisation, channel masks and the default view channel sets.

#include "core/model/channel_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "common/text_ids.h"
#include "core/model/function_tables.h"

namespace {

struct ModuleState {
  DefaultChannelModelHost local_host;
  ChannelModelHost* host = nullptr;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

// The model itself lies at file scope and is set up at compile time, so that
// it is there before any start-up code of another module asks for it and its
// accessor, which the acquisition and the readers call for every byte and
// record, is a plain address.
constexpr bool kModelIsConstant = [] {
  ChannelModelState probe{};
  return probe.Channels == nullptr;
}();
static_assert(kModelIsConstant, "the channel model is initialised at compile time");
ChannelModelState g_model;

constexpr double kTimeEpsilon = 1e-7;

int LowestChannel(uint32_t mask) {
  for (int n = 0; n < kInputChannels; ++n)
    if (mask & (1u << n)) return n;
  return 0;
}

void DisableSlots(ViewChannelSlot* slots, int from, int count, bool logger) {
  for (int i = from; i < count; ++i) {
    slots[i].Channel = 0;
    slots[i].Enabled = 0;
    if (logger) slots[i].SubValue = 1;
  }
}

// Per-family values that M_Init sets.
struct FamilyTiming {
  double time_grid;
  double finest_step;
  int digits;
};

FamilyTiming TimingOf(int family) {
  switch (family) {
    case kFamilyI: return {0.05, 0.0005, 6};
    case kFamilyK: return {1.0, 0.05, 5};
    case kFamilyO: return {0.1, 0.05, 7};
    case kFamilyR: return {1.0, 0.05, 6};
    default: return {0.05, 0.05, 5};
  }
}

}  // namespace

ChannelModelState& ChannelModel() { return g_model; }

int FamilyDigits(int family) { return TimingOf(family).digits; }

ChannelModelHost* SetChannelModelHost(ChannelModelHost* host) {
  ChannelModelHost* old = State().host;
  State().host = host;
  return old;
}

ChannelModelHost& ChannelHost() {
  ModuleState& s = State();
  return s.host ? *s.host : static_cast<ChannelModelHost&>(s.local_host);
}

void SelectFunctionTables() {
  ChannelModelState& m = ChannelModel();
  for (int n = 0; n < kInputChannels; ++n) {
    m.ReadingPeriod[n] = 0;
    m.ReadingPeriodWord[n] = 0;
  }

  // Families without tables of their own (never enabled) fall back to
  // family A's, so that no user of the tables meets an empty one.
  const FamilyTables* tables = FamilyTablesOf(m.Family);
  if (!tables) tables = FamilyTablesOf(kFamilyA);
  m.Functions = tables->Functions;
  m.FunctionCount = tables->FunctionCount;
  m.Quantities = tables->Quantities;
  m.QuantityCount = tables->QuantityCount;
  m.Display = tables->Display;

  int digits = m.Digits;
  if (digits < 1) digits = 1;
  if (digits > kMaxDisplayDigits) digits = kMaxDisplayDigits;
  for (int i = 0; i < kMaxDisplayDigits + 2; ++i)
    m.RecipSteps[i] = (i >= 1 && i <= digits) ? 1.0 / std::pow(10.0, digits - i) : 1.0;

  m.ActiveChannelMask &= 0x3FF;
  if (m.ActiveChannelMask == 0) m.ActiveChannelMask = 1;

  // Trigger levels set in a range the new family does not have are switched off.
  ChannelModelHost& host = ChannelHost();
  for (int n = 0; n < kInputChannels; ++n)
    for (int which = 0; which < 2; ++which) {
      SampleValue* level = host.TriggerLevel(n, which);
      if (level && level->State == kStateValid && level->Range >= m.FunctionCount) level->State = kStateEmpty;
    }
  host.ClearMemoryReadoutStates();
}

int QueryIcChoices(int apply) {
  ChannelModelHost& host = ChannelHost();
  int mask = 0;
  if (!host.DemoMode() && host.DriverLoaded()) {
    int reported = 0;
    if (host.DriverOpenIcMask(&reported)) mask = reported;
  }
  if (apply && host.DriverLoaded()) {
    // The connection type is kept only where the driver offers it; a family I
    // link that stays remote is read in send mode.
    int type = host.ConnectionType() & mask;
    host.SetConnectionType(type);
    if (ChannelModel().Family == kFamilyI && type != 0) host.SetLinkMode(3);
  }
  return mask;
}

void M_Init() {
  ChannelModelState& m = ChannelModel();
  ChannelModelHost& host = ChannelHost();

  m.DriverOwnsPorts = 0;
  m.FinestMemoryStep = 0.05;
  const FamilyTiming timing = TimingOf(m.Family);
  m.TimeGrid = timing.time_grid;
  m.FinestMemoryStep = timing.finest_step;
  m.Digits = timing.digits;
  if (m.Family == kFamilyR) {
    m.DriverOwnsPorts = 1;
    host.ClearUsbPortFlag();
  }
  m.TextWidth = m.Digits + 2;

  // Family A's name is the program's own text; the others name themselves
  // through their driver (0 shows as "...").
  m.FamilyNameId = (m.Family == kFamilyA) ? text_id::kFamilyNameA : host.DriverFamilyNameId();

  int link = host.LinkMode();
  if (m.Family != kFamilyA && m.Family != kFamilyI && link < 2) link = 2;
  if (m.Family != kFamilyI && link == 3) link = 2;
  host.SetLinkMode(link);

  const double interval = host.SamplingInterval();
  if (std::fabs(interval) >= kTimeEpsilon && interval < m.TimeGrid - kTimeEpsilon)
    host.SetSamplingInterval(m.TimeGrid);

  SelectFunctionTables();
  host.NormaliseBusAddressTable();

  // Width templates: the widest input text and the widest calculated text.
  std::memset(m.InputWidthTemplate, 0, sizeof(m.InputWidthTemplate));
  for (int i = 0; i < m.Digits; ++i) m.InputWidthTemplate[i] = '0';
  std::strcat(m.InputWidthTemplate, "-. M");
  std::snprintf(m.CalcWidthTemplate, sizeof(m.CalcWidthTemplate), "%s", "0000000.-E-00");

  QueryIcChoices(1);
  if (m.DriverOwnsPorts) host.SetSinglePortIndex(0);
  host.RebuildReadMemoryMenuText();
}

void V_Init() {
  ChannelModelState& m = ChannelModel();
  ChannelModelHost& host = ChannelHost();

  host.EndRemoteConnection();
  M_Init();
  m.FileChannelMask = 0;
  host.ResetRunState();
  host.SetSamplingInterval(kDefaultSamplingInterval);
  // The settings that belong to a run start from their defaults: the record
  // count of recordings, the X-Y recorder, the trigger, the recorder labels
  // and the channel names.
  host.ResetRunSettings();
  for (int n = 0; n < kInputChannels; ++n) {
    for (int which = 0; which < 2; ++which)
      if (SampleValue* level = host.TriggerLevel(n, which)) level->State = kStateEmpty;
    m.DisplayDigits[n] = 4;
  }
  // Logger slots 10 and 11 thus show calculated channels A and B.
  for (int k = 0; k < kLoggerSlots; ++k) m.ViewSets.LoggerInput[k] = {k, 1, 1};
  host.ReadDecimalSeparator();
}

void C_Init() {
  ChannelModelState& m = ChannelModel();
  if (m.Channels) {
    for (int n = 0; n < kInputChannels; ++n) {
      ChannelRecord& rec = m.Channels->Published(n);
      for (int slot : {kSlotNewest, kSlotDisplay}) {
        rec.Slots[slot].Text[0] = 0;
        rec.Slots[slot].State = kStateEmpty;
      }
    }
  }
  for (int n = 0; n < kChannelCount; ++n) ChannelHost().ResetDisplayRecord(n);
}

int AllocDisplayRecords() { return ChannelHost().AllocDisplayRecords() ? 1 : 0; }

void FreeDisplayRecords() { ChannelHost().FreeDisplayRecords(); }

int AllocChannelTable() {
  ChannelModelState& m = ChannelModel();
  if (!m.Channels) {
    m.Channels = new (std::nothrow) ChannelTable;
    if (!m.Channels) return 0;
  }
  std::memset(static_cast<void*>(m.Channels), 0, sizeof(ChannelTable));
  return 1;
}

void FreeChannelTable() {
  ChannelModelState& m = ChannelModel();
  delete m.Channels;
  m.Channels = nullptr;
}

void ClearChannelData() {
  ChannelModelState& m = ChannelModel();
  ChannelModelHost& host = ChannelHost();
  for (int n = 0; n < kChannelCount; ++n) host.ClearScaleState(n);
  for (int n = 0; n < kInputChannels; ++n) host.ClearLutState(n);
  if (m.Channels) std::memset(static_cast<void*>(m.Channels), 0, sizeof(ChannelTable));
  NormaliseActiveMask();
}

void NormaliseActiveMask() {
  ChannelModelState& m = ChannelModel();
  uint32_t mask = m.ActiveChannelMask & 0x3FF;
  if (m.Family != kFamilyA && m.Family != kFamilyI) {
    m.ActiveChannelMask = mask ? mask : 0x3FF;
    return;
  }

  // One port carries several adapter units: a source item may be shown only
  // once, and the adapter serves at most six devices.
  constexpr int kMaxDevices = 6;
  const int32_t* items = m.ChannelSourceMap[kMapFamilyI];
  uint32_t kept = 0;
  int devices[kInputChannels];
  int device_count = 0;
  for (int n = 0; n < kInputChannels; ++n) {
    if (!(mask & (1u << n))) continue;
    bool duplicate = false;
    for (int e = 0; e < n && !duplicate; ++e)
      if ((kept & (1u << e)) && items[e] == items[n]) duplicate = true;
    if (duplicate) continue;
    const int device = (items[n] % 1000) / 4;
    bool known = false;
    for (int d = 0; d < device_count && !known; ++d)
      if (devices[d] == device) known = true;
    if (!known) {
      if (device_count >= kMaxDevices) continue;
      devices[device_count++] = device;
    }
    kept |= 1u << n;
  }
  m.ActiveChannelMask = kept ? kept : 1;
}

void EnsureLoggerColumn(int maskChoice) {
  ChannelModelState& m = ChannelModel();
  uint32_t mask;
  if (maskChoice == 1) {
    mask = m.FileChannelMask;
  } else {
    mask = m.ActiveChannelMask;
    if (mask == 0) mask = 1;
  }
  ViewChannelSlot* slots = m.ViewSets.LoggerInput;
  for (int k = 0; k < kInputChannels; ++k) {
    const int ch = slots[k].Channel;
    if (slots[k].Enabled && ch >= 0 && ch < kInputChannels && (mask & (1u << ch))) return;
  }
  slots[0] = {LowestChannel(mask), 1, 1};
}

void DefaultViewSetsFromMask() {
  ChannelModelState& m = ChannelModel();
  ViewChannelSets& v = m.ViewSets;
  int logger = 0, recorder = 0, xy = 0, windows = 0;
  for (int n = 0; n < kInputChannels; ++n) {
    if (!(m.ActiveChannelMask & (1u << n))) continue;
    for (int sub = 0; sub < 3 && logger < kLoggerSlots; ++sub, ++logger)
      v.LoggerInput[logger] = v.LoggerCalc[logger] = {n, sub, 1};
    if (recorder < kRecorderSlots) {
      v.RecorderInput[recorder].Channel = n;
      v.RecorderInput[recorder].Enabled = 1;
      v.RecorderCalc[recorder] = v.RecorderInput[recorder];
      ++recorder;
    }
    if (xy < kXyRecorderSlots) {
      v.XyInput[xy].Channel = n;
      v.XyInput[xy].Enabled = 1;
      v.XyCalc[xy] = v.XyInput[xy];
      ++xy;
    }
    if (windows < kChannelWindowSlots) {
      v.ChannelWinInput[windows].Channel = n;
      v.ChannelWinInput[windows].Enabled = 1;
      v.ChannelWinCalc[windows] = v.ChannelWinInput[windows];
      ++windows;
    }
  }
  DisableSlots(v.LoggerInput, logger, kLoggerSlots, true);
  DisableSlots(v.LoggerCalc, logger, kLoggerSlots, true);
  DisableSlots(v.RecorderInput, recorder, kRecorderSlots, false);
  DisableSlots(v.RecorderCalc, recorder, kRecorderSlots, false);
  DisableSlots(v.XyInput, xy, kXyRecorderSlots, false);
  DisableSlots(v.XyCalc, xy, kXyRecorderSlots, false);
  DisableSlots(v.ChannelWinInput, windows, kChannelWindowSlots, false);
  DisableSlots(v.ChannelWinCalc, windows, kChannelWindowSlots, false);
}

void AssignChannelSlots(ChannelSlotDialog& dialog, int mark) {
  ViewChannelSets& v = ChannelModel().ViewSets;
  const uint32_t mask = dialog.ChannelMask();
  int logger = 0, recorder = 0, xy = 0, windows = 0;
  for (int n = 0; n < kInputChannels; ++n) {
    const bool in_mask = (mask & (1u << n)) != 0;
    dialog.SetMarker(kMarkerControlBase + n, (mark && in_mask) ? "\xBB" : "");
    if (!dialog.IsControlEnabled(kChannelCheckBase + n)) continue;
    dialog.SetChecked(kChannelCheckBase + n, in_mask ? 1 : 0);
    if (!in_mask) continue;
    if (logger < kLoggerSlots) v.LoggerInput[logger++] = {n, 1, 1};
    if (recorder < kRecorderSlots) {
      v.RecorderInput[recorder].Channel = n;
      v.RecorderInput[recorder++].Enabled = 1;
    }
    if (xy < kXyRecorderSlots) {
      v.XyInput[xy].Channel = n;
      v.XyInput[xy++].Enabled = 1;
    }
    if (windows < kChannelWindowSlots) {
      v.ChannelWinInput[windows].Channel = n;
      v.ChannelWinInput[windows++].Enabled = 1;
    }
  }
  DisableSlots(v.LoggerInput, logger, kLoggerSlots, true);
  DisableSlots(v.RecorderInput, recorder, kRecorderSlots, false);
  DisableSlots(v.XyInput, xy, kXyRecorderSlots, false);
  DisableSlots(v.ChannelWinInput, windows, kChannelWindowSlots, false);
}

const int32_t kChannelMapItemsPerDevice[kChannelMapCount] = {4, 273, 138, 110, 1, 4, 32};

uint32_t SetDefaultChannelMaps(int mode) {
  ChannelModelState& m = ChannelModel();
  int32_t(*maps)[kInputChannels] = m.ChannelSourceMap;
  if (mode == 0 && m.Family != kFamilyI) {
    for (int k = 0; k < kChannelMapCount; ++k)
      for (int n = 0; n < kInputChannels; ++n) maps[k][n] = n;
    return 0x3FF;
  }
  if (mode == 2 && m.Family == kFamilyI) {
    // The adapter's own input items.
    for (int n = 0; n < kInputChannels; ++n) maps[kMapFamilyI][n] = 2003 + 4 * n;
    return 0x3FF;
  }
  // One device per channel, at the first item of each device.
  for (int k = 0; k < kChannelMapCount; ++k)
    for (int n = 0; n < kInputChannels; ++n) maps[k][n] = kChannelMapItemsPerDevice[k] * n;
  return 0x3FF;
}

SampleValue* DefaultChannelModelHost::TriggerLevel(int channel, int which) {
  if (channel < 0 || channel >= kInputChannels || which < 0 || which > 1) return nullptr;
  return &levels_[channel][which];
}
