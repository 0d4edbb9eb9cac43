#pragma once

namespace corvantel {

// Holds nothing: setup, window focus handling and host notices only require it to be registered.
struct Notifications {};

}  // namespace corvantel
