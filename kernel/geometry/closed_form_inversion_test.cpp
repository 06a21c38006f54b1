/*
 * Builds surfaces whose parameters are known by construction, takes points from them and compares
 * the (u, v) that comes back. Bilinear patches serve the parallelogram tests, first polynomial and
 * then rational with one weight throughout. A swept half circle is first recognised by
 * analytic_surface_from_nurbs, so the sweep test gets its frames from a real Extrusion. Each test
 * also passes in points or frames that must give nothing.
 */
#include "kernel/geometry/closed_form_inversion.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <variant>
#include <vector>

#include "kernel/geometry/analytic_surface.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bilinear patch o + α·a + β·b with u over u_range and v over v_range.
BsplineSurface<Point3> bilinear(const Point3& o, const Vector3& a, const Vector3& b,
                                std::pair<double, double> ur, std::pair<double, double> vr) {
  // Two knots at each end and two control points per direction make the patch linear in u and in
  // v. The outer index of the control points runs along u, so stepping to the second row adds a,
  // and stepping within a row adds b; a transposed grid would exchange the two parameters.
  return BsplineSurface<Point3>(KnotVec::from_vec({ur.first, ur.first, ur.second, ur.second}),
                                KnotVec::from_vec({vr.first, vr.first, vr.second, vr.second}),
                                {{o, o + b}, {o + a, o + a + b}});
}

// A weight common to all control points cancels in the rational division, so the patch keeps its
// shape and its parameters, and the same frame describes it.
NurbsSurface rational(const BsplineSurface<Point3>& s, double w) {
  std::vector<std::vector<Vector4>> rows;
  for (const auto& row : s.control_points()) {
    rows.emplace_back();
    for (const Point3& p : row) rows.back().push_back(core::to_homogeneous(p, w));
  }
  return NurbsSurface(s.u_knot_vec(), s.v_knot_vec(), rows);
}

TEST(PlanarPatchParameter, CornersMapToRangeEndsAndPointsOffThePatchAreRefused) {
  const Point3 o(1, 2, 3);
  // Here a·b = 1, so the mixed Gram entry takes part in the result; perpendicular edges would hide
  // an error in it.
  const Vector3 a(2, 0, 0.5), b(0.5, 3, 0);  // skewed edges
  const std::pair<double, double> ur{2, 5}, vr{-1, 1};
  const auto patch = bilinear(o, a, b, ur, vr);
  const auto frame = ParallelogramFrame::from_edges(o, a, b, ur, vr);

  const auto at_origin = planar_patch_parameter(frame, patch, o);
  ASSERT_TRUE(at_origin);
  // Exact equality holds because h is zero at the origin: alpha and beta are 0 and the range
  // starts come back unrounded.
  EXPECT_EQ(*at_origin, Point2(2, -1));
  const auto at_far = planar_patch_parameter(frame, patch, o + a + b);
  ASSERT_TRUE(at_far);
  EXPECT_NEAR(at_far->x, 5.0, 1e-14);
  EXPECT_NEAR(at_far->y, 1.0, 1e-14);
  // The foot of the lifted point, at alpha 0.3 and beta 0.6, lies inside the patch, so only the
  // comparison of points can refuse it.
  const Vector3 up = normalize(cross(a, b));
  EXPECT_FALSE(planar_patch_parameter(frame, patch, o + a * 0.3 + b * 0.6 + up * 1e-3));
}

TEST(ParallelogramSurfaceParameter, InvertsTheRationalPatchAndChecksTheResult) {
  const Point3 o(0, 0, 0);
  const Vector3 a(2, 0, 0), b(0, 3, 0);
  const auto frame = ParallelogramFrame::from_edges(o, a, b, {0, 1}, {0, 1});
  const NurbsSurface patch = rational(bilinear(o, a, b, {0, 1}, {0, 1}), 2.0);

  const auto found = parallelogram_surface_point_parameter(frame, patch, {1, 1.5, 0});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, Point2(0.5, 0.5));
  // The height 2e-6 is just over the tolerance of 1e-6, while the computed parameters are still
  // (0.5, 0.5).
  EXPECT_FALSE(parallelogram_surface_point_parameter(frame, patch, {1, 1.5, 2e-6}));
  EXPECT_FALSE(parallelogram_surface_point_parameter(frame, patch, {kNaN, 1.5, 0}));

  // Parallel edges give a zero determinant: infinite parameters never verify.
  const auto flat = ParallelogramFrame::from_edges(o, a, a * 2.0, {0, 1}, {0, 1});
  // The entries are 4, 8 and 16, so det = 4·16 − 8·8 is exactly 0. For the point (1, 0, 0), which
  // does lie on the patch, the numerator of alpha is 16·2 − 8·4 = 0 as well, and 0/0 gives NaN.
  EXPECT_EQ(flat.det, 0.0);
  EXPECT_FALSE(parallelogram_surface_point_parameter(flat, patch, {1, 0, 0}));
}

// A rational half circle swept along (0.5, 0, 2) over v in [1, 3].
NurbsSurface swept_arc() {
  const auto arc = unit_circle_arc(0.0, std::numbers::pi);
  const Vector3 d(0.5, 0, 2);
  std::vector<std::vector<Vector4>> rows;
  // Homogeneous coordinates carry the weight, so a shift by d in space needs d·w here, with the
  // weight itself left alone. At w = 0.5 the amount added is (0.25, 0, 1, 0), which after division
  // by 0.5 is d again.
  for (const Vector4& h : arc.control_points())
    rows.push_back({h, h + Vector4(d.x, d.y, d.z, 0) * h.w});
  return NurbsSurface(arc.knot_vec(), KnotVec::from_vec({1, 1, 3, 3}), rows);
}

SweepFrame frame_of(const Extrusion& e, double fixed) {
  const Point3 origin = e.curve.evaluate(fixed);
  // Initialised by position, so the order must follow the fields of SweepFrame. The last three are
  // all doubles, and exchanging them would still compile.
  return SweepFrame{origin,
                    e.vector,
                    dot(e.vector, e.vector),
                    e.swapped,
                    e.orientation,
                    e.sweep_range.first,
                    e.sweep_range.second,
                    fixed};
}

TEST(ExtrudedSurfaceParameter, MapsTheSweepOntoItsParameterEitherWay) {
  for (const bool swap : {false, true}) {
    NurbsSurface s = swept_arc();
    // Exchanging the axes moves the sweep from v to u, which the recognised Extrusion must report
    // through its `swapped` flag.
    if (swap) s.swap_axes();
    const auto analytic = analytic_surface_from_nurbs(s);
    ASSERT_TRUE(analytic && std::holds_alternative<Extrusion>(*analytic)) << swap;
    const auto& e = std::get<Extrusion>(*analytic);
    ASSERT_EQ(e.swapped, swap);
    const double f = 0.3;
    const SweepFrame frame = frame_of(e, f);
    const auto at_start = extruded_surface_point_parameter(frame, s, frame.origin);
    const auto at_end = extruded_surface_point_parameter(frame, s, frame.origin + e.vector);
    const auto inside = extruded_surface_point_parameter(frame, s, frame.origin + e.vector * 0.25);
    ASSERT_TRUE(at_start && at_end && inside) << swap;
    const Point2 expected_start = swap ? Point2(1, f) : Point2(f, 1);
    const Point2 expected_end = swap ? Point2(3, f) : Point2(f, 3);
    const Point2 expected_inside = swap ? Point2(1.5, f) : Point2(f, 1.5);
    // The start compares exactly because its projection is 0; the other two points go through a
    // rounded quotient and get a tolerance.
    EXPECT_EQ(*at_start, expected_start);
    for (const auto& [got, want] :
         {std::pair{*at_end, expected_end}, std::pair{*inside, expected_inside}}) {
      EXPECT_NEAR(got.x, want.x, 1e-14) << swap;
      EXPECT_NEAR(got.y, want.y, 1e-14) << swap;
    }

    // Off the surface, and flags naming both directions or neither.
    EXPECT_FALSE(extruded_surface_point_parameter(frame, s, frame.origin + Vector3(0, 1e-3, 0)));
    // The point is the one accepted above as at_start, so a refusal here can come only from the
    // flags.
    for (const bool both : {true, false}) {
      SweepFrame odd = frame;
      odd.swapped = both;
      odd.orientation = both;
      EXPECT_FALSE(extruded_surface_point_parameter(odd, s, frame.origin));
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
