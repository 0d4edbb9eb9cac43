#include "update/semver.hpp"

#include <algorithm>
#include <limits>

namespace corvantel::update {
namespace {

constexpr std::size_t kMaxVersionLength = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_digit); }

Result<std::uint64_t> read_number(std::string_view part, std::string_view what) {
  if (part.empty()) return fail("empty " + std::string(what) + " version number");
  if (!all_digits(part)) return fail("invalid character in " + std::string(what) + " version number");
  if (part.size() > 1 && part.front() == '0') return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
    }
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> read_identifiers(std::string_view text, bool numbers_without_leading_zero,
                                                  std::string_view what) {
  std::vector<std::string> out;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    if (id.empty()) return fail("empty identifier segment in " + std::string(what));
    if (!std::ranges::all_of(id, is_identifier_char)) return fail("unexpected character in " + std::string(what));
    if (numbers_without_leading_zero && id.size() > 1 && id.front() == '0' && all_digits(id)) {
      return fail("invalid leading zero in " + std::string(what) + " identifier");
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    // Numbers without leading zeros: the longer one is larger, else compare as text.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('.');
    out += p;
  }
  return out;
}

}  // namespace

std::string SemVer::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + joined(pre);
  if (!build.empty()) out += "+" + joined(build);
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  // Versions reach log lines and the page; no real one comes near this length.
  if (text.size() > kMaxVersionLength) return fail("version longer than " + std::to_string(kMaxVersionLength) + " bytes");
  std::string_view core = text;
  std::string_view pre_text, build_text;
  bool has_pre = false, has_build = false;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build_text = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre_text = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  SemVer v;
  const std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.');
    if (i < 2 && dot == std::string_view::npos) return fail("unexpected end of input while parsing " + std::string(names[i + 1]) + " version number");
    const std::string_view part = i < 2 ? core.substr(0, dot) : core;
    auto number = read_number(part, names[i]);
    if (!number) return fail(number.error());
    *fields[i] = *number;
    if (i < 2) core.remove_prefix(dot + 1);
  }
  if (has_pre) {
    auto pre = read_identifiers(pre_text, true, "pre-release");
    if (!pre) return fail(pre.error());
    v.pre = std::move(*pre);
  }
  if (has_build) {
    auto build = read_identifiers(build_text, false, "build metadata");
    if (!build) return fail(build.error());
    v.build = std::move(*build);
  }
  return v;
}

Result<SemVer> parse_feed_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parse_semver(text);
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  }
  return a.pre.size() <=> b.pre.size();
}

}  // namespace corvantel::update
