#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <map>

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
  // The mount table of a session running an AppImage: its image on a FUSE mount, another one
  // whose point holds a space, mounts over others at the same point, a disk through FUSE's block
  // device kind, and the package's own folders on ordinary file systems.
  const std::string mountinfo =
      "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "22 21 0:5 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "23 21 0:25 / /tmp rw shared:13 - tmpfs tmpfs rw\n"
      "24 21 8:2 / /opt/app rw,relatime shared:14 - ext4 /dev/sda2 rw\n"
      "61 23 0:50 / /tmp/.mount_ab ro,nosuid,nodev,relatime shared:30 master:7 - fuse.Corvantel.AppImage "
      "Corvantel.AppImage ro,user_id=1000,group_id=1000\n"
      "62 23 0:51 / /tmp/My\\040Apps/.mount_cd ro,nosuid,nodev shared:31 - fuse Corvantel.AppImage ro\n"
      "63 23 0:52 / /tmp/.mount_ef ro,nosuid,nodev shared:32 - fuse.squashfuse squashfuse ro\n"
      "64 63 0:53 / /tmp/.mount_ef rw shared:33 - tmpfs tmpfs rw\n"
      "65 23 0:54 / /tmp/.mount_gh rw shared:34 - tmpfs tmpfs rw\n"
      "66 65 0:55 / /tmp/.mount_gh ro,nosuid,nodev - fuse.squashfuse squashfuse ro\n"
      "67 21 8:3 / /media/u/Disk rw,relatime shared:35 - fuseblk /dev/sdb1 rw\n"
      "garbage line\n";
  const std::string in_image = "/tmp/.mount_ab/usr/bin/corvantel-desktop";
  const std::string installed = "/usr/bin/corvantel-desktop";
  const std::string appimage = "/home/u/Applications/Corvantel.AppImage";
  // The files the start reads: an AppImage, a plain program, a folder, a FIFO (which no read
  // may wait on).
  const std::map<std::string, std::optional<std::string>> files = {
      {appimage, std::string("\x7f" "ELF\x02\x01\x01\x00" "AI\x02", 11) + std::string(200, '\0')},
      {"/usr/bin/other-program", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00", 11) + std::string(200, '\0')},
      {"/home/u/mark-only", std::string("\0\0\0\0\0\0\0\0" "AI\x02", 11)},
      {"/home/u/short.AppImage", std::string("\x7f" "ELF\x02\x01\x01\x00" "AI", 10)},
      {"/home/u/folder.AppImage", std::nullopt},
      {"/home/u/fifo.AppImage", std::nullopt},
  };
  std::vector<std::size_t> asked_counts;
  auto read_head = [&](const std::string& path, std::size_t count) -> std::optional<std::string> {
    asked_counts.push_back(count);
    auto file = files.find(path);
    if (file == files.end() || !file->second) return std::nullopt;
    return file->second->substr(0, count);
  };

  struct Case {
    const char* name;
    std::optional<std::string> appimage;
    std::optional<std::string> appdir;
    std::string_view build_mark;
    std::optional<std::string> executable;
    std::vector<std::string> keys;
  };
  const std::vector<std::string> appimage_keys = {"linux-x86_64-appimage", "linux-x86_64"};
  const std::vector<std::string> deb_keys = {"linux-x86_64-deb", "linux-x86_64"};
  const std::vector<std::string> plain_keys = {"linux-x86_64"};
  const Case cases[] = {
      {"an AppImage", appimage, "/tmp/.mount_ab", "", in_image, appimage_keys},
      {"an AppImage of a deb build", appimage, "/tmp/.mount_ab", "deb", in_image, appimage_keys},
      {"APPDIR with trailing slashes", appimage, "/tmp/.mount_ab//", "", in_image, appimage_keys},
      {"a mount point with a space, escaped in the table", appimage, "/tmp/My Apps/.mount_cd", "deb",
       "/tmp/My Apps/.mount_cd/AppRun.wrapped", appimage_keys},
      {"the escape as written is no mount point", appimage, "/tmp/My\\040Apps/.mount_cd", "deb",
       "/tmp/My\\040Apps/.mount_cd/AppRun.wrapped", deb_keys},
      {"a FUSE mount mounted over another mount", appimage, "/tmp/.mount_gh", "deb", "/tmp/.mount_gh/usr/bin/c",
       appimage_keys},
      {"another mount over the FUSE mount", appimage, "/tmp/.mount_ef", "deb", "/tmp/.mount_ef/usr/bin/c", deb_keys},
      // Started from a terminal or an editor that itself runs from another program's AppImage.
      {"a FUSE block device is no FUSE mount", appimage, "/media/u/Disk", "deb", "/media/u/Disk/corvantel-desktop",
       deb_keys},
      {"a deb install that inherited an AppImage's variables", appimage, "/tmp/.mount_ab", "deb", installed,
       deb_keys},
      {"a copy built by hand that inherited them", appimage, "/tmp/.mount_ab", "", installed, plain_keys},
      {"a folder that only begins like APPDIR", appimage, "/tmp/.mount_ab", "deb",
       "/tmp/.mount_abc/usr/bin/corvantel-desktop", deb_keys},
      {"APPDIR above the program", appimage, "/usr", "deb", installed, deb_keys},
      {"APPDIR above the program, the package root", appimage, "/opt/app/..", "deb", "/opt/app/corvantel-desktop",
       deb_keys},
      {"APPDIR above the program, a mount of its own", appimage, "/opt/app", "deb", "/opt/app/corvantel-desktop",
       deb_keys},
      {"APPDIR that is no mount, inside the image", appimage, "/tmp/.mount_ab/usr", "deb", in_image, deb_keys},
      {"APPDIR that is no mount, on the root file system", appimage, "/home/u/squashfs-root", "deb",
       "/home/u/squashfs-root/usr/bin/corvantel-desktop", deb_keys},
      {"APPDIR is the root folder", appimage, "/", "deb", installed, deb_keys},
      {"APPDIR is the program's own file", appimage, in_image, "deb", in_image, deb_keys},
      {"a relative APPDIR", appimage, "tmp/.mount_ab", "deb", in_image, deb_keys},
      {"the program file is not known", appimage, "/tmp/.mount_ab", "deb", std::nullopt, deb_keys},
      {"a relative APPIMAGE is no AppImage", "Corvantel.AppImage", "/tmp/.mount_ab", "deb", in_image, deb_keys},
      {"APPIMAGE names a program without the mark", "/usr/bin/other-program", "/tmp/.mount_ab", "deb", in_image,
       deb_keys},
      {"APPIMAGE names a file with the mark but no ELF header", "/home/u/mark-only", "/tmp/.mount_ab", "deb",
       in_image, deb_keys},
      {"APPIMAGE names a file that ends inside the mark", "/home/u/short.AppImage", "/tmp/.mount_ab", "deb",
       in_image, deb_keys},
      {"APPIMAGE names a folder", "/home/u/folder.AppImage", "/tmp/.mount_ab", "deb", in_image, deb_keys},
      {"APPIMAGE names a FIFO", "/home/u/fifo.AppImage", "/tmp/.mount_ab", "deb", in_image, deb_keys},
      {"APPIMAGE names nothing", "/home/u/gone.AppImage", "/tmp/.mount_ab", "deb", in_image, deb_keys},
      {"APPIMAGE without APPDIR", appimage, std::nullopt, "", in_image, plain_keys},
      {"a deb build", std::nullopt, std::nullopt, "deb", installed, deb_keys},
      {"an rpm build", std::nullopt, std::nullopt, "rpm", installed, {"linux-x86_64-rpm", "linux-x86_64"}},
      {"a copy built by hand", std::nullopt, std::nullopt, "", installed, plain_keys},
      {"an unknown mark", std::nullopt, std::nullopt, "snap", installed, plain_keys},
  };
  for (const auto& c : cases) {
    PackageKindInputs inputs{c.appimage, c.appdir, c.build_mark, std::nullopt, mountinfo, read_head};
    if (c.executable) inputs.executable = std::filesystem::path(*c.executable);
    EXPECT_EQ(platform_keys("x86_64", detect_package_kind(inputs)), c.keys) << c.name;
  }
  EXPECT_FALSE(asked_counts.empty());
  for (std::size_t count : asked_counts) EXPECT_LE(count, 64u) << "only the start of a file is read";

  const PackageKindInputs without_table{appimage, "/tmp/.mount_ab", "deb", in_image, "", read_head};
  EXPECT_EQ(detect_package_kind(without_table), PackageKind::Deb) << "an unread mount table names no AppImage";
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
