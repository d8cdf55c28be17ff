#pragma once
// Which entries of the engine's context menu stay. Only those that keep the
// window on the home site and hand nothing over:
//
//   kept:    back, forward, reload, cut, copy, paste, select all,
//            copy link address, copy image
//   removed: everything else — open link/image/frame in a new window,
//            download or save a link, image, media or page, print,
//            inspect, and any entry an engine adds that we do not know.

namespace shell::policy {

enum class ContextMenuItem {
  kBack,
  kForward,
  kReload,
  kStop,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kCopyLinkAddress,
  kCopyImage,
  kCopyImageAddress,
  kOpenLinkInNewWindow,
  kOpenImageInNewWindow,
  kOpenFrameInNewWindow,
  kOpenMediaInNewWindow,
  kDownloadLink,
  kDownloadImage,
  kDownloadMedia,
  kSavePage,
  kPrint,
  kInspect,
  kUnknown,
};

[[nodiscard]] bool keep_context_menu_item(ContextMenuItem item);

}  // namespace shell::policy
