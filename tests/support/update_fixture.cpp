#include "support/update_fixture.hpp"

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

namespace corvantel::test {

UpdateFixture::UpdateFixture() {
  services.updates = &updates;
  services.shell = &shell;
  services.settings.pubkey = keys.public_key_setting();
  services.settings.current_version = "0.9.209";
  services.settings.feed_base = server.url();
  services.settings.allow_loopback_http = true;
  services.settings.platform_keys = {"linux-x86_64-deb", "linux-x86_64"};
  services.log_folder = [this] { return std::optional<std::filesystem::path>(home.root() / "logs"); };
  services.config_json = [this] { return std::optional<std::filesystem::path>(config_json()); };
  open_window(shell, "main");
  shell.clear_calls();
}

std::vector<std::string> UpdateFixture::log_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(log_file()));
  for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 21 ? line.substr(21) : line);
  return lines;
}

std::vector<std::string> UpdateFixture::pushes() const {
  const std::string prefix = "eval main window.dispatchEvent(new CustomEvent('corvantel:update', { detail: ";
  std::vector<std::string> details;
  for (const auto& call : shell.calls_starting(prefix)) {
    details.push_back(call.substr(prefix.size(), call.size() - prefix.size() - std::string(" }))").size()));
  }
  return details;
}

update::FoundUpdate UpdateFixture::serve_release(const std::string& version, const std::string& contents,
                                                 const std::string& path) {
  server.answer(path, HttpAnswer::ok(contents));
  update::FoundUpdate found;
  found.version = version;
  found.current = services.settings.current_version;
  found.download_url = server.url(path);
  found.signature = keys.sign(contents, "timestamp:1718000000\tversion:" + version);
  return found;
}

std::string UpdateFixture::offer_release(const std::string& version, const std::string& contents) {
  const std::string path = "/download/" + version + ".deb";
  const auto found = serve_release(version, contents, path);
  const nlohmann::json feed = {{"version", version}, {"url", found.download_url}, {"signature", found.signature}};
  server.answer(kStableFeedPath, HttpAnswer::ok(feed.dump()));
  return path;
}

std::size_t UpdateFixture::requests_for(const std::string& path) const {
  const auto requests = server.requests();
  return static_cast<std::size_t>(
      std::ranges::count_if(requests, [&](const RecordedRequest& request) { return request.path == path; }));
}

}  // namespace corvantel::test
