// The context menu on WebView2: ContextMenuRequested (ICoreWebView2_11)
// removes the entries the policy does not keep, by the names WebView2 gives
// them; any name a newer runtime adds goes too.

#include "shell/webview2/context_menu.h"

#include <string_view>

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

}  // namespace

HRESULT subscribe_context_menu(BrowserWindow& window) {
  EventRegistrationToken token{};
  auto view = ComPtr<ICoreWebView2>::retain(window.webview());
  if (auto webview11 = view.query<ICoreWebView2_11>()) {
    auto context_menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          ComPtr<ICoreWebView2ContextMenuItemCollection> items;
          if (args == nullptr || FAILED(args->get_MenuItems(items.put())) || !items) return S_OK;
          UINT32 count = 0;
          if (FAILED(items->get_Count(&count))) return S_OK;
          // From the end, so that removing keeps the indices still to visit.
          for (UINT32 index = count; index-- > 0;) {
            ComPtr<ICoreWebView2ContextMenuItem> item;
            CoTaskString name;
            const bool named = SUCCEEDED(items->GetValueAtIndex(index, item.put())) && item &&
                               SUCCEEDED(item->get_Name(name.put()));
            if (named && policy::keep_context_menu_item(context_menu_item_named(name.get()))) continue;
            log_if_failed(items->RemoveValueAtIndex(index), "cannot remove a context-menu entry");
          }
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
