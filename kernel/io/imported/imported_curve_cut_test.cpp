// Splitting imported B-spline curves whose knots lie closer together than
// the knot tolerance: the file's curve passes the import checks, converts,
// and must split at, beside and between those knots without reading outside
// its control points.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/imported/step_conversion.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
using core::Point3;

TEST(ImportedCurveCut, CloseKnotsSplitIntoTwoSoundParts) {
  const std::vector<Point3> points = {Point3(0, 0, 0), Point3(1, 2, 0), Point3(2, -1, 1),
                                      Point3(3, 0, 2), Point3(4, 1, 0)};
  const g::step_geometry::Curve imported(g::BsplineCurve<Point3>(
      g::KnotVec::from_vec({-10, 0, 1e-7, 2e-7, 3e-7, 1, 2, 3, 4}), points));
  ASSERT_EQ(check_step_curve(imported), std::nullopt);
  const auto converted = try_curve_from_step(imported);
  ASSERT_TRUE(converted.has_value());

  for (const double t : {0.0, 5e-8, 1e-7, 1.5e-7, 3e-7, 3.5e-7, 0.5}) {
    SCOPED_TRACE(t);
    g::Curve head = converted.value();
    const g::Curve tail = topology::split_off(head, t);
    const auto& h = std::get<g::BsplineCurve<Point3>>(head.kind);
    const auto& r = std::get<g::BsplineCurve<Point3>>(tail.kind);
    EXPECT_FALSE(h.control_points().empty());
    EXPECT_FALSE(r.control_points().empty());
    EXPECT_EQ(h.knot_vec().len(), h.control_points().size() + 4);
    EXPECT_EQ(r.knot_vec().len(), r.control_points().size() + 4);
    EXPECT_EQ(h.knot_vec().back(), r.knot_vec().front());
    // The parts meet: the head ends and the tail starts at the curve's value.
    const Point3 at = std::get<g::BsplineCurve<Point3>>(converted.value().kind)
                          .evaluate(r.knot_vec().front());
    EXPECT_LE(core::distance2(h.control_points().back(), at), 1e-18);
    EXPECT_LE(core::distance2(r.control_points().front(), at), 1e-18);
  }
}

}  // namespace
}  // namespace vantorel::kernel::io
