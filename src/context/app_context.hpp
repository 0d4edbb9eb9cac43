#pragma once
// The application context: the read-only record built once at start-up from values compiled into
// the program, before the application object exists.

#include <memory>

#include "core/result.hpp"

namespace corvantel::context {

struct AppContext {
  // Filled by context assembly: configuration, permission manifests, resolved grants, embedded
  // assets, icon and page scripts.
};

// Runs on the entry's context thread (8 MiB stack). An error ends the program with status 101.
Result<std::shared_ptr<const AppContext>> build_app_context();

}  // namespace corvantel::context
