#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "support/minisign_keys.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::update {
namespace {

constexpr const char* kMinisign = "/usr/bin/minisign";  // Debian's package "minisign"
const std::string kPackage = std::string("the release package \0 with a zero byte", 38);

TEST(Minisign, VerifiesLegacyAndPrehashedSignaturesAsTextOrBase64) {
  test::MinisignKeys keys;
  for (bool prehashed : {true, false}) {
    const std::string signature = keys.sign(kPackage, "timestamp:1718000000\tversion:1.2.3", prehashed);
    for (const std::string& form : {signature, test::base64(signature)}) {
      auto verified = verify_release(keys.public_key_setting(), true, "1.2.3", form, kPackage);
      EXPECT_TRUE(verified) << (prehashed ? "prehashed" : "legacy") << ": " << verified.error();
    }
  }
  // The key setting may carry white space around it, as the updater gate allows.
  EXPECT_TRUE(verify_release(" \n" + keys.public_key_setting() + "\n", true, "1.2.3",
                             keys.sign(kPackage, "version:1.2.3"), kPackage));
}

TEST(Minisign, RefusesAChangedFileCommentKeyOrVersion) {
  test::MinisignKeys keys;
  test::MinisignKeys other;
  const std::string good = keys.sign(kPackage, "timestamp:1718000000\tversion:1.2.3");
  auto edit_comment = [&](std::string signature, const std::string& from, const std::string& to) {
    signature.replace(signature.find(from), from.size(), to);
    return signature;
  };
  std::string flipped = kPackage;
  flipped[7] ^= 0x01;
  std::string legacy_flipped = kPackage;
  legacy_flipped.back() ^= 0x80;
  struct Case {
    const char* name;
    std::string signature;
    std::string contents;
    std::string version;
    std::string error;
  };
  const Case cases[] = {
      {"a flipped byte of the file", good, flipped, "1.2.3", kSignatureFailed},
      {"a flipped byte, legacy signature", keys.sign(kPackage, "version:1.2.3", false), legacy_flipped, "1.2.3",
       kSignatureFailed},
      {"a byte cut off", good, kPackage.substr(1), "1.2.3", kSignatureFailed},
      {"the trusted comment edited to another version", edit_comment(good, "version:1.2.3", "version:1.2.4"), kPackage,
       "1.2.4", kTrustedCommentFailed},
      {"the trusted comment given a version", edit_comment(keys.sign(kPackage, "file:x.deb"), "file:x.deb", "version:1.2.3"),
       kPackage, "1.2.3", kTrustedCommentFailed},
      {"another key", other.sign(kPackage, "version:1.2.3"), kPackage, "1.2.3", kDifferentKey},
      {"signed for another version", good, kPackage, "1.2.4", "The signature was made for version 1.2.3, not 1.2.4"},
      {"no version named", keys.sign(kPackage, "timestamp:1718000000\tfile:x.deb"), kPackage, "1.2.3", kNoSignedVersion},
      {"version only as part of another field", keys.sign(kPackage, "myversion:1.2.3"), kPackage, "1.2.3",
       kNoSignedVersion},
      {"two versions", keys.sign(kPackage, "version:1.2.3 version:1.2.3"), kPackage, "1.2.3",
       "The signature's trusted comment names more than one version"},
      {"not a signature", "hello", kPackage, "1.2.3", "The signature is not valid base64"},
      {"an empty signature, as a feed may give", "", kPackage, "1.2.3", "The signature is not a minisign signature"},
      {"three lines", good.substr(0, good.rfind('\n', good.size() - 2)), kPackage, "1.2.3",
       "The signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    auto verified = verify_release(keys.public_key_setting(), true, c.version, c.signature, c.contents);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
}

TEST(Minisign, TheSignedVersionIsOneFieldOfTheTrustedComment) {
  struct Case {
    const char* comment;
    const char* version;  // none: refused
  };
  const Case cases[] = {
      {"version:1.2.3", "1.2.3"},
      {"timestamp:1718000000\tfile:corvantel-desktop_1.2.3_amd64.deb\tversion:1.2.3", "1.2.3"},
      {"version:v1.2.3 file:a", "1.2.3"},
      {"version:1.3.0-beta.2", "1.3.0-beta.2"},
      {"version:", nullptr},
      {"version:1.2", nullptr},
      {"Version:1.2.3", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto version = signed_version(c.comment);
    if (c.version) EXPECT_EQ(version.value_or(version.error()), c.version) << c.comment;
    else EXPECT_FALSE(version) << c.comment;
  }
  // Without the version rule only the signature and the comment's signature count.
  test::MinisignKeys keys;
  EXPECT_TRUE(verify_release(keys.public_key_setting(), false, "9.9.9", keys.sign(kPackage, "no version"), kPackage));
}

TEST(Minisign, RefusesKeySettingsThatAreNotAMinisignPublicKeyFile) {
  test::MinisignKeys keys;
  const std::string signature = keys.sign(kPackage, "version:1.2.3");
  for (const std::string& setting : {std::string("not base64!"), keys.public_key_line(),
                                     test::base64("untrusted comment: x\n"), test::base64("no comment\n" + keys.public_key_line())}) {
    EXPECT_FALSE(verify_release(setting, true, "1.2.3", signature, kPackage)) << setting;
  }
}

// Debian's minisign and this verifier agree in both directions, on both signature kinds.
TEST(Minisign, AgreesWithTheMinisignToolBothWays) {
  ASSERT_TRUE(std::filesystem::exists(kMinisign)) << "install the package minisign (scripts/install-deps.sh)";
  test::TempHome home;
  const auto dir = home.root();
  const auto file = dir / "corvantel-desktop_1.2.3_amd64.deb";
  test::write_file(file, kPackage);

  // The tool signs, we verify.
  auto made = test::run_process({kMinisign, "-G", "-W", "-p", (dir / "tool.pub").string(), "-s", (dir / "tool.key").string()});
  ASSERT_EQ(made.status.code, 0) << made.err;
  const std::string tool_key = test::base64(test::read_file(dir / "tool.pub"));
  for (const bool legacy : {false, true}) {
    std::vector<std::string> sign = {kMinisign, "-S", "-s", (dir / "tool.key").string(), "-m", file.string(),
                                     "-t", "timestamp:1718000000\tversion:1.2.3"};
    if (legacy) sign.push_back("-l");
    auto signed_by_tool = test::run_process(sign);
    ASSERT_EQ(signed_by_tool.status.code, 0) << signed_by_tool.err;
    const std::string signature = test::read_file(dir / (file.filename().string() + ".minisig"));
    auto verified = verify_release(tool_key, true, "1.2.3", signature, kPackage);
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
    std::string changed = kPackage;
    changed[0] ^= 1;
    EXPECT_FALSE(verify_release(tool_key, true, "1.2.3", signature, changed));
  }

  // We sign, the tool verifies.
  test::MinisignKeys keys;
  test::write_file(dir / "ours.pub", keys.public_key_file());
  for (const bool prehashed : {true, false}) {
    test::write_file(dir / "ours.minisig", keys.sign(kPackage, "version:1.2.3", prehashed));
    auto checked = test::run_process(
        {kMinisign, "-V", "-p", (dir / "ours.pub").string(), "-m", file.string(), "-x", (dir / "ours.minisig").string()});
    EXPECT_EQ(checked.status.code, 0) << (prehashed ? "prehashed: " : "legacy: ") << checked.err << checked.out;
    EXPECT_NE(checked.out.find("Trusted comment: version:1.2.3"), std::string::npos) << checked.out;
  }
  test::write_file(dir / "ours.minisig", test::MinisignKeys().sign(kPackage, "version:1.2.3"));
  auto refused = test::run_process(
      {kMinisign, "-V", "-p", (dir / "ours.pub").string(), "-m", file.string(), "-x", (dir / "ours.minisig").string()});
  EXPECT_NE(refused.status.code, 0) << "the tool must refuse a signature of another key";
}

}  // namespace
}  // namespace corvantel::update
