#pragma once
// The dialogs Velmor shows for the home site's alert, confirm, prompt and
// "leave this page?", titled with the product's name rather than a page
// address.

#include <windows.h>

#include <optional>
#include <string>

#include "shell/policy/script_dialogs.h"

namespace shell::webview2 {

struct ScriptDialogContent {
  policy::ScriptDialogKind kind = policy::ScriptDialogKind::kAlert;
  std::wstring title;
  std::wstring message;
  std::wstring text;  // a prompt's initial text
};

// Modal over `owner`. The user's answer: the prompt's text for a prompt, ""
// for the others; nullopt when the user cancelled.
std::optional<std::wstring> show_script_dialog(HWND owner, const ScriptDialogContent& content);

}  // namespace shell::webview2
