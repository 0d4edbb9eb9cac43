#include "core/shell_pages.hpp"

namespace corvantel {
namespace {

// Served until the embedded status page is compiled in.
constexpr const char* kPlaceholderPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Corvantel</title>
<style>html,body{margin:0;height:100%;background:#0A0A0A;color:#EDEDED;font:15px system-ui,sans-serif}
main{display:flex;height:100%;align-items:center;justify-content:center}</style></head>
<body><main><p>Corvantel</p></main></body></html>
)";

}  // namespace

platform::SchemeResponse serve_shell_page(const platform::SchemeRequest& request) {
  if (request.path == "/" || request.path == "/index.html") return {200, "text/html", kPlaceholderPage, {}};
  return {404, "text/plain", "not found", {}};
}

}  // namespace corvantel
