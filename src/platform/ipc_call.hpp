#pragma once
// One page call as the IPC bridge hands it on: the command name, the JSON arguments, the calling
// webview (identified by the shell, never by the page) and the reply that answers it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvantel::platform {

// Answers one page call exactly once. Move-only; may be answered and dropped on any thread.
// A reply that is dropped unanswered answers kDroppedCall, so a page promise never hangs.
class IpcReply {
 public:
  // Receives (ok, JSON text of the value or of the error string). Called at most once.
  using Sink = std::function<void(bool ok, std::string json)>;

  static constexpr const char* kDroppedCall = "The call ended without an answer";

  IpcReply() = default;
  explicit IpcReply(Sink sink) : sink_(std::make_unique<Sink>(std::move(sink))) {}
  IpcReply(IpcReply&&) noexcept = default;
  IpcReply& operator=(IpcReply&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  IpcReply(const IpcReply&) = delete;
  IpcReply& operator=(const IpcReply&) = delete;
  ~IpcReply() { drop(); }

  // Text that is not UTF-8 (paths, titles) is written with U+FFFD in place of the bad bytes.
  void resolve(const nlohmann::json& value) { send(true, write(value)); }
  void resolve_ordered(const nlohmann::ordered_json& value) {
    send(true, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  // The page's promise rejects with exactly this text.
  void reject(const std::string& error) { send(false, write(nlohmann::json(error))); }
  bool answered() const { return !sink_; }

 private:
  void send(bool ok, std::string json) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    (*sink)(ok, std::move(json));
  }
  void drop() { reject(kDroppedCall); }
  static std::string write(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  std::unique_ptr<Sink> sink_;
};

// The argument error a page receives when a command cannot read what it sent:
// "invalid args `{key}` for command `{command}`: {reason}".
inline std::string ipc_argument_error(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The same for what is wrong with the whole body rather than one argument:
// "invalid args for command `{command}`: {reason}".
inline std::string ipc_body_error(std::string_view command, std::string_view reason) {
  return "invalid args for command `" + std::string(command) + "`: " + std::string(reason);
}

struct IpcCall {
  std::string command;
  // The parsed JSON body, or none when the body was raw bytes that are not JSON.
  std::optional<nlohmann::json> payload;
  // The body's text as it came.
  std::string body{};
  std::string webview_label;
  std::string window_label;
  // The calling webview's current address, read when the call arrived.
  std::optional<std::string> webview_url;
};

}  // namespace corvantel::platform
