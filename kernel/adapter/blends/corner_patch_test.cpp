#include "kernel/adapter/blends/corner_patch.hpp"

#include <gtest/gtest.h>

#include "kernel/adapter/bodies/profile_edges.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

// The straight side p → q, left along `cross`.
PatchBoundary segment(const Point3& p, const Point3& q, const Vector3& cross) {
  PatchBoundary b;
  b.position = [p, q](double s) { return p + s * (q - p); };
  b.tangent = [p, q](double) { return q - p; };
  b.cross = [cross](double) { return cross; };
  return b;
}

// The sides of a square in the plane z = h, counter-clockwise from (0, 0),
// each left into the square.
std::array<PatchBoundary, 4> square(double h) {
  const Point3 a(0, 0, h), b(1, 0, h), c(1, 1, h), d(0, 1, h);
  return {segment(a, b, Vector3(0, 1, 0)), segment(b, c, Vector3(-1, 0, 0)),
          segment(c, d, Vector3(0, -1, 0)), segment(d, a, Vector3(1, 0, 0))};
}

const geometry::BsplineSurface<Point3>& spline_of(const geometry::Surface& s) {
  return std::get<geometry::BsplineSurface<Point3>>(s.kind);
}

TEST(CornerPatchSurface, PlaneSquareStaysInItsPlaneAndTakesItsSidesAsBoundary) {
  auto sides = square(2.0);
  auto made = corner_patch_surface(sides[0], sides[1], sides[2], sides[3]);
  ASSERT_TRUE(made.has_value()) << made.error();
  const auto& s = spline_of(made.value());
  EXPECT_EQ(s.n_u(), 17u);
  EXPECT_EQ(s.n_v(), 17u);
  const std::vector<double> knots{0, 0, 0, 0, 2.0 / 16, 3.0 / 16, 4.0 / 16, 5.0 / 16, 6.0 / 16,
                                  7.0 / 16, 8.0 / 16, 9.0 / 16, 10.0 / 16, 11.0 / 16, 12.0 / 16,
                                  13.0 / 16, 14.0 / 16, 1, 1, 1, 1};
  ASSERT_EQ(s.u_knot_vec().len(), knots.size());
  for (std::size_t k = 0; k < knots.size(); ++k) {
    EXPECT_NEAR(s.u_knot_vec()[k], knots[k], 1e-15);
    EXPECT_NEAR(s.v_knot_vec()[k], knots[k], 1e-15);
  }
  for (const auto& row : s.control_points())
    for (const Point3& p : row) EXPECT_NEAR(p.z, 2.0, 1e-12);
  for (int i = 0; i <= 16; ++i) {
    const double t = i / 16.0;
    // S(u, 0) = B0(u), S(1, v) = B1(v), S(u, 1) = B2(1 − u), S(0, v) = B3(1 − v).
    EXPECT_LT(core::distance(s.evaluate(t, 0.0), sides[0].position(t)), 1e-12);
    EXPECT_LT(core::distance(s.evaluate(1.0, t), sides[1].position(t)), 1e-12);
    EXPECT_LT(core::distance(s.evaluate(t, 1.0), sides[2].position(1.0 - t)), 1e-12);
    EXPECT_LT(core::distance(s.evaluate(0.0, t), sides[3].position(1.0 - t)), 1e-12);
  }
  // A square with equal tangents on opposite sides reproduces the bilinear map.
  EXPECT_LT(core::distance(s.evaluate(0.25, 0.75), Point3(0.25, 0.75, 2.0)), 1e-12);
}

TEST(CornerPatchSurface, CrossDerivativesFollowTheSidesDirections) {
  // Side B0 leaves the square level at its ends (along the crossing sides,
  // so the corner twists agree) and tilted upwards by 45° in its middle:
  // dS/dv along v = 0 follows it, scaled from the crossing sides' tangent
  // lengths (1).
  auto sides = square(0.0);
  const Vector3 tilt = core::normalize(Vector3(0, 1, 1));
  sides[0].cross = [](double s) { return core::normalize(Vector3(0, 1, std::pow(std::sin(3.141592653589793 * s), 2))); };
  auto made = corner_patch_surface(sides[0], sides[1], sides[2], sides[3]);
  ASSERT_TRUE(made.has_value()) << made.error();
  const auto& s = spline_of(made.value());
  const Vector3 dv = s.evaluate_derivative(0, 1, 0.5, 0.0);
  // The interpolated grid follows the blended patch's derivative to ~1.5 %.
  EXPECT_NEAR(core::magnitude(core::cross(dv, tilt)), 0.0, 0.03);
  EXPECT_NEAR(core::magnitude(dv), 1.0, 0.03);
}

TEST(CornerPatchSurface, AGridThatTurnsOverIsRefused) {
  // Sides crossing each other (a bow tie) turn part of the grid over.
  const Point3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
  auto made = corner_patch_surface(segment(a, b, Vector3(0, 1, 0)), segment(b, c, Vector3(-1, 0, 0)),
                                   segment(c, d, Vector3(0, -1, 0)), segment(d, a, Vector3(1, 0, 0)));
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "the corner patch folds over (blend size too large for this corner)");
}

TEST(DirectionTable, ReadsItsEndSamplesExactlyAndClampsOutside) {
  const DirectionTable table =
      DirectionTable::sample([](double s) { return Vector3(s * s, 1.0, 0.0); }, -1.0);
  EXPECT_EQ(table.samples[64], Vector3(-1.0, -1.0, -0.0));
  EXPECT_EQ(table.at(1.0), table.samples[64]);
  EXPECT_EQ(table.at(3.0), table.samples[64]);
  EXPECT_EQ(table.at(-1.0), table.samples[0]);
  // Linear between samples, not normalised again.
  const Vector3 mid = table.at(1.0 / 128.0);
  EXPECT_DOUBLE_EQ(mid.x, -(1.0 / 4096.0) / 2.0);
}

TEST(CrossDerivativeRibbon, EndsOnTheCrossingTangentsWithLengthsBlended) {
  const DirectionTable table = DirectionTable::sample([](double) { return Vector3(0, 1, 0); }, 1.0);
  const auto r = CrossDerivativeRibbon::make(table, Vector3(0, 2, 0), Vector3(1, 4, 0) * (4.0 / std::sqrt(17.0)));
  EXPECT_LT(core::magnitude(r.at(0.0) - Vector3(0, 2, 0)), 1e-15);
  EXPECT_LT(core::magnitude(r.at(1.0) - Vector3(1, 4, 0) * (4.0 / std::sqrt(17.0))), 1e-14);
  EXPECT_DOUBLE_EQ(core::magnitude(r.at(0.5)), 3.0);
}

TEST(PatchBoundaries, EdgeSpokeAndReversedBoundaries) {
  // An edge walked against its curve runs front to back over [0, 1].
  const Vertex p(Point3(0, 0, 0)), q(Point3(2, 0, 0));
  const Edge back = line_edge(p, q).inverse();
  const PatchBoundary e = edge_boundary(back, CrossRule{CrossRuleKind::kNormal, Vector3(0, 0, 1)});
  EXPECT_EQ(e.position(0.0), Point3(2, 0, 0));
  EXPECT_EQ(e.tangent(0.5), Vector3(-2, 0, 0));
  EXPECT_EQ(e.cross(0.5), Vector3(0, 1, 0));  // t × v, normalised
  const PatchBoundary fixed = edge_boundary(back, CrossRule{CrossRuleKind::kFixed, Vector3(0, 0, 3)});
  EXPECT_EQ(fixed.cross(0.1), Vector3(0, 0, 1));

  const geometry::Curve spoke(geometry::Line<Point3>{Point3(0, 0, 0), Point3(0, 0, 4)});
  const PatchBoundary sp = spoke_boundary(spoke, Vector3(1, 0, 0), Vector3(0, 1, 0), false);
  EXPECT_LT(core::magnitude(sp.cross(0.5) - core::normalize(Vector3(1, 1, 0))), 1e-15);
  const PatchBoundary rev = spoke_boundary(spoke, Vector3(1, 0, 0), Vector3(0, 1, 0), true);
  EXPECT_EQ(rev.position(0.25), Point3(0, 0, 3));
  EXPECT_EQ(rev.tangent(0.25), Vector3(0, 0, -4));
  EXPECT_EQ(rev.cross(0.0), Vector3(0, 1, 0));  // the cross direction keeps its sign
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
