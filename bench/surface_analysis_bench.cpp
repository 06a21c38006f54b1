// The surface analysis of one B-spline body of 200 faces: a smooth loft
// through three wavy sections of 198 cubic segments each (one side face per
// segment, a B-spline patch through all three sections, and two flat caps). analyze/<stations> checks every edge at that
// many stations per edge (and every face on its grid) against G1.
// Counters: faces and edges analysed, edge stations per second, failing
// edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "core/check/surface/analysis.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace {

namespace api = vantorel::kernel::api;
namespace check = vantorel::core::check;
namespace skin = api::skin;

constexpr int kSegments = 198;
constexpr int kSections = 3;

const api::Kernel& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k;
}

// A closed loop of kSegments cubics around a circle of radius r whose
// radius waves `lobes` times; each cubic is the Hermite span of the wave
// between two stations, so the loop is tangent-continuous.
skin::PlanarProfile wavy_section(double r, int lobes, double phase, double z) {
  const auto point = [&](double t) {
    const double rho = r * (1.0 + 0.08 * std::sin(lobes * t + phase));
    return skin::Point2{rho * std::cos(t), rho * std::sin(t)};
  };
  const auto tangent = [&](double t) {
    const double rho = r * (1.0 + 0.08 * std::sin(lobes * t + phase));
    const double drho = r * 0.08 * lobes * std::cos(lobes * t + phase);
    return skin::Point2{drho * std::cos(t) - rho * std::sin(t), drho * std::sin(t) + rho * std::cos(t)};
  };
  const double step = 2.0 * std::numbers::pi / kSegments;
  skin::PathLoop loop;
  loop.start = point(0.0);
  for (int i = 0; i < kSegments; ++i) {
    const double t0 = i * step;
    const double t1 = i + 1 == kSegments ? 0.0 : (i + 1) * step;
    const skin::Point2 p0 = point(t0), p1 = point(t1), d0 = tangent(t0), d1 = tangent((i + 1) * step);
    const double k = step / 3.0;
    loop.segments.push_back(skin::CubicTo{{p0.x + k * d0.x, p0.y + k * d0.y}, {p1.x - k * d1.x, p1.y - k * d1.y}, p1});
  }
  skin::PlanarProfile profile;
  profile.outer = loop;
  profile.plane.origin = {0, 0, z};
  return profile;
}

struct Body {
  check::AnalysisSource source;
  std::size_t faces = 0;
};

const Body& body() {
  static const Body b = [] {
    const api::KernelOperations& ops = *kernel().operations();
    std::vector<skin::PlanarProfile> sections;
    for (int k = 0; k < kSections; ++k)
      sections.push_back(wavy_section(20.0 + 3.0 * std::sin(1.3 * k), 5 + k, 0.7 * k, 15.0 * k));
    auto solid = ops.loft_sections(sections, false);
    if (!solid) {
      std::fprintf(stderr, "loft failed: %s\n", solid.error().message.c_str());
      std::abort();
    }
    auto mesh = ops.tessellation(solid.value(), 0.05);
    auto listing = ops.face_listing(solid.value());
    if (!mesh || !listing) std::abort();
    Body out;
    check::AnalysisCandidate candidate;
    candidate.id = "b1";
    candidate.mesh_buffer = *api::encode_kdm_buffer(mesh.value());
    candidate.exact = solid.value();
    out.source = check::AnalysisSource{"m1", 1, false, {std::move(candidate)}, std::nullopt};
    out.faces = listing.value().size();
    return out;
  }();
  return b;
}

void analyze(benchmark::State& state) {
  const Body& b = body();
  check::AnalyzeOptions options;
  options.samples_per_edge = static_cast<std::uint64_t>(state.range(0));
  options.spec.required = check::ContinuityLevel::kG1;
  std::uint64_t edges = 0, faces = 0, failing = 0;
  for (auto _ : state) {
    auto report = check::analyze_surfaces(kernel(), b.source, options);
    if (!report) {
      state.SkipWithError(report.error().message.c_str());
      return;
    }
    edges = report->summary.edges_checked;
    faces = report->summary.faces;
    failing = report->summary.failing;
    benchmark::DoNotOptimize(report->edges.data());
  }
  state.counters["body_faces"] = static_cast<double>(b.faces);
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["failing"] = static_cast<double>(failing);
  state.counters["stations/s"] = benchmark::Counter(static_cast<double>(edges * options.samples_per_edge),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(analyze)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
