// A second start's arguments in the running shell: the sole deep link, folders against the
// second start's working folder, and the toggle otherwise.

#include "core/second_instance.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/launch_arguments.hpp"
#include "support/temp_home.hpp"

namespace corvantel::core {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

TEST(SecondInstance, ArgumentsBecomeALinkFoldersOrAToggle) {
  test::TempHome tree;
  const fs::path work = tree.root() / "second";
  fs::create_directories(work / "project");
  fs::create_directories(tree.root() / "other");
  const std::string w = work.string();
  const std::string other = (tree.root() / "other").string();

  const struct {
    const char* name;
    Calls args;
    Calls expected;
  } cases[] = {
      {"join link alone", {"/bin/c", "corvantel://join?code=1"},
       {"link corvantel://join?code=1", "toggle"}},
      {"scheme in capitals is lowered", {"/bin/c", "CORVANTEL://open?folder=/x"},
       {"link corvantel://open?folder=/x", "toggle"}},
      {"a bare percent sign, as a browser takes it", {"/bin/c", "corvantel://open?folder=/home/u/100%"},
       {"link corvantel://open?folder=/home/u/100%", "toggle"}},
      {"link and a folder: no link", {"/bin/c", "corvantel://join?code=1", "project"}, {"open " + w + "/project"}},
      {"web address alone", {"/bin/c", "https://example.com/"}, {"toggle"}},
      {"not a URL", {"/bin/c", "corvantel"}, {"toggle"}},
      {"no argument", {"/bin/c"}, {"toggle"}},
      {"nothing at all", {}, {"toggle"}},
      {"option alone", {"/bin/c", "--at-login"}, {"toggle"}},
      {"two folders in order", {"/bin/c", other, "project"}, {"open " + other, "open " + w + "/project"}},
      {"relative folder against the second start's folder", {"/bin/c", "project"}, {"open " + w + "/project"}},
      {"empty argument is the working folder", {"/bin/c", ""}, {"open " + w + "/"}},
      {"missing folder", {"/bin/c", "nothing-here"}, {"toggle"}},
  };
  for (const auto& c : cases) {
    Calls calls;
    SecondStartServices services;
    services.deep_link_schemes = {"corvantel"};
    services.deep_link = [&](const std::string& url) { calls.push_back("link " + url); };
    services.folder_arguments = desktop::folder_arguments;
    services.open_folder_path = [&](const std::string& folder) { calls.push_back("open " + folder); };
    services.toggle_windows = [&] { calls.push_back("toggle"); };
    on_second_instance(c.args, w, services);
    EXPECT_EQ(calls, c.expected) << c.name;
  }
}

TEST(SecondInstance, NoConfiguredSchemesMeansNoDeepLink) {
  EXPECT_EQ(sole_deep_link({"/bin/c", "corvantel://join?code=1"}, {}), std::nullopt);
  EXPECT_EQ(sole_deep_link({"/bin/c", "corvantelx://join"}, {"corvantel"}), std::nullopt);
}

TEST(SecondInstance, TheNewUrlPayloadIsAJsonArrayOfTheLink) {
  EXPECT_EQ(new_url_payload("corvantel://open?folder=/a"), R"(["corvantel://open?folder=/a"])");
  EXPECT_EQ(new_url_payload("corvantel://x?\"q\\\n"), R"(["corvantel://x?\"q\\\n"])");
  EXPECT_EQ(new_url_payload(std::string("a\x01") + "b"), R"(["a\u0001b"])");
}

}  // namespace
}  // namespace corvantel::core
