#pragma once
// What VelmorCheck shows in its view and what it expects back; shared with
// the stand-in engine its test runs it against.

namespace velmor::check {

// The page served from memory, under an address no network can reach.
inline constexpr wchar_t kPageAddress[] = L"https://velmor-check.invalid/";
inline constexpr wchar_t kPageFilter[] = L"https://velmor-check.invalid/*";
inline constexpr char kPageHtml[] =
    "<!doctype html><meta charset=\"utf-8\"><title>VelmorCheck</title><p>VelmorCheck page</p>";

// A navigation the check cancels in NavigationStarting.
inline constexpr wchar_t kForeignAddress[] = L"https://foreign.invalid/";

// Runs before the page's own scripts: marks the document and echoes every
// message the host posts, as the bridge's transport carries them
// (PostWebMessageAsJson in, chrome.webview.postMessage strings out).
inline constexpr wchar_t kDocumentStartScript[] =
    L"window.velmorCheck = 'ready';"
    L"window.chrome.webview.addEventListener('message', (event) => {"
    L"  window.chrome.webview.postMessage('echo:' + JSON.stringify(event.data));"
    L"});";
inline constexpr wchar_t kPostedJson[] = L"{\"ping\":42}";
inline constexpr wchar_t kExpectedEcho[] = L"echo:{\"ping\":42}";

// Reads the document-start script's mark and computes something.
inline constexpr wchar_t kResultScript[] = L"window.velmorCheck + ':' + (6 * 7)";
inline constexpr wchar_t kExpectedResult[] = L"\"ready:42\"";

// Shown with NavigateToString; its document's address must be about:blank.
inline constexpr wchar_t kStringDocument[] = L"<!doctype html><p>VelmorCheck string document</p>";
inline constexpr wchar_t kStringDocumentSource[] = L"about:blank";

// Answered with status 404 and this body: what NavigationCompleted and
// ContentLoading say about an error answer the server gave a body.
inline constexpr wchar_t kMissingAddress[] = L"https://velmor-check.invalid/missing";
inline constexpr char kMissingHtml[] = "<!doctype html><meta charset=\"utf-8\"><title>Not found</title><p>No such page";

// Stops itself while its image is still being fetched (the check holds that
// request open): what NavigationCompleted says about a stopped page.
inline constexpr wchar_t kStoppedAddress[] = L"https://velmor-check.invalid/stopped";
inline constexpr wchar_t kHeldAddress[] = L"https://velmor-check.invalid/held.png";
inline constexpr char kStoppedHtml[] =
    "<!doctype html><meta charset=\"utf-8\"><title>Stopped</title>"
    "<img src=\"https://velmor-check.invalid/held.png\">"
    "<script>setTimeout(() => window.stop(), 300);</script>";

// Asks before it is left.
inline constexpr wchar_t kLeaveAddress[] = L"https://velmor-check.invalid/leave";
inline constexpr char kLeaveHtml[] =
    "<!doctype html><meta charset=\"utf-8\"><title>Leave?</title><p>VelmorCheck asks before leaving"
    "<script>addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });"
    "</script>";

// A pop-up opened by a script the host runs (no user gesture).
inline constexpr wchar_t kPopupAddress[] = L"https://velmor-check.invalid/popup";
inline constexpr wchar_t kOpenPopupScript[] = L"window.open('https://velmor-check.invalid/popup') !== undefined";

}  // namespace velmor::check
