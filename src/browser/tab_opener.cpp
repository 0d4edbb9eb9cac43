#include "browser/tab_opener.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/web_address.hpp"
#include "browser/placement.hpp"
#include "browser/tab_list.hpp"

namespace corvantel::browser {
namespace {

constexpr const char* kMainLoopEnded = "the main loop has ended";

// More openers than a scope can hold tabs would only queue refusals; past this, a window's requests
// for new windows are dropped before a thread is started, so a page cannot pile up threads.
constexpr unsigned kMaxNewWindowOpeners = kMaxTabsPerScope;

// The placement's outcome, sent once by the main-thread task to the opener waiting for it.
class OutcomeChannel {
 public:
  void send(Result<void> outcome) {
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      done_ = true;
      outcome_ = std::move(outcome);
    }
    ready_.notify_all();
  }
  // The task was dropped without running (the main loop ended).
  void close() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
  }
  // None when the deadline passed or the channel closed without an outcome.
  std::optional<Result<void>> wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return done_; });
    return outcome_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  std::optional<Result<void>> outcome_;
};

// Held by the main-thread task: closes the channel when the task is dropped unrun.
struct OutcomeSender {
  std::shared_ptr<OutcomeChannel> channel;
  ~OutcomeSender() { channel->close(); }
};

// On the main thread: the new tab becomes the front one, the scope is placed and announced
// (whatever the placement's outcome), and the outcome goes to the opener.
void finish_new_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                    std::uint32_t tab, OutcomeChannel& channel) {
  change_scope_record(*services.pages, make_scope_prefix(window_label, scope),
                      [tab](ScopeRecord& record) { record.front = tab; });
  auto placed = apply_scope_placement(services, window_label, scope);
  announce_scope_tabs(services, window_label, scope);
  channel.send(std::move(placed));
}

std::optional<std::string> scheme_of(const std::string& url) {
  auto parsed = parse_web_address_text(url);
  if (!parsed) return std::nullopt;
  return parsed->scheme;
}

bool tab_may_show(const std::string& url) {
  auto scheme = scheme_of(url);
  return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "about" || *scheme == "blob" ||
                    *scheme == "data");
}

platform::ChildWebviewSpec tab_spec(const BrowserServices& services, const std::string& window_label,
                                    const std::string& scope, std::uint32_t tab, const std::string& label,
                                    const std::string& address) {
  platform::ChildWebviewSpec spec;
  spec.label = label;
  spec.url = address;
  spec.x = kNewTabX;
  spec.y = kNewTabY;
  spec.width = kNewTabWidth;
  spec.height = kNewTabHeight;
  spec.take_focus = true;
  // The services live as long as the program; the texts are copied into each hook.
  const BrowserServices* s = &services;
  spec.on_load = [s, window_label, scope, tab](const std::string&, platform::LoadEvent event, const std::string& url) {
    on_tab_page_load(*s, window_label, scope, tab, event, url);
  };
  spec.on_navigation = [s, window_label](const std::string&, const std::string& url, bool gesture) {
    return on_tab_navigation(*s, window_label, url, gesture);
  };
  spec.on_new_window = [s, window_label, scope](const std::string&, const std::string& url, bool gesture) {
    on_tab_new_window(*s, window_label, scope, url, gesture);
  };
  return spec;
}

}  // namespace

std::string tab_limit_text() {
  return "A session keeps at most " + std::to_string(kMaxTabsPerScope) + " pages open: close one first";
}

Result<ScopeTab> open_scope_tab(const BrowserServices& services, const std::string& window_label,
                                const std::string& scope, const std::string& address) {
  const auto tabs = list_scope_tabs(services, window_label, scope);
  // The highest number cannot grow past the largest tab number either.
  if (tabs.size() >= kMaxTabsPerScope || (!tabs.empty() && tabs.back().tab == UINT32_MAX)) return fail(tab_limit_text());
  const std::uint32_t tab = tabs.empty() ? 1 : tabs.back().tab + 1;
  const std::string prefix = make_scope_prefix(window_label, scope);
  if (is_media_scope(scope)) return fail(kMediaFeedsRefused);

  const std::string label = tab_label(prefix, tab);
  if (auto added = services.shell->add_child_webview(
          window_label, tab_spec(services, window_label, scope, tab, label, address));
      !added) {
    return std::unexpected(added.error());
  }

  auto channel = std::make_shared<OutcomeChannel>();
  std::shared_ptr<OutcomeSender> sender(new OutcomeSender{channel});
  const auto deadline = std::chrono::steady_clock::now() + services.timings.tab_wait;
  const bool posted = services.post_to_main([&services, window_label, scope, tab, sender]() {
    finish_new_tab(services, window_label, scope, tab, *sender->channel);
  });
  if (!posted) return fail(kMainLoopEnded);
  sender.reset();  // from here only the task holds it, so a task dropped unrun closes the channel

  auto outcome = channel->wait_until(deadline);
  if (!outcome) {
    announce_scope_tabs(services, window_label, scope);
    return fail(kTabOutcomeUnknown);
  }
  if (!*outcome) return std::unexpected(outcome->error());
  return ScopeTab{tab, label};
}

void on_tab_page_load(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                      std::uint32_t tab, platform::LoadEvent event, const std::string& url) {
  if (event == platform::LoadEvent::Finished) {
    const TabList list = collect_tab_list(services, window_label, scope);
    dispatch_page_event(services, window_label, kTabsEvent, {{"scope", scope}, {"tabs", write_tab_list_value(list)}});
  } else if (event == platform::LoadEvent::Started) {
    auto front = find_front_tab(services, window_label, scope);
    if (front && front->tab == tab) dispatch_page_event(services, window_label, kPageEvent, {{"scope", scope}, {"url", url}});
  }
}

bool on_tab_navigation(const BrowserServices& services, const std::string& window_label, const std::string& url,
                       bool user_gesture) {
  if (tab_may_show(url)) return true;
  if (user_gesture && services.route_external_link) services.route_external_link(window_label, url);
  return false;
}

void on_tab_new_window(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                       const std::string& url, bool user_gesture) {
  // The new tab's first address passes the same rule as every navigation of a tab.
  if (!on_tab_navigation(services, window_label, url, user_gesture)) return;
  if (!take_opener_slot(*services.pages, window_label, kMaxNewWindowOpeners)) return;
  const BrowserServices* s = &services;
  const bool started = services.start_thread([s, window_label, scope, url] {
    new_window_tab_thread(*s, window_label, scope, url);
    give_back_opener_slot(*s->pages, window_label);
  });
  if (!started) give_back_opener_slot(*services.pages, window_label);
}

void new_window_tab_thread(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                           const std::string& url) {
  if (!services.shell->has_window(window_label)) return;
  (void)open_scope_tab(services, window_label, scope, url);
}

}  // namespace corvantel::browser
