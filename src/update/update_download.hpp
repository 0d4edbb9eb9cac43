#pragma once
// Downloading a found release: progress shown to the page in steps of at least five points, the
// signature verified, and the file kept in memory as the ready update.
//
// Blocking (network I/O): run it on a worker thread, never on the GTK main thread.

#include <cstdint>
#include <optional>

#include "update/updater.hpp"

namespace corvantel::update {

inline constexpr std::uint8_t kProgressStep = 5;

// received × 100 / length, capped at 100; 0 without a length or with a length of 0.
std::uint8_t progress_percent(std::uint64_t received, std::optional<std::uint64_t> length);

// A push is due when the new percent reaches the stored one plus the step (saturating at 255).
bool progress_push_due(std::uint8_t stored, std::uint8_t percent);

// Records one chunk in the shared progress record; true when a push is due (the new percent is
// then stored). Nothing while no progress record exists (another download ended meanwhile).
bool record_progress(Updates& updates, std::uint8_t percent);

// True when the file was downloaded, verified and stored as the ready update; every failure is
// logged ("Could not download {version}: {error}") and gives false.
bool download_update(UpdateServices& services, FoundUpdate update);

}  // namespace corvantel::update
