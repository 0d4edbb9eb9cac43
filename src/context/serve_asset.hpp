#pragma once
// Serving the shell's own URI scheme from the embedded assets: path fallbacks to the status page,
// fresh nonces per load and the Content-Security-Policy header. Pure: no toolkit involved, so the
// window shell's scheme handler only forwards requests here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "context/assets.hpp"
#include "context/config.hpp"
#include "platform/web_context.hpp"

namespace corvantel::context {

// Written into a page where the serving should put a fresh nonce: as the nonce attribute of an
// inline script or style element.
inline constexpr std::string_view kScriptNoncePlaceholder = "__CORVANTEL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__CORVANTEL_STYLE_NONCE__";

inline constexpr std::string_view kCspHeader = "Content-Security-Policy";

// Texts of failed requests.
inline constexpr std::string_view kBadRequestPath = "bad request path";
inline constexpr std::string_view kAssetNotFound = "not found";

// A fresh random 64-bit number from the kernel's CSPRNG.
std::uint64_t random_nonce();
using NonceSource = std::function<std::uint64_t()>;

// Answers a request of the shell's scheme for `request_path` (the address's path, percent-encoded).
// Every path under which no file lies falls back to "/index.html". An HTML answer gets its nonce
// placeholders filled and the policy header; `next_nonce` is replaceable for tests.
platform::SchemeResponse serve_asset(const AppConfiguration& config, const EmbeddedAssets& assets,
                                     std::string_view request_path, const NonceSource& next_nonce = random_nonce);

// The media type the shell answers for an asset key, by its extension.
std::string_view media_type_for(std::string_view key);

}  // namespace corvantel::context
