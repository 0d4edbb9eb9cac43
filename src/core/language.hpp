#pragma once
// The UI language: one process-wide byte, the translation tables keyed by English text, and
// placeholder filling with Korean particles.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantel {

enum class Language : std::uint8_t { En = 0, Ko = 1, Ja = 2, Zh = 3, Es = 4 };

// The user's setting; "system" follows the locale environment.
enum class LanguageChoice : std::uint8_t { System = 0, En = 1, Ko = 2, Ja = 3, Zh = 4, Es = 5 };

using PlaceholderPairs = std::vector<std::pair<std::string, std::string>>;

// "en", "ko", "ja", "zh", "es".
std::string_view language_code(Language language);

// The process-wide cell: starts English; written only by setup and the language switch.
Language current_language();
Language exchange_language(Language language);

// LC_ALL, LC_MESSAGES, LANG: the first that is set, valid UTF-8 and not empty (zero or one entry).
std::vector<std::string> system_languages();
Language resolve_language(LanguageChoice choice, const std::vector<std::string>& system);

// The translation of an English text in the current language, or the text itself.
std::string translate(std::string_view english);
std::string fill_placeholders(std::string_view text, const PlaceholderPairs& pairs);
std::string translate_and_fill(std::string_view english, const PlaceholderPairs& pairs);

}  // namespace corvantel
