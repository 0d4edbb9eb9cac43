#include "context/app_context.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace corvantel::context {
namespace {

constexpr std::string_view kPackageDescription = "The Corvantel desktop app";
constexpr std::string_view kPackageName = "corvantel-desktop";
constexpr std::string_view kBadVersion = "the application version is not a semantic version: ";

bool is_alnum_or_hyphen(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view text) {
  // A numeric part has no leading zero.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  for (;;) {
    std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    if (part.empty() || !std::ranges::all_of(part, is_alnum_or_hyphen)) return false;
    if (numeric_without_leading_zero && is_digits(part) && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto hyphen = text.find('-'); hyphen != std::string_view::npos) {
    version.pre_release = std::string(text.substr(hyphen + 1));
    if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, hyphen);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto value = numeric_part(text.substr(0, dot));
    if (!value) return std::nullopt;
    *fields[i] = *value;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

Result<std::shared_ptr<const AppContext>> build_app_context(EmbeddedAssets assets) {
  auto context = std::make_shared<AppContext>();
  context->config = build_app_configuration();
  context->assets = std::make_unique<const EmbeddedAssets>(std::move(assets));

  const std::string version_text = context->config.identity.version.value_or("");
  auto version = parse_semantic_version(version_text);
  if (!version) return fail(std::string(kBadVersion) + version_text);
  context->package.name = context->config.identity.product_name.value_or("");
  context->package.version = std::move(*version);

  context->authority = make_permission_authority();

  context->package.authors = "";
  context->package.description = std::string(kPackageDescription);
  context->package.package_name = std::string(kPackageName);
  context->default_window_icon = default_window_icon();
  context->page_api_scripts = page_api_scripts();
  return std::shared_ptr<const AppContext>(std::move(context));
}

Result<std::shared_ptr<const AppContext>> build_app_context() { return build_app_context(compiled_assets()); }

}  // namespace corvantel::context
