#include "core/language.hpp"

#include <atomic>

namespace corvantel {
namespace {

std::atomic<std::uint8_t> g_language{0};

}  // namespace

std::string_view language_code(Language language) {
  switch (language) {
    case Language::Ko: return "ko";
    case Language::Ja: return "ja";
    case Language::Zh: return "zh";
    case Language::Es: return "es";
    case Language::En: break;
  }
  return "en";
}

Language current_language() { return static_cast<Language>(g_language.load(std::memory_order_relaxed)); }

Language exchange_language(Language language) {
  return static_cast<Language>(g_language.exchange(static_cast<std::uint8_t>(language)));
}

// Placeholder bodies until the tables and the resolution rules land; the interface above is fixed.
std::vector<std::string> system_languages() { return {}; }
Language resolve_language(LanguageChoice, const std::vector<std::string>&) { return Language::En; }
std::string translate(std::string_view english) { return std::string(english); }
std::string fill_placeholders(std::string_view text, const PlaceholderPairs& pairs) {
  std::string out(text);
  for (const auto& [name, value] : pairs) {
    const std::string key = "{" + name + "}";
    for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
      out.replace(at, key.size(), value);
    }
  }
  return out;
}
std::string translate_and_fill(std::string_view english, const PlaceholderPairs& pairs) {
  return fill_placeholders(translate(english), pairs);
}

}  // namespace corvantel
