#pragma once
// What the Linux engine and its web-process module (the request gate) say
// to each other. Both sides include this header; it holds no engine types.
//
// The web process runs the module for every page. Before any request of a
// page is sent, the module refuses a top-level document whose address the
// program's Site does not let into the window, and any request for the
// shell's internal scheme made by a page that is not itself one of the
// shell's pages; it tells the UI process about every top-level or frame
// navigation it refused, so that the engine can report it as a navigation.
//
//   UI → module (initialization data, once per web process):
//     (s identity, s host, s let_through_host)
//                               the identity the program expects, and its
//                               Site ("" for no host let through)
//   module → UI (message kHelloMessage, once per page):
//     (s identity)              the module's own identity; a module that is
//                               not the expected one refuses every request
//   module → UI (message kRefusedMessage, for each refused navigation):
//     (s url, b is_redirect, b is_main_frame)

#include <string>
#include <string_view>

namespace shell::gtk::request_gate {

// Raised whenever what the two sides say changes.
inline constexpr int kProtocolVersion = 2;

inline constexpr const char* kHelloMessage = "velmor-gate.hello";
inline constexpr const char* kRefusedMessage = "velmor-gate.refused";
inline constexpr const char* kHelloFormat = "(s)";
inline constexpr const char* kInitializationFormat = "(sss)";
inline constexpr const char* kRefusedFormat = "(sbb)";

// A refused request is rewritten to this address, which no engine loads and
// no network carries: the load fails before anything is sent, and the page
// that asked stays as it was. The engine recognises its failures by it.
inline constexpr std::string_view kRefusedAddress = "velmor-refused:";

// What a module built for `program` answers, and what that program expects.
inline std::string program_identity(std::string_view program) {
  return std::string(program) + "/gate-" + std::to_string(kProtocolVersion);
}

// The module's file name inside its folder.
inline constexpr const char* kModuleFileName = "velmor-request-gate.so";

}  // namespace shell::gtk::request_gate
