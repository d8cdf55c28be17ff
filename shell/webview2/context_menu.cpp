// The context menu on WebView2: ContextMenuRequested (ICoreWebView2_11)
// removes the entries the policy does not keep, by the names WebView2 gives
// them; any name a newer runtime adds goes too.
//
// On the shell's own page the runtime's Reload would reload that page (a
// string document) instead of trying the site again, and an entry of the
// runtime's menu cannot be given another action (a custom entry needs
// ICoreWebView2Environment9, whose slots are not in our notes). So there the
// menu is shown by us, with the same entries, after the event under its
// deferral, and the runtime runs the chosen entry's command
// (ICoreWebView2ContextMenuRequestedEventArgs::put_Handled: with TRUE,
// WebView2 "will not display a context menu and will instead use the
// SelectedCommandId property to indicate which, if any, context menu item
// command to invoke"); Reload is first offered to the shell
// (reload_requested), and runs the runtime's reload only when the shell
// leaves it. Every other page keeps the runtime's own menu.

#include "shell/webview2/context_menu.h"

#include <memory>
#include <string_view>
#include <vector>

#include "shell/platform/win/handles.h"
#include "shell/policy/context_menu.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

// The names WebView2 gives its own context-menu entries.
policy::ContextMenuItem context_menu_item_named(std::wstring_view name) {
  using policy::ContextMenuItem;
  struct Named {
    std::wstring_view name;
    ContextMenuItem item;
  };
  static constexpr Named kNames[] = {
      {L"back", ContextMenuItem::kBack},
      {L"forward", ContextMenuItem::kForward},
      {L"reload", ContextMenuItem::kReload},
      {L"cut", ContextMenuItem::kCut},
      {L"copy", ContextMenuItem::kCopy},
      {L"paste", ContextMenuItem::kPaste},
      {L"selectAll", ContextMenuItem::kSelectAll},
      {L"copyLinkLocation", ContextMenuItem::kCopyLinkAddress},
      {L"copyImage", ContextMenuItem::kCopyImage},
      {L"copyImageLocation", ContextMenuItem::kCopyImageAddress},
      {L"openLinkInNewWindow", ContextMenuItem::kOpenLinkInNewWindow},
      {L"saveLinkAs", ContextMenuItem::kDownloadLink},
      {L"saveImageAs", ContextMenuItem::kDownloadImage},
      {L"saveMediaAs", ContextMenuItem::kDownloadMedia},
      {L"saveAs", ContextMenuItem::kSavePage},
      {L"print", ContextMenuItem::kPrint},
      {L"inspectElement", ContextMenuItem::kInspect},
  };
  for (const Named& named : kNames) {
    if (named.name == name) return named.item;
  }
  return ContextMenuItem::kUnknown;
}

policy::ContextMenuItem item_of(ICoreWebView2ContextMenuItem& item) {
  CoTaskString name;
  if (FAILED(item.get_Name(name.put())) || name.get() == nullptr) return policy::ContextMenuItem::kUnknown;
  return context_menu_item_named(name.get());
}

void trim(ICoreWebView2ContextMenuItemCollection& items) {
  UINT32 count = 0;
  if (FAILED(items.get_Count(&count))) return;
  // From the end, so that removing keeps the indices still to visit.
  for (UINT32 index = count; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    const bool named = SUCCEEDED(items.GetValueAtIndex(index, item.put())) && item;
    if (named && policy::keep_context_menu_item(item_of(*item.get()))) continue;
    log_if_failed(items.RemoveValueAtIndex(index), "cannot remove a context-menu entry");
  }
}

// A command of our menu: the runtime's command id, and whether it reloads.
struct Command {
  INT32 id;
  bool reload;
};

// Our menu with the runtime's entries; each command's menu id is its index
// in `commands` plus one (0 is "nothing chosen").
HRESULT append_entries(HMENU menu, ICoreWebView2ContextMenuItemCollection& items, std::vector<Command>& commands) {
  UINT32 count = 0;
  HRESULT hr = items.get_Count(&count);
  for (UINT32 index = 0; SUCCEEDED(hr) && index < count; ++index) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    ContextMenuItemKind kind = ContextMenuItemKind::kCommand;
    CoTaskString label;
    hr = items.GetValueAtIndex(index, item.put());
    if (SUCCEEDED(hr) && !item) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = item->get_Kind(&kind);
    if (FAILED(hr)) break;
    if (kind == ContextMenuItemKind::kSeparator) {
      if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) hr = HRESULT_FROM_WIN32(GetLastError());
      continue;
    }
    // The label carries its access key as Win32 menus do ("&Reload").
    hr = item->get_Label(label.put());
    if (FAILED(hr)) break;
    const wchar_t* text = label.get() != nullptr ? label.get() : L"";
    if (kind == ContextMenuItemKind::kSubmenu) {
      ComPtr<ICoreWebView2ContextMenuItemCollection> children;
      win::MenuHandle submenu(CreatePopupMenu());
      hr = submenu ? item->get_Children(children.put()) : HRESULT_FROM_WIN32(GetLastError());
      if (SUCCEEDED(hr) && !children) hr = E_POINTER;
      if (SUCCEEDED(hr)) hr = append_entries(submenu.get(), *children.get(), commands);
      if (SUCCEEDED(hr)) {
        if (!AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.get()), text)) {
          hr = HRESULT_FROM_WIN32(GetLastError());
        } else {
          (void)submenu.release();  // the menu owns it now
        }
      }
      continue;
    }
    INT32 id = 0;
    BOOL enabled = TRUE;
    BOOL checked = FALSE;
    hr = item->get_CommandId(&id);
    if (SUCCEEDED(hr)) hr = item->get_IsEnabled(&enabled);
    if (SUCCEEDED(hr) && kind != ContextMenuItemKind::kCommand) hr = item->get_IsChecked(&checked);
    if (FAILED(hr)) break;
    commands.push_back({id, item_of(*item.get()) == policy::ContextMenuItem::kReload});
    const UINT flags = MF_STRING | (enabled ? 0u : UINT{MF_GRAYED}) | (checked ? UINT{MF_CHECKED} : 0u);
    if (!AppendMenuW(menu, flags, commands.size(), text)) hr = HRESULT_FROM_WIN32(GetLastError());
  }
  return hr;
}

bool has_reload(ICoreWebView2ContextMenuItemCollection& items) {
  UINT32 count = 0;
  if (FAILED(items.get_Count(&count))) return false;
  for (UINT32 index = 0; index < count; ++index) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (SUCCEEDED(items.GetValueAtIndex(index, item.put())) && item &&
        item_of(*item.get()) == policy::ContextMenuItem::kReload) {
      return true;
    }
  }
  return false;
}

// Shows the menu on the shell's own page; false leaves it to the runtime.
bool show_own_menu(BrowserWindow& window, ICoreWebView2ContextMenuRequestedEventArgs& args,
                   ICoreWebView2ContextMenuItemCollection& items) {
  const EngineTarget& target = window.hooks().target;
  if (target.events == nullptr || !target.post || !has_reload(items)) return false;
  auto menu = std::make_shared<win::MenuHandle>(CreatePopupMenu());
  auto commands = std::make_shared<std::vector<Command>>();
  POINT at{};
  ComPtr<ICoreWebView2Deferral> deferral;
  HRESULT hr = *menu ? append_entries(menu->get(), items, *commands) : HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(hr)) hr = args.get_Location(&at);
  if (SUCCEEDED(hr)) hr = args.GetDeferral(deferral.put());
  if (SUCCEEDED(hr) && !deferral) hr = E_POINTER;
  if (FAILED(hr)) {
    log_failure(win::hresult_text("cannot show the context menu of the shell's page", hr));
    return false;
  }
  if (const HRESULT handled = args.put_Handled(TRUE); FAILED(handled)) {
    log_if_failed(handled, "cannot take over the context menu");
    log_if_failed(deferral->Complete(), "cannot complete the context menu");
    return false;
  }
  auto held = ComPtr<ICoreWebView2ContextMenuRequestedEventArgs>::retain(&args);
  // The window outlives the loop's tasks (the engine keeps closed windows
  // until it goes, and drops queued tasks first).
  BrowserWindow* owner = &window;
  const bool queued = target.post([owner, menu, commands, at, held, deferral] {
    if (!owner->closed()) {
      POINT screen = at;  // the view fills the client area
      ClientToScreen(owner->hwnd(), &screen);
      SetForegroundWindow(owner->hwnd());
      const auto chosen = static_cast<std::size_t>(TrackPopupMenuEx(
          menu->get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, owner->hwnd(), nullptr));
      if (chosen > 0 && chosen <= commands->size()) {
        const Command& command = (*commands)[chosen - 1];
        const EngineTarget& shell = owner->hooks().target;
        if (!(command.reload && shell.events->reload_requested(shell.id))) {
          log_if_failed(held->put_SelectedCommandId(command.id), "cannot run a context-menu entry");
        }
      }
    }
    log_if_failed(deferral->Complete(), "cannot complete the context menu");
  });
  if (!queued) log_if_failed(deferral->Complete(), "cannot complete the context menu");
  return true;
}

}  // namespace

HRESULT subscribe_context_menu(BrowserWindow& window) {
  EventRegistrationToken token{};
  auto view = ComPtr<ICoreWebView2>::retain(window.webview());
  if (auto webview11 = view.query<ICoreWebView2_11>()) {
    auto context_menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
        [&window](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          ComPtr<ICoreWebView2ContextMenuItemCollection> items;
          if (args == nullptr || FAILED(args->get_MenuItems(items.put())) || !items) return S_OK;
          trim(*items.get());
          if (window.navigation().tracker.shell_page_on_show()) (void)show_own_menu(window, *args, *items.get());
          return S_OK;
        });
    if (!context_menu) return E_OUTOFMEMORY;
    return webview11->add_ContextMenuRequested(context_menu.get(), &token);
  }
  // No way to edit the menu: none at all.
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
    log_if_failed(settings->put_AreDefaultContextMenusEnabled(FALSE), "cannot turn the context menu off");
  }
  return S_OK;
}

}  // namespace shell::webview2
