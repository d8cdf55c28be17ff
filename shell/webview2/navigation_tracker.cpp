#include "shell/webview2/navigation_tracker.h"

#include <utility>

namespace shell::webview2 {

bool is_string_document_start(std::string_view uri) {
  // A page cannot navigate the top level to a data: address (the engine
  // blocks it), so the data: form can only be the shell's own call.
  return uri == kStringDocumentAddress || uri.starts_with("data:text/html");
}

void NavigationTracker::expect_shell_page(std::string address) { expected_shell_page_ = std::move(address); }

void NavigationTracker::forget_shell_page() { expected_shell_page_.reset(); }

bool NavigationTracker::claim_shell_page(std::uint64_t id, std::string_view uri, bool is_redirect) {
  if (!expected_shell_page_ || is_redirect || !is_string_document_start(uri)) return false;
  shell_page_id_ = id;
  shell_page_address_ = std::move(*expected_shell_page_);
  expected_shell_page_.reset();
  return true;
}

void NavigationTracker::started(std::uint64_t id, bool allowed) {
  if (allowed) {
    if (current_ != id) committed_ = Committed::kNothing;
    current_ = id;
  } else if (current_ == id) {
    // A cancelled redirect ends its navigation; the document on show stays.
    current_.reset();
  }
}

std::string NavigationTracker::reported(std::uint64_t id, std::string_view source) const {
  if (shell_page_id_ == id && source == kStringDocumentAddress) return shell_page_address_;
  return std::string(source);
}

std::optional<std::string> NavigationTracker::content_loading(std::uint64_t id, std::string_view source) {
  if (current_ != id) return std::nullopt;
  // A new document replaces the one on show.
  shell_page_on_show_ = shell_page_id_ == id && source == kStringDocumentAddress;
  committed_ = Committed::kDocument;
  return reported(id, source);
}

void NavigationTracker::error_page_loading(std::uint64_t id) {
  if (current_ != id) return;
  shell_page_on_show_ = false;
  committed_ = Committed::kErrorPage;
}

NavigationTracker::Completion NavigationTracker::completed(std::uint64_t id, bool success,
                                                           std::int32_t web_error_status, std::string_view source) {
  if (current_ != id) return {};
  current_.reset();
  if (!success && web_error_status == kWebErrorOperationCanceled) return {};
  const bool document = committed_ == Committed::kDocument;
  return {reported(id, source), success || document, !success && !document};
}

std::string NavigationTracker::sender_address(std::string_view source) const {
  if (shell_page_on_show_ && source == kStringDocumentAddress) return shell_page_address_;
  return std::string(source);
}

}  // namespace shell::webview2
