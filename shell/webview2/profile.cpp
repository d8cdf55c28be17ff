/*
 * Has the platform's folder check cover the profile folder and two subfolders, the parent listed
 * before its child.
 */
#include "shell/webview2/profile.h"

#include "shell/platform/user_folders.h"

namespace shell::webview2 {

Result<void> prepare_engine_folders(const std::string& profile_folder) {
  return platform::prepare_folder_tree("profile folder", profile_folder, {"EBWebView", "EBWebView\\Default"});
}

}  // namespace shell::webview2
