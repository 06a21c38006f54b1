// The memory of the real program and of its page through a long session of
// single edits, driven over its control socket as an assistant drives it:
// per box k of `boxes`, a sketch of a 5 × 5 rectangle and its extrude, two
// changes of the extrude's distance, then a new parameter or the delete of
// the previous box's extrude (5 edits a box), each edit followed by a save.
// Counters, in MB above the figures of the idle program: the program's own
// resident size ("desktop_MB") and that of its page's web processes
// ("web_MB") once the page shows the last revision, the program has had
// its pause after the last change (a second, when it lets go of the
// burst's caches and trims its allocator) and its figure holds still, and
// both again once the part is closed ("closed_desktop_MB", "closed_web_MB").
//
// Needs a display; without one it starts itself again under xvfb-session.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "bench/desktop/window_session.hpp"
#include "bench/session_edits.hpp"

namespace {

namespace json = vantorel::base::json;
using namespace std::chrono_literals;
using vantorel::bench::window::Figures;
using vantorel::bench::window::Session;
using vantorel::bench::window::wait_until;

// Past the program's one second without changes, with room for a loaded
// machine.
constexpr auto kProgramPause = 3s;

void BM_WindowSessionOfSingleEdits(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Session s(VANTOREL_DESKTOP_PROGRAM);
    const Figures idle = s.settled();
    const std::string model = s.call("new_part", R"({"name":"Long"})").find("modelId")->as_string();
    const std::string path = s.temp_folder() + "/long.vtpt";
    std::uint64_t revision = 0;
    int edits = 0;
    const auto edit = [&](const std::string& op) {
      const json::Value result = s.call("apply_operations", R"({"modelId":")" + model + R"(","ops":[)" + op + "]}");
      revision = result.find("report")->find("revision")->as_number().u64();
      s.call("save_part", R"({"modelId":")" + model + R"(","path":")" + path + R"("})");
      ++edits;
    };
    for (int k = 0; k < boxes; ++k)
      for (const std::string& op : vantorel::bench::session_box_edits(k)) edit(op);
    wait_until([&] { return s.shown_revision("Long") >= revision; }, 120s, "page showing the last revision");
    // The program's pause comes a second after the last change reached the
    // page; a still figure before it is not the one the session keeps.
    std::this_thread::sleep_for(kProgramPause);
    const Figures open = s.settled();
    s.call("close_model", R"({"modelId":")" + model + R"("})");
    const Figures closed = s.settled();
    state.counters["edits"] = edits;
    state.counters["desktop_MB"] = open.desktop - idle.desktop;
    state.counters["web_MB"] = open.web - idle.web;
    state.counters["closed_desktop_MB"] = closed.desktop - idle.desktop;
    state.counters["closed_web_MB"] = closed.web - idle.web;
  }
}
BENCHMARK(BM_WindowSessionOfSingleEdits)->Arg(80)->Arg(400)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vantorel::bench::window::g_bench_name = "session_window_bench";
  return vantorel::bench::window::run_with_display(argc, argv);
}
