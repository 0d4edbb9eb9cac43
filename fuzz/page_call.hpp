#pragma once
// A page's command call as the bridge hands it over: the name, the body read as the bridge reads
// it (empty is an empty object, JSON is parsed, anything else is a raw byte body, and a body
// nested too deep never reaches a command), from webview "main", with a reply that counts its
// answers and requires each to be JSON.

#include <algorithm>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_services.hpp"
#include "fuzz_input.hpp"
#include "platform/ipc_request.hpp"

namespace corvantel::fuzz {

// Levels of nested arrays and objects in `value`, itself included; recursion is safe here
// because the bridge never hands over a value deeper than its limit.
inline int json_depth(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& member : value) deepest = std::max(deepest, json_depth(member));
  return deepest + 1;
}

// None when the bridge refuses the body before any command sees it.
inline std::optional<core::Invocation> page_call(std::string_view name, std::string_view body, int& answers) {
  auto payload = platform::read_ipc_payload(body, name);
  if (!payload) return std::nullopt;
  if (*payload) require(json_depth(**payload) <= platform::kMaxPayloadDepth, "no command sees a deeper value");
  core::Invocation call;
  call.name = std::string(name);
  call.label = "main";
  call.window_label = "main";
  call.body = std::string(body);
  call.reply = platform::IpcReply([&answers](bool, std::string json) {
    ++answers;
    require(nlohmann::json::accept(json), "every answer is JSON");
  });
  call.payload = std::move(*payload);
  return call;
}

}  // namespace corvantel::fuzz
