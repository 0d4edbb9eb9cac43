// The policy file on real fixture trees. The trust walk needs files owned by root under folders
// that only root can write, so these cases run where the tests run as root (CI) and are skipped
// elsewhere.

#include "core/policy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/temp_home.hpp"

namespace corvantel {
namespace {

namespace fs = std::filesystem;

// Checked without the code under test: every folder from `p` up is root's and closed to others.
bool only_root_can_write(fs::path p) {
  while (true) {
    struct stat status {};
    if (::stat(p.c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 022) != 0) return false;
    if (p == p.root_path()) return true;
    p = p.parent_path();
  }
}

class PolicyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the trust walk needs root-owned fixture files";
    // The first place whose folders only root can write: the build tree when it lies in one,
    // else root's own folders (a checkout under /tmp does not).
    fs::create_directories(CORVANTEL_TEST_OUTPUT_DIR);
    for (const fs::path& base : {fs::canonical(CORVANTEL_TEST_OUTPUT_DIR), fs::path("/run"), fs::path("/root")}) {
      if (!only_root_can_write(base)) continue;
      std::string pattern = (base / "corvantel-policy-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) continue;
      root_ = pattern;
      ::chmod(root_.c_str(), 0755);
      return;
    }
    GTEST_SKIP() << "no folder here that only root can write";
  }
  void TearDown() override {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  // A policy folder closed to others, with the file in it.
  fs::path make_policy(const std::string& text, mode_t file_mode = 0644) {
    const fs::path file = root_ / "etc" / "corvantel" / "policy.json";
    test::write_file(file, text);
    ::chmod(file.c_str(), file_mode);
    ::chmod((root_ / "etc").c_str(), 0755);
    ::chmod((root_ / "etc" / "corvantel").c_str(), 0755);
    return file;
  }

  fs::path root_;
};

std::string line(const fs::path& fixed, const std::string& message) {
  return "The policy at " + fixed.string() + " " + message;
}

TEST_F(PolicyFile, ContentDecidesWhetherUpdatesAreAllowed) {
  struct Case {
    const char* name;
    const char* text;
    Policy::Form form;
    bool allows;
  };
  const Case cases[] = {
      {"empty object", "{}", Policy::Form::Object, true},
      {"true", R"({"checkForUpdates": true})", Policy::Form::Object, true},
      {"false", R"({"checkForUpdates": false})", Policy::Form::Object, false},
      {"false among others", " {\"x\": [1, {}], \"checkForUpdates\": false, \"y\": null}\n", Policy::Form::Object,
       false},
      {"string false", R"({"checkForUpdates": "false"})", Policy::Form::Object, true},
      {"number 0", R"({"checkForUpdates": 0})", Policy::Form::Object, true},
      {"array", "[]", Policy::Form::Error, false},
      {"null", "null", Policy::Form::Error, false},
      {"string", "\"policy\"", Policy::Form::Error, false},
      {"number", "1", Policy::Form::Error, false},
      {"empty file", "", Policy::Form::Error, false},
      {"trailing text", "{} {}", Policy::Form::Error, false},
  };
  for (const auto& c : cases) {
    const fs::path file = make_policy(c.text);
    const Policy policy = read_policy(file);
    EXPECT_EQ(policy.form, c.form) << c.name;
    EXPECT_EQ(policy_allows_updates(policy), c.allows) << c.name;
    if (c.form == Policy::Form::Error) {
      EXPECT_EQ(policy.message, line(file, "is not a JSON object")) << c.name;
    }
  }
}

TEST_F(PolicyFile, TrustWalkNamesTheFirstPathOthersCouldHaveWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> arrange;
    std::function<std::string(const fs::path& file)> message;  // empty: trusted
  };
  const Case cases[] = {
      {"trusted", [](const fs::path&) {}, nullptr},
      {"group-writable file, even with root's group", [](const fs::path& f) { ::chmod(f.c_str(), 0664); },
       [](const fs::path& f) { return "is not trusted: others than root can write " + f.string(); }},
      {"file owned by another user", [](const fs::path& f) { ::chown(f.c_str(), 1000, 0); },
       [](const fs::path& f) { return "is not trusted: " + f.string() + " is not owned by root"; }},
      {"owner is tested before the mode",
       [](const fs::path& f) {
         ::chown(f.c_str(), 1000, 0);
         ::chmod(f.c_str(), 0666);
       },
       [](const fs::path& f) { return "is not trusted: " + f.string() + " is not owned by root"; }},
      {"sticky world-writable folder above",
       [](const fs::path& f) { ::chmod(f.parent_path().parent_path().c_str(), 01777); },
       [](const fs::path& f) {
         return "is not trusted: others than root can write " + f.parent_path().parent_path().string();
       }},
      {"folder owned by another user", [](const fs::path& f) { ::chown(f.parent_path().c_str(), 1000, 1000); },
       [](const fs::path& f) { return "is not trusted: " + f.parent_path().string() + " is not owned by root"; }},
      {"a folder in place of the file",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
         ::chmod(f.c_str(), 0755);
       },
       [](const fs::path&) { return std::string("cannot be read (Is a directory)"); }},
      {"not UTF-8", [](const fs::path& f) { test::write_file(f, "{\"a\": \"\xff\"}"); },
       [](const fs::path&) { return std::string("cannot be read (invalid UTF-8)"); }},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(root_ / "etc", ec);
    const fs::path file = make_policy(R"({"checkForUpdates": true})");
    c.arrange(file);
    const Policy policy = read_policy(file);
    if (!c.message) {
      EXPECT_EQ(policy.form, Policy::Form::Object) << c.name << ": " << policy.message;
      EXPECT_TRUE(policy_allows_updates(policy)) << c.name;
    } else {
      EXPECT_EQ(policy.form, Policy::Form::Error) << c.name;
      EXPECT_EQ(policy.message, line(file, c.message(file))) << c.name;
      EXPECT_FALSE(policy_allows_updates(policy)) << c.name;
    }
  }
}

TEST_F(PolicyFile, ALinkIsJudgedByItsTargetAndMessagesNameTheFixedPath) {
  const fs::path target = make_policy(R"({"checkForUpdates": false})");
  // The link lives in a folder anyone can write; only the target's folders count.
  const fs::path open_folder = root_ / "open";
  fs::create_directories(open_folder);
  ::chmod(open_folder.c_str(), 01777);
  const fs::path link = open_folder / "policy.json";
  fs::create_symlink(target, link);

  Policy policy = read_policy(link);
  EXPECT_EQ(policy.form, Policy::Form::Object) << policy.message;
  EXPECT_FALSE(policy_allows_updates(policy));

  ::chmod(target.c_str(), 0646);
  policy = read_policy(link);
  EXPECT_EQ(policy.message, line(link, "is not trusted: others than root can write " + target.string()));
}

TEST_F(PolicyFile, NothingThereMeansNoPolicyAndUpdatesAllowed) {
  struct Case {
    const char* name;
    fs::path path;
  };
  fs::create_directories(root_ / "etc" / "corvantel");
  fs::create_symlink(root_ / "nowhere.json", root_ / "etc" / "corvantel" / "dangling.json");
  const Case cases[] = {
      {"no folder", root_ / "missing" / "corvantel" / "policy.json"},
      {"no file", root_ / "etc" / "corvantel" / "policy.json"},
      {"dangling link", root_ / "etc" / "corvantel" / "dangling.json"},
  };
  for (const auto& c : cases) {
    const Policy policy = read_policy(c.path);
    EXPECT_EQ(policy.form, Policy::Form::None) << c.name;
    EXPECT_EQ(policy.message, "") << c.name;
    EXPECT_TRUE(policy_allows_updates(policy)) << c.name;
  }
}

}  // namespace
}  // namespace corvantel
