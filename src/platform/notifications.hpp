#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus: a title and a
// body only (no icon, actions, hints or sound).

#include <string>

namespace corvantel::platform {

// Hands the notification to the server and returns; the outcome is not reported. The body holds
// text from hosts and peers: when the server renders markup in bodies, it is escaped first so it
// shows as written.
void show_notification(const std::string& title, const std::string& body);

// The body as the server must receive it, given whether it announced "body-markup".
std::string notification_body(const std::string& body, bool server_renders_markup);

}  // namespace corvantel::platform
