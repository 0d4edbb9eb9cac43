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
// Asks the server for a policy that does not admit the page's script.
constexpr const char* kUnadmittedQuery = "?unadmitted";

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
  bool admit = request.uri.find(kUnadmittedQuery) == std::string::npos;
  std::string source = script_hash_source(admit ? status_page_script() : status_page_script() + " ");
  std::string header = policy(source, nonce);
  {
    std::lock_guard lock(policy_mutex);
    policy_of_last_load = header;
  }
  return {200, "text/html; charset=utf-8", page, {{"Content-Security-Policy", header}}};
}

// The scripted bridge and the language the window's own script would set, run at document start.
std::string init_script(const StatusPageOptions& options) {
  nlohmann::json table = nlohmann::json::object();
  for (const auto& [command, replies] : options.commands) {
    table[command] = nlohmann::json::array();
    for (const auto& reply : replies) table[command].push_back(reply.spec);
  }
  std::string script = "(() => {\n";
  script += "window.__calls = []; window.__violations = [];\n";
  script +=
      "document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + "
      "e.blockedURI), true);\n";
  if (options.language) {
    std::string code = nlohmann::json(*options.language).dump();
    script += "const mark = () => { if (document.documentElement) document.documentElement.lang = " + code +
              "; }; mark(); document.addEventListener('DOMContentLoaded', mark);\n";
  }
  if (options.bridge) {
    script += "window.__script = " + table.dump() + ";\n";
    script += R"JS(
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
)JS";
  }
  script += "})();";
  return script;
}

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

StatusPageWindow::StatusPageWindow(platform::GtkWindowShell& shell, StatusPageOptions options)
    : shell_(shell), options_(std::move(options)) {}

StatusPageWindow::~StatusPageWindow() { close(); }

bool StatusPageWindow::open() {
  platform::WindowSpec spec;
  spec.label = kLabel;
  spec.title = "Corvantel";
  spec.url = std::string(kPageUrl) + (options_.admit_script ? "" : kUnadmittedQuery);
  spec.width = options_.width;
  spec.height = options_.height;
  spec.init_scripts = {init_script(options_)};
  loaded_ = failed_ = false;
  spec.on_load = [this](const std::string&, platform::LoadEvent event, const std::string&) {
    if (event == platform::LoadEvent::Finished) loaded_ = true;
    if (event == platform::LoadEvent::Failed) failed_ = true;
  };
  if (!shell_.create_window(spec)) return false;
  return pump_until([&] { return loaded_ || failed_; }, 30s) && loaded_;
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
