#include "update/update_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::update {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

system_clock::time_point at(std::int64_t since_epoch) { return system_clock::time_point(seconds(since_epoch)); }

TEST(UpdateLog, TimestampsAreUtcDatesOfTheProlepticGregorianCalendar) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1970-01-01T00:00:00Z"},  // a clock before 1970 counts as 1970
      {-86400 * 400, "1970-01-01T00:00:00Z"},
      {11016LL * 86400, "2000-02-29T00:00:00Z"},
      {11017LL * 86400, "2000-03-01T00:00:00Z"},
      {47540LL * 86400 + 86399, "2100-02-28T23:59:59Z"},
      {47541LL * 86400, "2100-03-01T00:00:00Z"},
      {1718000000, "2024-06-10T06:13:20Z"},
      {9214646399, "2261-12-31T23:59:59Z"},  // near the end of the system clock's range
  };
  for (const auto& c : cases) EXPECT_EQ(utc_timestamp(at(c.seconds)), c.text) << c.seconds;
  EXPECT_EQ(utc_timestamp(at(0) - std::chrono::milliseconds(500)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(utc_timestamp(at(59) + std::chrono::milliseconds(999)), "1970-01-01T00:00:59Z") << "fractions dropped";
}

TEST(UpdateLog, EveryLineGoesToStandardErrorAndOnlyChangedLinesToTheFile) {
  test::TempHome home;
  const auto folder = home.root() / "logs/nested";  // made with its parents
  Updates updates;
  testing::internal::CaptureStderr();
  for (const char* line : {"A", "A", "B", "A"}) log_update_line(updates, line, folder, at(1718000000));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A\nA\nB\nA\n");
  EXPECT_EQ(test::read_file(folder / "updates.log"),
            "2024-06-10T06:13:20Z A\n2024-06-10T06:13:20Z B\n2024-06-10T06:13:20Z A\n");
}

TEST(UpdateLog, ALineThatCannotBeWrittenStillCountsAsTheLastOne) {
  test::TempHome home;
  const auto blocked = home.root() / "file-not-folder";
  test::write_file(blocked, "x");
  Updates updates;
  testing::internal::CaptureStderr();
  log_update_line(updates, "A", blocked / "logs", at(0));  // the folder cannot be made
  log_update_line(updates, "A", home.root() / "logs", at(0));
  log_update_line(updates, "A", std::nullopt, at(0));  // no log folder: standard error only
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A\nA\nA\n");
  EXPECT_FALSE(std::filesystem::exists(home.root() / "logs/updates.log"));
}

TEST(UpdateLog, AFifoInPlaceOfTheFileNeitherBlocksTheLoggerNorGetsTheRecord) {
  test::TempHome home;
  const auto folder = home.root() / "logs";
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "updates.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Updates updates;
  std::atomic<bool> done = false;
  testing::internal::CaptureStderr();
  std::thread logger([&] {
    log_update_line(updates, "A", folder, at(0));
    done = true;
  });
  const bool returned = test::wait_until([&] { return done.load(); }, std::chrono::seconds(20));
  if (!returned) {
    // Let the blocked opening through, so the test ends with its failure instead of hanging.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    logger.join();
    ::close(reader);
  } else {
    logger.join();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A\n");
  EXPECT_TRUE(returned) << "the logging thread waited for a reader of the FIFO";
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(UpdateLog, AFileAboveTheCapStartsAfreshWithTheNextRecord) {
  test::TempHome home;
  const auto folder = home.root() / "logs";
  const auto file = folder / "updates.log";
  const std::string record = "1970-01-01T00:00:00Z next\n";
  struct Case {
    std::size_t size;
    bool starts_afresh;
  };
  for (const Case c : {Case{262144, false}, Case{262145, true}}) {
    test::write_file(file, std::string(c.size, 'x'));
    Updates updates;
    testing::internal::CaptureStderr();
    log_update_line(updates, "next", folder, at(0));
    testing::internal::GetCapturedStderr();
    const std::string content = test::read_file(file);
    if (c.starts_afresh) {
      EXPECT_EQ(content, record) << c.size;
    } else {
      EXPECT_EQ(content.size(), c.size + record.size()) << c.size;
      EXPECT_TRUE(content.ends_with(record)) << c.size;
    }
  }
  // Through a symbolic link the size of the file it names counts, and that file is cut.
  const auto real = home.root() / "real.log";
  test::write_file(real, std::string(300000, 'x'));
  std::filesystem::remove(file);
  std::filesystem::create_symlink(real, file);
  Updates updates;
  testing::internal::CaptureStderr();
  log_update_line(updates, "next", folder, at(0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::read_file(real), record);
}

TEST(UpdateLog, ConcurrentCallersWriteWholeRecords) {
  test::TempHome home;
  Updates updates;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) log_update_line(updates, "thread " + std::to_string(t) + " line " + std::to_string(i), home.root(), at(0));
    });
  }
  for (auto& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();
  std::istringstream lines(test::read_file(home.root() / "updates.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(line.starts_with("1970-01-01T00:00:00Z thread ")) << line;
  }
  EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace corvantel::update
