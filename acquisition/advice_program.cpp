/*
 * Carries out a recording plan on the attached stations: AdviceProgramPlan picks the memory or the
 * live sequence, and each asks its questions before it sends anything. Both sequences work through
 * a Programming object, which opens the adapter session and checks the planned stations against
 * those that answer once, on the first Yes. AdviceSession keeps the link mode and speed it found
 * in one file-wide record and puts them back on closing, so an open must be paired with a close;
 * the Programming destructor covers the early returns. The remaining functions send single
 * requests over the session's link.
 */
#include "acquisition/advice_program.h"

#include <string>

#include "acquisition/acq_session.h"
#include "acquisition/bus_port.h"
#include "acquisition/link_state.h"
#include "common/platform.h"
#include "core/model/interval_text.h"
#include "protocols/akku_protocol.h"
#include "protocols/bus_procedures.h"

namespace {

// One record serves the whole program, so there is a single session at a time; the saved values
// mean something only while LinkConfig().AdviceSession is set.
struct AdviceSessionRecord {
  int savedMode = kLinkModeAdapter;
  int savedSpeed = 0;
  ComBusLink link;
};
AdviceSessionRecord g_session;

// Message texts of the programming steps.
enum : int {
  // The kText entries are sentences that Text() loads and the sequences pass as arguments into the
  // kMsg questions.
  kMsgRatesLive = 8612,
  kMsgProgram = 8613,
  kMsgStartRecording = 8614,
  kTextUnitsOn = 8615,
  kTextMetersOn = 8616,
  kTextModemUp = 8617,
  kMsgLiveUnits = 8618,
  kMsgAdapterLineStarts = 8619,
  kMsgFirstGenerationStarts = 8620,
  kMsgSwitchUnitsOn = 8621,
  kMsgKind0Missing = 8622,
  kMsgKind1Missing = 8623,
  kMsgMeterMissing = 8624,
  kMsgMeterRateFailed = 8625,
  kMsgUnitRateFailed = 8626,
  kMsgMoreThanPlanned = 8627,
  kMsgUnitModeFailed = 8628,
  kMsgSessionFailed = 6043,
  kMsgStillSending = 6165,
};

std::string Text(int id) {
  char text[256] = "";
  Links().LoadText(id, text, sizeof text);
  return text;
}

// The index goes into kIntervalSteps without a range check, so the caller must pass a valid step.
std::string IntervalText(int index) {
  char text[kElapsedTextSize];
  FormatElapsed(text, sizeof text, kIntervalSteps[index]);
  return text;
}

// Slot n is bit n, so slots 2 and 5 give 0x24 and bit 0 stays unused.
bool Has(uint32_t mask, int slot) { return (mask >> slot) & 1; }

// One run of the Yes button: the session is opened and the stations checked
// once, on the first step that needs them.
class Programming {
 public:
  Programming(const AdvicePlan& plan, WindowRef owner) : p_(plan), owner_(owner) {}
  // Does nothing after Close(), which clears open_, so the link settings are not restored twice.
  ~Programming() {
    if (open_) AdviceSession(owner_, 0);
  }

  // The session with the stations checked: false after a reported failure
  // or a stop at a question (the session is closed then).
  bool Ready() {
    if (checked_) return true;
    if (!open_) {
      if (!AdviceSession(owner_, 1)) {
        // The failed open has already changed the link mode and speed and set the session flag.
        // The -1 undoes that and closes the connection even though no port was obtained.
        AdviceSession(owner_, -1);
        LinkMessage(owner_, kMbOk | kMbIconError, kMsgSessionFailed);
        return false;
      }
      open_ = true;
    }
    // The check may overwrite its arguments, so it gets copies and the plan stays as it is.
    // Scanners go in as 0: one that answers can count as more than planned, but none can be
    // missing.
    uint32_t kind0 = p_.Kind0Slots, kind1 = p_.Kind1Slots, bus = p_.BusSlots, scanners = 0;
    const int r = AdviceCheckInventory(*AdviceSessionLink(), owner_, &kind0, &kind1, &bus, &scanners);
    // In the order of the check's results: -1 takes the first text, -3 the third. A result of -4,
    // such as a cancelled search, closes the session without a message.
    static const int kMissing[3] = {kMsgKind0Missing, kMsgKind1Missing, kMsgMeterMissing};
    if (r >= -3 && r <= -1) LinkMessage(owner_, kMbOk | kMbIconWarning, kMissing[-r - 1]);
    if (r == 2 && LinkMessage(owner_, kMbOkCancel | kMbIconQuestion, kMsgMoreThanPlanned) == kIdCancel) return Close();
    if (r < 0) return Close();
    checked_ = true;
    return true;
  }
  bool Close() {
    if (open_) AdviceSession(owner_, 0);
    open_ = false;
    checked_ = false;
    return false;
  }
  bool checked() const { return checked_; }
  BusLink& link() { return *AdviceSessionLink(); }

  // The meters' rates: `code(slot)` for every slot in `slots`; 8625 names a
  // failing slot.
  template <typename Code>
  bool MeterRates(uint32_t slots, Code code, int second) {
    // Stops at the first slot that fails; meters already set keep their new rate, as nothing is
    // rolled back.
    for (int n = 1; n <= kAdviceRows; ++n) {
      if (!Has(slots, n)) continue;
      if (!SetDeviceRate(link(), n, code(n), second)) {
        LinkMessage(owner_, kMbOk | kMbIconWarning, kMsgMeterRateFailed, n);
        return Close();
      }
    }
    return true;
  }

 private:
  // Held by reference, so the plan must outlive this object.
  const AdvicePlan& p_;
  WindowRef owner_;
  bool open_ = false;
  bool checked_ = false;
};

int Ask(WindowRef owner, int textId, const std::string& text) {
  return LinkMessage(owner, kMbYesNoCancel | kMbIconQuestion, textId, text.c_str());
}

int Ask(WindowRef owner, int textId, const std::string& first, const std::string& second) {
  return LinkMessage(owner, kMbYesNoCancel | kMbIconQuestion, textId, first.c_str(), second.c_str());
}

// Memory mode: the clocks, the rates, then the start of the recordings.
int ProgramMemoryMode(const AdvicePlan& p, bool modem, WindowRef owner) {
  Programming run(p, owner);
  // The sentence about the units is included only when the plan has adapter units of either kind.
  const std::string text =
      ((p.Kind0Slots | p.Kind1Slots) ? Text(kTextUnitsOn) : "") + Text(modem ? kTextModemUp : kTextMetersOn);
  const int program = Ask(owner, kMsgProgram, text);
  if (program == kIdCancel) return 0;
  if (program == kIdYes) {
    if (!run.Ready()) return 0;
    AkkuWakeUp(run.link());
    SetBusClocks(run.link());
    AkkuSetClocks(run.link());
    const uint32_t meters = p.BusSlots & ~p.Kind0Slots;
    uint32_t rated = 0;
    // A rate of 0 means none is planned for the slot. Such meters are left out here, so the offset
    // of 8 below is never applied to a 0.
    for (int n = 1; n <= kAdviceRows; ++n)
      if (Has(meters, n) && p.DeviceRate[n]) rated |= 1u << n;
    if (!run.MeterRates(rated, [&](int n) { return p.DeviceRate[n] - 8; }, 14)) return 0;
    for (int n = 1; n <= kAdviceRows; ++n) {
      if (!Has(p.Kind0Slots | p.Kind1Slots, n) || !p.UnitRate[n]) continue;
      if (!AdviceSetUnitRate(run.link(), n, p.UnitRate[n] - 14)) {
        LinkMessage(owner, kMbOk | kMbIconWarning, kMsgUnitRateFailed, n);
        run.Close();
        return 0;
      }
    }
  }
  // After a Yes to the first question the user has already been told what to switch on, so the
  // text is left empty. A Cancel here still leaves the clocks and rates already sent in the
  // stations.
  const int start = Ask(owner, kMsgStartRecording, program == kIdYes ? std::string() : text);
  if (start == kIdCancel) return 0;
  if (start == kIdYes) {
    // Returns at once if the first question was answered with Yes; otherwise the session is opened
    // and checked here.
    if (!run.Ready()) return 0;
    AkkuWakeUp(run.link());
    for (int n = 1; n <= kAdviceRows; ++n) {
      if (!Has(p.BusSlots, n) || Has(p.Kind0Slots, n)) continue;
      if (p.UnitRate[n]) SendModeCommand(run.link(), n, 1);
      if (p.DeviceRate[n]) SendModeCommand(run.link(), n, 7);
    }
    for (int n = 1; n <= kAdviceRows; ++n)
      if (Has(p.Kind0Slots | p.Kind1Slots, n) && p.UnitRate[n]) AdviceStartUnit(run.link(), n);
    if ((p.BusSlots & p.Kind0Slots) || p.Choice1Slots)
      LinkMessage(owner, kMbOk | kMbIconInformation, kMsgFirstGenerationStarts);
  }
  return 1;
}

// Live mode: the meters' rate for the session's interval, then (mode 1) the
// adapter units switched to live reading.
int ProgramLiveMode(const AdvicePlan& p, bool modem, WindowRef owner) {
  Programming run(p, owner);
  const std::string text = Text(kTextUnitsOn) + Text(modem ? kTextModemUp : kTextMetersOn);
  const uint32_t meters = p.BusSlots & ~p.Kind0Slots;
  if (meters) {
    const int answer = Ask(owner, kMsgRatesLive, IntervalText(p.ResultIndex), text);
    if (answer == kIdCancel) return 0;
    if (answer == kIdYes) {
      if (!run.Ready()) return 0;
      AkkuWakeUp(run.link());
      // Every meter gets the same rate, taken from the session's interval: a ResultIndex of 10 is
      // sent as 2.
      if (!run.MeterRates(meters, [&](int) { return p.ResultIndex - 8; }, -1)) return 0;
    }
  }
  if (p.Mode == 1) {
    std::string units;
    if (!run.checked())
      units = Text(kTextUnitsOn) + ((p.BusSlots | p.Kind1Slots) ? Text(kTextMetersOn) : "");
    const int answer = Ask(owner, kMsgLiveUnits, units);
    if (answer == kIdCancel) {
      run.Close();
      return 0;
    }
    if (answer == kIdYes) {
      if (!run.Ready()) return 0;
      // The units send at 19200 baud from now on: the session gives back
      // that speed, not the one it found.
      g_session.savedSpeed = 1;
      SetLinkSpeedIndex(1);
      AkkuWakeUp(run.link());
      for (int n = 1; n <= kAdviceRows; ++n) {
        if (!Has(p.Kind0Slots | p.Kind1Slots, n)) continue;
        if (!AdviceSetUnitMode(run.link(), n, 1, Has(p.Kind1Slots, n))) {
          LinkMessage(owner, kMbOk | kMbIconWarning, kMsgUnitModeFailed, n);
          run.Close();
          return 0;
        }
      }
      if (p.BusSlots) SendModeCommand(run.link(), 0, 1);
      AdviceStartUnits(run.link());
      // Closed before the messages below, so the link settings are already restored while the
      // boxes wait for an answer.
      run.Close();
      if (p.BusSlots & p.Kind0Slots) {
        std::string list;
        for (int n = 1; n <= kAdviceRows; ++n)
          if (Has(p.BusSlots & p.Kind0Slots, n)) list += (list.empty() ? "" : ",") + std::to_string(n);
        LinkMessage(owner, kMbOk | kMbIconInformation, kMsgSwitchUnitsOn, "onLinE", list.c_str(),
                    IntervalText(p.ResultIndex).c_str());
      }
      if (p.Choice1Slots) LinkMessage(owner, kMbOk | kMbIconInformation, kMsgAdapterLineStarts);
    }
  }
  return 1;
}

}  // namespace

int AdviceSession(WindowRef owner, int open) {
  if (open == 1) {
    // Settings are saved only when no session is active; a repeated open would otherwise save the
    // session's own adapter mode and speed as the ones to restore.
    if (!LinkConfig().AdviceSession) {
      g_session.savedMode = LinkMode();
      g_session.savedSpeed = LinkSpeedIndex();
    }
    SetLinkMode(kLinkModeAdapter);
    SetLinkSpeedIndex(-1);
    LinkConfig().AdviceSession = 1;
    const int opened = SetCommSession(owner, kSessionMeasure);
    g_session.link.SetPort(opened ? SlotPort(LinkComIndex()) : nullptr);
    // Success needs both the connection and a port. On failure the flag stays set, and the caller
    // has to call again with -1.
    return opened && g_session.link.Port() ? 1 : 0;
  }
  if (!LinkConfig().AdviceSession) return 0;
  SetLinkMode(g_session.savedMode);
  SetLinkSpeedIndex(g_session.savedSpeed);
  LinkConfig().AdviceSession = 0;
  // An ordinary close without a port skips the connection; a negative argument closes it
  // regardless.
  if (g_session.link.Port() || open < 0) SetCommSession(owner, kSessionClose);
  g_session.link.SetPort(nullptr);
  return 0;
}

int AdviceSessionActive() { return LinkConfig().AdviceSession; }

BusLink* AdviceSessionLink() { return &g_session.link; }

// Returns 1 if the stations match the plan, 2 if there are more than planned, -1 to -4 for the
// first group with a planned station missing, in the order kind0, kind1, bus, scanners. A cancel
// also gives -4. If all four masks come in empty, they are filled with what was found and the
// result is 1.
int AdviceCheckInventory(BusLink& link, WindowRef owner, uint32_t* kind0, uint32_t* kind1, uint32_t* bus,
                         uint32_t* scanners) {
  int sending = 0;
  uint32_t meters;
  {
    // The meters' search shows its progress where it can take long (a
    // remote link); its cancel ends the check as a stop at a question does.
    BusSearch search(link, false);
    meters = static_cast<uint32_t>(AkkuDetectUnits(link, 8, &sending)) & 0x7FFF;
    if (!search.GoesOn()) return -4;
  }
  const uint32_t scannerUnits = static_cast<uint32_t>(AkkuDetectUnits(link, -1, nullptr));
  const uint32_t units = static_cast<uint32_t>(AkkuDetectUnits(link, 0, nullptr));
  if (sending) {
    if (LinkMessage(owner, kMbOkCancel | kMbIconError, kMsgStillSending) == kIdCancel) return -4;
    for (int a = 1; a <= 10; ++a)
      if ((meters >> (a - 1)) & 1) SetSendMode(link, a, 0);
  }
  // Each unit found is asked once more on its own: its generation decides
  // the kind it serves.
  uint32_t first = 0, second = 0;
  // A unit that does not answer this second request lands in neither mask, so a planned one is
  // then reported as missing.
  for (int u = 1; u <= 15; ++u) {
    if (!((units >> (u - 1)) & 1)) continue;
    uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
    if (AkkuTransact(link, u, 3, 0, request, answer) != 1) continue;
    (answer[4] >= 2 ? second : first) |= 1u << u;
  }
  // The searches put address 1 in bit 0, the plan puts slot 1 in bit 1, hence the shift by one.
  const uint32_t found[4] = {first, second, meters << 1, scannerUnits << 1};
  uint32_t* given[4] = {kind0, kind1, bus, scanners};
  if (!*kind0 && !*kind1 && !*bus && !*scanners) {
    for (int i = 0; i < 4; ++i) *given[i] = found[i];
    return 1;
  }
  bool same = true;
  for (int i = 0; i < 4; ++i) same = same && *given[i] == found[i];
  if (same) return 1;
  // Missing stations take precedence over surplus ones. With slots 1 and 2 planned as kind0 (0x6)
  // and only slot 1 found (0x2), 0x4 remains and the result is -1.
  for (int i = 0; i < 4; ++i)
    if (*given[i] & ~found[i]) return -(i + 1);
  return 2;
}

int AdviceSetUnitMode(BusLink& link, int unit, int value, bool newGeneration) {
  uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
  int speed = 0;
  // A newer unit takes the mode in byte 6, next to a value in byte 5 that is read first and
  // written back unchanged. An older one takes the mode in byte 5.
  if (newGeneration) {
    if (AkkuTransact(link, unit, 5, 12, request, answer) != 1) return 0;
    speed = answer[5];
    request[5] = static_cast<uint8_t>(speed);
    request[6] = static_cast<uint8_t>(value);
  } else {
    request[5] = static_cast<uint8_t>(value);
    request[6] = 0;
  }
  return AkkuTransact(link, unit, 4, 12, request, answer) == 1 ? 1 : 0;
}

int AdviceSetUnitRate(BusLink& link, int unit, int rate) {
  uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
  request[5] = static_cast<uint8_t>(rate);
  if (AkkuTransact(link, unit, 4, 2, request, answer) != 1) return 0;
  // The second request uses a frame of its own, so the rate byte is not sent again. If it fails
  // the result is 0, although the rate request itself was answered.
  uint8_t zero[kAkkuFrame] = {};
  return AkkuTransact(link, unit, 4, 3, zero, answer) == 1 ? 1 : 0;
}

// The result of the request is dropped, so a unit that does not answer goes unreported.
void AdviceStartUnit(BusLink& link, int unit) {
  uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
  AkkuTransact(link, unit, 6, 15, request, answer);
}

void AdviceStartUnits(BusLink& link) {
  uint8_t request[kAkkuFrame] = {}, answer[kAkkuFrame] = {};
  // Sent once to address 0 instead of to each unit in turn; here too the result is ignored.
  AkkuTransact(link, 0, 8, 0, request, answer);
}

// Returns 0 for an invalid plan, a Cancel or a failure. A 1 means the questions were gone through,
// not that anything was sent: answering No to each also gives 1.
int AdviceProgramPlan(const AdvicePlan& plan, bool memory, bool modem, WindowRef owner) {
  if (!plan.Valid) return 0;
  return memory ? ProgramMemoryMode(plan, modem, owner) : ProgramLiveMode(plan, modem, owner);
}
