#pragma once
// The GTK main thread owns every GTK and WebKit object. Other threads reach it only through
// these two calls. Never hold a state lock across either of them: the main thread may be
// waiting for that same lock.

#include <functional>

namespace corvantel::platform {

// Marks the calling thread as the main thread. Called once, before the event loop exists.
void bind_main_thread();
bool is_main_thread();

// Queues `fn` to run on the main thread, in the order of posting (FIFO across all threads).
void run_on_main(std::function<void()> fn);

// As run_on_main, but says whether `fn` was queued: false once the main queue has been closed.
bool try_run_on_main(std::function<void()> fn);

// Runs `fn` inline on the main thread, or posts it and waits until it has run. Returns without
// running it when the main queue has been closed (the event loop is gone).
void run_on_main_sync(std::function<void()> fn);

// After the event loop has ended: queued work is dropped, later posts are ignored and waiters
// released, so no thread blocks on a loop that will never run again.
void close_main_queue();

// For tests that drive the default GLib context by hand: reopens a closed queue.
void reopen_main_queue_for_tests();

}  // namespace corvantel::platform
