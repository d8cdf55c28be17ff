#pragma once
// Answers the next dialog this process shows, from a thread of its own, as
// a user would: reads what it says, types into its edit field if asked, and
// presses a button. Whatever dialog comes is answered, so a wrong one fails
// the test's checks instead of waiting for a user forever.

#include <windows.h>

#include <string>
#include <thread>

#include "own_window.h"

namespace velmor::wine_test {

class DialogAnswerer {
 public:
  // `button`: IDOK or IDCANCEL; `typed`: put in the edit field first, if any.
  DialogAnswerer(int button, std::wstring typed = {}) : button_(button), typed_(std::move(typed)) {
    thread_ = std::thread([this] { answer(); });
  }
  ~DialogAnswerer() {
    if (thread_.joinable()) thread_.join();
  }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // Waits for the answer; what was seen is read after it.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool seen = false;
  std::wstring title;
  std::wstring texts;       // every static text, joined by newlines
  std::wstring edit_text;   // the edit field's text as shown, before typing
  std::wstring ok_button;     // the labels of the IDOK and IDCANCEL buttons
  std::wstring cancel_button;

 private:
  static constexpr int kEditId = 100;

  static HWND find_dialog() { return find_own_window(L"#32770"); }

  static std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  void answer() {
    HWND dialog = nullptr;
    for (int waited = 0; waited < 200 && dialog == nullptr; ++waited) {
      Sleep(50);
      dialog = find_dialog();
    }
    if (dialog == nullptr) return;
    seen = true;
    title = text_of(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t class_name[16] = {};
      GetClassNameW(child, class_name, 16);
      if (_wcsicmp(class_name, L"Static") == 0 && GetWindowTextLengthW(child) > 0) {
        texts += (texts.empty() ? L"" : L"\n") + text_of(child);
      }
    }
    if (HWND ok = GetDlgItem(dialog, IDOK)) ok_button = text_of(ok);
    if (HWND cancel = GetDlgItem(dialog, IDCANCEL)) cancel_button = text_of(cancel);
    if (HWND edit = GetDlgItem(dialog, kEditId)) {
      edit_text = text_of(edit);
      if (!typed_.empty()) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed_.c_str()));
    }
    // As a click on the button: the dialog's own thread handles it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button_)));
  }

  int button_;
  std::wstring typed_;
  std::thread thread_;
};

}  // namespace velmor::wine_test
