#pragma once
// Runtime page capabilities: a host's page is served on a port known only at run time, so the
// grants that let it call the shell are added when the host announces its page address, once per
// origin, from templates compiled into the program.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvantel {
struct App;
}

namespace corvantel::hosts {

// Host page origin patterns that were granted the page capabilities. Only grows during a run.
struct Allowed {
  std::mutex lock;
  std::set<std::string> origins;
};

inline constexpr std::string_view kPageCapabilityLinePrefix = "corvantel: the app page's capability for ";

// The page address's origin followed by "/*"; none for an address without a network origin.
std::optional<std::string> origin_pattern(const std::string& address);

// The four documents for one origin pattern, in their fixed order, as compact JSON texts.
std::vector<std::string> page_capability_documents(const std::string& pattern);

// Adds a capability document given as text; answers the authority's error text.
using AddCapabilityDocument = std::function<Result<void>(std::string_view document)>;

// Grants the address's origin its four documents the first time it is seen. Refused documents
// are reported on stderr and not tried again; an opaque origin is ignored silently.
void allow_page_origin(Allowed& allowed, const AddCapabilityDocument& add_document, const std::string& address);
// The same against the application's `Allowed` state and its permission authority.
void allow_page_origin(App& app, const std::string& address);

}  // namespace corvantel::hosts
