// Answers the message boxes that code under test shows on this thread, as a
// user would: a hook sees each box come up, keeps its caption and message
// and presses the next answer (IDOK when none is left).
#pragma once

#include <windows.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace vt_test {

class BoxAnswers {
 public:
  struct Box {
    std::string caption;
    std::string text;
    std::vector<int> controls;  // the ids of its controls, in window order
    bool Has(int id) const {
      for (int c : controls)
        if (c == id) return true;
      return false;
    }
  };
  std::deque<int> answers;
  std::vector<Box> boxes;

  BoxAnswers() {
    active_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &BoxAnswers::AfterMessage, nullptr, GetCurrentThreadId());
  }
  ~BoxAnswers() {
    UnhookWindowsHookEx(hook_);
    active_ = nullptr;
  }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

 private:
  // The longest static text of a message box is its message.
  static BOOL CALLBACK CollectText(HWND child, LPARAM lp) {
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") != 0) return TRUE;
    char buffer[1024] = "";
    GetWindowTextA(child, buffer, sizeof buffer);
    auto* text = reinterpret_cast<std::string*>(lp);
    if (strlen(buffer) > text->size()) *text = buffer;
    return TRUE;
  }

  static BOOL CALLBACK CollectId(HWND child, LPARAM lp) {
    reinterpret_cast<std::vector<int>*>(lp)->push_back(GetDlgCtrlID(child));
    return TRUE;
  }

  static LRESULT CALLBACK AfterMessage(int code, WPARAM wp, LPARAM lp) {
    auto* msg = reinterpret_cast<CWPRETSTRUCT*>(lp);
    BoxAnswers* self = active_;
    char name[32] = "";
    if (code == HC_ACTION && self && msg->message == WM_INITDIALOG && GetClassNameA(msg->hwnd, name, sizeof name) &&
        strcmp(name, "#32770") == 0) {
      Box box;
      char caption[256] = "";
      GetWindowTextA(msg->hwnd, caption, sizeof caption);
      box.caption = caption;
      EnumChildWindows(msg->hwnd, &BoxAnswers::CollectText, reinterpret_cast<LPARAM>(&box.text));
      EnumChildWindows(msg->hwnd, &BoxAnswers::CollectId, reinterpret_cast<LPARAM>(&box.controls));
      self->boxes.push_back(box);
      int answer = IDOK;
      if (!self->answers.empty()) {
        answer = self->answers.front();
        self->answers.pop_front();
      }
      PostMessageA(msg->hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  static inline BoxAnswers* active_ = nullptr;
  HHOOK hook_ = nullptr;
};

}  // namespace vt_test
