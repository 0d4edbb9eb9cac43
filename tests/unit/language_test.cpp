#include "core/language.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/language_scope.hpp"

#include "core/translations.hpp"

namespace corvantel {
namespace {

using test::LanguageScope;

// The locale variables as one case gives them (none = unset); the originals come back afterwards.
struct LocaleEnv {
  std::optional<std::string> lc_all, lc_messages, lang, language;
};

class LocaleEnvScope {
 public:
  LocaleEnvScope() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~LocaleEnvScope() {
    for (std::size_t i = 0; i < kNames.size(); ++i) set(kNames[i], saved_[i]);
  }
  LocaleEnvScope(const LocaleEnvScope&) = delete;
  LocaleEnvScope& operator=(const LocaleEnvScope&) = delete;

  void apply(const LocaleEnv& env) {
    set("LC_ALL", env.lc_all);
    set("LC_MESSAGES", env.lc_messages);
    set("LANG", env.lang);
    set("LANGUAGE", env.language);
  }

 private:
  static constexpr std::array<const char*, 4> kNames = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST(SystemLanguages, TakeTheFirstUsableLocaleVariableAndResolveIt) {
  const std::string not_utf8 = "ko_KR.\xff\xfe";
  struct Case {
    const char* name;
    LocaleEnv env;
    std::vector<std::string> list;
    Language resolved;
  };
  const Case cases[] = {
      {"nothing set", {}, {}, Language::En},
      {"empty LC_ALL is skipped", {"", "ko_KR.UTF-8", std::nullopt, std::nullopt}, {"ko_KR.UTF-8"}, Language::Ko},
      {"LC_ALL that is not UTF-8 is skipped", {not_utf8, std::nullopt, "ja_JP.UTF-8", std::nullopt},
       {"ja_JP.UTF-8"}, Language::Ja},
      {"LC_ALL wins over the others", {"es_ES.UTF-8", "ko_KR.UTF-8", "ja_JP.UTF-8", std::nullopt},
       {"es_ES.UTF-8"}, Language::Es},
      {"LC_MESSAGES wins over LANG", {std::nullopt, "zh_CN.UTF-8", "ja_JP.UTF-8", std::nullopt},
       {"zh_CN.UTF-8"}, Language::Zh},
      {"LANGUAGE is never read", {std::nullopt, std::nullopt, std::nullopt, "ko:ja"}, {}, Language::En},
      {"C locale", {std::nullopt, std::nullopt, "C", "ko"}, {"C"}, Language::En},
      {"POSIX locale", {"POSIX", std::nullopt, "ko_KR.UTF-8", std::nullopt}, {"POSIX"}, Language::En},
      {"C.UTF-8 locale", {std::nullopt, std::nullopt, "C.UTF-8", std::nullopt}, {"C.UTF-8"}, Language::En},
      {"value kept unchanged", {std::nullopt, std::nullopt, " KO_kr ", std::nullopt}, {" KO_kr "}, Language::En},
      {"all three unusable", {"", not_utf8, "", "ja"}, {}, Language::En},
  };
  LocaleEnvScope scope;
  for (const auto& c : cases) {
    scope.apply(c.env);
    const auto list = system_languages();
    EXPECT_EQ(list, c.list) << c.name;
    EXPECT_EQ(resolve_language(LanguageChoice::System, list), c.resolved) << c.name;
  }
}

TEST(ResolveLanguage, CutsTheLocaleAtItsFirstSeparatorAndLowerCases) {
  struct Case {
    const char* name;
    std::vector<std::string> list;
    Language expected;
  };
  const Case cases[] = {
      {"empty list", {}, Language::En},
      {"Korean", {"ko_KR.UTF-8"}, Language::Ko},
      {"Japanese", {"ja_JP.UTF-8"}, Language::Ja},
      {"Spanish", {"es_MX.UTF-8"}, Language::Es},
      {"English", {"en_GB.UTF-8"}, Language::En},
      {"Portuguese is not offered", {"pt_BR.UTF-8"}, Language::En},
      {"traditional Chinese territory still gives zh", {"zh_TW.UTF-8"}, Language::Zh},
      {"hyphen cuts", {"zh-Hant"}, Language::Zh},
      {"full stop cuts", {"ja.eucJP"}, Language::Ja},
      {"capitals", {"KO"}, Language::Ko},
      {"territory and modifier", {"es_ES@euro"}, Language::Es},
      {"at sign does not cut", {"es@euro"}, Language::En},
      {"first separator of any kind wins", {"ko.UTF-8_JP"}, Language::Ko},
      {"nothing before the separator", {"_ko"}, Language::En},
      {"empty text", {""}, Language::En},
      {"longer code", {"kor_KR"}, Language::En},
      {"Unicode lower-casing: Kelvin sign", {"\u212Ao_KR"}, Language::Ko},
      {"full-width letters are other letters", {"\uFF2B\uFF2F"}, Language::En},
      {"not UTF-8", {"k\xff"}, Language::En},
      {"only the first element counts", {"fr_FR.UTF-8", "ko_KR.UTF-8"}, Language::En},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_language(LanguageChoice::System, c.list), c.expected) << c.name;
}

TEST(ResolveLanguage, AnExplicitChoiceWinsOverTheLocale) {
  struct Case {
    LanguageChoice choice;
    Language expected;
  };
  const Case cases[] = {{LanguageChoice::En, Language::En}, {LanguageChoice::Ko, Language::Ko},
                        {LanguageChoice::Ja, Language::Ja}, {LanguageChoice::Zh, Language::Zh},
                        {LanguageChoice::Es, Language::Es}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& list : {std::vector<std::string>{}, {"ja_JP.UTF-8"}, {"ko_KR.UTF-8"}}) {
      EXPECT_EQ(resolve_language(c.choice, list), c.expected)
          << "choice " << static_cast<int>(c.choice) << " with " << (list.empty() ? "no locale" : list[0]);
    }
  }
}

TEST(Translate, LooksUpTheCurrentLanguageAndFallsBackToEnglish) {
  struct Case {
    const char* name;
    Language language;
    std::string english;
    std::string expected;
  };
  const Case cases[] = {
      {"English returns the key", Language::En, "Cancel", "Cancel"},
      {"Korean", Language::Ko, "Cancel", "취소"},
      {"Japanese", Language::Ja, "Quit Corvantel?", "Corvantelを終了しますか？"},
      {"Chinese", Language::Zh, "Later", "稍后"},
      {"Spanish", Language::Es, "Open", "Abrir"},
      {"text with line feeds", Language::Es, "A page wants to open this in another app:\n\n{address}",
       "Una página quiere abrir esto en otra app:\n\n{address}"},
      {"leading blank is part of the key", Language::Ja, " (exit code {code})", "（終了コード{code}）"},
      {"no case folding", Language::Ko, "cancel", "cancel"},
      {"no trimming", Language::Ko, "Cancel ", "Cancel "},
      {"no line-feed normalisation", Language::Es, "A page wants to open this in another app:\r\n\r\n{address}",
       "A page wants to open this in another app:\r\n\r\n{address}"},
      {"prefix of a key", Language::Zh, "Quit", "Quit"},
      {"empty text", Language::Ko, "", ""},
      {"text that is a translation, not a key", Language::Ko, "취소", "취소"},
  };
  for (const auto& c : cases) {
    LanguageScope scope(c.language);
    EXPECT_EQ(translate(c.english), c.expected) << c.name;
  }
}

TEST(LanguageCell, StartsEnglishAndExchangeReturnsThePreviousValue) {
  EXPECT_EQ(current_language(), Language::En);
  EXPECT_EQ(exchange_language(Language::Zh), Language::En);
  EXPECT_EQ(current_language(), Language::Zh);
  EXPECT_EQ(language_code(current_language()), "zh");
  EXPECT_EQ(exchange_language(Language::En), Language::Zh);
}

TEST(FillPlaceholders, KoreanParticleFollowsTheLastSoundOfTheValue) {
  struct Case {
    const char* name;
    std::string value;
    bool consonant;
  };
  const Case cases[] = {
      {"hangul with a final consonant", "파일", true},
      {"hangul without a final consonant", "보고서", false},
      {"latin n", "Main", true},
      {"latin c is not read as a consonant", "Mac", false},
      {"upper-case L folds to l", "HTML", true},
      {"latin r", "Docker", true},
      {"version ending in 0", "0.9.210", true},
      {"version ending in 9", "0.9.209", false},
      {"digit 2", "v2", false},
      {"digit 3", "3", true},
      {"closing parenthesis looks through", "보고서 (파일)", true},
      {"closing quotes look through", "\"보고서\"", false},
      {"stacked closers and blanks", "'Main'] }\t", true},
      {"vertical tab and next line are white space", "Main\v\u0085", true},
      {"no-break and ideographic spaces", "파일\u00A0\u3000\u202F\u205F", true},
      {"zero-width space is not white space", "파일\u200B", false},
      {"other script", "日本", false},
      {"punctuation", "Main.", false},
      {"empty value", "", false},
      {"blanks only", "   ", false},
      {"closers only", "\")", false},
      {"malformed tail reads as a vowel", "Main\xE0\xA4", false},
      {"lone continuation byte", "\x80", false},
  };
  const std::string rest = " 녹음하지 못했어요";
  for (const auto& c : cases) {
    const std::string filled = fill_placeholders("{app}을(를)" + rest, {{"app", c.value}});
    EXPECT_EQ(filled, c.value + (c.consonant ? "을" : "를") + rest) << c.name;
  }
}

TEST(FillPlaceholders, EveryMarkerTakesItsFormAndTheBareKeyComesLast) {
  const std::string text = "{x}와(과)/{x}이(가)/{x}을(를)/{x}은(는)/{x}/{x}와(과)";
  EXPECT_EQ(fill_placeholders(text, {{"x", "책"}}), "책과/책이/책을/책은/책/책과");
  EXPECT_EQ(fill_placeholders(text, {{"x", "나무"}}), "나무와/나무가/나무를/나무는/나무/나무와");
}

TEST(FillPlaceholders, PairsApplyInOrderOverTheTextTheyProduce) {
  struct Case {
    const char* name;
    std::string text;
    PlaceholderPairs pairs;
    std::string expected;
  };
  const Case cases[] = {
      {"every occurrence", "{a}-{a}-{a}", {{"a", "1"}}, "1-1-1"},
      {"value holding a later key is filled by it", "{a} {b}", {{"a", "<{b}>"}, {"b", "B"}}, "<B> B"},
      {"value holding an earlier key stays", "{a} {b}", {{"a", "A"}, {"b", "<{a}>"}}, "A <{a}>"},
      {"value holding its own key is not filled again", "{a}", {{"a", "{a}{a}"}}, "{a}{a}"},
      {"unknown name keeps its marker", "{x}이(가) {a}", {{"a", "A"}}, "{x}이(가) A"},
      {"marker without a placeholder stays", "이(가) {a}", {{"a", "책"}}, "이(가) 책"},
      {"marker apart from the key is not a particle", "{a} 이(가)", {{"a", "책"}}, "책 이(가)"},
      {"particle of a later key decided by its own value", "{a}을(를) {b}을(를)", {{"a", "책"}, {"b", "나무"}},
       "책을 나무를"},
      {"name is matched whole", "{ab} {a}", {{"a", "1"}}, "{ab} 1"},
      {"empty value", "[{a}]", {{"a", ""}}, "[]"},
      {"text without placeholders", "plain", {{"a", "1"}}, "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_placeholders(c.text, c.pairs), c.expected) << c.name;
}

TEST(TranslateAndFill, FillsTheTranslationOfTheCurrentLanguage) {
  struct Case {
    const char* name;
    Language language;
    std::string expected;
  };
  const Case cases[] = {
      {"English", Language::En, "Corvantel stopped unexpectedly (exit code 1)."},
      {"Korean", Language::Ko, "Corvantel이 예기치 않게 멈췄어요 (종료 코드 1)."},
      {"Japanese", Language::Ja, "Corvantelが予期せず停止しました（終了コード1）。"},
      {"Chinese", Language::Zh, "Corvantel 意外停止（退出代码 1）。"},
      {"Spanish", Language::Es, "Corvantel se detuvo de forma inesperada (código de salida 1)."},
  };
  for (const auto& c : cases) {
    LanguageScope scope(c.language);
    // The inner text is translated and filled first, then used as the value of the outer one.
    const std::string ended = translate_and_fill(" (exit code {code})", {{"code", "1"}});
    EXPECT_EQ(translate_and_fill("Corvantel stopped unexpectedly{ended}.", {{"ended", ended}}), c.expected) << c.name;
  }
  LanguageScope korean(Language::Ko);
  EXPECT_EQ(translate_and_fill("{folder} is not a folder Corvantel can open.", {{"folder", "프로젝트"}}),
            "프로젝트는 Corvantel이 열 수 있는 폴더가 아니에요.");
  EXPECT_EQ(translate_and_fill("{name} runs Corvantel {version}", {{"name", "Studio"}, {"version", "0.9.210"}}),
            "Studio에서 Corvantel 0.9.210이 실행 중이에요");
}

// --- Table integrity ---------------------------------------------------------------------------

struct NamedTable {
  const char* name;
  const TranslationTable* table;
};
const NamedTable kTables[] = {{"ko", &kKoreanTable}, {"ja", &kJapaneseTable}, {"zh", &kChineseTable},
                              {"es", &kSpanishTable}};

constexpr std::array<std::string_view, 4> kMarkers = {"와(과)", "이(가)", "을(를)", "은(는)"};

// Every "{name}" in the text, sorted, so two texts can be compared whatever the word order.
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    found.emplace_back(text.substr(open, close - open + 1));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string where(const NamedTable& table, std::size_t row) {
  return std::string(table.name) + " row " + std::to_string(row + 1) + " \"" +
         std::string((*table.table)[row].english) + "\"";
}

TEST(TranslationTables, HoldTheSameEnglishTextsInTheSameOrderOnce) {
  const TranslationTable& reference = kKoreanTable;
  std::set<std::string_view> seen;
  for (std::size_t row = 0; row < kTranslationCount; ++row) {
    EXPECT_FALSE(reference[row].english.empty()) << where(kTables[0], row);
    EXPECT_TRUE(seen.insert(reference[row].english).second) << "duplicate key at " << where(kTables[0], row);
  }
  for (const NamedTable& table : kTables) {
    for (std::size_t row = 0; row < kTranslationCount; ++row) {
      EXPECT_EQ((*table.table)[row].english, reference[row].english) << where(table, row);
    }
  }
  EXPECT_EQ(translation_table(Language::En), nullptr);
  EXPECT_EQ(translation_table(Language::Ko), &kKoreanTable);
  EXPECT_EQ(translation_table(Language::Ja), &kJapaneseTable);
  EXPECT_EQ(translation_table(Language::Zh), &kChineseTable);
  EXPECT_EQ(translation_table(Language::Es), &kSpanishTable);
}

TEST(TranslationTables, EveryTranslationKeepsThePlaceholdersOfItsEnglishText) {
  for (const NamedTable& table : kTables) {
    for (std::size_t row = 0; row < kTranslationCount; ++row) {
      const TranslationEntry& entry = (*table.table)[row];
      EXPECT_FALSE(entry.translation.empty()) << where(table, row);
      EXPECT_EQ(placeholders(entry.translation), placeholders(entry.english)) << where(table, row);
    }
  }
}

// A Korean particle right after a value must be a marker, or it would be wrong for half the
// values; a marker anywhere else would be shown as it is. Other languages have no markers.
TEST(TranslationTables, ParticleMarkersStandOnlyRightAfterAKoreanPlaceholder) {
  constexpr std::array<std::string_view, 8> kBareParticles = {"와", "과", "이", "가", "을", "를", "은", "는"};
  for (const NamedTable& table : kTables) {
    const bool korean = table.table == &kKoreanTable;
    for (std::size_t row = 0; row < kTranslationCount; ++row) {
      const std::string_view text = (*table.table)[row].translation;
      for (std::string_view marker : kMarkers) {
        for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
          EXPECT_TRUE(korean) << "marker " << marker << " in " << where(table, row);
          EXPECT_TRUE(at > 0 && text[at - 1] == '}') << "marker " << marker << " not after a placeholder in "
                                                     << where(table, row);
        }
      }
      if (!korean) continue;
      for (std::size_t close = text.find('}'); close != std::string_view::npos; close = text.find('}', close + 1)) {
        const std::string_view after = text.substr(close + 1);
        const bool bare = std::any_of(kBareParticles.begin(), kBareParticles.end(),
                                      [&](std::string_view particle) { return after.starts_with(particle); });
        const bool marked = std::any_of(kMarkers.begin(), kMarkers.end(),
                                        [&](std::string_view marker) { return after.starts_with(marker); });
        EXPECT_TRUE(!bare || marked) << "bare particle after a placeholder in " << where(table, row);
      }
    }
  }
}

}  // namespace
}  // namespace corvantel
