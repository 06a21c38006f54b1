#include "kernel/io/save/face_domains.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/nurbs_forms.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;

// A bicubic patch over [0, 1]² with an inner knot each way, one of them of
// multiplicity 3 (a C0 crease, as a loft's sections leave), heights varied.
g::BsplineSurface<Point3> creased_patch() {
  const g::KnotVec u = g::KnotVec::from_vec({0, 0, 0, 0, 0.4, 1, 1, 1, 1});
  const g::KnotVec v = g::KnotVec::from_vec({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1});
  std::vector<std::vector<Point3>> grid;
  for (int i = 0; i < 5; ++i) {
    grid.emplace_back();
    for (int j = 0; j < 7; ++j)
      grid.back().emplace_back(i * 2.0, j * 1.5, std::sin(i * 1.3 + j * 0.7) * 3.0);
  }
  return g::BsplineSurface<Point3>(u, v, grid);
}

// A piece is the same surface over the box it was cut to, which is its
// range, whichever sides are cut and whether it is rational.
TEST(SurfacePiece, IsTheSameSurfaceOverItsBox) {
  const g::Surface plain(creased_patch());
  g::NurbsSurface rational = g::bspline_surface_to_nurbs(creased_patch());
  {
    auto grid = rational.control_points();
    for (auto& row : grid)
      for (std::size_t j = 0; j < row.size(); ++j) row[j] = row[j] * (1.0 + 0.25 * j);
    rational = g::NurbsSurface(rational.u_knot_vec(), rational.v_knot_vec(), std::move(grid));
  }
  const g::Surface weighted(rational);
  struct Box {
    double u0, u1, v0, v1;
  };
  for (const g::Surface* surface : {&plain, &weighted})
    for (const Box& b : {Box{0.1, 0.9, 0.05, 0.97}, Box{0, 0.4, 0.2, 1}, Box{0.4, 1, 0.5, 0.8}}) {
      SCOPED_TRACE(std::to_string(b.u0) + ".." + std::to_string(b.u1) + " x " +
                   std::to_string(b.v0) + ".." + std::to_string(b.v1));
      const std::optional<g::Surface> piece = surface_piece(*surface, b.u0, b.u1, b.v0, b.v1);
      ASSERT_TRUE(piece.has_value());
      const auto [u, v] = piece->parameter_range();
      EXPECT_EQ(u.first.value, b.u0);
      EXPECT_EQ(u.second.value, b.u1);
      EXPECT_EQ(v.first.value, b.v0);
      EXPECT_EQ(v.second.value, b.v1);
      for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
          const double s = b.u0 + (b.u1 - b.u0) * i / 10, t = b.v0 + (b.v1 - b.v0) * j / 10;
          EXPECT_LE(core::distance(piece->evaluate(s, t), surface->evaluate(s, t)), 1e-12);
        }
    }
}

}  // namespace
}  // namespace vantorel::kernel::io::save
