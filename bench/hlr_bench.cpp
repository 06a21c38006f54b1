// Hidden-line projection of drawing views: a kernel plate with through holes
// and a free-form height field of about 50,000 triangles, each in the front,
// top, right, iso and a section view; the views as concurrent jobs on 1, 2
// and 4 threads; the occlusion test alone on one million random points; and
// the occlusion test's hierarchy built over n random small triangles
// (OccluderHierarchy/<n>, the size of a view of a plate of hundreds of holes).
// Counters: triangles, edges in, pieces out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <future>
#include <memory>
#include <random>
#include <vector>

#include "core/drawing/projection/occlusion.hpp"
#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace proj = vantorel::core::drawing::projection;
using proj::Point3;
using proj::Vector3;

// Each row holds three perpendicular unit vectors: the direction of sight, then the right and up
// axes of the drawing. Right × up is always the reverse of the first vector; a new row must keep
// this or the view comes out mirrored.
const proj::ViewFrame kFrames[] = {
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-0.5773502691896258, 0.5773502691896258, -0.5773502691896258},
     {0.7071067811865475, 0.7071067811865475, 0},
     {-0.4082482904638631, 0.4082482904638631, 0.8164965809277261}},
};

// A 200 × 200 × 10 plate with a 5 × 5 grid of Ø8 through holes.
std::shared_ptr<const proj::ProjectionScene> plate_scene() {
  // The static local runs the 25 cuts once, on the first call, and every later view shares the
  // result. Callers fetch it ahead of their timing loop, so the modelling is not measured.
  static const auto scene = [] {
    const auto kernel = vantorel::kernel::adapter::make_kernel();
    const auto& ops = *kernel->operations();
    auto body = ops.box({0, 0, 0}, {200, 200, 10}).value();
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        // The tool reaches from z = -1 to 11 and so sticks out of the plate on both sides. Its
        // caps never coincide with the plate's faces, which keeps the cut free of coplanar
        // contact.
        const auto tool = ops.cylinder({20.0 + 40 * i, 20.0 + 40 * j, -1}, {0, 0, 1}, 4, 12).value();
        body = ops.boolean(body, tool, vantorel::kernel::api::BooleanKind::Cut).value();
      }
    proj::SceneBody scene_body;
    scene_body.id = "b0";
    // The flags are matched by position, one for each edge in the order of the listing.
    for (const auto& e : ops.edge_listing(body).value()) scene_body.tangent_flags.push_back(e.smooth ? 1 : 0);
    scene_body.measured = std::make_shared<const proj::MeasuredBody>(ops.measurement(body).value());
    return std::make_shared<const proj::ProjectionScene>(proj::build_projection_scene({scene_body}, 0).value());
  }();
  return scene;
}

// A wavy height field over 100 × 100 mm: n × n quads, its border as edges
// and one smooth face for its outlines.
std::shared_ptr<const proj::ProjectionScene> free_form_scene(int n) {
  // Assembles the scene by hand, without the kernel. The mesh goes in twice: as loose triangles,
  // and as an indexed face with normals.
  auto scene = std::make_shared<proj::ProjectionScene>();
  const auto height = [](double x, double y) { return 8 * std::sin(x / 9) * std::cos(y / 13); };
  proj::SmoothFace face;
  face.key = "b0:s0";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = 100.0 * i / n, y = 100.0 * j / n;
      face.vertices.push_back({x, y, height(x, y)});
      // Exact partial derivatives of height(). The normal (-dx, -dy, 1) comes from them and not
      // from the triangles, and always has a positive z.
      const double dx = 8 * std::cos(x / 9) / 9 * std::cos(y / 13), dy = -8 * std::sin(x / 9) * std::sin(y / 13) / 13;
      face.normals.push_back(normalize(Vector3{-dx, -dy, 1}));
    }
  // Index of grid point (i, j), row by row with n + 1 points each. It depends on i being the inner
  // loop where the vertices are pushed.
  const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run counter-clockwise
      // seen from +z, the side the normals point to.
      face.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      face.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  for (const auto& t : face.triangles)
    scene->triangles.push_back({face.vertices[t[0]], face.vertices[t[1]], face.vertices[t[2]]});
  for (int side = 0; side < 4; ++side) {
    proj::SceneEdge edge;
    edge.key = "b0:e" + std::to_string(side);
    edge.kind = 2;
    for (int k = 0; k <= n; ++k) {
      // The four sides walk once round the border: j = 0 forwards, i = n upwards, j = n backwards,
      // i = 0 downwards. Each side begins at the grid point where the last one ended, so the
      // corners agree exactly.
      const int i = side == 0 ? k : side == 1 ? n : side == 2 ? n - k : 0;
      const int j = side == 0 ? 0 : side == 1 ? k : side == 2 ? n : n - k;
      edge.samples.push_back(face.vertices[at(i, j)]);
    }
    scene->edges.push_back(edge);
  }
  // Must stay below the border loop, which still reads face.vertices.
  scene->smooth_faces.push_back(std::move(face));
  // Diagonal of the bounding box: 100 × 100 across and 16 high, as the heights stay within ±8.
  scene->size = std::sqrt(100.0 * 100 * 2 + 16 * 16);
  scene->tolerance = 0.01;
  return scene;
}

// Arguments 0 to 3 choose a row of kFrames; 4 is the section, which takes the front frame and adds
// a cut point at y = 100, halfway through the 200 deep plate.
void project(benchmark::State& state, const std::shared_ptr<const proj::ProjectionScene>& scene) {
  const auto view = static_cast<std::size_t>(state.range(0));
  const proj::ViewFrame& frame = kFrames[view % 4];
  const std::optional<Point3> cut = view == 4 ? std::optional<Point3>(Point3{0, 100, 0}) : std::nullopt;
  std::size_t pieces = 0;
  for (auto _ : state) {
    const auto out = proj::project_body_edges(*scene, view == 4 ? kFrames[0] : frame, cut);
    pieces = out.pieces.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["triangles"] = static_cast<double>(scene->triangles.size());
  state.counters["edges_in"] = static_cast<double>(scene->edges.size());
  state.counters["pieces_out"] = static_cast<double>(pieces);
}

void PlateView(benchmark::State& state) { project(state, plate_scene()); }
// 2 · 158² = 49 928 triangles.
void FreeFormView(benchmark::State& state) { project(state, free_form_scene(158)); }

// The five views as jobs on `threads` worker threads at once.
void ViewsAsJobs(benchmark::State& state) {
  const auto scene = plate_scene();
  const auto threads = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<std::future<void>> running;
    // Shared counter that hands out the views. The jobs capture it by reference, which works
    // because all of them are joined within the same iteration.
    std::atomic<std::size_t> next{0};
    for (std::size_t t = 0; t < threads; ++t)
      running.push_back(std::async(std::launch::async, [&] {
        // next++ is atomic, so no view is drawn twice, and a thread that finishes early takes the
        // next one. With 4 threads one of them also does the fifth view; with 1 thread all five
        // run in sequence. Each thread makes one last draw of 5 or more and stops.
        for (std::size_t v; (v = next++) < 5;) {
          const std::optional<Point3> cut = v == 4 ? std::optional<Point3>(Point3{0, 100, 0}) : std::nullopt;
          benchmark::DoNotOptimize(
              proj::project_body_edges_guarded({"v", v == 4 ? kFrames[0] : kFrames[v], cut, scene}));
        }
      }));
    // Waits for every job and passes on an exception thrown in one. Starting and joining the
    // threads is part of the measured time.
    for (auto& r : running) r.get();
  }
}

void OcclusionQueries(benchmark::State& state) {
  const auto scene = free_form_scene(158);
  proj::OccluderList tris;
  scene->triangles.each([&](const proj::Triangle3& t) {
    // View from above: x and y stay and the depth is -z, so a higher point has the smaller depth
    // and is nearer to the eye.
    tris.push_back(proj::make_occluder({t[0].x, t[0].y}, {t[1].x, t[1].y}, {t[2].x, t[2].y}, -t[0].z, -t[1].z,
                                       -t[2].z));
  });
  const proj::OccluderBvh bvh = proj::make_occluder_bvh(std::move(tris));
  // The test keeps a pointer to bvh, which must therefore outlive it.
  const proj::OcclusionTest test{&bvh, 0.02, nullptr, std::nullopt};
  std::mt19937_64 rng(7);
  // Depths from -10 to 10 reach past the surface, whose depths lie within ±8, so points fall on
  // both sides of it. The fixed seed repeats the same points on each run.
  std::uniform_real_distribution<double> coord(0, 100), depth(-10, 10);
  std::vector<std::array<double, 3>> points(1'000'000);
  for (auto& p : points) p = {coord(rng), coord(rng), depth(rng)};
  std::size_t hidden = 0;
  for (auto _ : state) {
    // Reset in each iteration so that the counter shows one pass over the points and not the sum
    // of all passes.
    hidden = 0;
    for (const auto& p : points) hidden += test.is_hidden(p[0], p[1], p[2]) ? 1 : 0;
  }
  // The flag multiplies the number of points by the iterations and divides by the time, which
  // gives queries per second.
  state.counters["queries_per_s"] =
      benchmark::Counter(static_cast<double>(points.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hidden"] = static_cast<double>(hidden);
}

}  // namespace

void OccluderHierarchy(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(0, 250), size(0.05, 1.0), depth(0, 10);
  proj::OccluderList tris(static_cast<std::size_t>(state.range(0)));
  for (auto& t : tris) {
    // The corner is drawn first because all three vertices use it. The triangle is right-angled
    // with legs of 0.05 to 1 on a 250 × 250 field, so it is small against the whole.
    const double u = coord(rng), v = coord(rng);
    t = proj::make_occluder({u, v}, {u + size(rng), v}, {u, v + size(rng)}, depth(rng), depth(rng), depth(rng));
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Building the hierarchy takes the list over, so each iteration needs its own copy, made while
    // the clock is stopped.
    proj::OccluderList given = tris;
    state.ResumeTiming();
    benchmark::DoNotOptimize(proj::make_occluder_bvh(std::move(given)).nodes.data());
  }
  state.counters["triangles"] = static_cast<double>(tris.size());
}

// The argument is the view number that project() reads, with 4 as the section.
BENCHMARK(PlateView)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeFormView)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// Measured by wall clock, since the work runs on other threads and the CPU time of the calling
// thread would hardly show it.
BENCHMARK(ViewsAsJobs)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OcclusionQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(OccluderHierarchy)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
