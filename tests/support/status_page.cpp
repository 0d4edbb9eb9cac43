#include "support/status_page.hpp"

#include <glib.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/temp_home.hpp"

namespace corvantel::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPageScheme = "corvantel-page";
constexpr const char* kPageUrl = "corvantel-page://localhost/index.html";
// A query word that asks the server for a policy that does not admit the page's script.
constexpr const char* kUnadmitted = "unadmitted";

std::mutex policy_mutex;
std::string policy_of_last_load;

std::filesystem::path page_file() { return std::filesystem::path(CORVANTEL_SOURCE_DIR) / "web" / "index.html"; }

std::string fresh_nonce() {
  std::uint64_t number = 0;
  randombytes_buf(&number, sizeof number);
  return std::to_string(number);
}

// The shell's policy with the page's script hash and this load's style nonce added.
std::string policy(const std::string& script_source, const std::string& nonce) {
  return "default-src 'self'; script-src 'self' " + script_source + "; style-src 'self' 'nonce-" + nonce +
         "'; img-src 'self' data:; connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'";
}

platform::SchemeResponse serve(const platform::SchemeRequest& request) {
  std::string page = read_file(page_file());
  if (page.empty()) return {404, "text/plain", "no page", {}};
  std::string nonce = fresh_nonce();
  for (auto at = page.find(kStyleNoncePlaceholder); at != std::string::npos; at = page.find(kStyleNoncePlaceholder))
    page.replace(at, std::char_traits<char>::length(kStyleNoncePlaceholder), nonce);
  bool admit = request.uri.find(kUnadmitted) == std::string::npos;
  std::string source = script_hash_source(admit ? status_page_script() : status_page_script() + " ");
  std::string header = policy(source, nonce);
  {
    std::lock_guard lock(policy_mutex);
    policy_of_last_load = header;
  }
  return {200, "text/html; charset=utf-8", page, {{"Content-Security-Policy", header}}};
}

// The setup of one load, carried in the address's fragment.
std::string load_setup(const StatusPageOptions& options) {
  nlohmann::json commands = nlohmann::json::object();
  for (const auto& [command, replies] : options.commands) {
    commands[command] = nlohmann::json::array();
    for (const auto& reply : replies) commands[command].push_back(reply.spec);
  }
  nlohmann::json setup = {{"bridge", options.bridge}, {"commands", commands}};
  if (options.language) setup["language"] = *options.language;
  gchar* escaped = g_uri_escape_string(setup.dump().c_str(), nullptr, FALSE);
  std::string text = escaped;
  g_free(escaped);
  return text;
}

// Runs at document start of every load: the language the window's own script would set, the
// scripted bridge, and the records the tests read back.
constexpr const char* kInitScript = R"JS((() => {
  let setup = {};
  try { setup = JSON.parse(decodeURIComponent(location.hash.slice(1))); } catch {}
  window.__calls = [];
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI), true);
  if (typeof setup.language === 'string') {
    const mark = () => { if (document.documentElement) document.documentElement.lang = setup.language; };
    mark();
    document.addEventListener('DOMContentLoaded', mark);
  }
  if (setup.bridge === false) return;
  window.__script = setup.commands ?? {};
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
  if (sodium_init() < 0) std::fprintf(stderr, "libsodium did not start\n");
  platform::register_scheme(kPageScheme, serve);
}

std::string status_page_script() {
  std::string page = read_file(page_file());
  auto open = page.find("<script>");
  auto close = page.find("</script>");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  open += std::char_traits<char>::length("<script>");
  return page.substr(open, close - open);
}

std::string script_hash_source(const std::string& script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  gchar* encoded = g_base64_encode(digest, sizeof digest);
  std::string source = std::string("'sha256-") + encoded + "'";
  g_free(encoded);
  return source;
}

StatusPageWindow::StatusPageWindow(platform::GtkWindowShell& shell) : shell_(shell) {}

StatusPageWindow::~StatusPageWindow() { close(); }

bool StatusPageWindow::load(const StatusPageOptions& options) {
  // A query that changes on every load makes each one a new document, not a jump in the old one.
  std::string url = std::string(kPageUrl) + "?load=" + std::to_string(++load_count_) +
                    (options.admit_script ? std::string() : std::string("&") + kUnadmitted) + "#" + load_setup(options);
  int finished = loads_->finished;
  int failed = loads_->failed;
  if (!shell_.has_window(kLabel)) {
    platform::WindowSpec spec;
    spec.label = kLabel;
    spec.title = "Corvantel";
    spec.url = url;
    spec.width = options.width;
    spec.height = options.height;
    spec.init_scripts = {kInitScript};
    spec.on_load = [loads = loads_](const std::string&, platform::LoadEvent event, const std::string&) {
      if (event == platform::LoadEvent::Finished) ++loads->finished;
      if (event == platform::LoadEvent::Failed) ++loads->failed;
    };
    if (!shell_.create_window(spec)) return false;
  } else {
    shell_.navigate(kLabel, url);
  }
  return pump_until([&] { return loads_->finished > finished || loads_->failed > failed; }, 30s) &&
         loads_->finished > finished;
}

void StatusPageWindow::close() {
  if (!shell_.has_window(kLabel)) return;
  shell_.close(kLabel);
  pump_until([&] { return !shell_.has_window(kLabel); }, 10s);
}

nlohmann::json StatusPageWindow::value(const std::string& expression) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  std::string script = "JSON.stringify((() => { return (" + expression + "); })() ?? null)";
  webkit_web_view_evaluate_javascript(
      shell_.webview_widget(kLabel), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          o->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          std::fprintf(stderr, "script failed: %s\n", error ? error->message : "?");
          g_clear_error(&error);
        }
        o->done = true;
      },
      &out);
  pump_until([&] { return out.done; }, 10s);
  if (out.text.empty()) return nullptr;
  return nlohmann::json::parse(out.text, nullptr, false);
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

nlohmann::json StatusPageWindow::calls() { return value("window.__calls"); }
nlohmann::json StatusPageWindow::violations() { return value("window.__violations"); }

std::string StatusPageWindow::last_policy() const {
  std::lock_guard lock(policy_mutex);
  return policy_of_last_load;
}

}  // namespace corvantel::test
