#pragma once
// Libraries the shell uses when they are present (tray, X11 key grabs, raw input) are opened with
// dlopen, so the shell still starts where one is missing; their entry points are looked up here.

#include <dlfcn.h>

namespace corvantel::platform {

// Looks `name` up in `library` into the function pointer `out`; false when it is missing.
template <typename F>
bool resolve_symbol(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace corvantel::platform
