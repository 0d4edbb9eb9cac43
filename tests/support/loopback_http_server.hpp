#pragma once
// A plain HTTP/1.1 server on 127.0.0.1 for tests of the updater: fixed answers by path, one
// request per connection, every request recorded. An answer may leave out Content-Length (the
// body then ends with the connection), redirect, or never come.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvantel::test {

struct HttpAnswer {
  static HttpAnswer ok(std::string body) { return with_status(200, "OK", std::move(body)); }
  static HttpAnswer with_status(int status, std::string reason, std::string body = "") {
    HttpAnswer answer;
    answer.status = status;
    answer.reason = std::move(reason);
    answer.body = std::move(body);
    return answer;
  }
  static HttpAnswer redirect(int status, std::string location) {
    HttpAnswer answer = with_status(status, "Redirect");
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
  }
  HttpAnswer without_length() && {
    content_length = false;
    return std::move(*this);
  }
  HttpAnswer stalling_after_headers() && {
    stall_after_headers = true;
    return std::move(*this);
  }
  HttpAnswer silent() && {
    never_answer = true;
    return std::move(*this);
  }

  int status = 200;
  std::string reason = "OK";
  std::string body;
  bool content_length = true;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sends the status line and headers, then nothing until the server stops.
  bool stall_after_headers = false;
  // Sends nothing at all until the server stops.
  bool never_answer = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class LoopbackHttpServer {
 public:
  // On a free port, or on `port` when one is given (a build that has the address compiled in).
  explicit LoopbackHttpServer(std::uint16_t port = 0);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;
  // Paths without an answer get 404.
  void answer(const std::string& path, HttpAnswer answer);
  std::vector<RecordedRequest> requests() const;

 private:
  // A connection's thread and whether it has served; finished ones are joined as the server goes
  // on, so a server kept for the life of a process leaves no thread unjoined behind it.
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void accept_loop();
  void join_finished_connections();
  void serve(int fd);
  bool wait_for_stop();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::map<std::string, HttpAnswer> answers_;
  std::vector<RecordedRequest> requests_;
  std::vector<Connection> connections_;
  std::thread acceptor_;
};

}  // namespace corvantel::test
