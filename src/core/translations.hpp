#pragma once
// The four translation tables: constant pairs of (English text, translation), the English text
// being the key. All four hold the same English texts in the same order, each once.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/language.hpp"

namespace corvantel {

struct TranslationEntry {
  std::string_view english;
  std::string_view translation;
};

inline constexpr std::size_t kTranslationCount = 139;
using TranslationTable = std::array<TranslationEntry, kTranslationCount>;

extern const TranslationTable kKoreanTable;
extern const TranslationTable kJapaneseTable;
extern const TranslationTable kChineseTable;
extern const TranslationTable kSpanishTable;

// The table of a language; none for English, whose texts are the keys themselves.
const TranslationTable* translation_table(Language language);

}  // namespace corvantel
