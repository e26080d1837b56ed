// The linearisation tables' services in the program: message boxes by text
// id and the run state that decides whether a message waits for the main
// timer.
#include <windows.h>

#include <cstring>

#include "acquisition/lut_tables.h"
#include "acquisition/win/lut_host_win.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"

namespace {

// Connects the linearisation tables with the running program. Message kinds become Windows box
// styles and the buttons become three answers, while the recording state supplies Busy and the
// name for special data. InstallLutHost registers the one static object, and LutTimerStep shows a
// mismatch message once it is marked as waiting.
class ProgramLutHost : public LutHost {
 public:
  int Message(WindowRef parent, int id, int kind, const char* a1, const char* a2) override {
    UINT type = MB_OK | MB_ICONERROR;
    switch (kind) {
      case kLutMsgWarning: type = MB_OK | MB_ICONWARNING; break;
      case kLutMsgInfo: type = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL; break;
      case kLutMsgYesNo: type = MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL; break;
      case kLutMsgYesNoCancel: type = MB_YESNOCANCEL | MB_ICONQUESTION; break;
      default: break;
    }
    const char* x = a1 ? a1 : "";
    const char* y = a2 ? a2 : "";
    const int answer = MsgBoxId(static_cast<HWND>(parent), type, id, x, y);
    // OK counts as Yes. Whatever is neither Yes, OK nor No counts as Cancel, including a box that
    // could not be shown.
    if (answer == IDYES || answer == IDOK) return kLutAnswerYes;
    if (answer == IDNO) return kLutAnswerNo;
    return kLutAnswerCancel;
  }
  int Busy() override { return Recording().state != 0; }
  const char* SpecialDataName() override {
    if (Recording().state == 0) return nullptr;
    // A negative type has no entry to look up, so the signature test is skipped; bNum above 1 can
    // still give "FFT".
    if (Recording().type >= 0) {
      const char* sig = MdfType(Recording().type).Signature;
      if (sig && (!strcmp(sig, "UPZF300") || !strcmp(sig, "UPZF400") || !strcmp(sig, "UPZF410"))) return "PDA";
    }
    return Recording().bNum > 1 ? "FFT" : nullptr;
  }
};
ProgramLutHost g_lutHost;

}  // namespace

void InstallLutHost() { SetLutHost(&g_lutHost); }

void LutTimerStep() {
  if (LutMessages().LutMsgState == 1) ShowLutMismatch();
}
