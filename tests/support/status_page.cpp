#include "support/status_page.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>

#include "context/app_context.hpp"
#include "context/csp.hpp"
#include "context/serve_asset.hpp"
#include "platform/ipc_bridge.hpp"
#include "platform/page_api.hpp"
#include "platform/web_context.hpp"
#include "support/asset_table.hpp"
#include "support/display.hpp"
#include "support/webview.hpp"

namespace corvantel::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kIndexKey = "/index.html";
// A query word that asks the server for a policy that does not admit the page's script.
constexpr const char* kUnadmitted = "unadmitted";
constexpr auto kPollInterval = 10ms;

struct Arrival {
  std::string command;
  json args;
};

// The test's side of the bridge for the one window of the process. Main thread only: the
// bridge runs its permission check and command handler there, and the tests read it there.
struct ScriptedHandler {
  CommandScript table;
  std::vector<Arrival> arrivals;
  // Calls that reached the permission check, allowed or not: every call the bridge received.
  std::size_t received = 0;
  // Replies of `Reply::pending()`, kept unanswered until the next load or the window's close.
  std::vector<platform::IpcReply> held;

  void reset(CommandScript commands) {
    held.clear();
    table = std::move(commands);
    arrivals.clear();
    received = 0;
  }
};

struct Harness {
  std::shared_ptr<const context::AppContext> context;
  // The compiled page with a hash that is not its script's: the control for the policy.
  AssetTable unadmitted_table;
  std::optional<context::EmbeddedAssets> unadmitted;
  platform::GtkWindowShell* shell = nullptr;
  std::string last_policy;
  ScriptedHandler handler;
};

Harness& harness() {
  static Harness h;
  return h;
}

// The next answer of a command's queue; the last one repeats.
Reply next_reply(std::vector<Reply>& queue) {
  Reply reply = queue.front();
  if (queue.size() > 1) {
    int times = reply.spec.value("times", 1);
    if (times > 1) queue.front().spec["times"] = times - 1;
    else queue.erase(queue.begin());
  }
  return reply;
}

bool answer_from_table(platform::IpcCall& call, platform::IpcReply& reply) {
  auto& handler = harness().handler;
  handler.arrivals.push_back({call.command, call.payload.value_or(json())});
  auto queue = handler.table.find(call.command);
  if (queue == handler.table.end() || queue->second.empty()) return false;
  Reply next = next_reply(queue->second);
  if (next.spec.contains("value")) reply.resolve(next.spec["value"]);
  else if (next.spec.contains("error")) reply.reject(next.spec["error"].get<std::string>());
  else if (next.spec.contains("pending")) handler.held.push_back(std::move(reply));
  else ADD_FAILURE() << "the real bridge cannot throw inside the page; load with the answer instead";
  return true;
}

platform::SchemeResponse serve(const platform::SchemeRequest& request) {
  auto& h = harness();
  bool admit = request.uri.find(kUnadmitted) == std::string::npos;
  auto response = context::serve_asset(h.context->config, admit ? *h.context->assets : *h.unadmitted, request.path);
  for (const auto& [name, value] : response.headers)
    if (name == context::kCspHeader) h.last_policy = value;
  return response;
}

// The setup of one load, carried in the address's fragment: the language, and for the in-page
// stand-in its whole table.
std::string load_setup(const StatusPageOptions& options, bool with_commands) {
  json setup = json::object();
  if (with_commands) {
    json commands = json::object();
    for (const auto& [command, replies] : options.commands) {
      commands[command] = json::array();
      for (const auto& reply : replies) commands[command].push_back(reply.spec);
    }
    setup["commands"] = commands;
  }
  if (options.language) setup["language"] = *options.language;
  gchar* escaped = g_uri_escape_string(setup.dump().c_str(), nullptr, FALSE);
  std::string text = escaped;
  g_free(escaped);
  return text;
}

// Runs at document start of every load, before the page API: the language the window's own
// script would set, the policy violations, and what the page sends to the bridge (command,
// arguments, the page's clock), so a test can wait until all of it has arrived.
constexpr const char* kObserverScript = R"JS((() => {
  let setup = {};
  try { setup = JSON.parse(decodeURIComponent(location.hash.slice(1))); } catch {}
  window.__setup = setup;
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI), true);
  if (typeof setup.language === 'string') {
    const mark = () => { if (document.documentElement) document.documentElement.lang = setup.language; };
    mark();
    document.addEventListener('DOMContentLoaded', mark);
  }
  window.__sent = [];
  const send = window.fetch;
  window.fetch = function (resource, init) {
    const address = String(resource);
    if (address.startsWith('ipc:')) {
      let args = null;
      try { args = JSON.parse(init && init.body); } catch {}
      const command = decodeURIComponent(address.slice(address.lastIndexOf('/') + 1));
      window.__sent.push({ command, args, at: performance.now() });
    }
    return send.apply(this, arguments);
  };
})();)JS";

// The stand-in for a bridge whose invoke throws at once, which the page API never does.
constexpr const char* kInPageBridgeScript = R"JS((() => {
  window.__calls = [];
  window.__script = window.__setup.commands ?? {};
  const next = (command) => {
    const queue = window.__script[command];
    if (!queue || queue.length === 0) return { error: 'Command ' + command + ' not found' };
    const reply = queue[0];
    if (queue.length > 1) {
      if ((reply.times ?? 1) > 1) reply.times -= 1; else queue.shift();
    }
    return reply;
  };
  window.corvantelShell = {
    invoke(command, args) {
      window.__calls.push({ command, args: args === undefined ? null : args, at: performance.now() });
      const reply = next(command);
      if ('throws' in reply) throw new Error(reply.throws);
      if (reply.pending) return new Promise(() => {});
      return 'error' in reply ? Promise.reject(reply.error) : Promise.resolve(reply.value);
    },
  };
})();)JS";

}  // namespace

Reply Reply::value(nlohmann::json answer) { return {{{"value", std::move(answer)}}}; }
Reply Reply::error(const std::string& text, int times) { return {{{"error", text}, {"times", times}}}; }
Reply Reply::pending() { return {{{"pending", true}}}; }
Reply Reply::throws(const std::string& text) { return {{{"throws", text}}}; }

void serve_status_page() {
  auto& h = harness();
  if (h.shell) return;  // once per process: a scheme and the bridge cannot be registered twice
  auto built = context::build_app_context();
  if (!built) {
    ADD_FAILURE() << "the application context did not build: " << built.error();
    return;
  }
  h.context = *built;
  auto page = h.context->assets->get(kIndexKey);
  if (!page) ADD_FAILURE() << "no compiled status page";
  // The scripts are views into the page text, which must outlive them.
  const std::string html = page.value_or("");
  h.unadmitted_table.add(kIndexKey, html);
  auto scripts = context::inline_scripts(html);
  h.unadmitted_table.set_hashes(kIndexKey,
                                {context::csp_script_hash((scripts.empty() ? std::string() : std::string(scripts[0])) + " ")});
  h.unadmitted = h.unadmitted_table.assets();
  platform::register_scheme(platform::kShellScheme, serve);

  // The bridge keeps the shell for the life of the process.
  h.shell = new platform::GtkWindowShell;
  platform::install_ipc_bridge(
      *h.shell, {[authority = h.context->authority](const std::string& key, const std::string& url,
                                                     const std::string& window, const std::string& webview) {
                   ++harness().handler.received;
                   return authority->check_call(key, url, window, webview);
                 },
                 answer_from_table});
}

platform::GtkWindowShell& status_page_shell() {
  serve_status_page();
  return *harness().shell;
}

StatusPageWindow::StatusPageWindow(platform::GtkWindowShell& shell) : shell_(shell) {}

StatusPageWindow::~StatusPageWindow() { close(); }

StatusPageWindow::Bridge StatusPageWindow::bridge_for(const StatusPageOptions& options) {
  if (!options.bridge) return Bridge::None;
  for (const auto& [command, replies] : options.commands)
    for (const auto& reply : replies)
      if (reply.spec.contains("throws")) return Bridge::InPage;
  return Bridge::Real;
}

bool StatusPageWindow::create(const std::string& url, const StatusPageOptions& options, Bridge bridge) {
  platform::WindowSpec spec;
  spec.label = kLabel;
  spec.title = "Corvantel";
  spec.url = url;
  spec.width = options.width;
  spec.height = options.height;
  spec.init_scripts = {kObserverScript};
  if (bridge == Bridge::Real) {
    spec.init_scripts.push_back(platform::page_api_script());
    spec.init_scripts.push_back(platform::drag_region_script());
  } else if (bridge == Bridge::InPage) {
    spec.init_scripts.push_back(kInPageBridgeScript);
  }
  spec.on_load = [loads = loads_](const std::string&, platform::LoadEvent event, const std::string&) {
    if (event == platform::LoadEvent::Finished) ++loads->finished;
    if (event == platform::LoadEvent::Failed) ++loads->failed;
  };
  bridge_ = bridge;
  return shell_.create_window(spec);
}

bool StatusPageWindow::load(const StatusPageOptions& options) {
  Bridge bridge = bridge_for(options);
  // A query that changes on every load makes each one a new document, not a jump in the old one.
  std::string url = std::string(platform::kStatusPageUrl) + "?load=" + std::to_string(++load_count_) +
                    (options.admit_script ? std::string() : std::string("&") + kUnadmitted) + "#" +
                    load_setup(options, bridge == Bridge::InPage);
  harness().handler.reset(bridge == Bridge::Real ? options.commands : CommandScript{});
  if (shell_.has_window(kLabel) && bridge != bridge_) close();
  int finished = loads_->finished;
  int failed = loads_->failed;
  if (!shell_.has_window(kLabel)) {
    if (!create(url, options, bridge)) return false;
  } else {
    shell_.navigate(kLabel, url);
  }
  return pump_until([&] { return loads_->finished > finished || loads_->failed > failed; }, 30s) &&
         loads_->finished > finished;
}

void StatusPageWindow::close() {
  // Held replies are answered while their page still exists.
  harness().handler.held.clear();
  if (!shell_.has_window(kLabel)) return;
  shell_.close(kLabel);
  pump_until([&] { return !shell_.has_window(kLabel); }, 10s);
}

void StatusPageWindow::answer(const CommandScript& commands) {
  for (const auto& [command, replies] : commands) harness().handler.table[command] = replies;
}

nlohmann::json StatusPageWindow::value(const std::string& expression) {
  std::string script = "JSON.stringify((() => { return (" + expression + "); })() ?? null)";
  auto result = evaluate_script(shell_.webview_widget(kLabel), script);
  if (!result.ok) {
    std::fprintf(stderr, "script failed: %s\n", result.value.c_str());
    return nullptr;
  }
  if (result.value.empty()) return nullptr;
  return nlohmann::json::parse(result.value, nullptr, false);
}

void StatusPageWindow::run(const std::string& statements) { value("(() => { " + statements + "; return true; })()"); }

bool StatusPageWindow::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto v = value("Boolean(" + expression + ")");
    if (v.is_boolean() && v.get<bool>()) return true;
    pump_until([] { return false; }, 20ms);
  }
  return false;
}

nlohmann::json StatusPageWindow::calls() {
  if (bridge_ == Bridge::InPage) return value("window.__calls");
  const auto& handler = harness().handler;
  // A click's call is still on its way when the click returns: wait until the bridge has
  // received as many calls as the page sent.
  json sent = json::array();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    sent = value("window.__sent");
    if (!sent.is_array()) sent = json::array();
    if (handler.received >= sent.size()) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the page sent " << sent.size() << " calls, the bridge received " << handler.received;
      break;
    }
    pump_until([] { return false; }, kPollInterval);
  }
  // The handler's record says what arrived; the page's says in which order and when it was sent.
  std::vector<bool> matched(handler.arrivals.size(), false);
  json out = json::array();
  for (const auto& call : sent) {
    for (std::size_t i = 0; i < handler.arrivals.size(); ++i) {
      const auto& arrival = handler.arrivals[i];
      if (matched[i] || call["command"] != arrival.command || call["args"] != arrival.args) continue;
      matched[i] = true;
      out.push_back({{"command", arrival.command}, {"args", arrival.args}, {"at", call["at"]}});
      break;
    }
  }
  for (std::size_t i = 0; i < handler.arrivals.size(); ++i)
    if (!matched[i])
      out.push_back({{"command", handler.arrivals[i].command}, {"args", handler.arrivals[i].args}, {"at", nullptr}});
  return out;
}

bool StatusPageWindow::wait_for_calls(const std::string& command, std::size_t count, std::chrono::milliseconds timeout) {
  const auto& arrivals = harness().handler.arrivals;
  return pump_until(
      [&] {
        return std::ranges::count_if(arrivals, [&](const Arrival& a) { return a.command == command; }) >=
               static_cast<std::ptrdiff_t>(count);
      },
      timeout);
}

nlohmann::json StatusPageWindow::violations() { return value("window.__violations"); }

std::string StatusPageWindow::last_policy() const { return harness().last_policy; }

}  // namespace corvantel::test
