// The context menu on WebKitGTK: the entries policy/context_menu.h keeps.

#include "shell/gtk/context_menu.h"

#include <string>
#include <vector>

#include "shell/policy/context_menu.h"

namespace shell::gtk {
namespace {

constexpr const char* kLogDomain = "velmor";

// Translates WebKit's stock actions into the policy's own item names, so that the policy needs no
// WebKit types. Video and audio variants share one media item. An action without a case here
// becomes kUnknown, so a new WebKit entry has to be added before the policy can tell it apart.
policy::ContextMenuItem menu_item_of(WebKitContextMenuAction action) {
  using policy::ContextMenuItem;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return ContextMenuItem::kBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return ContextMenuItem::kForward;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return ContextMenuItem::kReload;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return ContextMenuItem::kStop;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return ContextMenuItem::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return ContextMenuItem::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return ContextMenuItem::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return ContextMenuItem::kSelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return ContextMenuItem::kCopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return ContextMenuItem::kCopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD: return ContextMenuItem::kCopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return ContextMenuItem::kOpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return ContextMenuItem::kOpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return ContextMenuItem::kOpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return ContextMenuItem::kOpenMediaInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return ContextMenuItem::kDownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return ContextMenuItem::kDownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return ContextMenuItem::kDownloadMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return ContextMenuItem::kInspect;
    default: return ContextMenuItem::kUnknown;
  }
}

// Gives the short name GLib registered for an action, used for the debug log. The enum class is
// referenced around the lookup because it may not have been loaded yet. A number outside the enum
// gives "unknown".
const char* action_name(WebKitContextMenuAction action) {
  GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  const GEnumValue* value = g_enum_get_value(actions, static_cast<gint>(action));
  g_type_class_unref(actions);
  return value != nullptr ? value->value_nick : "unknown";
}

// Keeps the entries the policy keeps (by their stock action: custom and
// unknown entries go), then the separators that still separate something.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Removal waits until the walk is over: taking an item out at once would free the list node that
  // the loop still needs for its next step.
  std::vector<WebKitContextMenuItem*> removed;
  bool previous_is_separator = true;  // nothing before the first entry
  // The latest separator accepted so far that has no kept entry after it; null once a kept entry
  // follows.
  WebKitContextMenuItem* last_separator = nullptr;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      // True at the start of the menu and after another separator, even when dropped entries stood
      // between the two. If the policy keeps Back and Reload, the menu "separator, Back,
      // separator, custom, separator, Reload, separator" loses its first and third separators here
      // and its last one after the loop, leaving "Back, separator, Reload".
      if (previous_is_separator) {
        removed.push_back(item);
      } else {
        last_separator = item;
        previous_is_separator = true;
      }
      continue;
    }
    // An entry with a submenu goes whatever its action is, and the policy is not asked about it.
    const bool keep = webkit_context_menu_item_get_submenu(item) == nullptr &&
                      policy::keep_context_menu_item(menu_item_of(webkit_context_menu_item_get_stock_action(item)));
    if (keep) {
      previous_is_separator = false;
      last_separator = nullptr;
    } else {
      removed.push_back(item);
    }
  }
  // A separator still pending here would end the menu with a line that has nothing below it.
  if (last_separator != nullptr && previous_is_separator) removed.push_back(last_separator);
  for (WebKitContextMenuItem* item : removed) webkit_context_menu_remove(menu, item);

  // Built by walking the menu again after the removals, so the log shows what the user will see,
  // with "-" for a separator.
  std::string kept;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (!kept.empty()) kept += ',';
    kept += webkit_context_menu_item_is_separator(item) ? "-" : action_name(webkit_context_menu_item_get_stock_action(item));
  }
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "context menu: [%s]", kept.c_str());
  // Nothing left: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

// Call it once the view exists. The handler does not use the window, but passing it as the data
// lets the window's destroy handler find and disconnect this signal along with the others.
void connect_context_menu(EngineWindow& window) {
  g_signal_connect(window.view, "context-menu", G_CALLBACK(on_context_menu), &window);
}

}  // namespace shell::gtk
