#pragma once
// The dialogs Velmor shows for the home site's alert, confirm, prompt and
// "leave?" question, titled with the product's name rather than a page
// address; the question's words and answers are the shell's
// (policy::decide_script_dialog), never the runtime's.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/policy/script_dialogs.h"

namespace shell::webview2 {

struct ScriptDialogContent {
  policy::ScriptDialogKind kind = policy::ScriptDialogKind::kAlert;
  std::wstring title;
  std::wstring message;  // for "leave?": the question
  std::wstring text;  // a prompt's initial text
  // "leave?" only: the answers, leaving first.
  std::wstring leave_label;
  std::wstring stay_label;
};

// Modal over `owner`. The user's answer: the prompt's text for a prompt, ""
// for the others; nullopt when the user cancelled (for "leave?": stays).
std::optional<std::wstring> show_script_dialog(HWND owner, const ScriptDialogContent& content);

}  // namespace shell::webview2
