#include "platform/ipc_request.hpp"

#include <gtest/gtest.h>

#include "platform/url.hpp"

namespace corvantel::platform {
namespace {

TEST(AdmitIpcRequest, OnlyAJsonPostFromTheCallingWebviewsOwnOriginPasses) {
  const IpcRequestFacts good{"POST", "application/json", "http://127.0.0.1:4100", "main", "http://127.0.0.1:4100/app?x#y"};
  auto with = [&](auto change) {
    IpcRequestFacts f = good;
    change(f);
    return f;
  };
  struct Case {
    const char* name;
    IpcRequestFacts facts;
    bool admitted;
  };
  const Case cases[] = {
      {"own origin, JSON POST", good, true},
      {"JSON type with a charset", with([](auto& f) { f.content_type = "Application/JSON; charset=utf-8"; }), true},
      {"status page origin", with([](auto& f) {
         f.origin = "corvantel-shell://localhost";
         f.webview_url = "corvantel-shell://localhost/index.html";
       }), true},
      {"default port written out in the address", with([](auto& f) {
         f.origin = "http://127.0.0.1";
         f.webview_url = "http://127.0.0.1:80/";
       }), true},
      {"iframe of another port", with([](auto& f) { f.origin = "http://127.0.0.1:4101"; }), false},
      {"sandboxed iframe", with([](auto& f) { f.origin = "null"; }), false},
      {"no Origin (no-cors, form)", with([](auto& f) { f.origin.reset(); }), false},
      {"text/plain form post", with([](auto& f) { f.content_type = "text/plain"; }), false},
      {"no content type", with([](auto& f) { f.content_type.reset(); }), false},
      {"json-like type", with([](auto& f) { f.content_type = "application/jsonx"; }), false},
      {"GET", with([](auto& f) { f.method = "GET"; }), false},
      {"unknown webview", with([](auto& f) { f.webview_label.reset(); }), false},
      {"browser tab", with([](auto& f) { f.webview_label = "browser-main-00ff-1"; }), false},
      {"webview address unknown", with([](auto& f) { f.webview_url.reset(); }), false},
      {"webview on about:blank", with([](auto& f) { f.webview_url = "about:blank"; }), false},
  };
  for (const auto& c : cases) {
    auto result = admit_ipc_request(c.facts);
    EXPECT_EQ(result.has_value(), c.admitted) << c.name;
    if (!result) {
      EXPECT_EQ(result.error(), "not allowed here") << c.name;
    }
  }
}

TEST(IpcCommandName, ReadsThePercentDecodedNameFromTheAddress) {
  struct Case {
    const char* uri;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"ipc://localhost/page_state", "page_state"},
      {"ipc://localhost/plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
      {"ipc://localhost/page_state?x=1", "page_state"},
      {"ipc://localhost/", std::nullopt},
      {"ipc://other/page_state", std::nullopt},
      {"ipc://localhost/bad%zz", std::nullopt},
      {"ipc://localhost/cut%4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ipc_command_name(c.uri), c.name) << c.uri;
}

// `levels` containers, each opened by `open` and closed by `close`, around `middle`.
std::string nested(int levels, const std::string& open = "[", const std::string& close = "]",
                   const std::string& middle = "") {
  std::string text;
  text.reserve(static_cast<std::size_t>(levels) * (open.size() + close.size()) + middle.size());
  for (int i = 0; i < levels; ++i) text += open;
  text += middle;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(ReadIpcPayload, RefusesABodyNestedDeeperThanTheLimitNamingTheKeyThatHoldsIt) {
  const int limit = kMaxPayloadDepth;
  const std::string deep_words = "{\"scope\":\"media:a\",\"words\":" + nested(1'000'000) + "}";
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> error;  // none: read
  };
  const Case cases[] = {
      {"the body itself and words at the limit", "{\"words\":" + nested(limit - 1) + "}", std::nullopt},
      {"words one past the limit", "{\"words\":" + nested(limit) + "}",
       "invalid args `words` for command `browser_media`: nested deeper than 512 levels"},
      {"a million levels", deep_words,
       "invalid args `words` for command `browser_media`: nested deeper than 512 levels"},
      {"objects count like arrays", "{\"target\":" + nested(limit, "{\"a\":", "}", "null") + "}",
       "invalid args `target` for command `browser_media`: nested deeper than 512 levels"},
      {"an extra key after a shallow one", "{\"scope\":[1],\"extra\\u0041\":" + nested(limit) + "}",
       "invalid args `extraA` for command `browser_media`: nested deeper than 512 levels"},
      {"a body that is no object", nested(limit + 1),
       "invalid args for command `browser_media`: nested deeper than 512 levels"},
      {"a bare array at the limit", nested(limit), std::nullopt},
      {"brackets inside strings are text", "{\"words\":\"" + nested(100'000) + "\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = read_ipc_payload(c.body, "browser_media");
    if (c.error) {
      EXPECT_EQ(read ? std::string("read") : read.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_TRUE(read->has_value()) << c.name;
    }
  }
}

TEST(ReadIpcPayload, AnEmptyBodyIsNoArgumentsAndABodyThatIsNoJsonIsABytesPayload) {
  auto empty = read_ipc_payload("", "page_state");
  ASSERT_TRUE(empty && empty->has_value());
  EXPECT_EQ(**empty, nlohmann::json::object());
  const std::string body = "{\"a\":[1,{\"b\":null}]}";
  auto read = read_ipc_payload(body, "x");
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, nlohmann::json::parse(body));
  for (const char* body : {"{", "not json", "{\"a\":1}{", "\xff"}) {
    auto read = read_ipc_payload(body, "x");
    ASSERT_TRUE(read) << body;
    EXPECT_FALSE(read->has_value()) << body;
  }
  // Unterminated and deep: nothing to read, and nothing built on the way.
  auto cut = read_ipc_payload(std::string(1'000'000, '['), "x");
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->has_value());
}

TEST(SerializedOrigin, WritesOriginsAsBrowsersDoAndRefusesAddressesWithoutOne) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4100/a/b?c#d", "http://127.0.0.1:4100"},
      {"HTTP://LocalHost:80/", "http://localhost"},
      {"https://example.com:443", "https://example.com"},
      {"https://user:pw@example.com:8443/x", "https://example.com:8443"},
      {"corvantel-shell://localhost/index.html", "corvantel-shell://localhost"},
      {"http://[::1]:4100/", "http://[::1]:4100"},
      {"data:text/html,hi", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"http://host:99999/", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(serialized_origin(c.url), c.origin) << c.url;
  EXPECT_TRUE(same_origin("http://127.0.0.1/x", "http://127.0.0.1:80/y"));
  EXPECT_FALSE(same_origin("http://127.0.0.1:4100/", "https://127.0.0.1:4100/"));
  EXPECT_FALSE(same_origin("about:blank", "about:blank")) << "addresses without an origin match nothing";
}

}  // namespace
}  // namespace corvantel::platform

#include "platform/ipc_call.hpp"

namespace corvantel::platform {
namespace {

TEST(IpcReply, AnswersExactlyOnceAlsoWhenMovedOrDropped) {
  std::vector<std::string> sent;
  auto sink = [&sent](const std::string& name) {
    return IpcReply([&sent, name](bool ok, std::string json) { sent.push_back(name + (ok ? " ok " : " err ") + json); });
  };
  {
    IpcReply a = sink("a");
    a.resolve(nlohmann::json{{"k", "caf\xe9"}});
    a.reject("late");  // ignored: already answered
    IpcReply b = sink("b");
    IpcReply moved = std::move(b);  // answered by its new owner only
    moved.reject("not allowed here");
    IpcReply c = sink("c");
    c = sink("d");  // the overwritten, unanswered reply answers as dropped
    // d is dropped at the end of the scope
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"a ok {\"k\":\"caf\xEF\xBF\xBD\"}", "b err \"not allowed here\"",
                                            std::string("c err \"") + IpcReply::kDroppedCall + "\"",
                                            std::string("d err \"") + IpcReply::kDroppedCall + "\""}));
}

}  // namespace
}  // namespace corvantel::platform
