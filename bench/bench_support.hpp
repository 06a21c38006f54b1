#pragma once
// Fixtures and loops shared by the benchmark programs (included by
// bench/*.cpp only).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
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

// Runs `read` in each iteration and reports the file's size and the
// resident memory each run added at its peak, also per byte of the file.
template <class Read>
void count_peak_per_file_byte(benchmark::State& state, std::size_t file_bytes, Read&& read) {
  double peak = 0;
  for (auto _ : state) {
    const double before = resident_megabytes_reset();
    read();
    peak = status_megabytes("VmHWM") - before;
  }
  const double file_mb = static_cast<double>(file_bytes) / (1024.0 * 1024.0);
  state.counters["file_MB"] = file_mb;
  state.counters["added_peak_MB"] = peak;
  state.counters["peak_per_file_byte_x"] = peak / file_mb;
}

// Runs this program again with argv[1…] = `arguments` and gives the number
// it prints (NaN when it cannot run or fails): a figure taken in a fresh
// process, so that rows share no high-water mark and no memory an earlier
// row left with the allocator.
inline double number_from_fresh_run(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return std::nan("");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = "/proc/self/exe";
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  if (spawned != 0) return std::nan("");
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nan("");
  return std::atof(text.c_str());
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
