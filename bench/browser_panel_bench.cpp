// The browser panel beside its floor. The shell runs with the fake service, whose page is the
// app page; the floor is bare_tabs, a bare WebKitGTK window whose page lays webviews over itself
// by a script message handled at once on the main thread. Both load the same page, which:
//   1. shows a tab several times (close, then show) and notes the wall time of each call;
//   2. opens more tabs of the same page, so the memory they add can be read;
//   3. moves the tab every animation frame for 5 s while drawing a bar above the rectangle it
//      asked for, so the tab's lag behind the page shows on the screen.
// This program reads the screen straight from the X server: when the tab's colour first appears
// after each show, and in each sample of step 3 how far the tab is behind the page's bar, in
// frames (the bar moves 2 px per frame). Memory is the proportional set size of the program and
// every process under it (WebKit's web and network processes), the fake service left out.
// Needs a display (make bench provides one).
//
// Usage: browser_panel_bench <corvantel-desktop> <bare_tabs>

#include <gdk/gdk.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_service_tree.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

using namespace corvantel;
using namespace std::chrono_literals;

namespace {

constexpr int kShowRounds = 7;
constexpr int kExtraTabs = 6;
constexpr int kPixelsPerFrame = 2;
constexpr unsigned kCorner = 0x0A0B0C;
constexpr unsigned kBar = 0xFF8800;
constexpr unsigned kTab = 0x3070C0;

// The show rectangle, and the moving one (its bar is drawn 8 px above it, 4 px high).
constexpr int kShowX = 300, kShowY = 100, kShowWidth = 400, kShowHeight = 300;
constexpr int kMoveY = 200, kMoveHeight = 150;

const std::string kMoverPage = R"html(<!doctype html><html><head><meta charset="utf-8"><title>mover</title>
<style>html,body{margin:0;height:100%;overflow:hidden;background:#1E7F3C}
#corner{position:fixed;left:0;top:0;width:6px;height:6px;background:#0A0B0C}
#bar{position:fixed;height:4px;background:#FF8800;display:none}</style></head>
<body><div id="corner"></div><div id="bar"></div><script>
const post = (m) => { window.webkit.messageHandlers.bench.postMessage(JSON.stringify(m)); return Promise.resolve(); };
const shell = window.corvantelShell;
const solid = location.origin + '/pages/solid.html';
const api = shell ? {
  show: (r) => shell.invoke('browser_show', {scope: 'bench', url: solid, at: Date.now(), bounds: r}),
  close: () => shell.invoke('browser_close', {scope: 'bench'}),
  open: () => shell.invoke('browser_tab_open', {scope: 'bench', url: solid}),
  place: (r) => shell.invoke('browser_place', {scope: 'bench', bounds: r}).catch(() => {}),
  report: (text) => fetch('/report?' + text),
} : {
  show: (r) => post({op: 'show', rect: r, url: solid}), close: () => post({op: 'close'}), open: () => post({op: 'open'}),
  place: (r) => post({op: 'place', rect: r}), report: (text) => post({op: 'report', text}),
};
const sleep = (ms) => new Promise((f) => setTimeout(f, ms));
const frame = () => new Promise((f) => requestAnimationFrame(f));
(async () => {
  await sleep(1500);
  for (let i = 0; i < SHOW_ROUNDS; ++i) {
    await api.close();
    await sleep(400);
    await api.report('show-' + Date.now());
    await api.show({x: 300, y: 100, width: 400, height: 300});
    await sleep(3000);
  }
  await api.report('baseline');
  await sleep(3000);
  for (let i = 0; i < EXTRA_TABS; ++i) await api.open();
  await sleep(3000);
  await api.report('opened');
  await sleep(3000);
  await api.close();
  await api.show({x: 40, y: 200, width: 200, height: 150});
  await sleep(1500);
  const bar = document.getElementById('bar');
  bar.style.display = 'block';
  await api.report('lag-start');
  const start = performance.now();
  for (let k = 0; performance.now() - start < 5000; ++k) {
    const r = {x: 40 + 2 * k, y: 200, width: 200, height: 150};
    bar.style.left = r.x + 'px';
    bar.style.top = (r.y - 8) + 'px';
    bar.style.width = r.width + 'px';
    api.place(r);
    await frame();
  }
  await api.report('lag-done');
})();
</script></body></html>)html";

const std::string kSolidPage =
    "<!doctype html><title>solid</title><body style='margin:0;background:#3070C0'></body>";

long long wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- reading the screen -----------------------------------------------------------------------

struct Rows {
  int width = 0;
  std::vector<unsigned> pixels;
  unsigned at(int x, int row) const { return pixels[static_cast<std::size_t>(row) * width + x]; }
};

std::optional<Rows> grab(int x, int y, int width, int height) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, x, y, width, height);
  if (!pixbuf) return std::nullopt;
  Rows rows;
  rows.width = width;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const guchar* p = data + r * stride + c * channels;
      rows.pixels.push_back((unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]);
    }
  g_object_unref(pixbuf);
  return rows;
}

std::optional<std::pair<int, int>> find_corner() {
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
  auto screen = grab(0, 0, width, height);
  if (!screen) return std::nullopt;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (screen->at(x, y) == kCorner) return std::make_pair(x, y);
  return std::nullopt;
}

// --- memory ---------------------------------------------------------------------------------------

std::map<int, int> parent_of_every_process() {
  std::map<int, int> parents;
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    parents[pid] = ppid;
  }
  if (proc) closedir(proc);
  return parents;
}

long pss_kib(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
  return 0;
}

// The program and every process under it, except the subtree of `excluded`.
double tree_pss_mib(int root, int excluded) {
  const auto parents = parent_of_every_process();
  std::set<int> members{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parents)
      if (members.contains(ppid) && pid != excluded && !members.contains(pid)) grew = members.insert(pid).second;
  }
  long total = 0;
  for (int pid : members) total += pss_kib(pid);
  return static_cast<double>(total) / 1024.0;
}

// --- one side ------------------------------------------------------------------------------------

struct Figures {
  std::vector<double> show_ms;
  double per_tab_mib = 0;
  std::vector<double> lag_frames;
  std::string problem;
};

struct Side {
  std::function<std::vector<std::string>()> reports;
  int pid = 0;
  int excluded_pid = -1;
};

bool has(const std::vector<std::string>& reports, const std::string& text) {
  return std::find(reports.begin(), reports.end(), text) != reports.end();
}

Figures measure(const Side& side) {
  Figures figures;
  auto stop = [&](const char* why) {
    figures.problem = why;
    return figures;
  };
  std::optional<std::pair<int, int>> corner;
  if (!test::wait_until([&] { return (corner = find_corner()).has_value(); }, 60s)) {
    return stop("the page never showed");
  }
  const auto [cx, cy] = *corner;
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  auto reports = side.reports();
  auto last_poll = std::chrono::steady_clock::now();
  auto refresh = [&] {
    if (std::chrono::steady_clock::now() - last_poll < 50ms) return;
    reports = side.reports();
    last_poll = std::chrono::steady_clock::now();
  };

  // 1. Shows: the moments the tab's colour appears in the middle of the show rectangle.
  std::vector<long long> appeared;
  bool shown = false;
  double baseline = 0;
  while (!has(reports, "baseline")) {
    if (std::chrono::steady_clock::now() > deadline) return stop("no baseline");
    auto pixel = grab(cx + kShowX + kShowWidth / 2, cy + kShowY + kShowHeight / 2, 1, 1);
    const bool tab = pixel && pixel->at(0, 0) == kTab;
    if (tab && !shown) appeared.push_back(wall_ms());
    shown = tab;
    refresh();
    std::this_thread::sleep_for(1ms);
  }
  for (const auto& r : reports) {
    if (!r.starts_with("show-")) continue;
    const long long called = std::atoll(r.c_str() + 5);
    auto drawn = std::find_if(appeared.begin(), appeared.end(), [&](long long t) { return t >= called; });
    if (drawn != appeared.end()) figures.show_ms.push_back(static_cast<double>(*drawn - called));
  }

  // 2. Memory of one tab, then of the extra tabs.
  std::this_thread::sleep_for(1500ms);
  baseline = tree_pss_mib(side.pid, side.excluded_pid);
  while (!has(reports = side.reports(), "opened")) {
    if (std::chrono::steady_clock::now() > deadline) return stop("the tabs never opened");
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(1500ms);
  figures.per_tab_mib = (tree_pss_mib(side.pid, side.excluded_pid) - baseline) / kExtraTabs;

  // 3. Lag: the page's bar and the tab, read in one grab so both come from the same frame.
  while (!has(reports = side.reports(), "lag-start")) {
    if (std::chrono::steady_clock::now() > deadline) return stop("no lag phase");
    std::this_thread::sleep_for(20ms);
  }
  const int bar_row = 0, tab_row = 8 + kMoveHeight / 2;
  const int width = gdk_window_get_width(gdk_get_default_root_window()) - cx;
  while (!has(reports, "lag-done")) {
    if (std::chrono::steady_clock::now() > deadline) return stop("the lag phase never ended");
    auto rows = grab(cx, cy + kMoveY - 6, width, tab_row + 1);
    if (rows) {
      std::optional<int> bar, tab;
      for (int x = 0; x < width && !(bar && tab); ++x) {
        if (!bar && rows->at(x, bar_row) == kBar) bar = x;
        if (!tab && rows->at(x, tab_row) == kTab) tab = x;
      }
      if (bar && tab) figures.lag_frames.push_back(static_cast<double>(*bar - *tab) / kPixelsPerFrame);
    }
    refresh();
  }
  return figures;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

double share_over(const std::vector<double>& values, double limit) {
  if (values.empty()) return 0;
  return 100.0 * static_cast<double>(std::count_if(values.begin(), values.end(), [&](double v) { return v > limit; })) /
         static_cast<double>(values.size());
}

std::string mover_page() {
  std::string page = kMoverPage;
  auto replace = [&](const std::string& name, int value) { page.replace(page.find(name), name.size(), std::to_string(value)); };
  replace("SHOW_ROUNDS", kShowRounds);
  replace("EXTRA_TABS", kExtraTabs);
  return page;
}

Figures run_shell(const std::string& program) {
  test::TempHome home;
  test::FakeServiceTree tree;
  std::filesystem::copy_file(program, tree.shell_program());
  std::filesystem::permissions(tree.shell_program(), std::filesystem::perms::owner_all);
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/pages/mover.html\nwait\n");
  tree.page("mover.html", mover_page());
  tree.page("solid.html", kSolidPage);
  auto env = home.environment();
  env["XDG_SESSION_TYPE"] = "x11";
  test::TestProcess shell({tree.shell_program().string(), tree.folder("project").string()}, env);
  Side side;
  side.pid = shell.pid();
  side.reports = [&] {
    std::vector<std::string> out;
    for (const auto& line : tree.record(1).all("http"))
      if (line.starts_with("GET /report?")) out.push_back(line.substr(12, line.rfind(' ') - 12));
    return out;
  };
  test::wait_until([&] { return tree.record(1).pid() > 0; }, 30s);
  side.excluded_pid = tree.record(1).pid();
  auto figures = measure(side);
  shell.send_signal(SIGTERM);
  shell.wait_for_exit(20s);
  return figures;
}

Figures run_bare(const std::string& program) {
  // The same pages from the same server: the fake service on its own.
  test::TempHome home;
  test::FakeServiceTree tree;
  tree.plan("on-eof stay\nserve\nwait\n");
  tree.page("mover.html", mover_page());
  tree.page("solid.html", kSolidPage);
  test::TestProcess service({tree.service_program().string(), "--port", "0"});
  if (!tree.wait_for(1, "port", std::nullopt, 30s)) return Figures{{}, 0, {}, "the page server did not start"};
  const std::string address = "http://127.0.0.1:" + *tree.record(1).first("port") + "/pages/mover.html";
  test::TestProcess bare({program, address}, home.environment());
  Side side;
  side.pid = bare.pid();
  side.reports = [&] {
    std::vector<std::string> out;
    std::istringstream lines(bare.stdout_text());
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("report ")) out.push_back(line.substr(7));
    return out;
  };
  auto figures = measure(side);
  bare.send_signal(SIGTERM);
  bare.wait_for_exit(20s);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <corvantel-desktop> <bare_tabs>\n", argv[0]);
    return 2;
  }
  if (!gdk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  // Two runs of each, in the order floor, shell, shell, floor, so that a change in the machine's
  // load during the benchmark touches both sides alike.
  Figures shell, bare;
  auto add = [](Figures& all, const Figures& run, const char* side) {
    if (!run.problem.empty()) {
      std::fprintf(stderr, "browser panel: %s (%s)\n", run.problem.c_str(), side);
      std::exit(1);
    }
    all.show_ms.insert(all.show_ms.end(), run.show_ms.begin(), run.show_ms.end());
    all.lag_frames.insert(all.lag_frames.end(), run.lag_frames.begin(), run.lag_frames.end());
    all.per_tab_mib += run.per_tab_mib / 2;
  };
  add(bare, run_bare(argv[2]), "floor");
  add(shell, run_shell(argv[1]), "shell");
  add(shell, run_shell(argv[1]), "shell");
  add(bare, run_bare(argv[2]), "floor");
  std::printf("browser panel                                   %-22s %s\n", "corvantel-desktop", "bare WebKitGTK (floor)");
  std::printf("  browser_show to tab drawn (median of %zu / %zu) %8.1f ms %21.1f ms\n", shell.show_ms.size(),
              bare.show_ms.size(), percentile(shell.show_ms, 0.5), percentile(bare.show_ms, 0.5));
  std::printf("  memory per open tab (PSS, %d tabs opened)      %8.1f MiB %20.1f MiB\n", kExtraTabs,
              shell.per_tab_mib, bare.per_tab_mib);
  std::printf("  tab behind the page's rectangle while it moves every frame for 5 s, in frames\n");
  std::printf("  (negative: the tab is ahead of the page's own drawing; %zu / %zu samples)\n",
              shell.lag_frames.size(), bare.lag_frames.size());
  for (auto [name, p] : {std::pair{"median", 0.5}, std::pair{"95th percentile", 0.95}, std::pair{"worst", 1.0}}) {
    std::printf("    %-42s %8.1f frames %17.1f frames\n", name, percentile(shell.lag_frames, p),
                percentile(bare.lag_frames, p));
  }
  std::printf("    %-42s %8.1f %% %22.1f %%\n", "samples more than one frame behind (goal 0)",
              share_over(shell.lag_frames, 1), share_over(bare.lag_frames, 1));
  return 0;
}
