/*
 * Turns key presses and extra mouse buttons into browser actions by plain comparison, keeping no
 * state between calls. key_action and mouse_button_action name an action; page_keeps_key takes
 * such an action and tells whether the page's own use of the key wins over it.
 */
#include "shell/policy/keys.h"

#include <array>

namespace shell::policy {
namespace {

struct Binding {
  Key key;
  Modifiers modifiers;
  KeyAction action;
};

// Fields left out of the initializer stay false, so kCtrl also demands that shift, alt and super
// are up.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};

// Each pair of key and modifiers appears once, so row order does not matter; a second row with the
// same pair would never be reached.
constexpr std::array kBindings{
    Binding{Key::kF5, kNone, KeyAction::kReload},
    Binding{Key::kLetterR, kCtrl, KeyAction::kReload},
    Binding{Key::kBrowserRefresh, kNone, KeyAction::kReload},
    Binding{Key::kF5, kShift, KeyAction::kReloadBypassingCache},
    Binding{Key::kF5, kCtrl, KeyAction::kReloadBypassingCache},
    Binding{Key::kLetterR, kCtrlShift, KeyAction::kReloadBypassingCache},
    Binding{Key::kBrowserRefresh, kShift, KeyAction::kReloadBypassingCache},
    Binding{Key::kLeft, kAlt, KeyAction::kBack},
    Binding{Key::kBrowserBack, kNone, KeyAction::kBack},
    Binding{Key::kRight, kAlt, KeyAction::kForward},
    Binding{Key::kBrowserForward, kNone, KeyAction::kForward},
    Binding{Key::kLetterF, kCtrl, KeyAction::kFind},
    Binding{Key::kBrowserSearch, kNone, KeyAction::kFind},
    Binding{Key::kF3, kNone, KeyAction::kFindNext},
    Binding{Key::kLetterG, kCtrl, KeyAction::kFindNext},
    Binding{Key::kF3, kShift, KeyAction::kFindPrevious},
    Binding{Key::kLetterG, kCtrlShift, KeyAction::kFindPrevious},
    Binding{Key::kF6, kNone, KeyAction::kNextPane},
    Binding{Key::kF6, kShift, KeyAction::kPreviousPane},
    Binding{Key::kLetterP, kCtrl, KeyAction::kPrint},
    Binding{Key::kLetterZ, kCtrl, KeyAction::kUndo},
    Binding{Key::kLetterZ, kCtrlShift, KeyAction::kRedo},
    Binding{Key::kLetterY, kCtrl, KeyAction::kRedo},
    Binding{Key::kF11, kNone, KeyAction::kToggleFullscreen},
};

}  // namespace

std::optional<KeyAction> key_action(const KeyPress& press) {
  for (const Binding& binding : kBindings) {
    // All four modifier fields are compared: Ctrl+Super+R differs from kCtrl in super, so it
    // matches no row.
    if (binding.key == press.key && binding.modifiers == press.modifiers) return binding.action;
  }
  return std::nullopt;
}

bool page_keeps_key(KeyAction action, const PageKeyUse& use) {
  if (use.default_prevented) return true;
  // Editable focus holds back just these two actions; Ctrl+R in a text field still returns false
  // here.
  return use.editable_focused && (action == KeyAction::kBack || action == KeyAction::kForward);
}

std::optional<KeyAction> mouse_button_action(std::uint32_t button) {
  if (button == kMouseButtonBack) return KeyAction::kBack;
  if (button == kMouseButtonForward) return KeyAction::kForward;
  return std::nullopt;
}

}  // namespace shell::policy
