#pragma once
// A page's command call as the bridge hands it over: the name, the body parsed as the bridge
// parses it (empty is an empty object, JSON is parsed, anything else is a raw byte body), from
// webview "main", with a reply that counts its answers and requires each to be JSON.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_services.hpp"
#include "fuzz_input.hpp"

namespace corvantel::fuzz {

inline core::Invocation page_call(std::string_view name, std::string_view body, int& answers) {
  core::Invocation call;
  call.name = std::string(name);
  call.label = "main";
  call.window_label = "main";
  call.body = std::string(body);
  call.reply = platform::IpcReply([&answers](bool, std::string json) {
    ++answers;
    require(nlohmann::json::accept(json), "every answer is JSON");
  });
  if (body.empty()) {
    call.payload = nlohmann::json::object();
  } else {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_discarded()) call.payload = std::move(parsed);
  }
  return call;
}

}  // namespace corvantel::fuzz
