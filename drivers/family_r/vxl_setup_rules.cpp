/*
 * Holds the set-up dialog's shared state and works out from it, the link's device list and the
 * settings model which controls are enabled. The rest converts between stored integers and what
 * the user sees: value to text, typed text to value, and spin presses to steps of varying size.
 * Choosing a device marks the settings as not loaded, which disables the controls that need them
 * until SettingsState is set again. The caller keeps the spin state and ends each press with
 * VxlSpinEnd.
 */
#include "drivers/family_r/vxl_setup_rules.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cctype>

#include "common/text_helpers.h"
#include "drivers/family_r/vxl_link.h"

namespace {

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b))) return false;
  // True only when both strings end together, so "of" does not match "off".
  return *a == *b;
}

// Durations go down through 36000, 3600, 600, 60, 10 and 1, so 3600 and 60 are divided by six.
// VxlSpinStep keeps the result from falling below the parameter's own step.
int32_t Shrink(int32_t step, bool duration) {
  if (duration && (step == 60 || step == 3600)) return step / 6;
  return step / 10;
}

// The step grows only when the value lies on a multiple of the larger step: counting 8, 9, 10 by
// ones, it becomes 10 at 10. A duration step of 10 becomes 60 at 120, but not at 130.
int32_t Grow(int32_t step, int32_t value, bool duration) {
  if (duration) {
    if ((step == 10 || step == 600) && value % (6 * step) == 0) return step * 6;
    if ((step == 1 || step == 60 || step == 3600) && value % (10 * step) == 0) return step * 10;
    return step;
  }
  return value % (10 * step) == 0 ? step * 10 : step;
}

}  // namespace

VxlDialogState& VxlDialog() {
  static VxlDialogState state;
  return state;
}

void ChooseDialogDevice(int device) {
  VxlDialogState& d = VxlDialog();
  const VxlLinkState& link = VxlLink();
  // An index outside the list means no device; the settings model then keeps its previous model
  // and version.
  d.DialogDevice = device >= 0 && device < link.DeviceCount ? device : -1;
  d.SettingsState = kVxlSettingsNone;
  if (d.DialogDevice >= 0) {
    VxlSettings& s = VxlSettingsModel();
    s.Model = link.Devices[d.DialogDevice].Model;
    s.Version = link.Devices[d.DialogDevice].Version;
  }
}

int DialogDeviceModel() {
  const VxlDialogState& d = VxlDialog();
  const VxlLinkState& link = VxlLink();
  // The index is checked against the current count, so one past the end of a shortened list counts
  // as no device.
  return d.DialogDevice >= 0 && d.DialogDevice < link.DeviceCount ? link.Devices[d.DialogDevice].Model : -1;
}

VxlSetupEnables VxlSetupControlRules() {
  const VxlDialogState& d = VxlDialog();
  const VxlSettings& s = VxlSettingsModel();
  VxlSetupEnables e = {};
  const int deviceModel = DialogDeviceModel();
  const bool device = deviceModel >= 0;
  const bool loaded = d.SettingsState != kVxlSettingsNone;
  // The model in hand: the device's, else the one a file named.
  const bool settable = VxlModelCanBeSetUp(device ? deviceModel : s.Model);
  e.DeviceList = device;
  e.Read = device;
  e.SetAllClocks = device && settable;
  e.SetClock = e.Send = e.Reset = e.Defaults = device && loaded && settable;
  // Without a device, loading is open whatever model is held, since the file brings its own.
  e.Load = device ? settable : true;
  e.Save = loaded && settable;
  const bool store = VxlModelHasStore(s.Model);
  e.ClearMemory = device && loaded && settable && store && !d.StoreFlag;
  e.Sensor = loaded && settable && s.Mode == kVxlModeTemperature;
  e.ClampFactor = loaded && settable && VxlIsClampMode(s.Mode) && VxlParamIndex("ClipF", s.Model) >= 0;
  e.Energy = e.Mains = e.Harmonics = loaded && s.Model == 11;
  e.Trigger = loaded;
  // The meter's own switches: only with the meter at hand.
  const bool commands = device && loaded && settable;
  e.RelativeOn = commands && !d.RelativeFlag;
  e.RelativeOff = commands && d.RelativeFlag;
  e.StoreOn = commands && store && !d.StoreFlag;
  e.StoreOff = commands && store && d.StoreFlag;
  e.Personalize = commands && !d.StoreFlag;
  e.StoringShown = d.StoreFlag != 0;
  return e;
}

void VxlNumberText(const ParamDescriptor& p, int32_t value, char decimal, char* out, int size) {
  if (size <= 0) return;
  if (p.TextId) {
    for (int end = 0; end < 2; ++end) {
      if (value != VxlLimit(p, end == 1)) continue;
      SetupHost().Text(p.TextId + end, out, size);
      // An empty limit text falls through to the plain number or duration.
      if (out[0]) return;
    }
  }
  if (p.Kind == kVxlDuration) {
    long seconds = static_cast<long>(value / VxlParamScale(p));
    if (seconds < 0) seconds = 0;
    snprintf(out, size, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return;
  }
  const int decimals = p.CountOrDecimals;
  const double number = value / VxlParamScale(p);
  snprintf(out, size, "%.*f", decimals, number);
  // Written with the user's decimal character whatever the run-time library's.
  for (char* c = out; *c; ++c)
    if (*c == '.' || *c == ',') *c = decimal;
}

int VxlEnterNumber(const ParamDescriptor& p, const char* text, int32_t* value) {
  char entry[100];
  CopyBounded(entry, text ? text : "", 99);
  TrimBlanks(entry);
  if (p.TextId) {
    for (int end = 0; end < 2; ++end) {
      char limit[100];
      SetupHost().Text(p.TextId + end, limit, sizeof limit);
      TrimBlanks(limit);
      // A one-character maximum text is not matched here, so such an entry goes on to the parser.
      const size_t shortest = end == 0 ? 1 : 2;
      if (strlen(limit) >= shortest && SameNoCase(entry, limit)) {
        *value = VxlLimit(p, end == 1);
        return 1;
      }
    }
  }
  double number = 0;
  if (p.Kind == kVxlDuration ? !ParseDuration(entry, &number) : !ParseNumber(entry, p.CountOrDecimals, &number))
    return 0;
  *value = VxlStoredValue(p, number);
  return 1;
}

bool VxlSpinStep(VxlSpinState& state, int spin, const ParamDescriptor& p, int32_t* value, int direction,
                 uint32_t now) {
  // The unsigned difference survives a wrap of the tick counter: 100 - 0xFFFFFFF0 gives 116.
  if (state.Moved && now - state.LastTick < 500) return false;
  const bool duration = p.Kind == kVxlDuration;
  const int32_t base = p.Step > 1 ? p.Step : 1;
  const int32_t low = VxlLimit(p, false), high = VxlLimit(p, true);
  if (spin != state.LastSpin) {
    state.LastSpin = spin;
    state.Step = base;
  }
  // Looking one and a half steps ahead refines the step before a limit: at 95 with maximum 100,
  // step 10 would reach 110, so it drops to 1 and the value moves to 96.
  auto outside = [&](double v) { return v > high || v < low; };
  while (state.Step > base && outside(*value + direction * 1.5 * state.Step)) state.Step = Shrink(state.Step, duration);
  if (state.Step < base) state.Step = base;
  int64_t next = static_cast<int64_t>(*value) + direction * static_cast<int64_t>(state.Step);
  if (outside(static_cast<double>(next))) return false;
  // C++ remainders take the dividend's sign; the correction makes rounding go downwards, so -7
  // with base 5 becomes -10. That can cross the minimum, hence the second limit check.
  int64_t rest = next % base;
  if (rest < 0) rest += base;
  next -= rest;
  if (outside(static_cast<double>(next))) return false;
  *value = static_cast<int32_t>(next);
  state.Step = Grow(state.Step, *value, duration);
  state.LastTick = now;
  state.Moved = true;
  return true;
}

// Clearing Moved lets the next press act without the 500 ms wait, and a nonzero spin id then
// restarts at the base step.
void VxlSpinEnd(VxlSpinState& state) {
  state.LastSpin = 0;
  state.Moved = false;
}
