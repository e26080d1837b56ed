#include "acquisition/driver_setup.h"

#include "acquisition/acq_session.h"
#include "acquisition/link_state.h"
#include "common/platform.h"
#include "common/text_ids.h"

namespace {

using EconIFn = int(VT_STDCALL*)(WindowRef, void*, void*, void*, int, ComPort*, void*);
using EconKFn = int(VT_STDCALL*)(WindowRef, void*, int, ComPort*, int32_t*, int32_t*, void*, void*);
using EconOFn = int(VT_STDCALL*)(WindowRef, void*, int, int32_t*, void*);
using EconRFn = void(VT_STDCALL*)(WindowRef, void*, int, void*, int32_t*);

template <typename Fn>
Fn Proc(const char* name) {
  return reinterpret_cast<Fn>(DriverProc(name));
}

bool Demo() { return Links().DemoMode() != 0; }

}  // namespace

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
  if (!demo && remote && (family == kLinkFamilyI || family == kLinkFamilyK)) {
    if (!SetCommSession(main, kSessionDriverDialog)) {
      SetCommSession(main, kSessionClose);
      LinkMessage(main, kMbOk | kMbIconError, text_id::kLinkRemoteNotOpened);
      return;
    }
    linkOpened = true;
    link = SlotPort(LinkComIndex());
  }

  Links().FloatingPointGuard(1);
  switch (family) {
    case kLinkFamilyI:
      if (auto econ = Proc<EconIFn>("ECONENTRY")) {
        if (demo) {
          econ(main, loadString, nullptr, fileName, -1, nullptr, dialogTip);
        } else if (linkOpened) {
          econ(main, loadString, reinterpret_cast<void*>(&Set64in75), fileName, RemotePortCode(), link, dialogTip);
        } else {
          int index =
              econ(main, loadString, reinterpret_cast<void*>(&Set64in75), fileName, LinkComIndex(), nullptr, dialogTip);
          SetLinkComIndex(index);
        }
      }
      break;
    case kLinkFamilyK:
      if (auto econ = Proc<EconKFn>("ECONENTRY")) {
        if (demo) {
          econ(main, loadString, -2, nullptr, &DevbdSpeeds()[1], nullptr, nullptr, dialogTip);
        } else {
          int code = linkOpened ? RemotePortCode() : LinkComIndex();
          int index = econ(main, loadString, code, link, &DevbdSpeeds()[1], AdrTab(),
                           reinterpret_cast<void*>(&SetAdrTabExt), dialogTip);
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
      if (auto econ = Proc<EconRFn>("ECONENTRY")) econ(main, loadString, demo ? -1 : 0, fileName, demo ? nullptr : SelComList());
      break;
    default:
      break;
  }
  Links().FloatingPointGuard(0);
  if (linkOpened) SetCommSession(main, kSessionClose);
}

// The family I driver's adapter callback

extern "C" int VT_STDCALL Set64in75(int comIndex, int mode) {
  if (mode == 1) {
    int linkMode = LinkMode();
    int speed = LinkSpeedIndex();
    SetLinkSpeedIndex(-1);
    SetLinkMode(kLinkModeAdapter);
    Links().RunAdapterSetupDialog(Links().FocusWindow());
    SetLinkSpeedIndex(speed);
    SetLinkMode(linkMode);
    return LinkComIndex();
  }
  if (mode != 0 && mode != 2) return 0;
  bool direct = LinkConnectionType() == kConnectionDirect;
  WindowRef owner = Links().FocusWindow();
  if (direct) SetLinkComIndex(comIndex);
  SetCommSession(owner, kSessionMeasure);
  int result = 0;
  if (ComPort* port = SlotPort(LinkComIndex())) {
    int units = Links().AkkuDetectUnits(port);
    if (mode == 0)
      result = units >= 1 ? 1 : 0;
    else
      result = units == 0 ? 1 : (Links().AkkuSetClocks(port) == units ? 1 : 0);
  }
  if (direct) SetCommSession(owner, kSessionClose);
  return result;
}
