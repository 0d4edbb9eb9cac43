#include "core/language.hpp"

#include <glib.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/unicode_text.hpp"
#include "core/translations.hpp"

namespace corvantel {
namespace {

std::atomic<std::uint8_t> g_language{0};

// Only these three are read: LANGUAGE is a fallback list for message catalogues, not the locale,
// and the UI language follows the locale itself.
constexpr std::array<const char*, 3> kLocaleVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};

// A locale name's language ends at the first of these; "@" does not end it, so "es@euro" is no
// language we know.
constexpr std::string_view kLanguageCodeEnd = "-._";

// Korean particle markers and the forms they become after a value ending in a final consonant
// (first) or in a vowel (second). Applied in this order, before the bare placeholder.
struct ParticleMarker {
  std::string_view marker;
  std::string_view after_consonant;
  std::string_view after_vowel;
};
constexpr std::array<ParticleMarker, 4> kParticleMarkers = {{
    {"와(과)", "과", "와"},
    {"이(가)", "이", "가"},
    {"을(를)", "을", "를"},
    {"은(는)", "은", "는"},
}};

// How the end of a Latin letter or digit is read aloud in Korean: these end in a consonant
// (영, 일, 삼, 육, 칠, 팔; 엘, 엠, 엔, 알).
constexpr std::string_view kConsonantFinalLatin = "013678lmnr";

constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulLast = 0xD7A3;
constexpr char32_t kHangulFinalsPerSyllable = 28;
constexpr char32_t kNotACodePoint = 0xFFFFFFFF;

// Quotes and brackets that close a value do not change how it is read aloud.
bool is_closing(char32_t c) { return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}'; }

// Splits off the last UTF-8 character of `text`. A malformed tail counts as one character that is
// neither white space nor a letter, so it reads as vowel-final.
char32_t pop_last_char(std::string_view& text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const std::string_view last = text.substr(start);
  const gunichar c = g_utf8_get_char_validated(last.data(), static_cast<gssize>(last.size()));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
      static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr)) != last.size()) {
    text.remove_suffix(1);
    return kNotACodePoint;
  }
  text.remove_suffix(last.size());
  return c;
}

bool ends_in_consonant(std::string_view value) {
  while (!value.empty()) {
    const char32_t c = pop_last_char(value);
    if (is_white_space(c) || is_closing(c)) continue;
    if (c >= kHangulFirst && c <= kHangulLast) return (c - kHangulFirst) % kHangulFinalsPerSyllable != 0;
    if (c >= 'A' && c <= 'Z') return kConsonantFinalLatin.find(static_cast<char>(c - 'A' + 'a')) != std::string_view::npos;
    if (c < 0x80) return kConsonantFinalLatin.find(static_cast<char>(c)) != std::string_view::npos;
    return false;
  }
  return false;
}

// Replaces every non-overlapping occurrence, scanning left to right; inserted text is not scanned
// again, so a value that holds its own key stays as it is.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The language an explicit choice names; none for "system".
std::optional<Language> chosen_language(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::En: return Language::En;
    case LanguageChoice::Ko: return Language::Ko;
    case LanguageChoice::Ja: return Language::Ja;
    case LanguageChoice::Zh: return Language::Zh;
    case LanguageChoice::Es: return Language::Es;
    case LanguageChoice::System: break;
  }
  return std::nullopt;
}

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

// Relaxed order is enough: the byte is the whole state, and a text is translated under whichever
// value it read once at its start.
Language current_language() { return static_cast<Language>(g_language.load(std::memory_order_relaxed)); }

Language exchange_language(Language language) {
  return static_cast<Language>(g_language.exchange(static_cast<std::uint8_t>(language)));
}

std::vector<std::string> system_languages() {
  for (const char* name : kLocaleVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || !g_utf8_validate(value, -1, nullptr)) continue;
    return {std::string(value)};
  }
  return {};
}

Language resolve_language(LanguageChoice choice, const std::vector<std::string>& system) {
  if (const auto chosen = chosen_language(choice)) return *chosen;
  if (system.empty()) return Language::En;
  const std::string_view first = system.front();
  const std::string_view code = first.substr(0, first.find_first_of(kLanguageCodeEnd));
  if (code.empty() || !g_utf8_validate(code.data(), static_cast<gssize>(code.size()), nullptr)) return Language::En;
  const std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(code.data(), static_cast<gssize>(code.size())),
                                                          &g_free);
  const std::string_view folded = lowered.get();
  for (Language language : {Language::Ko, Language::Ja, Language::Zh, Language::Es, Language::En}) {
    if (folded == language_code(language)) return language;
  }
  return Language::En;
}

std::string translate(std::string_view english) {
  const TranslationTable* table = translation_table(current_language());
  if (table == nullptr) return std::string(english);
  for (const TranslationEntry& entry : *table) {
    if (entry.english.size() == english.size() && entry.english == english) return std::string(entry.translation);
  }
  return std::string(english);
}

std::string fill_placeholders(std::string_view text, const PlaceholderPairs& pairs) {
  std::string out(text);
  for (const auto& [name, value] : pairs) {
    const std::string key = "{" + name + "}";
    const bool consonant = ends_in_consonant(value);
    for (const ParticleMarker& particle : kParticleMarkers) {
      const std::string_view form = consonant ? particle.after_consonant : particle.after_vowel;
      replace_all(out, key + std::string(particle.marker), value + std::string(form));
    }
    replace_all(out, key, value);
  }
  return out;
}

std::string translate_and_fill(std::string_view english, const PlaceholderPairs& pairs) {
  return fill_placeholders(translate(english), pairs);
}

}  // namespace corvantel
