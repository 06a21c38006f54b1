#pragma once
// Fixtures and loops shared by the benchmark programs (included by
// bench/*.cpp only).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::bench {

// A line "<key>: <n> kB" of /proc/self/status ("VmRSS", "VmHWM"), in MB (0
// where unread).
inline double status_megabytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0.0;
}

// Starts a new peak of the resident size (memory freed before is given
// back first; writing 5 to clear_refs resets the peak) and gives the
// resident size now, in MB.
inline double resident_megabytes_reset() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_megabytes("VmRSS");
}

// Tolerance 10^-arg.
inline double tolerance_of(const benchmark::State& state) {
  return std::pow(10.0, -static_cast<double>(state.range(0)));
}

// A rational patch of degree 3 over an n × n control grid with uneven
// weights, spanning about n − 1 units in x and y, its bumps `amplitude` high.
inline kernel::geometry::NurbsSurface wavy_nurbs_patch(int n, double amplitude) {
  std::vector<std::vector<kernel::core::Vector4>> rows;
  for (int i = 0; i < n; ++i) {
    std::vector<kernel::core::Vector4> row;
    for (int j = 0; j < n; ++j) {
      const double w = 1.0 + 0.25 * ((i + j) % 3);
      const double z = amplitude * std::sin(0.9 * i) * std::cos(1.1 * j);
      row.emplace_back(i * w, j * w, z * w, w);
    }
    rows.push_back(std::move(row));
  }
  const auto spans = static_cast<std::size_t>(n - 3);
  return kernel::geometry::NurbsSurface(kernel::geometry::KnotVec::uniform_knot(3, spans),
                                        kernel::geometry::KnotVec::uniform_knot(3, spans),
                                        std::move(rows));
}

// Runs the curve division `divide()` once per iteration; the counter
// "points" is the size of the division.
template <class Divide>
void run_curve_division(benchmark::State& state, const Divide& divide) {
  std::size_t points = 0;
  for (auto _ : state) {
    const auto division = divide();
    points = division.points.size();
    benchmark::DoNotOptimize(division.points.data());
  }
  state.counters["points"] = static_cast<double>(points);
}

}  // namespace vantorel::bench
