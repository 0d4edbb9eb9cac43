#include "support/loopback_server.hpp"

#include <libsoup/soup.h>

#include <stdexcept>

namespace corvantel::test {

LoopbackServer::LoopbackServer() : server_(soup_server_new(nullptr, nullptr)) {
  soup_server_add_handler(
      server_, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<LoopbackServer*>(data);
        ++self->hits_[path];
        auto it = self->answers_.find(path);
        if (it == self->answers_.end()) {
          soup_server_message_set_status(msg, 404, nullptr);
          return;
        }
        const Answer& answer = it->second;
        soup_server_message_set_status(msg, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        for (const auto& [name, value] : answer.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
        soup_server_message_set_response(msg, answer.content_type.c_str(), SOUP_MEMORY_COPY, answer.body.data(),
                                         answer.body.size());
      },
      this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string message = error ? error->message : "cannot listen";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  GSList* uris = soup_server_get_uris(server_);
  char* text = uris ? g_uri_to_string(static_cast<GUri*>(uris->data)) : nullptr;
  base_ = text ? text : "";
  g_free(text);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

LoopbackServer::~LoopbackServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void LoopbackServer::serve(const std::string& path, Answer answer) { answers_[path] = std::move(answer); }

std::string LoopbackServer::url(const std::string& path) const { return base_ + path; }

int LoopbackServer::hits(const std::string& path) const {
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

}  // namespace corvantel::test
