// The real program's and its page's memory while a large drawing is
// imported over the control socket, as an assistant imports one: a DXF of
// `count` entities of one kind, or of five kinds in turn ("mixed"), each in
// a cell of its own (12-point splines 8 mm wide, circles and arcs of radius
// 3, lines 6.7 long, four-point polylines). Counters, in MB:
// the program's peak above its idle size during the import
// ("desktop_peak_MB", and per byte of the file), the page's peak above its
// idle size until it has drawn the sketch and holds still ("web_peak_MB",
// and per byte of the file), what the page holds then ("web_MB"), and the
// import's time. 32,500 splines make the largest drawing the import takes;
// 200 circles show what the page spends on showing a part at all, whatever
// its drawing. The repeated row imports one drawing five times in one
// session, closing it after each, and counts what the page holds once it
// rests after the first close and after the last ("web_rest_first_MB",
// "web_rest_last_MB") and the peak of the last import. The reopen rows
// import a drawing, save it as a part, close it and open the part again in
// the same session, and count the program's peak above its size just
// before each, until the page holds still ("import_peak_MB",
// "reopen_peak_MB", and the part file's size): opening a part should cost
// no more than the import that made it.
//
// Needs a display; without one it starts itself again under xvfb-session.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/desktop/window_session.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace vantorel::bench::window;

// The page's figure once it holds still: two readings 2 s apart within 4 MB.
double steady_page(const Session& s) {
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
  return last;
}

double page_peak(const std::vector<pid_t>& webs) {
  double peak = 0.0;
  for (pid_t web : webs) peak += peak_megabytes(web);
  return peak;
}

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
    const double last = steady_page(s);
    const double web_peak = page_peak(webs);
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

// The same drawing imported and closed five times in one session.
void import_repeatedly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  constexpr int kImports = 5;
  for (auto _ : state) {
    Session s(VANTOREL_DESKTOP_PROGRAM);
    const Figures idle = s.settled();
    const std::string path = s.temp_folder() + "/drawing.dxf";
    const std::string text = vantorel::core::exchange::testing::generated_dxf("CIRCLE", static_cast<std::size_t>(count));
    std::ofstream(path, std::ios::binary) << text;
    const std::vector<pid_t> webs = web_processes(s.program());
    double first_rest = 0.0, last_rest = 0.0, last_peak = 0.0;
    for (int i = 0; i < kImports; ++i) {
      for (pid_t web : webs) reset_peak(web);
      const json::Value answer = s.call("import_dxf", R"({"path":")" + path + R"("})");
      const json::Value* model = answer.find("modelId");
      if (model == nullptr || !model->is_string()) give_up("import_dxf: no model");
      (void)steady_page(s);
      last_peak = page_peak(webs) - idle.web;
      s.call("close_model", R"({"modelId":")" + model->as_string() + R"("})");
      const double rest = steady_page(s) - idle.web;
      if (i == 0) first_rest = rest;
      last_rest = rest;
    }
    const double file_mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["file_MB"] = file_mb;
    state.counters["web_rest_first_MB"] = first_rest;
    state.counters["web_rest_last_MB"] = last_rest;
    state.counters["web_last_peak_MB"] = last_peak;
    state.counters["web_last_peak_per_file_byte_x"] = last_peak / file_mb;
  }
}

// The program's peak above its size just before `work`, until the page holds still.
template <class Work>
double program_peak(const Session& s, Work work) {
  (void)s.settled();
  (void)steady_page(s);
  reset_peak(s.program());
  const double before = resident_megabytes(s.program());
  work();
  (void)steady_page(s);
  return peak_megabytes(s.program()) - before;
}

std::string model_of(const json::Value& answer, const char* method) {
  const json::Value* model = answer.find("modelId");
  if (model == nullptr) {
    if (const json::Value* nested = answer.find("model")) model = nested->find("modelId");
  }
  if (model == nullptr || !model->is_string()) give_up(std::string(method) + ": no model");
  return model->as_string();
}

void reopen_drawing(benchmark::State& state, const std::string& kind) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Session s(VANTOREL_DESKTOP_PROGRAM);
    const std::string path = s.temp_folder() + "/drawing.dxf";
    const std::string part = s.temp_folder() + "/drawing.vtpt";
    std::ofstream(path, std::ios::binary)
        << vantorel::core::exchange::testing::generated_dxf(kind, static_cast<std::size_t>(count));
    std::string model;
    const double import_peak = program_peak(s, [&] {
      model = model_of(s.call("import_dxf", R"({"path":")" + path + R"("})"), "import_dxf");
    });
    s.call("save_part", R"({"modelId":")" + model + R"(","path":")" + part + R"("})");
    s.call("close_model", R"({"modelId":")" + model + R"("})");
    const double reopen_peak = program_peak(s, [&] {
      model = model_of(s.call("open_file", R"({"path":")" + part + R"("})"), "open_file");
    });
    state.counters["part_file_MB"] = static_cast<double>(fs::file_size(part)) / (1024.0 * 1024.0);
    state.counters["import_peak_MB"] = import_peak;
    state.counters["reopen_peak_MB"] = reopen_peak;
  }
}

void BM_WindowDxfSplines(benchmark::State& state) { import_drawing(state, "SPLINE"); }
void BM_WindowDxfCircles(benchmark::State& state) { import_drawing(state, "CIRCLE"); }
void BM_WindowDxfArcs(benchmark::State& state) { import_drawing(state, "ARC"); }
void BM_WindowDxfMixed(benchmark::State& state) { import_drawing(state, "mixed"); }
void BM_WindowDxfReopenSplines(benchmark::State& state) { reopen_drawing(state, "SPLINE"); }
void BM_WindowDxfReopenCircles(benchmark::State& state) { reopen_drawing(state, "CIRCLE"); }
void BM_WindowDxfReopenArcs(benchmark::State& state) { reopen_drawing(state, "ARC"); }
void BM_WindowDxfReopenMixed(benchmark::State& state) { reopen_drawing(state, "mixed"); }
BENCHMARK(BM_WindowDxfSplines)->Arg(4000)->Arg(32500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfCircles)->Arg(200)->Arg(20000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(import_repeatedly)->Name("BM_WindowDxfCirclesRepeated")->Arg(200)->Arg(20000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfArcs)->Arg(200000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfMixed)->Arg(90000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfReopenSplines)->Arg(32000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfReopenCircles)->Arg(100000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfReopenArcs)->Arg(200000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfReopenMixed)->Arg(90000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  g_bench_name = "dxf_window_bench";
  return run_with_display(argc, argv);
}
