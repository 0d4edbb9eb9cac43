#include "desktop/panel.hpp"

#include <algorithm>
#include <cmath>

#include "core/window_events.hpp"
#include "hosts/host_status.hpp"
#include "platform/url.hpp"

namespace corvantel::desktop {
namespace {

using core::kMainLabel;
using core::kPanelLabel;

constexpr const char* kSelectEvent = "corvantel:select";

}  // namespace

int panel_height_for(double requested) {
  return static_cast<int>(std::lround(std::clamp(requested, double{kPanelMinHeight}, double{kPanelMaxHeight})));
}

Result<nlohmann::json> panel_height(const PanelServices& services, double height) {
  if (services.shell->has_window(kPanelLabel)) {
    services.shell->set_inner_size(kPanelLabel, kPanelWidth, panel_height_for(height));
  }
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> panel_open(const PanelServices& services, const std::optional<nlohmann::json>& target) {
  hide_panel(services);
  services.show_window(kMainLabel);
  if (target && !target->is_null()) {
    services.send_page_event_and_focus(kMainLabel, kSelectEvent,
                                       target->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return nlohmann::json(nullptr);
}

void hide_panel(const PanelServices& services) { services.shell->hide(kPanelLabel); }

void update_panel_window(const PanelServices& services, const std::string& page_address) {
  if (!services.shell->has_window(kPanelLabel)) return;
  hosts::send_host_address(services.panel->lock, services.panel->url, *services.shell, kPanelLabel, page_address,
                           platform::with_query_suffix(page_address, "&panel=1"));
}

}  // namespace corvantel::desktop
