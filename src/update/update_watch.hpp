#pragma once
// The background update watch: checks the feed at once and then every interval, measured from the
// end of one cycle to the start of the next, and downloads a found release unless it is the one
// it downloaded last. It never installs and never shows a dialog; the check and the download log
// what happened.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "update/updater.hpp"

namespace corvantel::update {

struct WatchTimings {
  std::chrono::steady_clock::duration interval = std::chrono::seconds(300);
};

// One cycle: a check, and a download of a found release whose version differs from
// `last_downloaded`. Returns the version downloaded last: the found one when its download was
// stored, else `last_downloaded` unchanged.
std::optional<std::string> update_watch_cycle(UpdateServices& services, std::optional<std::string> last_downloaded);

// The watch's thread body: a cycle at once, then one after every interval. The program never
// stops it (the thread ends with the process); a stop request, for tests, ends it after the
// cycle under way or cuts its wait short.
void update_watch_thread(UpdateServices& services, WatchTimings timings, std::stop_token stop = {});

}  // namespace corvantel::update
