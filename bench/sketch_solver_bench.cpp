// Speed of the sketch solver on three sketches:
//   plate_1000  250 dimensioned rectangles (1,000 lines, 250 clusters):
//               build, solve and diagnose in one call; aim ≤ 20 ms;
//   chain_250   250 lines joined end to end as a dimensioned staircase (one
//               cluster of 1,000 unknowns), each phase timed apart;
//   drag_200    50 undimensioned rectangles (200 lines) with one line
//               dragged; aim ≤ 16 ms;
//   chain/N     N lines of the staircase (fully constrained, one cluster of
//               4N unknowns), build, solve and diagnose in one call;
//   ring/N      N lines closed into a ring on a circle, each with its
//               length (N freedoms left), in one call.
//   ring_redundant/N  the ring with the first line's length stated twice
//               (one dependent relation), in one call.
// For chain and ring, N = 256, 1024, 4096: aim 4× the lines in at most 16×
// the time.
// Counters: clusters, iterations, dof, the largest residual, redundant
// relations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/sketch/solver/cluster_solve.hpp"
#include "core/sketch/solver/sketch_solver.hpp"

namespace {

namespace part = vantorel::core::part;
namespace sk = vantorel::core::sketch;
using part::ConstraintKind;
using part::DimensionKind;

part::SketchEntity line(std::string id, part::SketchPoint a, part::SketchPoint b) {
  return part::LineEntity{std::move(id), a, b, false, std::nullopt};
}
void constrain(part::Sketch& s, ConstraintKind kind, std::vector<std::string> refs) {
  s.constraints.push_back(part::SketchConstraint{std::nullopt, kind, std::move(refs)});
}
void dimension(part::Sketch& s, DimensionKind kind, std::vector<std::string> refs, double v) {
  part::SketchDimension d;
  d.type = kind;
  d.refs = std::move(refs);
  d.value = v;
  s.dimensions.push_back(std::move(d));
}

// Rectangles on a grid, drawn a little off; dimensioned ones are placed from
// the origin by horizontal and vertical distances.
part::Sketch plate(int count, bool dimensioned) {
  part::Sketch s;
  for (int k = 0; k < count; ++k) {
    const std::string p = "r" + std::to_string(k);
    const double x = 30.0 * (k % 25);
    const double y = 20.0 * (k / 25);
    const double e = 0.3 * std::sin(k);
    s.entities.push_back(line(p + "a", {x + e, y}, {x + 20, y + e}));
    s.entities.push_back(line(p + "b", {x + 20 - e, y}, {x + 20, y + 10}));
    s.entities.push_back(line(p + "c", {x + 20, y + 10 + e}, {x, y + 10}));
    s.entities.push_back(line(p + "d", {x, y + 10 - e}, {x + e, y}));
    constrain(s, ConstraintKind::kCoincident, {p + "a.end", p + "b.start"});
    constrain(s, ConstraintKind::kCoincident, {p + "b.end", p + "c.start"});
    constrain(s, ConstraintKind::kCoincident, {p + "c.end", p + "d.start"});
    constrain(s, ConstraintKind::kCoincident, {p + "d.end", p + "a.start"});
    constrain(s, ConstraintKind::kHorizontal, {p + "a", p + "c"});
    constrain(s, ConstraintKind::kVertical, {p + "b", p + "d"});
    if (!dimensioned) continue;
    dimension(s, DimensionKind::kLength, {p + "a"}, 20);
    dimension(s, DimensionKind::kLength, {p + "b"}, 10);
    dimension(s, DimensionKind::kHorizontalDistance, {"origin", p + "a.start"}, x);
    dimension(s, DimensionKind::kVerticalDistance, {"origin", p + "a.start"}, y);
  }
  return s;
}

// A staircase of lines end to end, alternately horizontal and vertical, each
// with its length, drawn a little off.
part::Sketch chain(int count) {
  part::Sketch s;
  double x = 0, y = 0;
  for (int k = 0; k < count; ++k) {
    const double nx = k % 2 ? x : x + 10, ny = k % 2 ? y + 10 : y;
    const double e = 0.2 * std::sin(k);
    s.entities.push_back(line("l" + std::to_string(k), {x + e, y - e}, {nx - e, ny + e}));
    x = nx;
    y = ny;
  }
  constrain(s, ConstraintKind::kCoincident, {"l0.start", "origin"});
  for (int k = 0; k < count; ++k) {
    const std::string id = "l" + std::to_string(k);
    constrain(s, k % 2 ? ConstraintKind::kVertical : ConstraintKind::kHorizontal, {id});
    dimension(s, DimensionKind::kLength, {id}, 10);
    if (k > 0) constrain(s, ConstraintKind::kCoincident, {"l" + std::to_string(k - 1) + ".end", id + ".start"});
  }
  return s;
}

// A closed ring of lines on a circle, each end on the next start, each
// with its length.
part::Sketch ring(int count) {
  part::Sketch s;
  const double radius = count * 10.0 / (2 * std::numbers::pi);
  auto corner = [&](int k, double off) {
    const double a = 2 * std::numbers::pi * k / count;
    return part::SketchPoint{(radius + off) * std::cos(a), (radius + off) * std::sin(a)};
  };
  for (int k = 0; k < count; ++k) {
    const std::string id = "l" + std::to_string(k);
    s.entities.push_back(line(id, corner(k, 0.1 * std::sin(k)), corner(k + 1, -0.1 * std::cos(k))));
    dimension(s, DimensionKind::kLength, {id}, 10);
    constrain(s, ConstraintKind::kCoincident, {id + ".end", "l" + std::to_string((k + 1) % count) + ".start"});
  }
  return s;
}

void report(benchmark::State& state, const sk::SketchSolveResult& r, std::size_t clusters) {
  state.counters["clusters"] = static_cast<double>(clusters);
  state.counters["iterations"] = static_cast<double>(r.iterations);
  state.counters["dof"] = static_cast<double>(r.dof);
  state.counters["max_residual"] = r.max_residual;
  state.counters["solved"] = r.solved ? 1 : 0;
  state.counters["redundant"] = static_cast<double>(r.redundant.size());
}

std::size_t cluster_count(const part::Sketch& s) {
  auto sys = sk::build_sketch_system(s, sk::literal_dimension_values());
  return sk::find_clusters(*sys, std::vector<bool>(sys->groups.size(), true)).size();
}

void BM_plate_1000(benchmark::State& state) {
  const part::Sketch s = plate(250, true);
  sk::SketchSolveResult last;
  for (auto _ : state) {
    auto r = sk::SketchSolver::solve(s, sk::literal_dimension_values());
    benchmark::DoNotOptimize(r);
    last = std::move(*r);
  }
  report(state, last, cluster_count(s));
}
BENCHMARK(BM_plate_1000)->Unit(benchmark::kMillisecond);

void BM_chain_250_build(benchmark::State& state) {
  const part::Sketch s = chain(250);
  for (auto _ : state) benchmark::DoNotOptimize(sk::build_sketch_system(s, sk::literal_dimension_values()));
}
BENCHMARK(BM_chain_250_build)->Unit(benchmark::kMillisecond);

void BM_chain_250_solve(benchmark::State& state) {
  const part::Sketch s = chain(250);
  const auto sys = sk::build_sketch_system(s, sk::literal_dimension_values());
  const std::vector<bool> all(sys->groups.size(), true);
  const std::vector<double> weights(sys->geometry_variable_count, 1.0);
  sk::ClusterSolveResult last;
  for (auto _ : state) last = sk::solve_clusters(*sys, sys->variables, weights, all);
  state.counters["iterations"] = static_cast<double>(last.iterations);
  state.counters["converged"] = last.converged ? 1 : 0;
  state.counters["unknowns"] = static_cast<double>(sys->geometry_variable_count);
}
BENCHMARK(BM_chain_250_solve)->Unit(benchmark::kMillisecond);

void BM_chain_250_diagnose(benchmark::State& state) {
  const part::Sketch s = chain(250);
  const auto sys = sk::build_sketch_system(s, sk::literal_dimension_values());
  const std::vector<bool> all(sys->groups.size(), true);
  const std::vector<double> weights(sys->geometry_variable_count, 1.0);
  const sk::ClusterSolveResult solved = sk::solve_clusters(*sys, sys->variables, weights, all);
  sk::SketchSolveResult r;
  for (auto _ : state) sk::SketchSolver::diagnose(*sys, solved.values, all, sys->variables, weights, r);
  r.iterations = solved.iterations;
  report(state, r, 1);
}
BENCHMARK(BM_chain_250_diagnose)->Unit(benchmark::kMillisecond);

void BM_drag_200(benchmark::State& state) {
  const part::Sketch s = plate(50, false);
  const sk::DragSpec drag{{35.0, 12.0}, "r1a", std::nullopt};
  sk::SketchSolveResult last;
  for (auto _ : state) {
    auto r = sk::SketchSolver::solve(s, sk::literal_dimension_values(), drag);
    benchmark::DoNotOptimize(r);
    last = std::move(*r);
  }
  report(state, last, cluster_count(s));
}
BENCHMARK(BM_drag_200)->Unit(benchmark::kMillisecond);

void solve_whole(benchmark::State& state, const part::Sketch& s) {
  sk::SketchSolveResult last;
  for (auto _ : state) {
    auto r = sk::SketchSolver::solve(s, sk::literal_dimension_values());
    benchmark::DoNotOptimize(r);
    last = std::move(*r);
  }
  report(state, last, cluster_count(s));
}

void BM_chain(benchmark::State& state) { solve_whole(state, chain(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_chain)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ring(benchmark::State& state) { solve_whole(state, ring(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ring)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ring_redundant(benchmark::State& state) {
  part::Sketch s = ring(static_cast<int>(state.range(0)));
  dimension(s, DimensionKind::kLength, {"l0"}, 10);
  solve_whole(state, s);
}
BENCHMARK(BM_ring_redundant)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
