#pragma once
// The texts of the shell's own pages, one function each, and where each is
// served under the internal scheme. Every text is the shell's; the only
// variable parts are the product's name, an address the shell chose for the
// button, and a reason the shell wrote.

#include <string>
#include <string_view>

#include "shell/policy/load_failure.h"

namespace shell::pages {

// The very first load of a window was sent to another site.
inline constexpr std::string_view kSentAwayPath = "/sent-away";
// The site cannot be reached; the shell retries by itself.
inline constexpr std::string_view kUnreachablePath = "/unreachable";
// The window's page process keeps dying.
inline constexpr std::string_view kStoppedPath = "/stopped";
// A site whose certificate failed, in its place.
inline constexpr std::string_view kCertificateErrorPath = "/certificate-error";

std::string sent_away_page(std::string_view product, std::string_view home_address);
std::string certificate_error_page(std::string_view product, std::string_view home_address);
// The words by cause (policy::failure_words) and the seconds to the next
// automatic try, counted down on the page.
std::string unreachable_page(std::string_view product, const policy::FailureWords& words, unsigned seconds_to_retry,
                             std::string_view retry_address);
std::string stopped_page(std::string_view product, std::string_view reload_address);

}  // namespace shell::pages
