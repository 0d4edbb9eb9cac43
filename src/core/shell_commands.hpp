#pragma once
// The bodies of the shell core's own commands. Arguments have been read and the caller check
// has passed (see dispatcher.hpp); each body answers a JSON value or an error text.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "core/command_services.hpp"

namespace corvantel::core {

using Answer = nlohmann::ordered_json;

inline constexpr const char* kNotARecentFolder = "not a recent folder";
inline constexpr const char* kNotAnAppearance = "not an appearance";
inline constexpr const char* kNotALanguage = "not a language";
inline constexpr const char* kDefaultWindowTitle = "Corvantel";
inline constexpr std::size_t kWindowTitleMaxChars = 200;

Answer page_state(const std::string& label, CommandServices& services);
Result<Answer> open_recent(const std::string& path, CommandServices& services);
Answer restart_host_command(const std::string& label, CommandServices& services);
Answer show_log(const std::string& label, CommandServices& services);
Answer choose_folder(CommandServices& services);
Answer pick_folder_for_app(CommandServices& services);
// Blocks until the picker is answered: runs on a task.
Answer pick_folder_path(CommandServices& services);
Answer appearance_get(CommandServices& services);
Result<Answer> appearance_set(const std::string& appearance, CommandServices& services);
Answer language_get(CommandServices& services);
Result<Answer> language_set(const std::string& language, CommandServices& services);
Answer menu_keys(const MenuKeys& keys, CommandServices& services);
Answer menu_words(bool company, const std::string& label, CommandServices& services);
Result<Answer> window_title(const std::string& title, const std::string& window_label, CommandServices& services);
Answer first_run_window(const std::string& label, CommandServices& services);

MenuKeys filter_menu_keys(const MenuKeys& keys);
bool same_menu_keys(const MenuKeys& a, const MenuKeys& b);
// Control characters (U+0000–U+001F, U+007F–U+009F) dropped, at most 200 characters kept,
// "Corvantel" when nothing is left. Bytes that are not UTF-8 become U+FFFD.
std::string clean_window_title(std::string_view title);

}  // namespace corvantel::core
