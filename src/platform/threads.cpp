#include "platform/threads.hpp"

#include <pthread.h>

#include <memory>

#include "base/fatal.hpp"

namespace corvantel::platform {
namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

bool try_spawn_detached(std::function<void()> body, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_bytes != kDefaultStack) pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* owned = new std::function<void()>(std::move(body));
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_body, owned);
  pthread_attr_destroy(&attr);
  if (rc != 0) delete owned;
  return rc == 0;
}

void spawn_detached(std::function<void()> body, std::size_t stack_bytes) {
  if (!try_spawn_detached(std::move(body), stack_bytes)) fatal("failed to spawn thread");
}

}  // namespace corvantel::platform
