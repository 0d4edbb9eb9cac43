#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "support/update_fixture.hpp"
#include "update/release_feed.hpp"

namespace corvantel::update {
namespace {

using nlohmann::json;
using test::HttpAnswer;

std::string describe(const CheckResult& result) {
  if (std::holds_alternative<UpToDate>(result)) return "none";
  if (const auto* error = std::get_if<CheckError>(&result)) return "error: " + error->text;
  const auto& found = std::get<FoundUpdate>(result);
  return "found " + found.version + " from " + found.current + " at " + found.download_url + " signed " + found.signature;
}

TEST(UpdateCheck, ReadsTheFeedAndLogsOneLinePerCheck) {
  const json both = {{"url", "https://r.example/top.deb"}, {"signature", "top-sig"}};
  struct Case {
    const char* name;
    HttpAnswer answer;
    std::string result;  // a prefix of describe()
  };
  auto feed = [](json body) { return HttpAnswer::ok(body.dump()); };
  const json platforms = {{"linux-x86_64-deb", {{"url", "https://r.example/1.2.3.deb"}, {"signature", "deb-sig"}}},
                          {"linux-x86_64", {{"url", "https://r.example/1.2.3.bin"}, {"signature", "any-sig"}}},
                          {"linux-aarch64-deb", {{"url", "https://r.example/arm.deb"}, {"signature", "arm-sig"}}}};
  const Case cases[] = {
      {"204: up to date", HttpAnswer::with_status(204, "No Content").without_length(), "none"},
      {"404", HttpAnswer::with_status(404, "Not Found", "{}"), std::string("error: ") + kNoValidReleaseJson},
      {"500 with a feed body", HttpAnswer::with_status(500, "Internal Server Error", json{{"version", "9.0.0"}}.dump()),
       std::string("error: ") + kNoValidReleaseJson},
      {"newer", feed({{"version", "1.2.3"}, {"url", "https://r.example/a.deb"}, {"signature", "s"}}),
       "found 1.2.3 from 0.9.209 at https://r.example/a.deb signed s"},
      {"a leading v", feed({{"version", "v1.2.3"}, {"url", "https://r.example/a.deb"}, {"signature", "s"}}),
       "found 1.2.3 from"},
      {"name in place of version", feed({{"name", "1.0.0"}, {"url", "u"}, {"signature", "s"}}), "found 1.0.0"},
      {"a newer pre-release", feed({{"version", "0.9.210-beta.1"}, {"url", "u"}, {"signature", "s"}}),
       "found 0.9.210-beta.1"},
      {"equal", feed({{"version", "0.9.209"}, {"url", "u"}, {"signature", "s"}}), "none"},
      {"older", feed({{"version", "0.9.99"}, {"url", "u"}, {"signature", "s"}}), "none"},
      {"the running version's pre-release", feed({{"version", "0.9.209-rc.1"}, {"url", "u"}, {"signature", "s"}}),
       "none"},
      {"the package kind's key first", feed({{"version", "1.2.3"}, {"platforms", platforms}}),
       "found 1.2.3 from 0.9.209 at https://r.example/1.2.3.deb signed deb-sig"},
      {"the key without kind", feed({{"version", "1.2.3"}, {"platforms", {{"linux-x86_64", platforms["linux-x86_64"]}}}}),
       "found 1.2.3 from 0.9.209 at https://r.example/1.2.3.bin signed any-sig"},
      {"platforms win over a top-level url",
       feed({{"version", "1.2.3"}, {"url", "https://r.example/top.deb"}, {"signature", "t"}, {"platforms", platforms}}),
       "found 1.2.3 from 0.9.209 at https://r.example/1.2.3.deb"},
      {"no platform key present",
       feed({{"version", "1.2.3"}, {"platforms", {{"linux-aarch64-deb", platforms["linux-aarch64-deb"]}}}}),
       "error: None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"a platform entry without signature",
       feed({{"version", "1.2.3"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}}), "error: missing field `signature`"},
      {"no version", feed(both), "error: missing field `version`"},
      {"version not a string", feed({{"version", 1}, {"url", "u"}, {"signature", "s"}}),
       "error: invalid type for `version`: expected a string"},
      {"no url", feed({{"version", "1.2.3"}, {"signature", "s"}}), std::string("error: ") + kNoUrlField},
      {"no signature", feed({{"version", "1.2.3"}, {"url", "u"}}), std::string("error: ") + kNoSignatureField},
      {"a version that does not parse", feed({{"version", "1.2"}, {"url", "u"}, {"signature", "s"}}),
       "error: unexpected end of input while parsing patch version number"},
      {"a pub_date", feed({{"version", "1.2.3"}, {"url", "u"}, {"signature", "s"}, {"pub_date", "2024-06-10T06:13:20Z"}}),
       "found 1.2.3"},
      {"a pub_date that does not parse",
       feed({{"version", "1.2.3"}, {"url", "u"}, {"signature", "s"}, {"pub_date", "2024-02-30T00:00:00Z"}}),
       "error: invalid value for `pub_date`: input is out of range"},
      {"not JSON", HttpAnswer::ok("<html>"), "error: [json.exception.parse_error.101] parse error at line 1, column 1"},
      {"JSON but not an object", HttpAnswer::ok("[]"), "error: invalid type: expected a release object"},
  };
  for (const auto& c : cases) {
    test::UpdateFixture f;
    f.server.answer("/releases/latest.json", c.answer);
    const CheckResult result = check_update(f.services);
    const std::string described = describe(result);
    EXPECT_TRUE(described.starts_with(c.result)) << c.name << "\n  got: " << described;

    const std::string url = f.server.url("/releases/latest.json");
    std::string line;
    if (std::holds_alternative<UpToDate>(result)) line = "Up to date: 0.9.209 is the newest at " + url;
    else if (auto* e = std::get_if<CheckError>(&result)) line = "Could not look for an update at " + url + ": " + e->text;
    else line = "Found " + std::get<FoundUpdate>(result).version + " (this is 0.9.209) at " + url;
    EXPECT_EQ(f.log_lines(), std::vector<std::string>{line}) << c.name;
    EXPECT_TRUE(f.pushes().empty()) << c.name << ": a check changes no state";
  }
}

TEST(UpdateCheck, TheChannelPicksTheFeedAndIsReadAfreshForEveryCheck) {
  test::UpdateFixture f;
  f.server.answer("/releases/latest.json", HttpAnswer::with_status(204, "No Content").without_length());
  f.server.answer("/releases/beta/latest.json", HttpAnswer::with_status(204, "No Content").without_length());
  check_update(f.services);  // no config.json: stable
  test::write_file(f.config_json(), R"({"updates": {"channel": "beta"}})");
  check_update(f.services);
  test::write_file(f.config_json(), R"({"updates": {"channel": "beta"})");  // broken: stable
  check_update(f.services);
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/releases/latest.json");
  EXPECT_EQ(requests[1].path, "/releases/beta/latest.json");
  EXPECT_EQ(requests[2].path, "/releases/latest.json");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  EXPECT_EQ(f.log_lines().back(), "Up to date: 0.9.209 is the newest at " + f.server.url("/releases/latest.json"));
}

TEST(UpdateCheck, TheSameResultEveryTimeReachesTheFileOnce) {
  test::UpdateFixture f;
  f.server.answer("/releases/latest.json", HttpAnswer::with_status(204, "No Content").without_length());
  testing::internal::CaptureStderr();
  check_update(f.services);
  check_update(f.services);
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.log_lines().size(), 1u);
  const std::string line = "Up to date: 0.9.209 is the newest at " + f.server.url("/releases/latest.json") + "\n";
  EXPECT_EQ(stderr_text, line + line);
}

TEST(UpdateCheck, ARealBuildAsksOnlyItsHttpsFeed) {
  UpdaterSettings settings = updater_settings(context::build_app_configuration("key"));
  EXPECT_EQ(feed_url(settings, false), "https://corvantel.ai/releases/latest.json");
  EXPECT_EQ(feed_url(settings, true), "https://corvantel.ai/releases/beta/latest.json");
  EXPECT_FALSE(settings.allow_loopback_http) << "plain http is for a test build's loopback feed only";
  EXPECT_EQ(settings.pubkey, "key");
  EXPECT_TRUE(settings.require_signed_version);
  EXPECT_EQ(settings.current_version, "0.9.209");
  EXPECT_TRUE(updater_settings(context::build_app_configuration(""), "http://127.0.0.1:9/").allow_loopback_http);
}

TEST(ReleaseFeed, PlatformKeysFollowTheProcessorAndThePackageKind) {
  // A mounted AppImage with the program inside, a folder whose name begins like the mount's, a
  // link to the mount, and a program installed elsewhere (from a package, or built by hand).
  test::TempHome tree;
  const auto mount = tree.root() / ".mount_ab";
  const auto inside = mount / "usr/bin/corvantel-desktop";
  const auto installed = tree.root() / "usr/bin/corvantel-desktop";
  const auto look_alike = tree.root() / ".mount_abc/usr/bin/corvantel-desktop";
  for (const auto& program : {inside, installed, look_alike}) test::write_file(program, "program");
  std::filesystem::create_directory_symlink(mount, tree.root() / "mounted");
  const std::string appimage = (tree.root() / "Corvantel.AppImage").string();

  struct Case {
    const char* name;
    PackageKindInputs inputs;
    std::vector<std::string> keys;
  };
  const std::vector<std::string> appimage_keys = {"linux-x86_64-appimage", "linux-x86_64"};
  const std::vector<std::string> deb_keys = {"linux-x86_64-deb", "linux-x86_64"};
  const std::vector<std::string> plain_keys = {"linux-x86_64"};
  const Case cases[] = {
      {"an AppImage", {appimage, mount.string(), "", inside}, appimage_keys},
      {"an AppImage of a deb build", {appimage, mount.string(), "deb", inside}, appimage_keys},
      {"APPDIR through a link, with a trailing slash", {appimage, (tree.root() / "mounted/").string(), "", inside},
       appimage_keys},
      // Started from a terminal or an editor that itself runs from another program's AppImage.
      {"a deb install that inherited an AppImage's variables", {appimage, mount.string(), "deb", installed}, deb_keys},
      {"a copy built by hand that inherited them", {appimage, mount.string(), "", installed}, plain_keys},
      {"a folder that only begins like APPDIR", {appimage, mount.string(), "deb", look_alike}, deb_keys},
      {"APPDIR is the root folder", {appimage, "/", "deb", installed}, deb_keys},
      {"APPDIR does not exist", {appimage, (tree.root() / "gone").string(), "deb", inside}, deb_keys},
      {"a relative APPDIR", {appimage, ".mount_ab", "deb", inside}, deb_keys},
      {"the program file is not known", {appimage, mount.string(), "deb", std::nullopt}, deb_keys},
      {"a relative APPIMAGE is no AppImage", {"C.AppImage", mount.string(), "deb", inside}, deb_keys},
      {"APPIMAGE without APPDIR", {appimage, std::nullopt, "", inside}, plain_keys},
      {"a deb build", {std::nullopt, std::nullopt, "deb", installed}, deb_keys},
      {"an rpm build", {std::nullopt, std::nullopt, "rpm", installed}, {"linux-x86_64-rpm", "linux-x86_64"}},
      {"a copy built by hand", {std::nullopt, std::nullopt, "", installed}, plain_keys},
      {"an unknown mark", {std::nullopt, std::nullopt, "snap", installed}, plain_keys},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_keys("x86_64", detect_package_kind(c.inputs)), c.keys) << c.name;
#if defined(__x86_64__)
  EXPECT_EQ(processor_name(), "x86_64");
#endif
}

TEST(ReleaseFeed, PublicationDatesAreRfc3339) {
  const std::pair<const char*, bool> cases[] = {
      {"2024-06-10T06:13:20Z", true},        {"2024-06-10t06:13:20z", true},
      {"2024-06-10 06:13:20Z", true},        {"2024-06-10T06:13:20.123456+02:00", true},
      {"2024-02-29T00:00:00-11:30", true},   {"2016-12-31T23:59:60Z", true},
      {"2023-02-29T00:00:00Z", false},       {"2024-13-01T00:00:00Z", false},
      {"2024-06-10T24:00:00Z", false},       {"2024-06-10T06:13:20", false},
      {"2024-06-10", false},                 {"2024-06-10T06:13:20Z ", false},
      {"2024-06-10T06:13:20.Z", false},      {"2024-06-10T06:13:20+0200", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(check_rfc3339(text).has_value(), valid) << text;
}

}  // namespace
}  // namespace corvantel::update
