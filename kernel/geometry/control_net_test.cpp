/*
 * Builds small curves and surfaces with known corners, wraps them in the general Curve and Surface
 * types, and checks the box or its absence, so the choice by kind is exercised together with the
 * fold beneath it.
 */
#include "kernel/geometry/control_net.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector4;

TEST(ControlNetBounds, BoxesTheNetAndRefusesWhatCannotBeBoxed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto curve = [](std::vector<Vector4> net) {
    return Curve(NurbsCurve<Vector4>(KnotVec::bezier_knots(2), std::move(net)));
  };
  // A weight of 2 at (1, 4, 0)·2: the point the net holds is (1, 4, 0).
  const std::optional<NetBox> nurbs =
      control_net_bounds(curve({{0, 0, 0, 1}, {2, 8, 0, 2}, {3, -1, 5, 1}}));
  ASSERT_TRUE(nurbs);
  EXPECT_EQ(nurbs->first, Point3(0, -1, 0));
  EXPECT_EQ(nurbs->second, Point3(3, 4, 5));
  // Each refused net is bad only in its middle point, so a good first point must not leave a
  // partial box behind: a zero weight, a negative weight, then a NaN coordinate under a good
  // weight.
  EXPECT_FALSE(control_net_bounds(curve({{0, 0, 0, 1}, {2, 8, 0, 0}, {3, -1, 5, 1}})));
  EXPECT_FALSE(control_net_bounds(curve({{0, 0, 0, 1}, {2, 8, 0, -1}, {3, -1, 5, 1}})));
  EXPECT_FALSE(control_net_bounds(curve({{0, 0, 0, 1}, {nan, 8, 0, 1}, {3, -1, 5, 1}})));

  const std::optional<NetBox> line =
      control_net_bounds(Curve(Line<Point3>{Point3(1, 5, 2), Point3(-1, 0, 3)}));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->first, Point3(-1, 0, 2));
  EXPECT_EQ(line->second, Point3(1, 5, 3));

  // The −7 sits in the last point of the last row, so the box is right only when every row is
  // read.
  const Surface patch(BsplineSurface<Point3>(
      KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
      {{Point3(0, 0, 0), Point3(0, 1, 0)}, {Point3(1, 0, 0), Point3(1, 1, -7)}}));
  const std::optional<NetBox> surface = control_net_bounds(patch);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->first, Point3(0, 0, -7));
  EXPECT_EQ(surface->second, Point3(1, 1, 0));
  EXPECT_FALSE(
      control_net_bounds(Surface(Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)})));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
