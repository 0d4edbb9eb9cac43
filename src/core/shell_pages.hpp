#pragma once
// What the shell's own scheme serves.

#include "platform/web_context.hpp"

namespace corvantel {

platform::SchemeResponse serve_shell_page(const platform::SchemeRequest& request);

}  // namespace corvantel
