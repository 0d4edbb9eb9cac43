#include "hosts/login_path.hpp"

#include <mutex>

namespace corvantel::hosts {

LoginPath login_path_value() {
  static const LoginPath cell = std::make_shared<LoginPathCell>();
  return cell;
}

void start_login_path_probe() {
  static std::once_flag started;
  std::call_once(started, [] { login_path_value()->set(std::nullopt); });
}

}  // namespace corvantel::hosts
