#include "acquisition/driver_setup.h"

#include "acquisition/acq_session.h"
#include "acquisition/bus_port.h"
#include "acquisition/link_state.h"
#include "common/platform.h"
#include "common/text_ids.h"
#include "core/shell/trace_log.h"
#include "protocols/akku_protocol.h"

namespace {

using EconIFn = int(VT_STDCALL*)(WindowRef, void*, void*, void*, int, ComPort*, void*);
using EconKFn = int(VT_STDCALL*)(WindowRef, void*, int, ComPort*, int32_t*, int32_t*, void*, void*);
using EconOFn = int(VT_STDCALL*)(WindowRef, void*, int, int32_t*, void*);
using EconRFn = void(VT_STDCALL*)(WindowRef, void*, int, void*, int32_t*);
// AUTOSETUP (letter, port code, link or none, speed index, device, path, text callback).
using AutoSetupFn = int(VT_STDCALL*)(int, int, ComPort*, int, int, const char*, void*);

template <typename Fn>
Fn Proc(const char* name) {
  return reinterpret_cast<Fn>(DriverProc(name));
}

bool Demo() { return Links().DemoMode() != 0; }

}  // namespace

// Turns the library's result round: its 0 for success becomes 1, and every failure shows a message
// and gives 0.
int AutoSetupRead(int letter, int device, const char* outputPath) {
  auto autoSetup = Proc<AutoSetupFn>("AUTOSETUP");
  if (!DriverHost().Module || !autoSetup) {
    // Only the family K library carries the unattended read-out.
    char name[16];
    DriverFileName(kLinkFamilyK, name, sizeof name);
    LinkMessage(nullptr, kMbOk, text_id::kDriverLibraryWrong, name);
    return 0;
  }
  WindowRef main = Links().MainWindow();
  void* loadString = Links().LoadStringCallback();
  const int speed = DevbdSpeeds()[1];
  int result;
  if (LinkConnectionType() != kConnectionDirect) {
    Tescik("TSL AUTO %c\r\n", letter);
    if (!SetCommSession(main, kSessionDriverDialog)) {
      SetCommSession(main, kSessionClose);
      LinkMessage(nullptr, kMbOk | kMbIconError, text_id::kLinkRemoteNotOpened);
      return 0;
    }
    // The link stays open for the rest of the run; the program's end closes it.
    result =
        autoSetup(letter, RemotePortCode(), SlotPort(LinkComIndex()), speed, device, outputPath, loadString);
  } else {
    result = autoSetup(letter, LinkComIndex(), nullptr, speed, device, outputPath, loadString);
  }
  // Code 3 has no case of its own and gets the general failure message, like any unlisted code.
  switch (result) {
    case 0: return 1;
    // The port index counts from 0 but is shown from 1, so index 2 reads as port 3.
    case 1: LinkMessage(nullptr, kMbOk, text_id::kLinkPortNotOpened, LinkComIndex() + 1); break;
    case 2: LinkMessage(nullptr, kMbOk, text_id::kLinkNoMeters); break;
    case 4: LinkMessage(nullptr, kMbOk, text_id::kAutoSetupWriteError, outputPath); break;
    case 5: LinkMessage(nullptr, kMbOk, text_id::kAutoSetupFileError, outputPath); break;
    default: LinkMessage(nullptr, kMbOk, text_id::kAutoSetupFailed, outputPath); break;
  }
  return 0;
}

void DrvEconEntry() {
  int family = LinkFamily();
  if (family == kLinkFamilyA) return;
  WindowRef main = Links().MainWindow();
  void* loadString = Links().LoadStringCallback();
  void* fileName = Links().FileNameCallback();
  void* dialogTip = Links().DialogTipCallback();
  bool remote = LinkConnectionType() != kConnectionDirect;
  bool demo = Demo();

  // Families I and K work on an already opened remote link.
  bool linkOpened = false;
  ComPort* link = nullptr;
  // Demonstration mode never opens a link, even when a remote connection is set.
  if (!demo && remote && (family == kLinkFamilyI || family == kLinkFamilyK)) {
    if (!SetCommSession(main, kSessionDriverDialog)) {
      SetCommSession(main, kSessionClose);
      LinkMessage(main, kMbOk | kMbIconError, text_id::kLinkRemoteNotOpened);
      return;
    }
    linkOpened = true;
    link = SlotPort(LinkComIndex());
  }

  // The early returns all lie above this line, so each call with 1 is paired with the call with 0
  // after the switch.
  Links().FloatingPointGuard(1);
  switch (family) {
    case kLinkFamilyI:
      if (auto econ = Proc<EconIFn>("ECONENTRY")) {
        if (demo) {
          econ(main, loadString, nullptr, fileName, -1, nullptr, dialogTip);
        } else if (linkOpened) {
          econ(main, loadString, reinterpret_cast<void*>(&Set64in75), fileName, RemotePortCode(), link,
               dialogTip);
        } else {
          int index = econ(main, loadString, reinterpret_cast<void*>(&Set64in75), fileName, LinkComIndex(),
                           nullptr, dialogTip);
          SetLinkComIndex(index);
        }
      }
      break;
    case kLinkFamilyK:
      if (auto econ = Proc<EconKFn>("ECONENTRY")) {
        if (demo) {
          // The demonstration dialog gets no address table and no callback for it, but it still
          // works on the real speed entry.
          econ(main, loadString, -2, nullptr, &DevbdSpeeds()[1], nullptr, nullptr, dialogTip);
        } else {
          int code = linkOpened ? RemotePortCode() : LinkComIndex();
          int index = econ(main, loadString, code, link, &DevbdSpeeds()[1], AdrTab(),
                           reinterpret_cast<void*>(&SetAdrTabExt), dialogTip);
          // On a remote link the library was given a code such as 1000, not a port index, so its
          // answer must not replace the stored index. A negative answer leaves the index alone
          // too.
          if (!linkOpened && index >= 0) SetLinkComIndex(index);
        }
      }
      break;
    case kLinkFamilyO:
      if (auto econ = Proc<EconOFn>("ECONENTRY")) {
        if (demo) {
          econ(main, loadString, -1, &DevbdSpeeds()[2], dialogTip);
        } else {
          SetLinkComIndex(econ(main, loadString, LinkComIndex(), &DevbdSpeeds()[2], dialogTip));
        }
      }
      break;
    case kLinkFamilyR:
      if (auto econ = Proc<EconRFn>("ECONENTRY"))
        econ(main, loadString, demo ? -1 : 0, fileName, demo ? nullptr : SelComList());
      break;
    default: break;
  }
  Links().FloatingPointGuard(0);
  if (linkOpened) SetCommSession(main, kSessionClose);
}

// The family I driver's adapter callback

extern "C" int VT_STDCALL Set64in75(int comIndex, int mode) {
  if (mode == 1) {
    int linkMode = LinkMode();
    int speed = LinkSpeedIndex();
    // The -1 marks "nothing chosen" while the dialog runs. With index 3 saved, a dialog that
    // leaves -1 brings back 3, while one that sets 5 keeps 5; the link mode is put back in either
    // case.
    SetLinkSpeedIndex(-1);
    SetLinkMode(kLinkModeAdapter);
    Links().RunAdapterSetupDialog(Links().FocusWindow());
    // A line speed that the adapter set-up chose stays.
    if (LinkSpeedIndex() < 0) SetLinkSpeedIndex(speed);
    SetLinkMode(linkMode);
    return LinkComIndex();
  }
  if (mode != 0 && mode != 2) return 0;
  bool direct = LinkConnectionType() == kConnectionDirect;
  WindowRef owner = Links().FocusWindow();
  // The library's port index counts only on a direct connection, and it stays selected afterwards;
  // a remote link keeps using its own slot.
  if (direct) SetLinkComIndex(comIndex);
  SetCommSession(owner, kSessionMeasure);
  int result = 0;
  // The outcome of opening shows only here: without a port in the slot the result stays 0 in both
  // modes.
  if (ComPort* port = SlotPort(LinkComIndex())) {
    // The adapter protocol on the connection's port: the units that answer
    // the identify broadcast, and those that took every clock write.
    ComBusLink link(port);
    int sending = 0;
    // Mode 0 asks whether any unit answered. Mode 2 sets the clocks and succeeds only if every
    // unit found took the write: 3 found and 2 set gives 0, while none found counts as success.
    const int units = AkkuDetectUnits(link, 0, &sending);
    if (mode == 0)
      result = units != 0 ? 1 : 0;
    else
      result = units == 0 ? 1 : (AkkuSetClocks(link) == units ? 1 : 0);
  }
  // A remote session was opened by DrvEconEntry and is still in use by the library's dialog, so
  // closing it is left to that function.
  if (direct) SetCommSession(owner, kSessionClose);
  return result;
}
