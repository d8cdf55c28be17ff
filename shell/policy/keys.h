#pragma once
// The keys and mouse buttons a user reaches for in a browser window, and
// what each one does in ours. One table for every engine; an engine that
// already binds the same keys itself (WebView2's browser accelerator keys)
// does not consult it.
//
//   key                                 | action
//   ------------------------------------+-------------------------
//   F5, Ctrl+R, Reload key              | reload
//   Shift+F5, Ctrl+F5, Ctrl+Shift+R     | reload bypassing the cache
//   Alt+Left, Back key, mouse button 8  | back
//   Alt+Right, Forward key, button 9    | forward
//   Ctrl+F, Find key                    | find in page
//   F3, Ctrl+G                          | next match (opens the find bar)
//   Shift+F3, Ctrl+Shift+G              | previous match (opens the find bar)
//   F6                                  | focus: page, each bar in turn, page
//   Shift+F6                            | the same, backwards
//   Ctrl+P                              | print
//   Ctrl+Z                              | undo
//   Ctrl+Shift+Z, Ctrl+Y                | redo
//   F11                                 | the window fullscreen, or back
//
// Modifiers must match exactly (Ctrl+Alt+R is not reload), so that
// shortcuts of the desktop and of input methods pass through. Zoom keys are
// deliberately absent: zooming stays off.

#include <cstdint>
#include <optional>

namespace shell::policy {

enum class KeyAction {
  kReload,
  kReloadBypassingCache,
  kBack,
  kForward,
  kFind,
  kFindNext,
  kFindPrevious,
  kNextPane,
  kPreviousPane,
  kPrint,
  kUndo,
  kRedo,
  kToggleFullscreen,
};

// The keys the table knows, independent of any toolkit's key codes.
// Letters are the letter whatever the Shift and Caps Lock state.
enum class Key {
  kF3,
  kF5,
  kF6,
  kF11,
  kLeft,
  kRight,
  kLetterF,
  kLetterG,
  kLetterP,
  kLetterR,
  kLetterY,
  kLetterZ,
  // Dedicated keys of multimedia keyboards.
  kBrowserBack,
  kBrowserForward,
  kBrowserRefresh,
  kBrowserSearch,
};

struct Modifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  // Super / Windows / Command: never part of a browser key here.
  bool super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyPress {
  Key key;
  Modifiers modifiers;
};

// What the key does; nothing when it is not a browser key.
std::optional<KeyAction> key_action(const KeyPress& press);

// The extra mouse buttons, numbered as X11 and GDK number them (Windows'
// XBUTTON1 and XBUTTON2).
inline constexpr std::uint32_t kMouseButtonBack = 8;
inline constexpr std::uint32_t kMouseButtonForward = 9;

// Whether the page keeps a browser key it had first (as in Chromium):
//
//   action          focus in an editable element   the page's preventDefault   the page keeps it
//   back, forward   yes                            any                         yes
//   any             —                              yes                         yes
//   any             no                             no                          no
//
// An editable element: a text field, a text area, a select, or content the
// page made editable; Alt+arrows move through its text there.
struct PageKeyUse {
  bool editable_focused = false;
  bool default_prevented = false;
};
bool page_keeps_key(KeyAction action, const PageKeyUse& use);

// What a mouse button does before the page sees it; nothing for the
// buttons that belong to the page.
std::optional<KeyAction> mouse_button_action(std::uint32_t button);

}  // namespace shell::policy
