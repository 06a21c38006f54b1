#pragma once
// The plain scan that the NURBS presearch must answer as, and two looks
// into its sampling (for tests; the two are defined in nurbs_surface.cpp).
#include <cstddef>
#include <limits>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry::testing {

// The 51 × 51 points the presearch samples for the box, u outer and v
// inner, sampled afresh (the thread's basis tables may answer, the store of
// grids does not).
std::vector<core::Point3> sampled_presearch_grid(const NurbsSurface& s, double u_min, double u_max, double v_min,
                                                 double v_max);
// How many sampled grids the process-wide store keeps.
std::size_t stored_presearch_grid_count();
// How many basis tables this thread keeps for the presearch's sampling.
std::size_t remembered_basis_table_count();

// The node a plain scan of the presearch's 51 × 51 grid takes: u outer, v
// inner, a later node only when strictly nearer, (0, 0) when none is finite.
inline core::Point2 plainly_scanned_node(const NurbsSurface& s, const core::Point3& p, double u0, double u1,
                                         double v0, double v1) {
  core::Point2 best(0, 0);
  double best_score = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= 50; ++j) {
      const double u = (i / 50.0) * u1 + (1.0 - i / 50.0) * u0;
      const double v = (j / 50.0) * v1 + (1.0 - j / 50.0) * v0;
      const double score = core::distance2(core::to_point(s.homogeneous_derivative(0, 0, u, v)), p);
      if (score < best_score) {
        best_score = score;
        best = core::Point2(u, v);
      }
    }
  return best;
}

}  // namespace vantorel::kernel::geometry::testing
