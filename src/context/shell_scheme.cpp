#include "context/shell_scheme.hpp"

namespace corvantel::context {
namespace {

constexpr int kStatusNotFound = 404;

}  // namespace

platform::SchemeResponse serve_shell_request(const AppContext& context, const platform::SchemeRequest& request,
                                             const NonceSource& next_nonce) {
  if (request.host != kShellHost) return {kStatusNotFound, "text/plain; charset=utf-8", std::string(kUnknownHost), {}};
  return serve_asset(context.config, *context.assets, request.path, next_nonce);
}

void register_shell_scheme(std::shared_ptr<const AppContext> context) {
  platform::register_scheme(platform::kShellScheme, [context = std::move(context)](const platform::SchemeRequest& request) {
    return serve_shell_request(*context, request);
  });
}

}  // namespace corvantel::context
