#pragma once
// The host's status as pages see it, and pointing a folder window at the status page or at the
// host's page.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/hosts.hpp"

namespace corvantel::hosts {

struct HostStatus {
  std::string folder;  // as text, bytes that are not UTF-8 replaced
  std::string name;    // folder_display_name
  HostPhase phase = HostPhase::Starting;
  std::string message;
  std::optional<std::uint64_t> ready_at;
  std::optional<std::string> version;
};

std::optional<HostStatus> host_status(const HostRegistry& registry, const std::string& label);
std::optional<HostStatus> host_status(const Hosts& hosts, const std::string& label);

// {"folder":…,"name":…,"phase":…,"message":…,"readyAt":…,"version":…}, compact, in that order.
std::string host_status_json(const HostStatus& status);

// Calls the page's window.corvantelStatus with the host's status, when the window and the host
// exist; a page without the hook ignores it.
void push_host_status(const HostRegistry& registry, const std::string& label);
// Navigates the window to the status page unless it shows it already.
void show_status_page(const HostRegistry& registry, const std::string& label);
// Hands a same-origin page the new address in place; navigates otherwise.
void show_host_page(const HostRegistry& registry, const std::string& label, const std::string& address);

// Gives the page's window.corvantelHostAddress the address (an "online" event when it answers
// false-like), or replaces and reloads a page without the hook.
std::string host_address_script(std::string_view address);

// For windows that follow the host's page (Quick Ask, panel): `remembered` is what the caller
// last put into the window, under the caller's `lock`. False tells the caller to navigate.
bool send_host_address(std::mutex& lock, std::optional<std::string>& remembered, platform::WindowShell& shell,
                       const std::string& window, const std::string& new_address, const std::string& address_text);

}  // namespace corvantel::hosts
