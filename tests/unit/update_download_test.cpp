#include "update/update_download.hpp"

#include <gtest/gtest.h>

#include "support/update_fixture.hpp"
#include "update/minisign.hpp"

namespace corvantel::update {
namespace {

using test::HttpAnswer;

TEST(UpdateProgress, PercentIsTheShareReceivedCappedAt100AndZeroWithoutALength) {
  struct Case {
    std::uint64_t received;
    std::optional<std::uint64_t> length;
    std::uint8_t percent;
  };
  const Case cases[] = {
      {0, 1000, 0},       {9, 1000, 0},       {10, 1000, 1},     {999, 1000, 99},   {1000, 1000, 100},
      {5000, 1000, 100},  {7, std::nullopt, 0}, {7, 0, 0},       {1, 3, 33},        {2, 3, 66},
      {~0ull / 2, ~0ull, 49},  // no overflow in received × 100
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.length), c.percent)
        << c.received << " of " << (c.length ? std::to_string(*c.length) : "unknown");
  }
}

TEST(UpdateProgress, PushesComeInStepsOfAtLeastFivePoints) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> percents;
    std::vector<std::uint8_t> pushed;
  };
  const Case cases[] = {
      {"small steps", {3, 4, 5, 9, 12}, {5, 12}},
      {"the edge cases' sequence", {4, 8, 13, 17, 19, 25, 99, 100}, {8, 13, 19, 25, 99}},
      {"no length: always 0", {0, 0, 0, 0}, {}},
      {"one jump", {100}, {100}},
      {"97 then 100 pushes nothing more", {97, 100}, {97}},
  };
  for (const auto& c : cases) {
    Updates updates;
    updates.with_state([](UpdateState& s) { s.progress = UpdateProgress{"1.0.0", "0.9.209"}; });
    std::vector<std::uint8_t> pushed;
    for (auto percent : c.percents) {
      if (record_progress(updates, percent)) pushed.push_back(percent);
    }
    EXPECT_EQ(pushed, c.pushed) << c.name;
  }
  EXPECT_TRUE(progress_push_due(250, 255)) << "the threshold saturates at 255 instead of wrapping";
  EXPECT_FALSE(progress_push_due(255, 4)) << "a wrapped threshold would have pushed";

  Updates ended;
  EXPECT_FALSE(record_progress(ended, 50)) << "no progress record: another download ended meanwhile";
  EXPECT_FALSE(ended.with_state([](UpdateState& s) { return s.progress.has_value(); }));
}

TEST(UpdateDownload, AVerifiedDownloadBecomesTheReadyUpdateWithProgressShownOnTheWay) {
  test::UpdateFixture f;
  const std::string contents(1024 * 1024, 'p');
  auto found = f.serve_release("1.2.3", contents);
  EXPECT_TRUE(download_update(f.services, found));

  const auto ready = f.updates.with_state([](UpdateState& s) { return s.ready; });
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->contents, contents);
  EXPECT_EQ(ready->update.version, "1.2.3");
  EXPECT_FALSE(f.updates.with_state([](UpdateState& s) { return s.progress.has_value(); }));

  const auto pushes = f.pushes();
  ASSERT_GE(pushes.size(), 3u);
  EXPECT_EQ(pushes.front(), R"({"phase":"getting","version":"1.2.3","current":"0.9.209","percent":0})");
  EXPECT_EQ(pushes.back(), R"({"phase":"ready","version":"1.2.3","current":"0.9.209","percent":100})");
  EXPECT_LE(pushes.size(), 22u) << "at most 20 progress pushes besides the first and the last";
  int last = 0;
  for (std::size_t i = 1; i + 1 < pushes.size(); ++i) {
    const auto status = nlohmann::json::parse(pushes[i]);
    EXPECT_EQ(status["phase"], "getting");
    EXPECT_GE(status["percent"].get<int>(), last + 5) << pushes[i];
    last = status["percent"].get<int>();
  }
  EXPECT_TRUE(f.log_lines().empty()) << "a successful download logs nothing";
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("user-agent"), "corvantel-desktop/0.9.209");
}

TEST(UpdateDownload, WithoutALengthTheStatusShowsZeroUntilReady) {
  test::UpdateFixture f;
  auto found = f.serve_release("1.2.3", std::string(300 * 1024, 'q'));
  f.server.answer("/download/release.deb", HttpAnswer::ok(std::string(300 * 1024, 'q')).without_length());
  EXPECT_TRUE(download_update(f.services, found));
  EXPECT_EQ(f.pushes(), (std::vector<std::string>{
                            R"({"phase":"getting","version":"1.2.3","current":"0.9.209","percent":0})",
                            R"({"phase":"ready","version":"1.2.3","current":"0.9.209","percent":100})"}));
}

TEST(UpdateDownload, AFailedDownloadIsLoggedClearsProgressAndKeepsAnOlderReadyUpdate) {
  const std::string contents = "release 1.2.3";
  struct Case {
    const char* name;
    std::function<void(test::UpdateFixture&, FoundUpdate&)> arrange;
    std::string error;
  };
  test::MinisignKeys other;
  const Case cases[] = {
      {"a flipped byte",
       [&](test::UpdateFixture& f, FoundUpdate&) {
         std::string changed = contents;
         changed[3] ^= 1;
         f.server.answer("/download/release.deb", HttpAnswer::ok(changed));
       },
       kSignatureFailed},
      {"an edited trusted comment",
       [](test::UpdateFixture&, FoundUpdate& found) {
         found.signature.replace(found.signature.find("version:1.2.3"), 13, "version:1.2.4");
       },
       kTrustedCommentFailed},
      {"another key", [&](test::UpdateFixture&, FoundUpdate& found) { found.signature = other.sign(contents, "version:1.2.3"); },
       kDifferentKey},
      {"signed for another version",
       [&](test::UpdateFixture& f, FoundUpdate& found) { found.signature = f.keys.sign(contents, "version:1.2.2"); },
       "The signature was made for version 1.2.2, not 1.2.3"},
      {"a status outside 2xx",
       [](test::UpdateFixture& f, FoundUpdate&) {
         f.server.answer("/download/release.deb", HttpAnswer::with_status(404, "Not Found"));
       },
       "Download request failed with status: 404 Not Found"},
      {"a long reason phrase is cut",
       [](test::UpdateFixture& f, FoundUpdate&) {
         f.server.answer("/download/release.deb", HttpAnswer::with_status(503, std::string(300, 'r')));
       },
       "Download request failed with status: 503 " + std::string(100, 'r') + "\u2026"},
      {"a plain http address elsewhere",
       [](test::UpdateFixture&, FoundUpdate& found) { found.download_url = "http://example.com/release.deb"; },
       "Only https addresses are allowed: http://example.com/release.deb"},
  };
  for (const auto& c : cases) {
    test::UpdateFixture f;
    FoundUpdate found = f.serve_release("1.2.3", contents);
    c.arrange(f, found);
    // An older release is ready and stays so.
    FoundUpdate older;
    older.version = "1.0.0";
    older.current = "0.9.209";
    f.updates.with_state([&](UpdateState& s) { s.ready = ReadyUpdate{older, "old"}; });
    EXPECT_FALSE(download_update(f.services, found)) << c.name;
    EXPECT_EQ(f.log_lines(), std::vector<std::string>{"Could not download 1.2.3: " + c.error}) << c.name;
    const auto state = f.updates.with_state([](UpdateState& s) { return s; });
    EXPECT_FALSE(state.progress) << c.name;
    ASSERT_TRUE(state.ready) << c.name;
    EXPECT_EQ(state.ready->contents, "old") << c.name;
    EXPECT_EQ(f.pushes().back(), R"({"phase":"ready","version":"1.0.0","current":"0.9.209","percent":100})") << c.name;
  }
}

TEST(UpdateDownload, APutOffVersionIsStoredYetNotShownAsReady) {
  test::UpdateFixture f;
  f.updates.with_state([](UpdateState& s) { s.later = "1.2.3"; });
  EXPECT_TRUE(download_update(f.services, f.serve_release("1.2.3", "bytes")));
  EXPECT_TRUE(f.updates.with_state([](UpdateState& s) { return s.ready.has_value(); }));
  EXPECT_EQ(f.pushes().back(), R"({"phase":"none","version":"","current":"","percent":0})");
}

}  // namespace
}  // namespace corvantel::update
