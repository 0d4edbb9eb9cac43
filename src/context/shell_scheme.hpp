#pragma once
// The shell's own scheme as the program registers it: corvantel-shell://localhost/… answered from
// the application context's embedded assets. The status page's address and its capability name
// the host "localhost"; a request for any other host is refused, so no other address of the
// scheme can carry the shell's pages.

#include <memory>
#include <string_view>

#include "context/app_context.hpp"
#include "context/serve_asset.hpp"
#include "platform/web_context.hpp"

namespace corvantel::context {

inline constexpr std::string_view kShellHost = "localhost";
inline constexpr std::string_view kUnknownHost = "unknown host";

// `serve_asset` for host "localhost"; 404 with kUnknownHost for any other.
platform::SchemeResponse serve_shell_request(const AppContext& context, const platform::SchemeRequest& request,
                                             const NonceSource& next_nonce = random_nonce);

// Main thread, once, before the first page of the scheme loads.
void register_shell_scheme(std::shared_ptr<const AppContext> context);

}  // namespace corvantel::context
