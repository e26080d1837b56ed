// Drives a modal dialog of this thread from inside its own message loop, as a
// user would: a thread timer runs the test's script once the dialog is up, and
// a hook answers every message box that opens meanwhile and keeps its text.
#pragma once

#include <windows.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/shell/win/ui_win.h"

namespace vt_test {

class ModalDriver {
 public:
  // Result of Run when the script left the dialog open.
  static constexpr INT_PTR kLeftOpen = -7;

  ModalDriver() {
    active_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &ModalDriver::AfterMessage, nullptr, GetCurrentThreadId());
  }
  ~ModalDriver() {
    UnhookWindowsHookEx(hook_);
    active_ = nullptr;
  }

  // Answers for the coming message boxes, in order; IDOK when none is left.
  std::deque<int> answers;
  // The texts of the message boxes shown so far.
  std::vector<std::string> boxes;

  // open() shows the modal dialog (and returns its result); script runs once
  // the dialog is up and must end it.
  INT_PTR Run(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script) {
    dialog_ = nullptr;
    script_ = script;
    UINT_PTR start = SetTimer(nullptr, 0, 10, &ModalDriver::StartScript);
    INT_PTR result = open();
    KillTimer(nullptr, start);
    if (guard_) KillTimer(nullptr, guard_);
    guard_ = 0;
    if (leftOpen_) result = kLeftOpen;
    leftOpen_ = false;
    return result;
  }

  HWND dialog() const { return dialog_; }

 private:
  static std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
  }

  // The longest static text of a message box is its message.
  static BOOL CALLBACK CollectText(HWND child, LPARAM lp) {
    auto* text = reinterpret_cast<std::string*>(lp);
    if (_stricmp(ClassOf(child).c_str(), "Static") != 0) return TRUE;
    char buffer[1024] = "";
    GetWindowTextA(child, buffer, sizeof buffer);
    if (strlen(buffer) > text->size()) *text = buffer;
    return TRUE;
  }

  static LRESULT CALLBACK AfterMessage(int code, WPARAM wp, LPARAM lp) {
    auto* msg = reinterpret_cast<CWPRETSTRUCT*>(lp);
    ModalDriver* self = active_;
    if (code == HC_ACTION && self && msg->message == WM_INITDIALOG && ClassOf(msg->hwnd) == "#32770") {
      if (!self->dialog_) {
        self->dialog_ = msg->hwnd;
      } else if (msg->hwnd != self->dialog_) {
        std::string text;
        EnumChildWindows(msg->hwnd, &ModalDriver::CollectText, reinterpret_cast<LPARAM>(&text));
        self->boxes.push_back(text);
        int answer = IDOK;
        if (!self->answers.empty()) {
          answer = self->answers.front();
          self->answers.pop_front();
        }
        PostMessageA(msg->hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
      }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  // The script starts once the dialog shows, as a user would see it.
  static void CALLBACK StartScript(HWND, UINT, UINT_PTR id, DWORD) {
    ModalDriver* self = active_;
    if (!self || !self->dialog_ || !IsWindowVisible(self->dialog_)) return;
    KillTimer(nullptr, id);
    self->script_(self->dialog_);
    // A script that forgot to close the dialog must not hang the test.
    self->guard_ = SetTimer(nullptr, 0, 3000, &ModalDriver::EndLeftOpen);
  }

  static void CALLBACK EndLeftOpen(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    ModalDriver* self = active_;
    if (!self) return;
    self->guard_ = 0;
    if (self->dialog_ && IsWindow(self->dialog_)) {
      self->leftOpen_ = true;
      EndDialog(self->dialog_, kLeftOpen);
    }
  }

  static inline ModalDriver* active_ = nullptr;
  HHOOK hook_ = nullptr;
  HWND dialog_ = nullptr;
  UINT_PTR guard_ = 0;
  bool leftOpen_ = false;
  std::function<void(HWND)> script_;
};

// Control helpers.
inline void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
inline void Command(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
inline std::string Text(HWND dialog, int id) {
  char buffer[512] = "";
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}
// The dialog's caption without the program caption that SetDialogTitle puts
// in front.
inline std::string Caption(HWND dialog) {
  char buffer[200] = "";
  GetWindowTextA(dialog, buffer, sizeof buffer);
  std::string caption = buffer;
  const std::string program = std::string(ProgramCaption()) + " ";
  return caption.compare(0, program.size(), program) == 0 ? caption.substr(program.size()) : caption;
}
inline void SetText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}
inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
inline bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
inline bool Shown(HWND dialog, int id) {
  return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace vt_test
