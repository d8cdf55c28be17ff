/*
 * Shows one script dialog and blocks until the user has answered it. Alert and confirm go to a
 * system message box; the other kinds get a dialog template built in memory and run modally. The
 * controls that template creates for the message and for a prompt's field start empty, and the
 * dialog procedure fills them from the caller's content. It hands the typed text back through a
 * state struct on the caller's stack, while the button that closed the dialog decides between an
 * answer and nullopt.
 */
#include "shell/webview2/script_dialog_window.h"

#include <cstdint>
#include <vector>

namespace shell::webview2 {
namespace {

// Control ids share one number space with the buttons' IDOK (1) and IDCANCEL (2), so they must
// stay clear of those.
constexpr WORD kEditId = 100;
constexpr WORD kMessageId = 101;

// An in-memory dialog template (DLGTEMPLATE followed by its items), built
// word by word: the prompt needs a text field, which no message box has.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& title, short width, short height) {
    DLGTEMPLATE header{};
    // DS_SETFONT makes the system read a point size and a typeface name right after the title, so
    // the flag and those words must change together.
    header.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    header.cx = width;
    header.cy = height;
    append(&header, sizeof header);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    append_text(title);
    words_.push_back(9);  // point size
    append_text(L"Segoe UI");
  }

  void add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const std::wstring& text) {
    // Every item must start on a DWORD boundary, which is an even index here: after 31 words one
    // zero is added and the item starts at index 32.
    if (words_.size() % 2 != 0) words_.push_back(0);  // DWORD alignment
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    append(&item, sizeof item);
    // 0xffff says that the next word is a predefined class atom, not the first letter of a class
    // name.
    words_.push_back(0xffff);
    words_.push_back(atom);
    append_text(text);
    words_.push_back(0);  // no creation data
    ++items_;
  }

  const DLGTEMPLATE* get() {
    // The item count is only known now. The pointer is into the vector, so a later add may
    // invalidate it.
    reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit = items_;
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  void append(const void* data, std::size_t bytes) {
    const auto* begin = static_cast<const WORD*>(data);
    words_.insert(words_.end(), begin, begin + bytes / sizeof(WORD));
  }
  void append_text(const std::wstring& text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }

  std::vector<WORD> words_;
  WORD items_ = 0;
};

struct PromptState {
  const ScriptDialogContent* content;
  std::wstring answer;
};

INT_PTR CALLBACK answer_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // Messages that arrive before this one find a null state, so only code that runs after it
      // may use the pointer.
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      state = reinterpret_cast<PromptState*>(lparam);
      SetDlgItemTextW(dialog, kMessageId, state->content->message.c_str());
      if (GetDlgItem(dialog, kEditId) != nullptr) SetDlgItemTextW(dialog, kEditId, state->content->text.c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        const HWND edit = GetDlgItem(dialog, kEditId);
        if (edit == nullptr) {
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        // The extra character is for the terminator, and the count actually copied trims it: "abc"
        // gives a buffer of 4, then a string of 3. An empty field gives an empty answer, not a
        // cancel.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        state->answer = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

}  // namespace

std::optional<std::wstring> show_script_dialog(HWND owner, const ScriptDialogContent& content) {
  using policy::ScriptDialogKind;
  if (content.kind == ScriptDialogKind::kAlert || content.kind == ScriptDialogKind::kConfirm) {
    const UINT buttons = content.kind == ScriptDialogKind::kAlert ? MB_OK : MB_OKCANCEL;
    const int answer = MessageBoxW(owner, content.message.c_str(), content.title.c_str(), buttons | MB_ICONINFORMATION);
    if (answer == IDOK) return std::wstring();
    return std::nullopt;
  }
  // A prompt needs a text field and "leave?" its own answers, which no
  // message box has. Escape and the close box answer Cancel: stay.
  const bool prompt = content.kind == ScriptDialogKind::kPrompt;
  DialogTemplate dialog(content.title, 240, prompt ? 92 : 74);
  dialog.add(SS_LEFT, 8, 8, 224, 36, kMessageId, kStaticAtom, L"");
  if (prompt) dialog.add(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 48, 224, 14, kEditId, kEditAtom, L"");
  // Both layouts end 8 units above the bottom edge: 70 + 14 + 8 = 92 with the text field, 52 + 14
  // + 8 = 74 without.
  const short buttons_y = prompt ? 70 : 52;
  dialog.add(BS_DEFPUSHBUTTON | WS_TABSTOP, 128, buttons_y, 50, 14, IDOK, kButtonAtom,
             prompt ? std::wstring(L"OK") : content.leave_label);
  dialog.add(BS_PUSHBUTTON | WS_TABSTOP, 182, buttons_y, 50, 14, IDCANCEL, kButtonAtom,
             prompt ? std::wstring(L"Cancel") : content.stay_label);
  PromptState state{&content, {}};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, answer_procedure,
                                                 reinterpret_cast<LPARAM>(&state));
  // A dialog that could not be created returns 0 or -1 and so counts as cancelled.
  if (result != IDOK) return std::nullopt;
  return state.answer;
}

}  // namespace shell::webview2
