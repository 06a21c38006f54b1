// The window's channels between page and shell, in the real window with the
// embedded interface: a command's round trip page -> shell -> page (median
// and 99th percentile of 10-call means as counters), 1 MB events shell -> page, and a mesh of
// one million triangles fetched through the "kmesh" scheme from a stand-in
// answerer on a worker thread (MB/s).
//
// Needs a display; without one it starts itself again under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"
#include "bench/desktop/page_window.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace {

namespace window = vantorel::apps::desktop::window;
namespace config = vantorel::apps::desktop::config;
namespace commands = vantorel::shell::commands;
namespace json = vantorel::base::json;
using Clock = std::chrono::steady_clock;

using vantorel::bench::page::call;
using vantorel::bench::page::spin_until;

// A grid of 708 x 708 quads: 1,002,528 triangles, one face, as the kernel's
// encoder writes it.
std::shared_ptr<const std::vector<std::uint8_t>> million_triangles() {
  constexpr std::uint32_t n = 708;
  vantorel::kernel::meshing::DisplayMesh mesh;
  // Both loops include n, giving 709 vertices a side for 708 quads. Vertices are stored row by
  // row, so (x, y) has index y * 709 + x, which the index loop below relies on.
  for (std::uint32_t y = 0; y <= n; ++y)
    for (std::uint32_t x = 0; x <= n; ++x) {
      mesh.positions.insert(mesh.positions.end(), {static_cast<float>(x), static_cast<float>(y), 0.0f});
      mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 1.0f});
    }
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) {
      // For x = 0, y = 1 this gives a = 709, b = 710, c = 1418, d = 1419. Both triangles run
      // counter-clockwise seen from +z, in agreement with the normals.
      const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
    }
  mesh.face_ranges.push_back({0, static_cast<std::uint32_t>(mesh.indices.size())});
  mesh.face_ids.push_back(1);
  auto encoded = vantorel::kernel::api::encode_kdm_buffer(mesh);
  if (!encoded) {
    std::fprintf(stderr, "cannot encode the mesh: %s\n", encoded.error().c_str());
    std::exit(1);
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded).value());
}

// The state the benchmarks share: one window, its shell and the mesh it serves. The mesh is built
// by its member initializer, before the constructor body hands it to the handler.
struct Window {
  config::AppConfig config = config::build_generated_context();
  commands::Shell& shell = *new commands::Shell();
  std::shared_ptr<window::DesktopAppGtk> app;
  std::shared_ptr<const std::vector<std::uint8_t>> mesh = million_triangles();

  Window() {
    app = vantorel::bench::page::shell_window(config, shell);
    // The stand-in answerer: the shared buffer, from a worker thread.
    app->set_kmesh_handler([mesh = mesh](std::string, std::shared_ptr<commands::SchemeResponder> responder) {
      // The thread is detached, so it holds its own references to the buffer and the responder,
      // which outlive the handler's return. The requested path is ignored: every request gets the
      // same mesh.
      std::thread([mesh, responder] {
        responder->respond(commands::SchemeResponse{200, {{"Content-Type", "application/octet-stream"}}, mesh});
      }).detach();
    });
    app->open_window(window::WindowEvents{});
    // The script below needs the loaded page, since it stores its counters and listener there.
    spin_until([&] { return !webkit_web_view_is_loading(app->web_view()); });
    call(app->web_view(),
         "window.__bench = { count: 0, bytes: 0 };"
         "await window.__VANTOREL_HOST__.listen('bench://big', (e) => { window.__bench.count += 1;"
         " window.__bench.bytes += e.payload.length; });"
         "return true;");
  }
};

// Created on the first call and kept until the process ends. Each benchmark calls it before its
// loop, so opening the window isn't timed.
Window& the_window() {
  static Window* w = new Window();
  return *w;
}

// One iteration makes 50 samples of 10 calls; the 10 iterations together give 500 samples and
// 5,000 round trips.
void BM_CommandRoundTrip(benchmark::State& state) {
  auto& w = the_window();
  std::vector<double> all;
  for (auto _ : state) {
    const std::string times = call(w.app->web_view(),
                                   // The page's clock is coarse (about 1 ms): each sample is
                                   // the mean of 10 round trips made one after another.
                                   "const t = [];"
                                   "for (let i = 0; i < 50; i++) { const s = performance.now();"
                                   " for (let k = 0; k < 10; k++) await window.__VANTOREL_HOST__.invoke('backend_info', {});"
                                   " t.push((performance.now() - s) / 10); }"
                                   "return JSON.stringify(t);");
    auto parsed = json::parse(times);
    if (!parsed || !parsed.value().is_array()) {
      state.SkipWithError(times.c_str());
      return;
    }
    double sum = 0;
    for (const auto& v : parsed.value().as_array()) {
      all.push_back(v.as_number().as_f64());
      // Turns the mean of 10 calls back into their total in milliseconds. The iteration time is
      // wanted in seconds: 50 samples of 0.3 ms sum to 150 ms, or 0.15 s.
      sum += all.back() * 10;
    }
    state.SetIterationTime(sum / 1000.0);
  }
  std::sort(all.begin(), all.end());
  // With 500 sorted samples the median is at index 250 and the 99th percentile at 495; both go
  // from milliseconds to microseconds.
  state.counters["median_us"] = all[all.size() / 2] * 1000.0;
  state.counters["p99_us"] = all[all.size() * 99 / 100] * 1000.0;
  state.SetItemsProcessed(static_cast<std::int64_t>(all.size()) * 10);
}
BENCHMARK(BM_CommandRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Event1MB(benchmark::State& state) {
  auto& w = the_window();
  constexpr int kEvents = 20;
  // The payload is a JSON string; the two quotes bring it to exactly 1,048,576 bytes.
  const std::string payload = "\"" + std::string(1024 * 1024 - 2, 'x') + "\"";
  for (auto _ : state) {
    const auto start = Clock::now();
    // The page's count is never reset, so each iteration waits for its own target: from 40, until
    // 60.
    const std::string before = call(w.app->web_view(), "return String(window.__bench.count);");
    const int target = std::stoi(before) + kEvents;
    for (int i = 0; i < kEvents; ++i) (void)w.app->emit("bench://big", payload);
    // Each poll is itself a round trip to the page, and the polls count towards the measured time.
    for (;;) {
      const std::string now = call(w.app->web_view(), "return String(window.__bench.count);");
      if (std::stoi(now) >= target) break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEvents * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_Event1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KmeshMillionTriangles(benchmark::State& state) {
  auto& w = the_window();
  for (auto _ : state) {
    const std::string out = call(w.app->web_view(),
                                 "const s = performance.now();"
                                 "const r = await fetch('kmesh://localhost/' + encodeURIComponent('m1/body'));"
                                 "const b = await r.arrayBuffer();"
                                 "return JSON.stringify([performance.now() - s, b.byteLength, r.status]);");
    auto parsed = json::parse(out);
    // The element count is checked before the elements are read. Comparing the byte length with
    // the buffer's then rejects a short or different body, and the skip message shows the page's
    // whole answer, status included.
    if (!parsed || !parsed.value().is_array() || parsed.value().as_array().size() != 3 ||
        parsed.value().as_array()[1].as_number().as_f64() != static_cast<double>(w.mesh->size())) {
      state.SkipWithError(out.c_str());
      return;
    }
    // The page's own clock, from the fetch until the whole body is in an ArrayBuffer; the script
    // call around it stays out of the MB/s.
    state.SetIterationTime(parsed.value().as_array()[0].as_number().as_f64() / 1000.0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.mesh->size()));
  state.counters["buffer_MB"] = static_cast<double>(w.mesh->size()) / 1e6;
}
BENCHMARK(BM_KmeshMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return vantorel::bench::page::run_in_display(argc, argv, "desktop_bench"); }
