#include "platform/http_client.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>
#include <thread>

#include "support/loopback_http_server.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

using test::HttpAnswer;

TEST(HttpClient, AsksOnlyHttpsAddressesAndPlainHttpOnlyOnLoopbackWhenAllowed) {
  struct Case {
    const char* url;
    bool allow_loopback_http;
    bool allowed;
  };
  const Case cases[] = {
      {"https://corvantel.ai/releases/latest.json", false, true},
      {"HTTPS://corvantel.ai/x", false, true},
      {"https://127.0.0.1:8443/x", false, true},
      {"http://corvantel.ai/releases/latest.json", false, false},
      {"http://corvantel.ai/releases/latest.json", true, false},
      {"http://127.0.0.1:8080/feed", false, false},
      {"http://127.0.0.1:8080/feed", true, true},
      {"http://127.8.9.1/feed", true, true},
      {"http://[::1]:8080/feed", true, true},
      {"http://localhost:8080/feed", true, true},
      {"http://127.0.0.1.example.com/feed", true, false},
      {"http://10.0.0.1/feed", true, false},
      {"http://[::ffff:10.0.0.1]/feed", true, false},
      {"ftp://corvantel.ai/x", true, false},
      {"file:///etc/passwd", true, false},
      {"https://", false, false},
      {"not an address", true, false},
      {"", true, false},  // a release feed may carry an empty download address
  };
  for (const auto& c : cases) {
    auto result = check_request_address(c.url, c.allow_loopback_http);
    EXPECT_EQ(result.has_value(), c.allowed) << c.url << " loopback http " << c.allow_loopback_http;
    if (!c.allowed && result.error().starts_with("Only")) {
      EXPECT_EQ(result.error(), std::string("Only https addresses are allowed: ") + c.url);
    }
  }
  const std::string long_url = "http://corvantel.ai/" + std::string(500, 'a');
  EXPECT_EQ(check_request_address(long_url, false).error(),
            "Only https addresses are allowed: " + long_url.substr(0, 120) + "\u2026");
}

TEST(HttpClient, ContentLengthIsAnUnsignedDecimalWithAnOptionalPlus) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0}, {"1234", 1234}, {"+12", 12}, {"18446744073709551615", std::nullopt},  // 20 digits
      {"9999999999999999999", 9999999999999999999ull}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {"12a", std::nullopt}, {" 12", std::nullopt}, {"1.5", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_content_length(text), value) << text;
}

HttpRequest request_for(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.allow_loopback_http = true;
  return request;
}

TEST(HttpClient, ReadsTheBodyChunkByChunkWithTheAnnouncedLength) {
  test::LoopbackHttpServer server;
  const std::string body(200 * 1024, 'b');
  server.answer("/with", HttpAnswer::ok(body));
  server.answer("/without", HttpAnswer::ok(body).without_length());
  for (const char* path : {"/with", "/without"}) {
    auto request = request_for(server.url(path));
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "corvantel-desktop/0.9.209"}};
    request.limits.max_body_bytes = body.size();
    std::size_t chunks = 0, total = 0;
    std::optional<std::uint64_t> announced;
    request.on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t> length) {
      ++chunks;
      total += chunk;
      announced = length;
    };
    auto response = http_get(request);
    ASSERT_TRUE(response) << path << ": " << response.error();
    EXPECT_EQ(response->status, 200u);
    EXPECT_EQ(response->body, body) << path;
    EXPECT_EQ(total, body.size()) << path;
    EXPECT_GT(chunks, 1u) << path;
    EXPECT_EQ(announced, std::string(path) == "/with" ? std::optional<std::uint64_t>(body.size()) : std::nullopt);
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.at("accept"), "application/json");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "corvantel-desktop/0.9.209");
  EXPECT_FALSE(seen[0].headers.contains("accept-encoding")) << "bytes must arrive as the server holds them";
}

TEST(HttpClient, AnswersOtherStatusesWithoutReadingTheirBodies) {
  test::LoopbackHttpServer server;
  server.answer("/gone", HttpAnswer::with_status(404, "Not Found", "missing"));
  auto response = http_get(request_for(server.url("/gone")));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404u);
  EXPECT_EQ(response->reason, "Not Found");
  EXPECT_EQ(response->body, "");
}

TEST(HttpClient, FollowsRedirectsOnlyToAllowedAddressesAndNotForever) {
  test::LoopbackHttpServer server;
  server.answer("/a", HttpAnswer::redirect(302, "/b"));
  server.answer("/b", HttpAnswer::ok("arrived"));
  server.answer("/out", HttpAnswer::redirect(301, "http://example.com/p.deb"));
  server.answer("/loop", HttpAnswer::redirect(307, "/loop"));

  auto followed = http_get(request_for(server.url("/a")));
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->body, "arrived");

  auto out = http_get(request_for(server.url("/out")));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Only https addresses are allowed: http://example.com/p.deb");

  auto loop = http_get(request_for(server.url("/loop")));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "Too many redirects");
}

TEST(HttpClient, RefusesBodiesAboveTheCapWithOrWithoutAnAnnouncedLength) {
  test::LoopbackHttpServer server;
  server.answer("/big", HttpAnswer::ok(std::string(100 * 1024, 'x')));
  server.answer("/big-unannounced", HttpAnswer::ok(std::string(100 * 1024, 'x')).without_length());
  for (const char* path : {"/big", "/big-unannounced"}) {
    auto request = request_for(server.url(path));
    request.limits.max_body_bytes = 64 * 1024;
    std::size_t received = 0;
    request.on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t>) { received += chunk; };
    auto response = http_get(request);
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error(), "The response is larger than 65536 bytes") << path;
    EXPECT_LE(received, 64u * 1024) << path << ": no more than the cap is ever held";
  }
}

TEST(HttpClient, AServerThatStallsEndsTheRequestAtItsLimits) {
  test::LoopbackHttpServer server;
  server.answer("/stall-body", HttpAnswer::ok("never sent").stalling_after_headers());
  server.answer("/silent", HttpAnswer::ok("").silent());

  auto overall = request_for(server.url("/stall-body"));
  overall.limits.io_timeout = std::chrono::seconds(30);
  overall.limits.overall = std::chrono::seconds(1);
  auto stalled = http_get(overall);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "The request took longer than its limit of 1 s");

  auto waiting = request_for(server.url("/silent"));
  waiting.limits.io_timeout = std::chrono::seconds(1);
  waiting.limits.overall = std::chrono::seconds(60);
  auto silent = http_get(waiting);
  ASSERT_FALSE(silent) << "a server that never answers must not hold the request";
  EXPECT_FALSE(silent.error().empty());
}

TEST(HttpClient, ConnectionErrorsCarryTheClientsText) {
  // A port nothing listens on: the server is gone once its object is.
  std::string url;
  {
    test::LoopbackHttpServer server;
    url = server.url("/x");
  }
  auto refused = http_get(request_for(url));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

// The test server closes each connection first, which leaves its port in TIME_WAIT for a minute:
// a server on that fixed port again at once (a rerun of a test of a build with the address
// compiled in) must still listen, and answer.
TEST(LoopbackHttpServer, ListensAgainAtOnceOnThePortOfAServerThatHasJustServed) {
  std::string first_url;
  {
    test::LoopbackHttpServer server;
    server.answer("/feed", HttpAnswer::ok("first"));
    first_url = server.url("/feed");
    auto response = http_get(request_for(first_url));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, "first");
  }
  const auto port = static_cast<std::uint16_t>(std::stoi(first_url.substr(first_url.rfind(':') + 1)));
  std::unique_ptr<test::LoopbackHttpServer> again;
  ASSERT_NO_THROW(again = std::make_unique<test::LoopbackHttpServer>(port));
  again->answer("/feed", HttpAnswer::ok("again"));
  ASSERT_EQ(again->url("/feed"), first_url);
  auto response = http_get(request_for(first_url));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "again");
}

// An https server on 127.0.0.1 with a self-signed certificate made at test time: one connection,
// whose handshake the client is expected to refuse.
class SelfSignedServer {
 public:
  explicit SelfSignedServer(const std::filesystem::path& dir) {
    const auto cert = dir / "cert.pem";
    const auto key = dir / "key.pem";
    auto made = test::run_process({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(), "-out",
                                   cert.string()});
    EXPECT_EQ(made.status.code, 0) << "openssl (scripts/install-deps.sh): " << made.err;
    certificate_ = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    listener_ = g_socket_listener_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(listener_, address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                  nullptr);
    port_ = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
    if (bound) g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    thread_ = std::thread([this] { serve(); });
  }
  ~SelfSignedServer() {
    g_cancellable_cancel(cancellable_);
    thread_.join();
    g_object_unref(listener_);
    g_object_unref(cancellable_);
    if (certificate_) g_object_unref(certificate_);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/releases/latest.json"; }

 private:
  void serve() {
    GSocketConnection* connection = g_socket_listener_accept(listener_, nullptr, cancellable_, nullptr);
    if (connection == nullptr || certificate_ == nullptr) return;
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate_, nullptr);
    if (tls != nullptr) {
      if (g_tls_connection_handshake(G_TLS_CONNECTION(tls), cancellable_, nullptr)) {
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        g_output_stream_write_all(g_io_stream_get_output_stream(tls), reply, sizeof reply - 1, nullptr, nullptr,
                                  nullptr);
      }
      g_io_stream_close(tls, nullptr, nullptr);
      g_object_unref(tls);
    }
    g_object_unref(connection);
  }

  GTlsCertificate* certificate_ = nullptr;
  GSocketListener* listener_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(HttpClient, RefusesAServerWhoseCertificateIsNotTrusted) {
  test::TempHome home;
  SelfSignedServer server(home.root());
  auto response = http_get(request_for(server.url()));
  ASSERT_FALSE(response) << "a self-signed certificate must not be accepted";
  EXPECT_NE(response.error().find("certificate"), std::string::npos) << response.error();
}

}  // namespace
}  // namespace corvantel::platform
