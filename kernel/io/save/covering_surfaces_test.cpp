#include "kernel/io/save/covering_surfaces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using core::Vector4;

// An extended curve is the curve itself on the old range and the old end
// pieces' continuation past it, which is what the kernel evaluates there: a
// circle's arc stays on its circle, a cubic on its end polynomials.
TEST(ExtendedNurbsCurve, ContinuesTheEndPiecesExactly) {
  const g::NurbsCurve<Vector4> arc = g::unit_circle_arc(0.3, 1.9);
  std::vector<std::vector<Point3>> net{{{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 0, 2}, {5, 3, 1}}};
  const g::NurbsCurve<Vector4> cubic = g::bspline_curve_to_nurbs(
      g::BsplineCurve<Point3>(g::KnotVec::from_vec({0, 0, 0, 0, 0.4, 1, 1, 1, 1}), net[0]));
  for (const auto* curve : {&arc, &cubic}) {
    for (const auto& [lo, hi] :
         {std::pair{-0.3, 1.4}, std::pair{0.0, 1.25}, std::pair{-0.2, 1.0}}) {
      SCOPED_TRACE(std::to_string(curve->degree()) + " to " + std::to_string(lo) + ", " +
                   std::to_string(hi));
      const auto extended = extended_nurbs_curve(*curve, lo, hi);
      ASSERT_TRUE(extended.has_value());
      const auto [t0, t1] = extended->parameter_range();
      EXPECT_EQ(t0, lo);
      EXPECT_EQ(t1, hi);
      for (double t = lo; t <= hi + 1e-12; t += 0.01) {
        const Point3 p = extended->evaluate(t);
        EXPECT_LE(core::distance(p, curve->evaluate(t)), 1e-12) << t;
        if (curve == &arc) {
          EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12) << t;
        }
      }
    }
  }
  // A range inside the curve's is no extension.
  EXPECT_FALSE(extended_nurbs_curve(arc, 0.1, 0.9).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::io::save
