#pragma once
// The IPC bridge: page calls arrive as fetch POSTs to "ipc://localhost/<command>" and are answered
// exactly once. See docs/architecture.md, "IPC bridge".

#include <functional>
#include <string>

#include "base/result.hpp"
#include "platform/ipc_call.hpp"

namespace corvantel::platform {

class GtkWindowShell;

inline constexpr const char* kWindowCommandPrefix = "plugin:window|";

struct IpcBridgeConfig {
  // The permission check: success, or "Command {key} not allowed by ACL". Required.
  std::function<Result<void>(const std::string& key, const std::string& url, const std::string& window_label,
                             const std::string& webview_label)>
      permission_check;
  // The application's command handler (the gate and the dispatcher). Runs on the main thread;
  // returns false for a name it does not know, and the bridge then answers "Command {name} not
  // found" unless the reply was answered or taken.
  std::function<bool(IpcCall& call, IpcReply& reply)> command_handler;
};

// Main thread, once, before the first page loads. `shell` must outlive the bridge (the program).
void install_ipc_bridge(GtkWindowShell& shell, IpcBridgeConfig config);

// The built-in window commands `start_dragging`, `internal_toggle_maximize` and `hide` (called
// with the "plugin:window|" key). Main thread. Answers through `reply`; false for another name.
bool run_window_command(GtkWindowShell& shell, const IpcCall& call, IpcReply& reply);

}  // namespace corvantel::platform
