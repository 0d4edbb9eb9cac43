#pragma once
// A small HTTP server on 127.0.0.1 inside an integration test, answered on the main loop (so the
// test must pump it, as it does for its webviews).

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace corvantel::test {

class LoopbackServer {
 public:
  struct Answer {
    std::string content_type = "text/html";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
  };

  // Listens on a free port; a path without an answer gets 404.
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void serve(const std::string& path, Answer answer);
  // "http://127.0.0.1:{port}" followed by the path.
  std::string url(const std::string& path) const;
  // How many requests each path has had.
  int hits(const std::string& path) const;

 private:
  SoupServer* server_ = nullptr;
  std::string base_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
};

}  // namespace corvantel::test
