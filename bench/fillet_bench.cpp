// The fillet entry on whole selections, one group each: a box edge, the
// four top edges of a box (a closed chain with four mitred corners) and the
// 20-edge top outline of a stadium prism (a closed tangent chain whose side
// face changes at every junction), at 5 and 96 initial sections. Time per
// iteration is the time of the group; `volume_error` is the distance of the
// enclosed volume from the closed form, `faces` the face count after.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/fillet/entry/entry_test_shells.hpp"
#include "kernel/fillet/entry/fillet_entry.hpp"
#include "kernel/fillet/shell/shell_volume.hpp"

namespace {

using namespace vantorel::kernel;
using fillet::EdgeId;
using fillet::Shell;

constexpr double kSliver = 1 - std::numbers::pi / 4;  // the corner sliver's area per r²

fillet::FilletParams circular(double r, const benchmark::State& state) {
  return {fillet::CircularProfile{}, {fillet::RadiusSpec::Constant{r}},
          static_cast<std::uint64_t>(state.range(0))};
}

// Fillets a fresh copy of the shell per iteration (the copy is not timed)
// and reports the last result against the expected volume.
template <class Make, class Select>
void run(benchmark::State& state, Make make, Select select, double r, double expected) {
  Shell result;
  for (auto _ : state) {
    state.PauseTiming();
    Shell shell = make();
    const std::vector<EdgeId> edges = select(shell);
    state.ResumeTiming();
    if (!fillet::fillet_edges(shell, edges, circular(r, state))) {
      state.SkipWithError("fillet failed");
      return;
    }
    result = std::move(shell);
  }
  state.counters["volume_error"] = std::abs(fillet::enclosed_volume(result.faces) - expected);
  state.counters["faces"] = static_cast<double>(result.faces.size());
}

std::vector<EdgeId> top_outline(const Shell& shell) {
  std::vector<EdgeId> ids;
  for (const fillet::Edge& e : shell.faces[0].boundaries()[0]) ids.push_back(e.id());
  return ids;
}

void BM_BoxEdge(benchmark::State& state) {
  const double a = 4, b = 2, c = 1.5, r = 0.5;
  run(
      state, [&] { return fillet::testing::box_shell(a, b, c); },
      [&](const Shell& s) { return std::vector{fillet::testing::edge_at(s, {0, 0, c}, {a, 0, c})}; },
      r, a * b * c - kSliver * r * r * a);
}

void BM_BoxTopEdges(benchmark::State& state) {
  const double a = 4, b = 3, c = 2, r = 0.5;
  // Each corner keeps 2r³/3 of its r × r × r cube: r³/3 more is removed.
  const double removed = kSliver * r * r * (2 * a + 2 * b - 8 * r) + 4 * r * r * r / 3;
  run(
      state, [&] { return fillet::testing::box_shell(a, b, c); },
      [&](const Shell& s) {
        return std::vector{fillet::testing::edge_at(s, {0, 0, c}, {a, 0, c}),
                           fillet::testing::edge_at(s, {a, 0, c}, {a, b, c}),
                           fillet::testing::edge_at(s, {a, b, c}, {0, b, c}),
                           fillet::testing::edge_at(s, {0, b, c}, {0, 0, c})};
      },
      r, a * b * c - removed);
}

void BM_TangentChain20(benchmark::State& state) {
  const double l = 4, big_r = 1.5, h = 1, r = 0.4;
  const double pi = std::numbers::pi;
  const double centroid = r * (10 - 3 * pi) / (3 * (4 - pi));
  const double removed = kSliver * r * r * (2 * l + 2 * pi * (big_r - centroid));
  run(
      state, [&] { return fillet::testing::stadium_shell(l, big_r, h, 5, 5); }, top_outline, r,
      (2 * big_r * l + pi * big_r * big_r) * h - removed);
}

BENCHMARK(BM_BoxEdge)->Arg(5)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxTopEdges)->Arg(5)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TangentChain20)->Arg(5)->Arg(96)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
