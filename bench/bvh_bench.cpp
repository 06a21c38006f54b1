// The triangle hierarchy of the design check: build time over a soup of
// small triangles, and nearest-hit rays per second against brute force.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/check/bvh/bvh.hpp"

namespace {

namespace check = vantorel::core::check;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;

// The fixed seed gives the same soup for the same n, so the hierarchy and the brute-force loop
// meet identical triangles at 100,000. The second and third corners lie within 1 of c on each axis
// they move along. The draws sit in braces, which evaluate left to right; moving them into
// ordinary call arguments could change the soup.
std::vector<check::Triangle> soup(std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(-100, 100), s(-1, 1);
  std::vector<check::Triangle> tris;
  tris.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point3 c{u(rng), u(rng), u(rng)};
    tris.push_back({c, Point3{c.x + s(rng), c.y + s(rng), c.z}, Point3{c.x, c.y + s(rng), c.z + s(rng)}});
  }
  return tris;
}

// Directions are drawn from a cube and then normalized, so they lean towards its corners rather
// than spreading evenly over the sphere.
std::vector<std::pair<Point3, Vector3>> rays(std::size_t n) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-100, 100), s(-1, 1);
  std::vector<std::pair<Point3, Vector3>> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({{u(rng), u(rng), u(rng)}, vantorel::kernel::core::normalize(Vector3{s(rng), s(rng), s(rng)})});
  return out;
}

void BM_Build(benchmark::State& state) {
  const auto tris = soup(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Built and destroyed inside the timed body, so the figure includes freeing the hierarchy.
    check::Bvh bvh(tris);
    benchmark::DoNotOptimize(bvh.nodes().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Build)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RayNearest(benchmark::State& state) {
  const check::Bvh bvh(soup(static_cast<std::size_t>(state.range(0))));
  const auto queries = rays(1024);
  std::size_t k = 0;
  for (auto _ : state) {
    // The 1,024 queries are reused in a cycle: iteration 1,024 takes query 0 again.
    const auto& [o, d] = queries[k++ % queries.size()];
    benchmark::DoNotOptimize(bvh.ray_nearest(o, d, 1e-9));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayNearest)->Arg(100000)->Arg(1000000);

void BM_RayNearestBruteForce(benchmark::State& state) {
  const auto tris = soup(static_cast<std::size_t>(state.range(0)));
  const auto queries = rays(64);
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [o, d] = queries[k++ % queries.size()];
    // Stays infinite when the ray misses everything. Hits at or below 1e-9, at the origin or
    // behind it, don't count.
    double best = INFINITY;
    for (const auto& t : tris)
      if (const auto hit = check::ray_triangle_hit(o, d, t); hit && *hit > 1e-9 && *hit < best) best = *hit;
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayNearestBruteForce)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
