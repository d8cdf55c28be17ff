/*
 * Fills in four pages and hands each to render_page for the finished text. Each takes the product
 * as title and one button whose address the caller supplies; only the unreachable page also
 * carries a countdown. The string views are copied into strings, so the page description does not
 * lean on the caller's buffers.
 */
#include "shell/pages/shell_pages.h"

#include "shell/pages/internal_page.h"

namespace shell::pages {

std::string sent_away_page(std::string_view product, std::string_view home_address) {
  return render_page({
      .title = std::string(product),
      .heading = "Opened in your browser",
      .detail = "The site sent " + std::string(product) +
                " to an address outside it. Web, mail and phone addresses open in the program your system uses "
                "for them.",
      .action = PageAction{"Try the site again", std::string(home_address)},
      .countdown = std::nullopt,
  });
}

// Offers no way past the error: the one button goes to home_address again, in step with
// decide_certificate_error, whose single outcome is kRefuse.
std::string certificate_error_page(std::string_view product, std::string_view home_address) {
  return render_page({
      .title = std::string(product),
      .heading = "This site could not prove who it is",
      .detail = "Its security certificate is not valid, so " + std::string(product) +
                " did not open it: nothing of it was shown or run. This can happen when the network is "
                "being intercepted, or when the site's certificate is out of date.",
      .action = PageAction{"Try the site again", std::string(home_address)},
      .countdown = std::nullopt,
  });
}

// seconds_to_retry goes in unchanged, zero included, so it has to match the delay the caller
// really waits.
std::string unreachable_page(std::string_view product, const policy::FailureWords& words, unsigned seconds_to_retry,
                             std::string_view retry_address) {
  return render_page({
      .title = std::string(product),
      .heading = words.heading,
      .detail = words.detail,
      .action = PageAction{"Try again", std::string(retry_address)},
      .countdown = PageCountdown{seconds_to_retry, std::string(policy::kRetryCountdownBefore),
                                 std::string(policy::kRetryCountdownAfter), std::string(policy::kRetryTrying)},
  });
}

// "Twice within a few seconds" is fixed wording, not an argument, so it must agree with the
// caller's rule for giving up.
std::string stopped_page(std::string_view product, std::string_view reload_address) {
  return render_page({
      .title = std::string(product),
      .heading = "The page stopped",
      .detail = "The page closed unexpectedly twice within a few seconds, so " + std::string(product) +
                " did not reopen it again.",
      .action = PageAction{"Reload", std::string(reload_address)},
      .countdown = std::nullopt,
  });
}

}  // namespace shell::pages
