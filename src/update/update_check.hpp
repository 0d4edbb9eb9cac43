#pragma once
// One update check: the feed of the user's channel, read afresh, asked once; exactly one line in
// the update log; the result handed back. It keeps nothing and changes no state.
//
// Blocking (network I/O): run it on a worker thread, never on the GTK main thread.

#include <string>
#include <variant>

#include "update/updater.hpp"

namespace corvantel::update {

struct UpToDate {};
struct CheckError {
  std::string text;
};
using CheckResult = std::variant<UpToDate, FoundUpdate, CheckError>;

CheckResult check_update(UpdateServices& services);

}  // namespace corvantel::update
