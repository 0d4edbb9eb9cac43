#pragma once
// The program's permission manifests, built once for all the inputs of a target.

#include "context/permissions.hpp"

namespace corvantel::fuzz {

inline const context::ManifestMap& program_manifests() {
  static const auto built = context::build_permission_manifests();
  return built;
}

}  // namespace corvantel::fuzz
