#include "shell/app/app_core.h"

#include <cstdio>

#include "shell/app/run.h"
#include "shell/bridge/run_key.h"
#include "shell/opener/external_opener.h"
#include "shell/pages/internal_page.h"
#include "shell/pages/shell_pages.h"
#include "shell/platform/user_folders.h"
#include "shell/policy/site.h"
#include "shell/policy/window_title.h"

namespace shell {
namespace {

bool is_valid_icon(const WindowIcon& icon) {
  constexpr std::uint32_t kMaxSide = 256;
  return icon.width > 0 && icon.height > 0 && icon.width <= kMaxSide && icon.height <= kMaxSide &&
         icon.rgba.size() == std::size_t{icon.width} * icon.height * 4;
}

}  // namespace

// A window's web view as hooks see it. Ids, not pointers, cross threads:
// a queued task finds its view again, or finds it gone.
class AppCore::CoreWebView final : public WebView {
 public:
  CoreWebView(AppCore& core, WindowId id, const WindowSettings& settings, std::optional<WindowId> opener)
      : core_(core), id_(id), label_(settings.label), settings_(&settings), opener_(opener) {}

  std::string_view label() const override { return label_; }
  std::string_view window_label() const override { return label_; }
  ServiceRegistry& services() override { return core_.services(); }

  Result<void> evaluate_script(std::string script) override {
    if (core_.on_loop_thread()) {
      if (open) core_.engine_->evaluate_script(id_, std::move(script));
      return {};
    }
    AppCore& core = core_;
    const WindowId id = id_;
    const bool queued = core_.engine_->post([&core, id, script = std::move(script)]() mutable {
      if (auto* view = core.view(id); view != nullptr) (void)view->evaluate_script(std::move(script));
    });
    if (!queued) return Error{"cannot queue the script to the event loop"};
    return {};
  }

  Result<void> navigate(std::string address) override {
    if (!core_.on_loop_thread()) return Error{"navigate is for the event-loop thread"};
    // Nothing the current page asks on its way out may hold this up.
    returning_home = true;
    if (open) core_.engine_->replace_page(id_, std::move(address));
    return {};
  }

  Result<void> run_after_event(std::function<void()> task) override {
    if (!core_.engine_->post(std::move(task))) return Error{"cannot queue the task to the event loop"};
    return {};
  }

  WindowId id() const { return id_; }
  const WindowSettings* settings() const { return settings_; }
  // The window whose page asked for this one; nullopt for the windows of
  // the settings.
  std::optional<WindowId> opener() const { return opener_; }
  bool open = true;
  // Whether any document has started loading: a window whose first load is
  // cancelled would otherwise stay blank.
  bool has_document = false;
  // When the page was last asked whether the window may close.
  std::optional<policy::CloseClock::time_point> page_asked_to_close;
  // The page is being asked whether its window may close, until it answers
  // or another document starts: its "leave?" question is about closing.
  bool asked_for_close = false;

  Recovery recovery;
  // The shell is replacing the page (navigate) and the next has not started.
  bool returning_home = false;

 private:
  AppCore& core_;
  WindowId id_;
  std::string label_;
  const WindowSettings* settings_ = nullptr;
  std::optional<WindowId> opener_;
};

AppCore::AppCore(AppDescription description, AppConfig config)
    : description_(std::move(description)),
      config_(std::move(config)),
      commands_(std::make_unique<bridge::CommandTable>()),
      fatal_([](std::string_view message) { fatal(message); }) {}

AppCore::~AppCore() = default;

Result<void> AppCore::build() {
  auto key = bridge::generate_run_key();
  if (!key) return Error{"cannot draw the bridge's run key: " + key.error().message};
  run_key_ = std::move(key).value();
  if (auto script = scripts::bridge_script(run_key_, scripts::Transport::kWebkit); !script) return script.error();

  PluginContext context{services_, *commands_};
  for (auto& plugin : description_.plugins()) {
    if (auto initialised = plugin->initialize(context); !initialised) {
      return Error{"plugin " + std::string(plugin->name()) + " failed to initialise: " + initialised.error().message};
    }
  }
  if (!config_.authority) return Error{"the application configuration has no access authority"};
  bridge_ = std::make_unique<bridge::Bridge>(run_key_, config_.settings.front_end.location, config_.authority,
                                             std::move(*commands_), bridge::no_application_commands());
  // The pages that offer the way home lead to the first window's start.
  for (const WindowSettings& window : settings().windows) {
    if (!window.create_at_start) continue;
    if (auto home = start_address(window)) {
      shell_pages_.insert_or_assign(std::string(pages::kSentAwayPath),
                                    pages::sent_away_page(config_.product_name(), home.value()));
      shell_pages_.insert_or_assign(std::string(pages::kCertificateErrorPath),
                                    pages::certificate_error_page(config_.product_name(), home.value()));
      break;
    }
  }
  return {};
}

Result<void> AppCore::run(Engine& engine) {
  engine_ = &engine;
  loop_thread_ = std::this_thread::get_id();
  if (auto initialised = engine.initialize(*this); !initialised) return initialised.error();
  // A second launch only brings the running one's window forward: it makes
  // no window and leaves the profile alone.
  if (engine.hand_over_to_running_instance(settings().identity.identifier)) return {};
  // Windows are made once the loop runs, so that their events find it.
  if (!engine.post([this] { create_windows_at_start(); })) return Error{"cannot queue the creation of the windows"};
  engine.run_loop();
  return {};
}

void AppCore::create_windows_at_start() {
  for (const WindowSettings& window : settings().windows) {
    if (!window.create_at_start) continue;
    if (auto created = create_window(window); !created) report_fatal("Failed to setup app: " + created.error().message);
  }
  // Nothing to show: nothing keeps the loop running.
  if (open_windows_ == 0) engine_->quit();
}

void AppCore::report_fatal(std::string_view message) {
  fatal_(message);
}

Result<std::string> AppCore::start_address(const WindowSettings& window) const {
  if (const auto* external = std::get_if<ExternalAddress>(&window.start_address)) return external->url.href();
  if (const auto* custom = std::get_if<CustomSchemeAddress>(&window.start_address)) return custom->url.href();
  const auto& path = std::get<AppPath>(window.start_address).path;
  auto url = url::Url::parse(path, &settings().front_end.location);
  if (!url) return Error{"the start path " + path + " does not resolve against the front end's location"};
  return url->href();
}

std::vector<std::string> AppCore::page_scripts(scripts::Transport transport) const {
  std::vector<std::string> result;
  // The key was checked when the shell was built.
  if (auto bridge = scripts::bridge_script(run_key_, transport)) result.push_back(std::move(bridge).value());
  result.emplace_back(scripts::drag_region_script());
  for (const auto& plugin : description_.plugins()) {
    for (auto& script : plugin->page_scripts()) result.push_back(std::move(script));
  }
  return result;
}

Result<std::optional<std::string>> AppCore::profile_folder(const WindowSettings& window) const {
  std::string folder;
  if (window.data_directory) {
    folder = *window.data_directory;
  } else if (auto root = platform::local_app_data_folder()) {
    folder = platform::join_path(*root, settings().identity.identifier);
  } else {
    return std::optional<std::string>();
  }
  // The engine writes its profile here; find out now, while a clear message
  // can still be given, rather than from a failing engine process later.
  if (auto usable = platform::prepare_writable_folder(folder); !usable) {
    return Error{"cannot use the profile folder " + folder + ": " + usable.error().message};
  }
  return std::optional<std::string>(std::move(folder));
}

Result<void> AppCore::create_window(const WindowSettings& window) {
  auto address = start_address(window);
  if (!address) return address.error();
  auto id = open_view(window, std::nullopt, std::nullopt, std::nullopt);
  if (!id) return id.error();
  views_.at(id.value())->recovery.set_start_address(address.value());
  engine_->load(id.value(), std::move(address).value());
  return {};
}

Result<WindowId> AppCore::open_view(const WindowSettings& window, std::optional<WindowId> opener,
                                    std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
  auto profile = profile_folder(window);
  if (!profile) return profile.error();

  WindowRequest request;
  request.id = next_window_id_++;
  request.settings = &window;
  request.profile_folder = std::move(profile).value();
  request.application_id = settings().identity.identifier;
  request.product_name = config_.product_name();
  request.site = &site();
  request.opener = opener;
  request.width = width;
  request.height = height;
  if (const auto& icon = config_.default_window_icon) {
    if (!is_valid_icon(*icon)) {
      return Error{"the window icon is not a table of " + std::to_string(icon->width) + "x" +
                   std::to_string(icon->height) + " RGBA pixels"};
    }
    request.icon = icon;
  }

  if (!permissions_) permissions_ = std::make_unique<PermissionStore>(request.profile_folder);

  auto& view = views_[request.id];
  view = std::make_unique<CoreWebView>(*this, request.id, window, opener);
  if (auto created = engine_->create_window(request); !created) {
    views_.erase(request.id);
    return created.error();
  }
  ++open_windows_;
  for (auto& script : page_scripts(engine_->bridge_transport())) engine_->add_document_start_script(request.id, std::move(script));
  return request.id;
}

bool AppCore::view_is_open(WindowId id) const {
  auto it = views_.find(id);
  return it != views_.end() && it->second->open;
}

WebView* AppCore::view(WindowId id) {
  auto it = views_.find(id);
  return it == views_.end() || !it->second->open ? nullptr : it->second.get();
}

void AppCore::notify_page_load(WebView& view, std::string_view source, PageLoadPhase phase) {
  auto url = url::Url::parse(source);
  if (!url) return;
  const PageLoadNotice notice{*url, phase};
  if (const auto& hook = description_.page_load_hook()) (*hook)(view, notice);
  std::lock_guard lock(plugin_hooks_mutex_);
  for (auto& plugin : description_.plugins()) plugin->on_page_load(view, notice);
}

std::optional<std::string> AppCore::handle_bridge_message(std::string_view message, const BridgeCaller& caller) {
  if (!bridge_) return std::nullopt;
  auto reply = bridge_->handle(message, caller);
  if (!reply) return std::nullopt;
  return reply->to_text();
}

NavigationDecision AppCore::decide_top_level(WindowId id, policy::TopLevelStage stage, std::string_view address) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return NavigationDecision::kCancel;
  CoreWebView& view = *it->second;
  const auto url = url::Url::parse(address);
  // An address our parser cannot read is one the guard cannot vouch for.
  bool guard_lets_it_stay = false;
  if (url) {
    const auto& hook = description_.page_load_hook();
    guard_lets_it_stay = !hook || hook->before_navigation(view, *url) == NavigationDecision::kAllow;
  }
  const std::string sent_away = policy::internal_address(pages::kSentAwayPath);
  const policy::TopLevelOutcome outcome = policy::decide_top_level_navigation({
      .stage = stage,
      .address_parses = url.has_value(),
      .guard_lets_it_stay = guard_lets_it_stay,
      .window_shows_document = view.has_document,
      .is_sent_away_page = address == sent_away,
  });
  // Whatever the stage, the address the shell let through is where a retry
  // goes (an engine may report no stage before the response).
  view.recovery.navigation_requested(address, outcome == policy::TopLevelOutcome::kGoAhead);
  if (outcome == policy::TopLevelOutcome::kStopAndShowSentAway && shell_pages_.contains(pages::kSentAwayPath)) {
    load_after_event(id, sent_away);
  }
  return outcome == policy::TopLevelOutcome::kGoAhead ? NavigationDecision::kAllow : NavigationDecision::kCancel;
}

NavigationDecision AppCore::navigation_requested(WindowId id, const NavigationStart& start) {
  return decide_top_level(id, policy::TopLevelStage::kRequested, start.url);
}

void AppCore::navigation_refused(WindowId id, const NavigationStart& start) {
  (void)decide_top_level(id, policy::TopLevelStage::kRefusedByEngine, start.url);
}

NavigationDecision AppCore::response_started(WindowId id, const NavigationStart& start) {
  return decide_top_level(id, policy::TopLevelStage::kResponse, start.url);
}

NavigationDecision AppCore::navigation_failed(WindowId id, std::string_view url) {
  return decide_top_level(id, policy::TopLevelStage::kFailed, url);
}

void AppCore::load_after_event(WindowId id, std::string address) {
  // Not from inside the engine's event: load once it has returned.
  (void)engine_->post([this, id, address = std::move(address)] {
    if (view_is_open(id)) engine_->load(id, address);
  });
}

void AppCore::page_load(WindowId id, std::string_view source, PageLoadPhase phase) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  CoreWebView& view = *it->second;
  // A window a page opened blank holds the engine's initial empty document
  // until its opener gives it an address: nothing was loaded, so there is
  // nothing to announce or send away (the guard judges what comes next).
  if (view.opener() && !view.has_document && source == "about:blank") return;
  if (phase == PageLoadPhase::kStarted) {
    view.has_document = true;
    view.returning_home = false;
    view.asked_for_close = false;
    view.recovery.document_started(source);
  }
  notify_page_load(*it->second, source, phase);
}

void AppCore::bridge_message(WindowId id, BridgeMessageId message, std::string_view text,
                             std::string_view sender_url) {
  if (!view_is_open(id)) return;
  // A command may show system UI (the opener), which must not run inside
  // the engine's event: the call is handled right after it. A message that
  // cannot be queued gets no answer, like any other unanswered one.
  (void)engine_->post([this, id, message, text = std::string(text), sender = std::string(sender_url)] {
    auto it = views_.find(id);
    if (it == views_.end() || !it->second->open) return;
    const auto page = url::Url::parse(sender);
    const bool served_by_shell = page && page->scheme() == policy::kInternalScheme;
    const BridgeCaller caller{it->second->window_label(), it->second->label(), sender, served_by_shell};
    if (auto answer = handle_bridge_message(text, caller)) engine_->reply(id, message, std::move(*answer));
  });
}

NewWindowDecision AppCore::new_window_requested(WindowId opener, const policy::NewWindowRequest& request) {
  auto it = views_.find(opener);
  if (it == views_.end() || !it->second->open) return {};
  const policy::NewWindowOutcome outcome = policy::decide_new_window(request, site());

  if (outcome == policy::NewWindowOutcome::kHandToDesktop) {
    // The handler may show system UI: not from inside the engine's event.
    auto handler = services_.try_get<opener::ExternalOpener>();
    if (handler) (void)engine_->post([handler, address = std::string(request.url)] { (void)handler->open_url(address, std::nullopt); });
    return {};
  }
  const WindowSettings* window_settings = it->second->settings();
  if (outcome != policy::NewWindowOutcome::kOpenVelmorWindow || window_settings == nullptr) return {};
  auto window = open_view(*window_settings, opener, request.width, request.height);
  if (!window) {
    std::fprintf(stderr, "cannot open the window a page asked for: %s\n", window.error().message.c_str());
    return {};
  }
  return NewWindowDecision{window.value()};
}

void AppCore::window_failed(WindowId id, const Error& error) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  if (it->second->opener()) {
    // A window a page asked for is no part of start-up: it goes, the app
    // stays.
    std::fprintf(stderr, "a page's window failed and closes: %s\n", error.message.c_str());
    close_after_event(id);
    return;
  }
  report_fatal("Failed to setup app: " + error.message);
}

void AppCore::close_after_event(WindowId id) {
  // Not from inside the engine's event, which is about this window's view.
  (void)engine_->post_after(std::chrono::milliseconds(0), [this, id] {
    if (view_is_open(id)) engine_->close_window(id);
  });
}

void AppCore::window_closed(WindowId id) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  // The object stays: hooks and queued tasks may still name it.
  it->second->open = false;
  if (closing_) {
    if (id == closing_root_) {
      closing_.reset();
    } else {
      follow_close(closing_->gone(id));
    }
  }
  // The windows its pages opened go with it (and theirs with them).
  std::vector<WindowId> opened;
  for (const auto& [other, view] : views_) {
    if (view->open && view->opener() == id) opened.push_back(other);
  }
  for (const WindowId other : opened) engine_->close_window(other);
  if (--open_windows_ == 0) engine_->quit();
}

void AppCore::close_requested(WindowId id, policy::CloseCause cause) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  const CoreWebView& view = *it->second;
  const auto now = clock_();
  std::size_t downloads = 0;
  for (const WindowId closing : taken_with(id)) downloads += engine_->running_downloads(closing);
  const auto outcome = policy::decide_close({cause, now, view.page_asked_to_close, downloads});
  if (outcome == policy::CloseOutcome::kCloseNow) {
    engine_->close_window(id);
    return;
  }
  // The question is ours, not the page's: a page cannot use it to hold the
  // window, so it does not start the "again soon" time.
  if (outcome == policy::CloseOutcome::kAskAboutDownloads &&
      engine_->ask_close_question(id, policy::downloads_close_question(downloads))) {
    return;
  }
  ask_pages_to_close(id);
}

void AppCore::close_question_answered(WindowId id, bool close) {
  if (!close || !view_is_open(id)) return;
  for (const WindowId closing : taken_with(id)) engine_->cancel_downloads(closing);
  // The user has said close: the pages still have their say.
  ask_pages_to_close(id);
}

void AppCore::ask_pages_to_close(WindowId id) {
  CoreWebView& view = *views_.at(id);
  view.page_asked_to_close = clock_();
  view.asked_for_close = true;
  std::vector<WindowId> asked = taken_with(id);
  if (asked.size() > 1) {
    // Every page that would go has its say, this window's first.
    closing_.emplace(std::move(asked));
    closing_root_ = id;
    follow_close(closing_->start());
    return;
  }
  engine_->ask_page_to_close(id);
}

void AppCore::follow_close(policy::CloseSequence::Next next) {
  using Step = policy::CloseSequence::Step;
  switch (next.step) {
    case Step::kAsk:
      if (auto it = views_.find(next.window); it != views_.end()) it->second->asked_for_close = true;
      if (engine_->ask_page_to_leave(next.window)) return;
      // An engine that cannot ask without closing asks the window closed
      // only, as it always has.
      closing_.reset();
      engine_->ask_page_to_close(closing_root_);
      return;
    case Step::kCloseAll:
      closing_.reset();
      // Its windows go with it (window_closed).
      engine_->close_window(closing_root_);
      return;
    case Step::kEnd:
      closing_.reset();
      return;
    case Step::kWait:
      return;
  }
}

policy::PrintOutcome AppCore::print_requested(WindowId id, policy::PrintSource source,
                                              std::string_view requester_url, bool dialog_open) {
  if (!view_is_open(id)) return policy::PrintOutcome::kIgnore;
  return policy::decide_print({source, requester(id, requester_url), dialog_open});
}

void AppCore::page_title_changed(WindowId id, std::string_view title) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open || it->second->settings() == nullptr) return;
  const CoreWebView& view = *it->second;
  engine_->set_window_title(id, policy::window_title({view.opener().has_value(), view.settings()->title, title,
                                                      config_.product_name()}));
}

void AppCore::page_answered(WindowId id, bool may_leave) {
  if (auto it = views_.find(id); it != views_.end()) it->second->asked_for_close = false;
  if (!closing_) return;
  follow_close(closing_->answered(id, may_leave));
}

std::vector<WindowId> AppCore::taken_with(WindowId id) const {
  std::vector<WindowId> found{id};
  std::vector<WindowId> pending{id};
  while (!pending.empty()) {
    const WindowId parent = pending.back();
    pending.pop_back();
    for (const auto& [other, view] : views_) {
      if (view->open && view->opener() == parent) {
        found.push_back(other);
        pending.push_back(other);
      }
    }
  }
  return found;
}

std::optional<InternalResource> AppCore::internal_resource(std::string_view path) {
  if (auto page = shell_pages_.find(path); page != shell_pages_.end()) {
    return InternalResource{{reinterpret_cast<const std::uint8_t*>(page->second.data()), page->second.size()},
                            "text/html"};
  }
  for (const Asset& asset : config_.assets) {
    if (asset.path == path) return InternalResource{asset.content, "application/octet-stream"};
  }
  return std::nullopt;
}

void AppCore::show_shell_page(WindowId id, std::string_view path, std::string page) {
  shell_pages_.insert_or_assign(std::string(path), std::move(page));
  load_after_event(id, policy::internal_address(path));
}

void AppCore::retry_now(WindowId id) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  auto target = it->second->recovery.take_retry(std::nullopt);
  if (!target) return;
  start_retry(id, std::move(*target));
}

void AppCore::start_retry(WindowId id, std::string target) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  // The shell's page says "trying" until the try ends in the site or in the
  // page again; no other document hears of it.
  if (it->second->recovery.shown_address() == policy::internal_address(pages::kUnreachablePath)) {
    engine_->evaluate_script(id, "dispatchEvent(new Event('" + std::string(pages::kCountdownDoneEvent) + "'))");
  }
  engine_->load(id, std::move(target));
}

bool AppCore::reload_requested(WindowId id) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open || !it->second->recovery.retrying()) return false;
  // Reloading the shell's page would only show it again: the user wants
  // the site, as with the page's own button. Not from inside the engine's
  // event, which may be a navigation being decided.
  return engine_->post([this, id] { retry_now(id); });
}

void AppCore::load_failed(WindowId id, std::string_view url, const policy::LoadFailure& failure) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  const auto retry = it->second->recovery.load_failed(url, failure);
  if (!retry) return;
  const auto seconds = static_cast<unsigned>(policy::countdown_seconds(retry->delay).count());
  show_shell_page(id, pages::kUnreachablePath,
                  pages::unreachable_page(config_.product_name(), policy::failure_words(failure), seconds,
                                          retry->target));
  (void)engine_->post_after(retry->delay, [this, id, generation = retry->generation] {
    auto found = views_.find(id);
    if (found == views_.end() || !found->second->open) return;
    if (auto target = found->second->recovery.take_retry(generation)) start_retry(id, std::move(*target));
  });
}

void AppCore::page_process_gone(WindowId id) {
  auto it = views_.find(id);
  if (it == views_.end() || !it->second->open) return;
  if (it->second->opener() && !it->second->has_document) {
    // A pop-up whose page never started has nothing to load again (its
    // address was the engine's to load): it closes rather than showing
    // an empty address.
    close_after_event(id);
    return;
  }
  auto after = it->second->recovery.process_gone(clock_());
  if (after.outcome == policy::PageProcessOutcome::kReload) {
    load_after_event(id, std::move(after.address));
    return;
  }
  show_shell_page(id, pages::kStoppedPath, pages::stopped_page(config_.product_name(), after.address));
}

void AppCore::network_available() {
  for (auto& [id, view] : views_) {
    if (view->open && view->recovery.retrying()) retry_now(id);
  }
}

policy::Requester AppCore::requester(WindowId id, std::string_view address) const {
  return view_is_open(id) ? site().requester(address) : policy::Requester::kOther;
}

policy::DownloadDecision AppCore::download_starting(WindowId id, const DownloadStart& start) {
  policy::DownloadDecision decision =
      policy::decide_download({requester(id, start.requester_url), start.suggested_name, start.url});
  auto it = views_.find(id);
  if (decision.outcome != policy::DownloadOutcome::kSave || it == views_.end() || !it->second->open) return decision;
  const CoreWebView& view = *it->second;
  const auto placement = policy::decide_download_window(
      {view.opener().has_value(), view.has_document, view.opener() && view_is_open(*view.opener())});
  if (placement == policy::DownloadWindowOutcome::kOpenerBarAndCloseWindow) {
    decision.shown_in_window = *view.opener();
    // Not from inside the engine's event, which is about this window's view
    // (post_after always waits for the loop); nothing of a page is lost.
    close_after_event(id);
  }
  return decision;
}

PermissionDecision AppCore::permission_requested(WindowId id, policy::PermissionKind kind,
                                                 std::string_view requester_url) {
  const policy::Requester who = requester(id, requester_url);
  std::optional<bool> remembered;
  if (permissions_) remembered = permissions_->answer(kind);
  PermissionDecision decision{policy::decide_permission({kind, who, remembered}), {}};
  if (decision.outcome == policy::PermissionOutcome::kAsk) {
    decision.prompt = policy::permission_prompt_text(settings().front_end.location.hostname(), kind);
  }
  return decision;
}

void AppCore::permission_answered(WindowId id, policy::PermissionKind kind, bool allowed) {
  if (!view_is_open(id) || !permissions_) return;
  if (auto kept = permissions_->remember(kind, allowed); !kept) {
    std::fprintf(stderr, "cannot remember the permission: %s\n", kept.error().message.c_str());
  }
}

policy::AnsweredOrigins AppCore::answered_origins(policy::PermissionKind kind) {
  return policy::answered_origins(site(), permissions_ ? permissions_->answer(kind) : std::nullopt);
}

policy::AuthenticationOutcome AppCore::authentication_requested(WindowId id, policy::AuthenticationKind kind,
                                                                std::string_view server_url) {
  return policy::decide_authentication({kind, requester(id, server_url)});
}

void AppCore::certificate_failed(WindowId id, std::string_view) {
  if (!view_is_open(id) || !shell_pages_.contains(pages::kCertificateErrorPath)) return;
  static_assert(policy::decide_certificate_error() == policy::CertificateErrorOutcome::kRefuse);
  load_after_event(id, policy::internal_address(pages::kCertificateErrorPath));
}

policy::ScriptDialogDecision AppCore::script_dialog(WindowId id, policy::ScriptDialogKind kind,
                                                    std::string_view requester_url) {
  auto it = views_.find(id);
  const bool open = it != views_.end() && it->second->open;
  const policy::ScriptDialogRequest request{kind, requester(id, requester_url), open && it->second->returning_home,
                                            open && it->second->asked_for_close};
  return policy::decide_script_dialog(request, config_.product_name());
}

}  // namespace shell
