#include "hosts/page_origin.hpp"

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/fatal.hpp"
#include "core/app.hpp"
#include "corvantel_capabilities.hpp"
#include "platform/url.hpp"

namespace corvantel::hosts {
namespace {

// The order in which the documents are added.
constexpr std::array<std::string_view, 4> kTemplateFiles = {"app-page.json", "app-page-commands.json",
                                                            "panel-page.json", "quick-page.json"};

std::string_view template_text(std::string_view file) {
  for (const auto& [name, text] : generated::kCapabilityTemplates) {
    if (name == file) return text;
  }
  fatal("page capability template " + std::string(file) + " is not compiled in");
}

std::string document_for(std::string_view file, const std::string& pattern) {
  auto value = nlohmann::ordered_json::parse(template_text(file), nullptr, false);
  if (value.is_discarded()) fatal("page capability template " + std::string(file) + " is not JSON");
  if (value.is_object()) {
    std::string identifier = "page";
    if (auto it = value.find("identifier"); it != value.end() && it->is_string()) identifier = it->get<std::string>();
    value["identifier"] = identifier + "@" + pattern;
    value["local"] = false;
    value["remote"] = nlohmann::ordered_json{{"urls", nlohmann::ordered_json::array({pattern})}};
    value.erase("$schema");
  }
  return value.dump();
}

}  // namespace

std::optional<std::string> origin_pattern(const std::string& address) {
  auto origin = platform::serialized_origin(address);
  if (!origin) return std::nullopt;
  return *origin + "/*";
}

std::vector<std::string> page_capability_documents(const std::string& pattern) {
  std::vector<std::string> documents;
  for (auto file : kTemplateFiles) documents.push_back(document_for(file, pattern));
  return documents;
}

void allow_page_origin(Allowed& allowed, const AddCapabilityDocument& add_document, const std::string& address) {
  auto pattern = origin_pattern(address);
  if (!pattern) return;
  // Held until the last document is added: two hosts announcing one origin at once never grant
  // it twice, and no call sees the origin as done before its documents are in.
  std::lock_guard lock(allowed.lock);
  if (!allowed.origins.insert(*pattern).second) return;
  for (const auto& document : page_capability_documents(*pattern)) {
    if (auto added = add_document(document); !added) {
      std::string line = std::string(kPageCapabilityLinePrefix) + *pattern + ": " + added.error() + "\n";
      std::fputs(line.c_str(), stderr);
    }
  }
}

void allow_page_origin(App& app, const std::string& address) {
  auto authority = app.context ? app.context->authority : nullptr;
  if (!authority) fatal("page capability: the application has no permission authority");
  allow_page_origin(app.states.state<Allowed>(), [&](std::string_view d) { return authority->add_capability_document(d); },
                    address);
}

}  // namespace corvantel::hosts
