// Speed of the mate solver on hand-built assemblies:
//   stack/N     N free 10 mm cubes stacked on a fixed base, each held by
//               three face coincidences to the one below and started a
//               little off and turned (N = 10, 50, 100): solve and diagnose;
//   conflict/N  the same stack with one extra distance mate on the top cube
//               that contradicts its coincidence: the conflict search;
//   unmated/N   N free cubes in a row without a mate (N = 1000, 4000,
//               10000): nothing to solve, only the diagnosis;
//   distance/N  a fixed cube and a free one held by N parallel-plane
//               distance mates of one value (N = 250, 1000, 4000);
//   pairs/N     N fixed cubes each with a free cube stacked on it by three
//               face coincidences, started off and turned (N = 100, 400,
//               1000): groups that no mate ties together.
// Counters: iterations, dof, the largest residual (mm), conflicting mates,
// and the process's peak resident megabytes after the row.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/assembly/solver/mate_solve.hpp"

namespace {

namespace solver = vantorel::core::assembly::solver;
using solver::MateGeometry;
using vantorel::core::assembly::MateType;
using solver::Vec3;

MateGeometry plane(Vec3 point, Vec3 normal) { return {solver::MatePlane{point, normal}}; }

solver::MateConstraint coincident(std::string label, std::size_t a, MateGeometry ga, std::size_t b, MateGeometry gb,
                                  bool flip) {
  return {std::move(label), solver::PlainMate{MateType::kCoincident, flip, a, b, 0.0, std::move(ga), std::move(gb)}};
}

solver::MateProblem stack(int count, bool conflicting) {
  solver::MateProblem problem;
  problem.scale = std::hypot(10.0, 10.0, 10.0 * (count + 1));
  problem.components.push_back({"base", solver::Pose{}, {5, 5, 5}, true});
  for (int i = 1; i <= count; ++i) {
    const double e = 0.4 * std::sin(i);
    const solver::Pose start{solver::rotation_from_vector({0.02 * e, -0.03 * e, 0.05 * e}),
                             {e, -e, 10.0 * i + 2.0 * e}};
    problem.components.push_back({"c" + std::to_string(i), start, {5, 5, 5}, false});
    const auto below = static_cast<std::size_t>(i - 1);
    const auto self = static_cast<std::size_t>(i);
    const std::string n = std::to_string(i);
    problem.constraints.push_back(
        coincident("top" + n, below, plane({0, 0, 10}, {0, 0, 1}), self, plane({}, {0, 0, -1}), false));
    problem.constraints.push_back(
        coincident("left" + n, below, plane({}, {-1, 0, 0}), self, plane({}, {-1, 0, 0}), true));
    problem.constraints.push_back(
        coincident("front" + n, below, plane({}, {0, -1, 0}), self, plane({}, {0, -1, 0}), true));
  }
  if (conflicting) {
    problem.constraints.push_back({"lift", solver::PlainMate{MateType::kDistance, false, 0,
                                                             static_cast<std::size_t>(count), 3.0,
                                                             plane({0, 0, 10.0 * count}, {0, 0, 1}),
                                                             plane({}, {0, 0, -1})}});
  }
  return problem;
}

solver::MateProblem unmated(int count) {
  solver::MateProblem problem;
  problem.scale = std::hypot(10.0, 10.0, 20.0 * count);
  for (int i = 0; i < count; ++i) {
    problem.components.push_back(
        {"c" + std::to_string(i), solver::Pose{solver::kIdentityRotation, {20.0 * i, 0, 0}}, {5, 5, 5}, false});
  }
  return problem;
}

solver::MateProblem distances(int count) {
  solver::MateProblem problem;
  problem.scale = std::hypot(10.0, 10.0, 30.0);
  problem.components.push_back({"base", solver::Pose{}, {5, 5, 5}, true});
  problem.components.push_back({"top", solver::Pose{solver::kIdentityRotation, {0.3, -0.2, 14.0}}, {5, 5, 5}, false});
  for (int i = 0; i < count; ++i) {
    problem.constraints.push_back({"d" + std::to_string(i),
                                   solver::PlainMate{MateType::kDistance, false, 0, 1, 5.0,
                                                     plane({0, 0, 10}, {0, 0, 1}), plane({}, {0, 0, -1})}});
  }
  return problem;
}

solver::MateProblem pairs(int count) {
  solver::MateProblem problem;
  problem.scale = std::hypot(30.0 * count, 10.0, 20.0);
  for (int i = 0; i < count; ++i) {
    const double x = 30.0 * i;
    const double e = 0.4 * std::sin(i + 1);
    const auto base = problem.components.size();
    problem.components.push_back({"b" + std::to_string(i), solver::Pose{solver::kIdentityRotation, {x, 0, 0}},
                                  {5, 5, 5}, true});
    problem.components.push_back({"t" + std::to_string(i),
                                  solver::Pose{solver::rotation_from_vector({0.02 * e, -0.03 * e, 0.05 * e}),
                                               {x + e, -e, 10.0 + 2.0 * e}},
                                  {5, 5, 5}, false});
    const std::string n = std::to_string(i);
    problem.constraints.push_back(
        coincident("top" + n, base, plane({0, 0, 10}, {0, 0, 1}), base + 1, plane({}, {0, 0, -1}), false));
    problem.constraints.push_back(
        coincident("left" + n, base, plane({}, {-1, 0, 0}), base + 1, plane({}, {-1, 0, 0}), true));
    problem.constraints.push_back(
        coincident("front" + n, base, plane({}, {0, -1, 0}), base + 1, plane({}, {0, -1, 0}), true));
  }
  return problem;
}

void run_problem(benchmark::State& state, const solver::MateProblem& problem) {
  solver::MateSolution solution;
  for (auto _ : state) {
    solution = solver::solve_mates(problem, std::nullopt);
    benchmark::DoNotOptimize(solution);
  }
  state.counters["iterations"] = solution.iterations;
  state.counters["dof"] = solution.dof;
  state.counters["max_residual"] = solution.max_residual;
  state.counters["conflicting"] = static_cast<double>(solution.conflicting.size());
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!solution.solved) state.SkipWithError("the problem did not solve");
}

void BM_Stack(benchmark::State& state) { run_problem(state, stack(static_cast<int>(state.range(0)), false)); }
void BM_Conflict(benchmark::State& state) { run_problem(state, stack(static_cast<int>(state.range(0)), true)); }
void BM_Unmated(benchmark::State& state) { run_problem(state, unmated(static_cast<int>(state.range(0)))); }
void BM_Pairs(benchmark::State& state) { run_problem(state, pairs(static_cast<int>(state.range(0)))); }
void BM_Distances(benchmark::State& state) { run_problem(state, distances(static_cast<int>(state.range(0)))); }

}  // namespace

BENCHMARK(BM_Stack)->Name("stack")->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conflict)->Name("conflict")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unmated)->Name("unmated")->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pairs)->Name("pairs")->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distances)->Name("distance")->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
