// The browser keys and mouse buttons, as a table: key and modifiers in,
// action (or none: the key stays the page's) out.

#include "shell/policy/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace velmor {
namespace {

using shell::policy::Key;
using shell::policy::KeyAction;
using shell::policy::Modifiers;

// The named modifier sets name just the keys held down; a modifier left out keeps its default from
// Modifiers. Designated initializers must follow the order in which the struct declares its
// members, so control comes before shift, and shift before alt; swapping two of them does not
// compile.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};
constexpr Modifiers kCtrlAlt{.control = true, .alt = true};
constexpr Modifiers kAltShift{.shift = true, .alt = true};
constexpr Modifiers kSuper{.super = true};
constexpr Modifiers kCtrlSuper{.control = true, .super = true};

// One row of the key table. The name also becomes part of the test's name, so it has to be unique
// within the table and use only characters that googletest accepts there, which is why the rows
// say CtrlShiftR and not Ctrl+Shift+R. An empty action means the page gets the key.
struct KeyCase {
  const char* name;
  Key key;
  Modifiers modifiers;
  std::optional<KeyAction> action;
};

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of KeyCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Works for a case type that has a name member convertible to std::string. Googletest appends the
// result to the suite and test name, so the CtrlR row can be picked out with a filter ending in
// /CtrlR.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, GivesTheBrowserActionOrLeavesTheKeyToThePage) {
  const KeyCase& c = GetParam();
  // Both sides compare as optionals: a row with std::nullopt passes only if no action comes back,
  // and a row with an action fails on an empty result as well as on a wrong action.
  EXPECT_EQ(shell::policy::key_action({c.key, c.modifiers}), c.action);
}

// The modifiers have to match as a whole, not merely include the needed one. Ctrl+R reloads,
// adding Shift makes it a reload past the cache, and adding Alt instead gives no action. The pairs
// are not symmetric: Ctrl+Shift+Z is redo, yet Ctrl+Shift+Y stays with the page although Ctrl+Y is
// redo too. A new shortcut therefore needs a row for itself and rows for its near misses.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"F11", Key::kF11, kNone, KeyAction::kToggleFullscreen},
        KeyCase{"F5", Key::kF5, kNone, KeyAction::kReload}, KeyCase{"CtrlR", Key::kLetterR, kCtrl, KeyAction::kReload},
        KeyCase{"RefreshKey", Key::kBrowserRefresh, kNone, KeyAction::kReload},
        KeyCase{"ShiftF5", Key::kF5, kShift, KeyAction::kReloadBypassingCache},
        KeyCase{"CtrlF5", Key::kF5, kCtrl, KeyAction::kReloadBypassingCache},
        KeyCase{"CtrlShiftR", Key::kLetterR, kCtrlShift, KeyAction::kReloadBypassingCache},
        KeyCase{"ShiftRefreshKey", Key::kBrowserRefresh, kShift, KeyAction::kReloadBypassingCache},
        KeyCase{"AltLeft", Key::kLeft, kAlt, KeyAction::kBack},
        KeyCase{"BackKey", Key::kBrowserBack, kNone, KeyAction::kBack},
        KeyCase{"AltRight", Key::kRight, kAlt, KeyAction::kForward},
        KeyCase{"ForwardKey", Key::kBrowserForward, kNone, KeyAction::kForward},
        KeyCase{"CtrlF", Key::kLetterF, kCtrl, KeyAction::kFind},
        KeyCase{"SearchKey", Key::kBrowserSearch, kNone, KeyAction::kFind},
        KeyCase{"F3", Key::kF3, kNone, KeyAction::kFindNext},
        KeyCase{"CtrlG", Key::kLetterG, kCtrl, KeyAction::kFindNext},
        KeyCase{"ShiftF3", Key::kF3, kShift, KeyAction::kFindPrevious},
        KeyCase{"CtrlShiftG", Key::kLetterG, kCtrlShift, KeyAction::kFindPrevious},
        KeyCase{"F6", Key::kF6, kNone, KeyAction::kNextPane},
        KeyCase{"ShiftF6", Key::kF6, kShift, KeyAction::kPreviousPane},
        KeyCase{"CtrlP", Key::kLetterP, kCtrl, KeyAction::kPrint},
        KeyCase{"CtrlZ", Key::kLetterZ, kCtrl, KeyAction::kUndo},
        KeyCase{"CtrlShiftZ", Key::kLetterZ, kCtrlShift, KeyAction::kRedo},
        KeyCase{"CtrlY", Key::kLetterY, kCtrl, KeyAction::kRedo},
        // Keys a page needs for itself: plain arrows and letters, word
        // jumps, selection.
        KeyCase{"Left", Key::kLeft, kNone, std::nullopt}, KeyCase{"Right", Key::kRight, kNone, std::nullopt},
        KeyCase{"CtrlLeft", Key::kLeft, kCtrl, std::nullopt}, KeyCase{"ShiftRight", Key::kRight, kShift, std::nullopt},
        KeyCase{"AltShiftLeft", Key::kLeft, kAltShift, std::nullopt}, KeyCase{"R", Key::kLetterR, kNone, std::nullopt},
        KeyCase{"ShiftZ", Key::kLetterZ, kShift, std::nullopt}, KeyCase{"Y", Key::kLetterY, kNone, std::nullopt},
        KeyCase{"CtrlShiftF", Key::kLetterF, kCtrlShift, std::nullopt},
        KeyCase{"CtrlShiftP", Key::kLetterP, kCtrlShift, std::nullopt},
        KeyCase{"CtrlShiftY", Key::kLetterY, kCtrlShift, std::nullopt}, KeyCase{"AltF5", Key::kF5, kAlt, std::nullopt},
        KeyCase{"CtrlF11", Key::kF11, kCtrl, std::nullopt},
        KeyCase{"G", Key::kLetterG, kNone, std::nullopt}, KeyCase{"AltG", Key::kLetterG, kAlt, std::nullopt},
        KeyCase{"CtrlF3", Key::kF3, kCtrl, std::nullopt},
        KeyCase{"CtrlF6", Key::kF6, kCtrl, std::nullopt},
        // Extra modifiers belong to the desktop or an input method.
        KeyCase{"CtrlAltR", Key::kLetterR, kCtrlAlt, std::nullopt},
        KeyCase{"CtrlAltZ", Key::kLetterZ, kCtrlAlt, std::nullopt},
        KeyCase{"SuperR", Key::kLetterR, kSuper, std::nullopt},
        KeyCase{"CtrlSuperF", Key::kLetterF, kCtrlSuper, std::nullopt},
        KeyCase{"SuperLeft", Key::kLeft, kSuper, std::nullopt},
        KeyCase{"CtrlBackKey", Key::kBrowserBack, kCtrl, std::nullopt}),
    case_name<KeyCase>);

// The button number identifies the row, so this case needs no name of its own, but a number may
// appear only once in the table.
struct ButtonCase {
  std::uint32_t button;
  std::optional<KeyAction> action;
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << "button " << c.button; }

// Puts a word before the number to give readable test names: button 8 becomes Button8.
std::string button_name(const ::testing::TestParamInfo<ButtonCase>& tested) {
  return "Button" + std::to_string(tested.param.button);
}

class MouseButtonTable : public ::testing::TestWithParam<ButtonCase> {};

// Checks the mapping from the raw button number alone; no modifiers are passed in.
TEST_P(MouseButtonTable, OnlyTheBackAndForwardButtonsAreTakenFromThePage) {
  EXPECT_EQ(shell::policy::mouse_button_action(GetParam().button), GetParam().action);
}

// Buttons 7 and 10 sit directly on either side of the two that act, 8 and 9, so a range check that
// is off by one at either end fails here.
INSTANTIATE_TEST_SUITE_P(Buttons, MouseButtonTable,
                         ::testing::Values(ButtonCase{1, std::nullopt}, ButtonCase{2, std::nullopt},
                                           ButtonCase{3, std::nullopt}, ButtonCase{4, std::nullopt},
                                           ButtonCase{7, std::nullopt}, ButtonCase{8, KeyAction::kBack},
                                           ButtonCase{9, KeyAction::kForward}, ButtonCase{10, std::nullopt}),
                         button_name);

}  // namespace
// This test stands outside the unnamed namespace but inside velmor, so the using-declarations
// above, such as KeyAction, are still visible to it.
TEST(PageKeyUseTable, TheHistoryKeysStayInEditableElementsAndAnyKeyThePageKeeps) {
  // The first three members are the input and kept is the expected answer: true when the page
  // keeps the key and the browser action must not run.
  struct Case {
    KeyAction action;
    bool editable;
    bool prevented;
    bool kept;
  };
  // A prevented key is kept whatever the action, and an editable element by itself keeps just back
  // and forward. So reload in an editable element gives false, while reload that the page
  // prevented gives true.
  const Case cases[] = {
      {KeyAction::kBack, false, false, false},   {KeyAction::kForward, false, false, false},
      {KeyAction::kBack, true, false, true},     {KeyAction::kForward, true, false, true},
      {KeyAction::kBack, false, true, true},     {KeyAction::kForward, true, true, true},
      {KeyAction::kReload, true, false, false},  {KeyAction::kReload, false, true, true},
      {KeyAction::kFind, true, false, false},    {KeyAction::kPrint, false, false, false},
  };
  for (const Case& c : cases) {
    // These rows run in one test without names of their own, so the streamed values are what
    // identifies a failing row. EXPECT_EQ lets the loop go on to the remaining rows after a
    // failure.
    EXPECT_EQ(shell::policy::page_keeps_key(c.action, {c.editable, c.prevented}), c.kept)
        << static_cast<int>(c.action) << " editable=" << c.editable << " prevented=" << c.prevented;
  }
}

}  // namespace velmor
