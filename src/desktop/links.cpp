#include "desktop/links.hpp"

#include "core/dispatcher.hpp"
#include "platform/url.hpp"

namespace corvantel::desktop {
namespace {

std::string scheme_of(const std::string& url) {
  auto parts = platform::parse_url(url);
  return parts ? parts->scheme : std::string();
}

}  // namespace

LinkClass link_class(const std::string& url) {
  std::string scheme = scheme_of(url);
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return LinkClass::Open;
  if (scheme == "file" || scheme == "blob" || scheme == "data" || scheme == "about" || scheme == "javascript" ||
      scheme == "vbscript") {
    return LinkClass::Ignore;
  }
  return LinkClass::Ask;
}

bool admit_navigation(const std::string& url, const LinkServices& services) {
  if (core::is_status_page(url)) return true;
  std::string scheme = scheme_of(url);
  if (scheme == "blob" || scheme == "data" || scheme == "about") return true;
  if (scheme == "http" || scheme == "https") {
    if (!services.hosts_registered || !services.hosts_registered() || !services.is_host_origin) return false;
    return services.is_host_origin(url);
  }
  return false;
}

void route_external_link(const LinkServices& services, const std::string& label, const std::string& url) {
  switch (link_class(url)) {
    case LinkClass::Open:
      // A launcher failure is neither shown nor logged.
      if (services.open_external_link) (void)services.open_external_link(url);
      return;
    case LinkClass::Ignore:
      return;
    case LinkClass::Ask: {
      core::ConfirmPrompt prompt = core::open_elsewhere_prompt(label, url);
      if (!core::raise_link_dialog_flag()) return;  // one link dialog at a time; this one is dropped
      if (!services.post_open_elsewhere_prompt || !services.post_open_elsewhere_prompt(std::move(prompt))) {
        core::clear_link_dialog_flag();
      }
      return;
    }
  }
}

bool on_navigation(const LinkServices& services, const std::string& label, const std::string& url, bool user_gesture) {
  bool admitted = admit_navigation(url, services);
  if (!admitted && user_gesture) route_external_link(services, label, url);
  return admitted;
}

void on_new_window(const LinkServices& services, const std::string& label, const std::string& url, bool user_gesture) {
  if (user_gesture) route_external_link(services, label, url);
}

}  // namespace corvantel::desktop
