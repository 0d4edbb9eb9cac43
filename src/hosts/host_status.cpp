#include "hosts/host_status.hpp"

#include <nlohmann/json.hpp>

#include "base/unicode_text.hpp"
#include "hosts/folder_path.hpp"
#include "hosts/page_address.hpp"
#include "platform/web_context.hpp"

namespace corvantel::hosts {
namespace {

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<HostStatus> host_status(const HostRegistry& registry, const std::string& label) {
  std::lock_guard lock(registry.lock);
  auto found = registry.entries.find(label);
  if (found == registry.entries.end()) return std::nullopt;
  const Host& host = found->second;
  return HostStatus{lossy_utf8(host.folder.native()), folder_display_name(host.folder), host.phase, host.message,
                    host.ready_at, host.version};
}

std::optional<HostStatus> host_status(const Hosts& hosts, const std::string& label) {
  return host_status(*hosts.registry(), label);
}

std::string host_status_json(const HostStatus& status) {
  std::string out = "{\"folder\":" + json_string(status.folder);
  out += ",\"name\":" + json_string(status.name);
  out += ",\"phase\":" + json_string(phase_name(status.phase));
  out += ",\"message\":" + json_string(status.message);
  out += ",\"readyAt\":" + (status.ready_at ? std::to_string(*status.ready_at) : std::string("null"));
  out += ",\"version\":" + (status.version ? json_string(*status.version) : std::string("null"));
  out += "}";
  return out;
}

void push_host_status(const HostRegistry& registry, const std::string& label) {
  auto& shell = *registry.services.shell;
  if (!shell.has_window(label)) return;
  auto status = host_status(registry, label);
  if (!status) return;
  shell.eval(label, "window.corvantelStatus && window.corvantelStatus(" + host_status_json(*status) + ")");
}

void show_status_page(const HostRegistry& registry, const std::string& label) {
  auto& shell = *registry.services.shell;
  if (!shell.has_window(label)) return;
  if (auto current = shell.webview_url(label); current && is_status_page(*current)) return;
  shell.navigate(label, platform::kStatusPageUrl);
}

void show_host_page(const HostRegistry& registry, const std::string& label, const std::string& address) {
  auto& shell = *registry.services.shell;
  if (!shell.has_window(label)) return;
  if (auto current = shell.webview_url(label);
      current && !is_status_page(*current) && same_origin(std::string_view(*current), address)) {
    shell.eval(label, host_address_script(address));
    return;
  }
  shell.navigate(label, address);
}

std::string host_address_script(std::string_view address) {
  const std::string literal = json_string(address);
  return "window.corvantelHostAddress ? (window.corvantelHostAddress(" + literal + ") || " +
         "window.dispatchEvent(new Event('online'))) : (window.location.replace(" + literal +
         "), window.location.reload())";
}

bool send_host_address(std::mutex& lock, std::optional<std::string>& remembered, platform::WindowShell& shell,
                       const std::string& window, const std::string& new_address, const std::string& address_text) {
  std::lock_guard guard(lock);
  if (!remembered) return false;
  if (*remembered == new_address) return true;
  if (!same_origin(std::string_view(*remembered), new_address)) return false;
  shell.eval(window, host_address_script(address_text));
  remembered = new_address;
  return true;
}

}  // namespace corvantel::hosts
