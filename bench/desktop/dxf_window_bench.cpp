// The real program's and its page's memory while a large drawing is
// imported over the control socket, as an assistant imports one: a DXF of
// `count` entities of one kind, or of five kinds in turn ("mixed"), each in
// a cell of its own (12-point splines 8 mm wide, circles and arcs of radius
// 3, lines 6.7 long, four-point polylines). Counters, in MB:
// the program's peak above its idle size during the import
// ("desktop_peak_MB", and per byte of the file), the page's peak above its
// idle size until it has drawn the sketch and holds still ("web_peak_MB",
// and per byte of the file), what the page holds then ("web_MB"), and the
// import's time. 32,500 splines make the largest drawing the import takes.
//
// Needs a display; without one it starts itself again under xvfb-session.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/desktop/window_session.hpp"
#include "core/exchange/dxf/dxf_test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace vantorel::bench::window;

void import_drawing(benchmark::State& state, const std::string& kind) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Session s(VANTOREL_DESKTOP_PROGRAM);
    const Figures idle = s.settled();
    const std::string path = s.temp_folder() + "/drawing.dxf";
    const std::string text = vantorel::core::exchange::testing::generated_dxf(kind, static_cast<std::size_t>(count));
    std::ofstream(path, std::ios::binary) << text;
    const std::vector<pid_t> webs = web_processes(s.program());
    reset_peak(s.program());
    for (pid_t web : webs) reset_peak(web);
    const auto start = Clock::now();
    s.call("import_dxf", R"({"path":")" + path + R"("})");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double desktop_peak = peak_megabytes(s.program()) - idle.desktop;
    // Drawn once the page's figure holds still too.
    double last = web_megabytes(s.program());
    wait_until(
        [&] {
          std::this_thread::sleep_for(2s);
          const double now = web_megabytes(s.program());
          const bool still = now - last < 4.0 && last - now < 4.0;
          last = now;
          return still;
        },
        600s, "steady page memory");
    double web_peak = 0.0;
    for (pid_t web : webs) web_peak += peak_megabytes(web);
    const double file_mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["file_MB"] = file_mb;
    state.counters["desktop_peak_MB"] = desktop_peak;
    state.counters["desktop_peak_per_file_byte_x"] = desktop_peak / file_mb;
    state.counters["web_peak_MB"] = web_peak - idle.web;
    state.counters["web_peak_per_file_byte_x"] = (web_peak - idle.web) / file_mb;
    state.counters["web_MB"] = last - idle.web;
    state.counters["import_s"] = seconds;
  }
}

void BM_WindowDxfSplines(benchmark::State& state) { import_drawing(state, "SPLINE"); }
void BM_WindowDxfCircles(benchmark::State& state) { import_drawing(state, "CIRCLE"); }
void BM_WindowDxfArcs(benchmark::State& state) { import_drawing(state, "ARC"); }
void BM_WindowDxfMixed(benchmark::State& state) { import_drawing(state, "mixed"); }
BENCHMARK(BM_WindowDxfSplines)->Arg(4000)->Arg(32500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfCircles)->Arg(20000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfArcs)->Arg(200000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfMixed)->Arg(90000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  g_bench_name = "dxf_window_bench";
  return run_with_display(argc, argv);
}
