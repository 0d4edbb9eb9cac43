#include "support/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace corvantel::test {
namespace {

constexpr std::size_t kSendChunkBytes = 16 * 1024;

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The request head, up to the blank line.
std::string read_head(int fd) {
  std::string head;
  char c;
  while (head.size() < 64 * 1024 && !head.ends_with("\r\n\r\n")) {
    if (::recv(fd, &c, 1, 0) != 1) break;
    head.push_back(c);
  }
  return head;
}

RecordedRequest parse_head(const std::string& head) {
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const auto space = first.find(' ');
  request.method = first.substr(0, space);
  request.path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
  while (line_end != std::string::npos && line_end + 2 < head.size()) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::ranges::transform(name, name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return request;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::uint16_t port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // The server closes each connection first, so its fixed port (a build with the address compiled
  // in) stays in TIME_WAIT for a minute after it stops; without this a rerun within that minute
  // could not bind.
  const int reuse = 1;
  if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string reason = std::strerror(errno);
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("the loopback server could not listen: " + reason);
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  acceptor_.join();
  for (auto& connection : connections_) connection.thread.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::answer(const std::string& path, HttpAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackHttpServer::wait_for_stop() {
  std::unique_lock lock(mutex_);
  stopping_.wait(lock, [this] { return stop_; });
  return true;
}

void LoopbackHttpServer::accept_loop() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    join_finished_connections();
    pollfd poll_fd{listener_, POLLIN, 0};
    if (::poll(&poll_fd, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    connections_.push_back({std::thread([this, fd, done] {
                              serve(fd);
                              done->store(true);
                            }),
                            done});
  }
}

void LoopbackHttpServer::join_finished_connections() {
  std::vector<Connection> finished;
  {
    std::lock_guard lock(mutex_);
    const auto served = std::ranges::partition(connections_, [](const Connection& c) { return !c.done->load(); });
    finished.assign(std::make_move_iterator(served.begin()), std::make_move_iterator(served.end()));
    connections_.erase(served.begin(), served.end());
  }
  for (auto& connection : finished) connection.thread.join();
}

void LoopbackHttpServer::serve(int fd) {
  const RecordedRequest request = parse_head(read_head(fd));
  HttpAnswer answer = HttpAnswer::with_status(404, "Not Found", "no such file");
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto it = answers_.find(request.path); it != answers_.end()) answer = it->second;
  }
  if (answer.never_answer) {
    wait_for_stop();
    ::close(fd);
    return;
  }
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\nConnection: close\r\n";
  if (answer.content_length) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  send_all(fd, head + "\r\n");
  if (answer.stall_after_headers) {
    wait_for_stop();
  } else {
    for (std::size_t at = 0; at < answer.body.size(); at += kSendChunkBytes) {
      send_all(fd, std::string_view(answer.body).substr(at, kSendChunkBytes));
    }
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace corvantel::test
