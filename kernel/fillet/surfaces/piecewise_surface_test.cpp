/*
 * Skins surfaces through the ball contact sections of a right-angle edge and compares them with
 * shapes known in closed form. The fixture samples the sections along the edge, and the tests hand
 * them with the floor and wall to the skin functions, through a profile variant or by the function
 * for one profile. Points are then evaluated at the v of a section or between sections. Other
 * tests pin down the v knots after pieces are joined, and the inputs for which no surface may come
 * back.
 */
#include "kernel/fillet/surfaces/piecewise_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/fillet/surfaces/testing/surface_test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using geometry::KnotVec;
using testing::bicubic_floor;
using testing::distance_from_axis;
using testing::RightAngleEdge;

constexpr double kRadius = 0.5;

// Members are initialised in the order of declaration, and sections is sampled from edge, so edge
// has to stay declared first.
struct PiecewiseSurfaceTest : ::testing::Test {
  RightAngleEdge edge;
  std::vector<BallContact> sections = edge.sections(4, kRadius);  // 5 sections
  // The v at which section k is met: with 5 sections, v_of(2) is 2 / 4 = 0.5. At least two
  // sections are needed, since one would make the divisor 0.
  double v_of(std::size_t k) const { return static_cast<double>(k) / (sections.size() - 1); }
};

TEST_F(PiecewiseSurfaceTest, EveryProfileStartsOnFaceZeroAndEndsOnFaceOneAtEverySection) {
  // Three control points and six knots make this a quadratic: 6 − 3 − 1 = 2.
  const CustomProfile bulge{{0, 0, 0, 1, 1, 1}, {{0, 0}, {0.5, 1}, {1, 0}}};
  const BlendProfile profiles[] = {CircularProfile{}, ChamferProfile{}, RidgeProfile{}, bulge};
  // Expected control rows across the blend, in the order of profiles: six for the circular arc,
  // two for the straight chamfer, three for the ridge, and one per control point of the custom
  // profile. Both arrays and the loop bound change together.
  const std::size_t rows[] = {6, 2, 3, 3};
  for (std::size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const auto surface = skin_profile_surface(sections, edge.floor, edge.wall, profiles[p]);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->n_u(), rows[p]);
    EXPECT_EQ(surface->v_degree(), 2u);  // u degree + v degree of a plane patch
    const auto [u_range, v_range] = surface->parameter_range();
    EXPECT_EQ(u_range, (std::pair{0.0, 1.0}));
    EXPECT_EQ(v_range, (std::pair{0.0, 1.0}));
    for (std::size_t k = 0; k < sections.size(); ++k) {
      EXPECT_LT(core::distance(surface->evaluate(0.0, v_of(k)), sections[k].point0), 1e-12);
      EXPECT_LT(core::distance(surface->evaluate(1.0, v_of(k)), sections[k].point1), 1e-12);
    }
    // Between sections the contact lines stay on the planes.
    for (int i = 0; i <= 40; ++i) {
      // The floor is z = 0 and the wall is x = 0, so one coordinate is enough to tell whether a
      // contact line has left its plane.
      EXPECT_NEAR(surface->evaluate(0.0, i / 40.0).z, 0.0, 1e-12);
      EXPECT_NEAR(surface->evaluate(1.0, i / 40.0).x, 0.0, 1e-12);
    }
  }
}

TEST_F(PiecewiseSurfaceTest, CrossSectionsFollowTheProfile) {
  const auto circular = skin_circular_surface(sections, edge.floor, edge.wall);
  const auto ridge = skin_ridge_surface(sections, edge.floor, edge.wall);
  const auto chamfer = skin_chamfer_surface(sections, edge.floor, edge.wall);
  const auto custom = skin_custom_surface(sections, edge.floor, edge.wall,
                                          {{0, 0, 0, 1, 1, 1}, {{0, 0}, {0.5, 1}, {1, 0}}});
  ASSERT_TRUE(circular && ridge && chamfer && custom);
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      const double u = i / 10.0, v = j / 10.0;
      // The rolling ball's centre runs along x = z = r, so a point of the circular blend is r =
      // 0.5 away from that line whatever u and v are.
      EXPECT_NEAR(distance_from_axis(circular->evaluate(u, v), kRadius), kRadius, 1e-12);
      // The chamfer is the straight chord x + z = r.
      const Point3 c = chamfer->evaluate(u, v);
      EXPECT_NEAR(c.x + c.z, kRadius, 1e-12);
    }
  const Point3 toward = sections[2].toward_point;
  // The ridge passes through the middle point itself at u = 1/2, whereas the custom quadratic
  // below is only drawn toward it.
  EXPECT_LT(core::distance(ridge->evaluate(0.5, v_of(2)), toward), 1e-12);
  // The custom quadratic with its middle control point at the middle point:
  // at u = 1/2 it is (P + 2·M + Q)/4.
  const Point3 expected = Point3::from_vec(
      (sections[2].point0.to_vec() + toward.to_vec() * 2.0 + sections[2].point1.to_vec()) / 4.0);
  EXPECT_LT(core::distance(custom->evaluate(0.5, v_of(2)), expected), 1e-12);
}

TEST_F(PiecewiseSurfaceTest, TwoSectionsMakeOnePieceWithoutInteriorKnots) {
  const std::vector<BallContact> two(sections.begin(), sections.begin() + 2);
  const auto surface = skin_chamfer_surface(two, edge.floor, edge.wall);
  ASSERT_TRUE(surface);
  // Two sections span a single piece, so the quadratic knots are just 0 and 1, three times each; a
  // further section would add a knot between them.
  EXPECT_EQ(surface->v_knot_vec(), KnotVec::bezier_knots(2));
}

TEST_F(PiecewiseSurfaceTest, LowerFaceDegreeIsRaisedAndJoinsAreMerged) {
  // Face 0 of degrees (3, 3) gives contact pieces of degree 6; face 1's
  // pieces of degree 2 are raised to 6. Three sections, one join.
  RightAngleEdge cubic;
  // sections() reads the floor member when it is called, so the floor has to be swapped before the
  // sampling below.
  cubic.floor = bicubic_floor();
  const std::vector<BallContact> three = cubic.sections(2, kRadius);
  const auto surface = skin_ridge_surface(three, cubic.floor, cubic.wall);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->v_degree(), 6u);
  // A merged join keeps 0.5 six times, equal to the degree. That makes 7 + 6 + 7 = 20 knots and 20
  // − 6 − 1 = 13 control points per row: two pieces of 7 that share one. Without the merge 0.5
  // would appear seven times.
  std::vector<double> v(7, 0.0);
  v.insert(v.end(), 6, 0.5);
  v.insert(v.end(), 7, 1.0);
  EXPECT_EQ(surface->v_knot_vec().as_slice(), v);
  EXPECT_LT(core::distance(surface->evaluate(0.0, 0.5), three[1].point0), 1e-12);
}

TEST_F(PiecewiseSurfaceTest, RefusalsGiveNoSurface) {
  const std::vector<BallContact> one(sections.begin(), sections.begin() + 1);
  EXPECT_FALSE(skin_circular_surface(one, edge.floor, edge.wall));
  EXPECT_FALSE(skin_chamfer_surface({}, edge.floor, edge.wall));
  const CustomProfile bad[] = {
      {{0, 0, 1}, {{0, 0}, {0.5, 1}, {1, 0}}},                    // knots too short
      {{0, 0, 0, 1e-7, 1e-7, 1e-7}, {{0, 0}, {0.5, 1}, {1, 0}}},  // zero range
      {{1, 0, 0, 1, 1, 1}, {{0, 0}, {0.5, 1}, {1, 0}}},           // not sorted
      {{0, 0, 0, 1, 1, 1}, {}},                                   // no points
  };
  for (const CustomProfile& profile : bad)
    EXPECT_FALSE(skin_custom_surface(sections, edge.floor, edge.wall, profile));
  std::vector<BallContact> lost = sections;
  // Only one coordinate of one section is spoilt; that must be enough to refuse the whole surface.
  lost[2].uv1.y = std::nan("");
  EXPECT_FALSE(skin_chamfer_surface(lost, edge.floor, edge.wall));
  // A middle point on the chord leaves the arc's three points collinear.
  std::vector<BallContact> flat = sections;
  flat[1].toward_point = core::midpoint(flat[1].point0, flat[1].point1);
  EXPECT_FALSE(skin_circular_surface(flat, edge.floor, edge.wall));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
