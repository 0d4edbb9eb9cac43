#pragma once
// Sets the UI language for one test and puts the previous one back.

#include "core/language.hpp"

namespace corvantel::test {

class LanguageScope {
 public:
  explicit LanguageScope(Language language) : previous_(exchange_language(language)) {}
  ~LanguageScope() { exchange_language(previous_); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  Language previous_;
};

}  // namespace corvantel::test
