#pragma once
// Who sent a bridge message, where an engine delivers the messages of
// several views on one channel without saying which view sent one (WebKitGTK
// gives a script-opened window its opener's message handler):
//
//   views on the channel                      sender
//   ----------------------------------------  ---------------------
//   none                                      unknown (refused)
//   one, or several all showing address A     A
//   several showing different addresses       unknown (refused)
//
// A message whose sender cannot be told apart is refused: judging it by
// any one view's address could lend one page another's rights.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::policy {

[[nodiscard]] std::optional<std::string> bridge_sender(std::span<const std::string_view> addresses_on_channel);

}  // namespace shell::policy
