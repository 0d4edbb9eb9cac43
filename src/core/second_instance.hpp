#pragma once
// A second start of the program hands its arguments and working folder to the running shell:
// a sole deep link goes to the deep-link handling, folders open, and otherwise the windows are
// brought forward or put away.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvantel::core {

inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

struct SecondStartServices {
  std::vector<std::string> deep_link_schemes;  // from the configuration
  // Makes the link the current one and emits kNewUrlEvent with its payload.
  std::function<void(const std::string& url)> deep_link;
  // The folders among the arguments after the program path, relative ones resolved against the
  // working folder, in order.
  std::function<std::vector<std::string>(std::span<const std::string> args, const std::string& working_folder)>
      folder_arguments;
  std::function<void(const std::string& folder)> open_folder_path;
  std::function<void()> toggle_windows;
};

// The link of a second start that is its sole argument (after the program path), an absolute
// URL whose lower-cased scheme is one of `schemes`.
std::optional<std::string> sole_deep_link(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

// The payload of kNewUrlEvent: a JSON array holding the link as a string.
std::string new_url_payload(const std::string& url);

// `args` starts with the second start's program path; relative folders are resolved against
// `working_folder`, the second start's own.
void on_second_instance(const std::vector<std::string>& args, const std::string& working_folder,
                        const SecondStartServices& services);

}  // namespace corvantel::core
