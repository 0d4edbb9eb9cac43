#pragma once
// Broken invariants end the program: one line on stderr, exit status 101.
// Used for programming errors only (a state looked up before it was managed, a thread that
// cannot be started); everything a user or a peer can cause is returned as a value instead.

#include <string_view>

namespace corvantel {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] void fatal(std::string_view message);

}  // namespace corvantel
