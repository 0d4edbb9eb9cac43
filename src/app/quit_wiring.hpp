#pragma once
// The quit confirmation bound to the running application's hosts, shell record and event loop.

#include <functional>

#include "core/quit_confirm.hpp"

namespace corvantel::hosts {
class Hosts;
}

namespace corvantel::core {

// `ask` is the native dialog, or a stand-in in tests.
QuitServices application_quit_services(hosts::Hosts& hosts, Shell& shell,
                                       std::function<QuitAnswer(const QuitQuestion&)> ask);

}  // namespace corvantel::core
