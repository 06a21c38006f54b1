// The mesh overlap estimate under random triangle soups: coordinates from
// the decoder (grid values, near-grid values, NaN, infinities, extremes),
// a box and tolerance of the forms the interference check passes, and optionally two closed boxes so that
// some rays do find overlaps. Checks: the estimate returns (no fault, no
// hang), and no measure it sums is negative.
#include <array>
#include <cmath>
#include <utility>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/assembly/interference/mesh_overlap.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"

namespace {

namespace assembly = vantorel::core::assembly;

// Triangles per soup: enough for crossing and touching sheets, few enough
// that a soup covering every cell keeps one pass short.
constexpr std::size_t kMaxTriangles = 24;

void add_box(std::vector<assembly::Triangle>& out, const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
  const double x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  for (double z : {z0, z1}) {
    out.push_back({x0, y0, z, x1, y0, z, x1, y1, z});
    out.push_back({x0, y0, z, x1, y1, z, x0, y1, z});
  }
}

std::vector<assembly::Triangle> soup(vantorel::fuzz::Input& in) {
  std::vector<assembly::Triangle> out;
  if (in.flag()) {
    add_box(out, {in.finite_coordinate(), in.finite_coordinate(), in.finite_coordinate()},
            {in.finite_coordinate(), in.finite_coordinate(), in.finite_coordinate()});
  }
  const std::size_t n = in.below(kMaxTriangles + 1);
  for (std::size_t i = 0; i < n; ++i) {
    assembly::Triangle t;
    for (double& v : t) v = in.coordinate();
    out.push_back(t);
  }
  return out;
}

long g_overlaps = 0;

void one(std::span<const std::uint8_t> input) {
  vantorel::fuzz::Input in(input);
  const auto a = soup(in);
  const auto b = soup(in);
  // The caller passes the overlap of two parts' boxes (each corner not
  // above the other) and a tolerance not below zero; within that, any
  // value, NaN and infinities included.
  assembly::Box3 box;
  for (double& v : box.min) v = in.coordinate();
  for (double& v : box.max) v = in.coordinate();
  for (int k = 0; k < 3; ++k) {
    if (box.max[k] < box.min[k]) std::swap(box.min[k], box.max[k]);
  }
  const double tolerance = in.flag() ? std::fabs(in.coordinate()) : 0.01;
  const assembly::MeshOverlap o = assembly::estimate_mesh_overlap(a, b, box, tolerance);
  for (double v : {o.volume, o.depth, o.area, o.thin_volume, o.thin_area}) {
    if (v < 0) vantorel::fuzz::fail("a negative measure: " + std::to_string(v), input);
  }
  if (o.volume > 0) ++g_overlaps;
}

}  // namespace

VANTOREL_FUZZ_MAIN(mesh_overlap) {
  const int code = vantorel::fuzz::run(argc, argv, "mesh_overlap", one);
  std::fprintf(stderr, "mesh_overlap: %ld inputs with an overlap\n", g_overlaps);
  return code;
}
