#include "core/policy.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_io.hpp"
#include "base/json_reader.hpp"

namespace corvantel {
namespace {

constexpr std::string_view kCheckForUpdatesKey = "checkForUpdates";

std::string cannot_be_read(std::string_view error) { return "cannot be read (" + std::string(error) + ")"; }
std::string not_owned_by_root(const std::filesystem::path& p) {
  return "is not trusted: " + p.string() + " is not owned by root";
}
std::string writable_by_others(const std::filesystem::path& p) {
  return "is not trusted: others than root can write " + p.string();
}
constexpr std::string_view kNotAnObject = "is not a JSON object";

Policy error_policy(const std::filesystem::path& path, std::string_view message) {
  Policy policy;
  policy.form = Policy::Form::Error;
  policy.message = "The policy at " + path.string() + " " + std::string(message);
  return policy;
}

// The file first, then each folder up to "/": the first one that someone other than root could
// have changed makes the policy untrusted.
std::optional<std::string> trust_problem(const std::filesystem::path& canonical) {
  std::filesystem::path p = canonical;
  while (true) {
    struct stat status {};
    if (::stat(p.c_str(), &status) != 0) return cannot_be_read(std::strerror(errno));
    if (status.st_uid != 0) return not_owned_by_root(p);
    if ((status.st_mode & 022) != 0) return writable_by_others(p);
    if (p == p.root_path()) return std::nullopt;
    p = p.parent_path();
  }
}

}  // namespace

Policy read_policy(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    if (errno == ENOENT) return Policy{};
    return error_policy(path, cannot_be_read(std::strerror(errno)));
  }
  const std::filesystem::path canonical(resolved);
  if (auto problem = trust_problem(canonical)) return error_policy(path, *problem);

  auto text = read_whole_file(canonical);
  if (!text) return error_policy(path, cannot_be_read(text.error()));

  auto check_for_updates = parse_policy_text(*text);
  if (!check_for_updates) return error_policy(path, check_for_updates.error());
  Policy policy;
  policy.form = Policy::Form::Object;
  policy.check_for_updates = *check_for_updates;
  return policy;
}

Result<std::optional<bool>> parse_policy_text(std::string_view text) {
  if (!json::is_valid_utf8(text)) return fail(cannot_be_read("invalid UTF-8"));
  std::optional<bool> check_for_updates;
  json::Cursor cursor(text);
  auto kind = cursor.peek();
  if (!kind || *kind != json::Kind::Object) return fail(std::string(kNotAnObject));
  auto read = cursor.read_object([&](const std::string& key, json::Position) -> Result<void> {
    if (key == kCheckForUpdatesKey) {
      auto value_kind = cursor.peek();
      if (value_kind && *value_kind == json::Kind::Bool) {
        auto value = cursor.read_bool();
        if (!value) return std::unexpected(value.error());
        check_for_updates = *value;  // a repeated key: the last one counts
        return {};
      }
      check_for_updates.reset();
    }
    return cursor.skip_value();
  });
  if (!read || !cursor.finish()) return fail(std::string(kNotAnObject));
  return check_for_updates;
}

Policy load_policy() {
  Policy policy = read_policy(kPolicyPath);
  if (policy.form == Policy::Form::Error) std::fprintf(stderr, "%s\n", policy.message.c_str());
  return policy;
}

bool policy_allows_updates(const Policy& policy) {
  switch (policy.form) {
    case Policy::Form::None:
      return true;
    case Policy::Form::Error:
      return false;
    case Policy::Form::Object:
      return policy.check_for_updates.value_or(true);
  }
  return false;
}

}  // namespace corvantel
