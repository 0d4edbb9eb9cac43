#include "platform/webview_downloads.hpp"

#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <set>

#include "platform/download_names.hpp"
#include "platform/paths.hpp"
#include "platform/web_context.hpp"

namespace corvantel::platform {
namespace {

constexpr const char* kHookKey = "corvantel-download-hook";
constexpr const char* kRouteKey = "corvantel-download-route";

// Destinations chosen for downloads that have not ended: WebKit creates the file only once the
// transfer starts, so two quick downloads of one name would otherwise pick the same one and the
// second would fail.
std::set<std::string>& running_destinations() {
  static std::set<std::string> paths;  // main thread only
  return paths;
}

// Owned by the download (freed with it).
struct DownloadRoute {
  DownloadHook hook;
  std::optional<std::string> destination;
  bool ended = false;  // WebKit sends "finished" after "failed" too

  ~DownloadRoute() { release(); }
  void release() {
    if (destination) running_destinations().erase(*destination);
  }
};

std::string download_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::optional<std::string> written_path(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (!destination) return std::nullopt;
  gchar* path = g_filename_from_uri(destination, nullptr, nullptr);
  std::string out = path ? path : destination;
  g_free(path);
  return out;
}

bool is_taken(const std::filesystem::path& folder, const std::string& name) {
  const std::string path = (folder / name).string();
  const std::string partial = path + std::string(kPartialDownloadSuffix);
  struct stat info {};
  // A link counts as taken even when it points nowhere: WebKit must never write through it. So
  // does anything under the name of the engine's partial file: WebKitGTK 2.50 opens a link there
  // and writes the download into its target, and moves a file there aside as "…~".
  return ::lstat(path.c_str(), &info) == 0 || ::lstat(partial.c_str(), &info) == 0 ||
         running_destinations().contains(path);
}

// The file the download goes to, or none when it cannot be written anywhere safe.
std::optional<std::string> choose_destination(const char* suggested) {
  auto folder = downloads_dir();
  if (!folder) return std::nullopt;
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return std::nullopt;
  auto name = free_download_name(safe_download_name(suggested ? suggested : ""),
                                 [&](const std::string& candidate) { return is_taken(*folder, candidate); });
  if (!name) return std::nullopt;
  return (*folder / *name).string();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* route = static_cast<DownloadRoute*>(data);
  auto destination = choose_destination(suggested);
  gchar* uri = destination ? g_filename_to_uri(destination->c_str(), nullptr, nullptr) : nullptr;
  if (uri == nullptr) {
    std::fprintf(stderr, "%s\n", no_place_message(download_uri(download)).c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  route->destination = destination;
  running_destinations().insert(*destination);
  route->hook(DownloadEvent{DownloadEvent::Kind::Requested, download_uri(download), destination, false});
  return TRUE;
}

void report_end(WebKitDownload* download, DownloadRoute* route, bool success) {
  if (route->ended) return;
  route->ended = true;
  route->release();
  route->destination.reset();
  route->hook(DownloadEvent{DownloadEvent::Kind::Finished, download_uri(download), written_path(download), success});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // Downloads the shell starts itself, outside any page, are not routed.
  if (view == nullptr) return;
  auto* hook = static_cast<DownloadHook*>(g_object_get_data(G_OBJECT(view), kHookKey));
  if (hook == nullptr || !*hook) {
    webkit_download_cancel(download);
    return;
  }
  auto* route = new DownloadRoute{*hook, std::nullopt};
  g_object_set_data_full(G_OBJECT(download), kRouteKey, route, [](gpointer p) { delete static_cast<DownloadRoute*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), route);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError*, gpointer data) {
                     report_end(d, static_cast<DownloadRoute*>(data), false);
                   }),
                   route);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer data) {
                     report_end(d, static_cast<DownloadRoute*>(data), true);
                   }),
                   route);
}

void route_downloads_once() {
  static bool connected = false;
  if (connected) return;
  connected = true;
  g_signal_connect(shell_web_context(), "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace

void set_download_hook(WebKitWebView* view, DownloadHook hook) {
  g_object_set_data_full(G_OBJECT(view), kHookKey, new DownloadHook(std::move(hook)),
                         [](gpointer p) { delete static_cast<DownloadHook*>(p); });
  route_downloads_once();
}

}  // namespace corvantel::platform
