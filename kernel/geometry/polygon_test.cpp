#include "kernel/geometry/polygon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Vector2;

const std::vector<Point2> kSquareCcw = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::vector<Point2> kSquareCw = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

TEST(PolygonContainsPoint, EmptyAndSingleVertexPolygons) {
  EXPECT_FALSE(polygon_contains_point_2d({}, 0.0, 0.0));
  const std::vector<Point2> one = {{2.0, 3.0}};
  EXPECT_TRUE(polygon_contains_point_2d(one, 2.0, 3.0));
  EXPECT_TRUE(polygon_contains_point_2d(one, 2.0 + 9e-7, 3.0 - 9e-7));
  EXPECT_FALSE(polygon_contains_point_2d(one, 2.0 + 2e-6, 3.0));
  EXPECT_FALSE(polygon_contains_point_2d(one, 2.0, 3.0 - 2e-6));
}

TEST(PolygonContainsPoint, SquareInteriorExteriorAndBoundary) {
  struct Case {
    double x, y;
    bool ccw, cw;
  };
  const Case cases[] = {
      {0.5, 0.5, true, false},          // interior: only the counter-clockwise loop counts it
      {0.999, 0.001, true, false},      // interior near a corner
      {1.5, 0.5, false, false},         // exterior
      {-0.5, 0.5, false, false},        // exterior on the other side
      {0.5, -1e-3, false, false},       // just below an edge
      {1.0, 1.0 + 9e-7, true, true},    // within 1e-6 of a vertex
      {1.0 + 2e-6, 1.0, false, false},  // beyond the vertex tolerance, outside
      {1.0, 0.5, true, true},           // exactly on an edge
      {0.25, 1.0, true, true},          // exactly on another edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polygon_contains_point_2d(kSquareCcw, c.x, c.y), c.ccw) << c.x << ", " << c.y;
    EXPECT_EQ(polygon_contains_point_2d(kSquareCw, c.x, c.y), c.cw) << c.x << ", " << c.y;
  }
}

// The boundary band is measured along the ray: a point 5e-7 outside the edge
// x = 1 is on the boundary exactly when its ray reaches that edge's line
// within 1e-6, that is when the ray meets the edge at more than 30°.
TEST(PolygonContainsPoint, BoundaryBandIsMeasuredAlongTheRay) {
  int counted_on_boundary = 0;
  for (int k = 0; k < 40; ++k) {
    const double x = 1.0 + 5e-7;
    const double y = 0.05 + 0.0225 * k;
    const Vector2 d = polygon_test_ray_direction(x, y);
    const bool expected = 5e-7 / std::abs(d.x) <= 1e-6;
    counted_on_boundary += expected ? 1 : 0;
    EXPECT_EQ(polygon_contains_point_2d(kSquareCcw, x, y), expected) << y << " dx=" << d.x;
    EXPECT_TRUE(polygon_contains_point_2d(kSquareCcw, 1.0 - 5e-7, y)) << y;
  }
  // Both outcomes occur, so the table above really exercises the band.
  EXPECT_GT(counted_on_boundary, 0);
  EXPECT_LT(counted_on_boundary, 40);
}

// The ray's direction at the origin follows the hash's worked value 0.658763.
TEST(PolygonContainsPoint, RayDirectionIsTheFixedPointHash) {
  const double theta = 0.658763 * 2.0 * std::numbers::pi;
  const Vector2 d = polygon_test_ray_direction(0.0, 0.0);
  EXPECT_NEAR(d.x, std::cos(theta), 1e-5);
  EXPECT_NEAR(d.y, std::sin(theta), 1e-5);
  const Vector2 again = polygon_test_ray_direction(0.0, 0.0);
  EXPECT_EQ(d.x, again.x);
  EXPECT_EQ(d.y, again.y);
  const Vector2 other = polygon_test_ray_direction(0.25, 0.75);
  EXPECT_NEAR(std::hypot(other.x, other.y), 1.0, 1e-15);
}

// Winding number by summed angles, independent of any ray.
int winding_number(const std::vector<Point2>& poly, double x, double y) {
  double total = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point2& a = poly[i];
    const Point2& b = poly[(i + 1) % poly.size()];
    total += std::atan2(core::cross(a - Point2(x, y), b - Point2(x, y)),
                        core::dot(a - Point2(x, y), b - Point2(x, y)));
  }
  return static_cast<int>(std::lround(total / (2.0 * std::numbers::pi)));
}

double distance_to_boundary(const std::vector<Point2>& poly, double x, double y) {
  double best = INFINITY;
  const Point2 p(x, y);
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point2& a = poly[i];
    const Point2& b = poly[(i + 1) % poly.size()];
    const double t = std::clamp(core::dot(p - a, b - a) / core::magnitude2(b - a), 0.0, 1.0);
    best = std::min(best, core::distance(p, a + (b - a) * t));
  }
  return best;
}

TEST(PolygonContainsPoint, ConcavePolygonsAgreeWithTheWindingNumber) {
  // A comb with three teeth and a five-pointed star, both counter-clockwise.
  const std::vector<Point2> comb = {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1},
                                    {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  std::vector<Point2> star;
  for (int k = 0; k < 10; ++k) {
    const double r = k % 2 == 0 ? 2.0 : 0.8;
    const double a = k * std::numbers::pi / 5.0 + 0.1;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  for (const std::vector<Point2>* poly : {&comb, static_cast<const std::vector<Point2>*>(&star)}) {
    std::vector<Point2> reversed(poly->rbegin(), poly->rend());
    int inside = 0;
    for (int i = 0; i <= 60; ++i) {
      for (int j = 0; j <= 60; ++j) {
        const double x = -2.3 + i * 0.1234;
        const double y = -2.3 + j * 0.0987;
        if (distance_to_boundary(*poly, x, y) < 1e-3) continue;
        const bool expected = winding_number(*poly, x, y) == 1;
        inside += expected ? 1 : 0;
        ASSERT_EQ(polygon_contains_point_2d(*poly, x, y), expected) << x << ", " << y;
        ASSERT_FALSE(polygon_contains_point_2d(reversed, x, y)) << x << ", " << y;
      }
    }
    EXPECT_GT(inside, 100);
  }
}

// Polygons built in the frame of the ray from the origin: a·d + b·n with n the
// left normal of d. Points with b = 0 lie exactly on the ray's line.
class RayFramePolygon : public ::testing::Test {
 protected:
  Vector2 d = polygon_test_ray_direction(0.0, 0.0);
  Vector2 n{-d.y, d.x};
  std::vector<Point2> make(std::initializer_list<std::pair<double, double>> ab) const {
    std::vector<Point2> out;
    for (auto [a, b] : ab) out.push_back(Point2::from_vec(d * a + n * b));
    return out;
  }
};

TEST_F(RayFramePolygon, VertexOnTheRayWhereTheBoundaryCrossesCountsOnce) {
  const auto diamond = make({{2, 0}, {0, 2}, {-2, 0}, {0, -2}});
  EXPECT_TRUE(polygon_contains_point_2d(diamond, 0.0, 0.0));
  const std::vector<Point2> reversed(diamond.rbegin(), diamond.rend());
  EXPECT_FALSE(polygon_contains_point_2d(reversed, 0.0, 0.0));
}

TEST_F(RayFramePolygon, BoundaryTouchingTheRayAddsNothing) {
  struct Case {
    const char* name;
    std::vector<Point2> poly;
    bool contains;
  };
  const Case cases[] = {
      // Outside, the triangle touches the ray from the left at one vertex.
      {"left vertex touch", make({{2, 0}, {3, 1}, {1, 1}}), false},
      // Outside, the quad touches the ray from the left along a whole edge.
      {"left edge touch", make({{1, 0}, {2, 0}, {3, 1}, {0, 1}}), false},
      // Inside, a spike of the lower boundary touches the ray from the right.
      {"right vertex touch",
       make({{-1, -1}, {1, -1}, {2, 0}, {3, -1}, {4, -1}, {4, 2}, {-1, 2}}),
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(polygon_contains_point_2d(c.poly, 0.0, 0.0), c.contains) << c.name;
}

// A vertex exactly on the ray's line beside one a hair (1.4e-17) off it once
// made the exit crossing vanish: this point lies outside the triangle.
TEST(PolygonContainsPoint, VertexOnTheRayBesideANearlyOnOneKeepsTheExitCrossing) {
  const std::vector<Point2> triangle = {{-0.46656565445946663, 0.75111910786413527},
                                        {-1.2446286555814399, 3.3973120005258424},
                                        {-0.43313130891893326, 0.25223821572827065}};
  EXPECT_EQ(winding_number(triangle, -0.5, 1.25), 0);
  EXPECT_FALSE(polygon_contains_point_2d(triangle, -0.5, 1.25));
}

// Random polygons (self-intersecting ones included) whose vertices are drawn
// partly on the query point's ray line, ahead of the point and behind it,
// exactly as the rounded P + t·d gives them and nudged off it by a few
// 1e-17: the answer is a positive winding number. Edges lying along the ray
// are among them, which the boundary band must measure by their ends.
TEST(PolygonContainsPoint, VerticesOnTheRayAgreeWithTheWindingNumber) {
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  const auto uniform = [&](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
  };
  int checked = 0, inside = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const double x = uniform(-1, 1), y = uniform(-1, 1);
    const Vector2 d = polygon_test_ray_direction(x, y);
    const Vector2 n(-d.y, d.x);
    const Point2 p(x, y);
    std::vector<Point2> poly;
    const int count = 3 + static_cast<int>(uniform(0, 6));
    for (int k = 0; k < count; ++k) {
      const double kind = uniform(0, 1);
      const double t = uniform(-2, 2);
      if (kind < 0.4) {
        poly.push_back(p + d * t);
      } else if (kind < 0.6) {
        poly.push_back(p + d * t + n * (uniform(-3, 3) * 1e-17));
      } else {
        poly.push_back({uniform(-2, 2), uniform(-2, 2)});
      }
    }
    if (distance_to_boundary(poly, x, y) < 1e-4) continue;
    const bool expected = winding_number(poly, x, y) > 0;
    ++checked;
    inside += expected ? 1 : 0;
    ASSERT_EQ(polygon_contains_point_2d(poly, x, y), expected) << "trial " << trial;
  }
  EXPECT_GT(checked, 5000);
  EXPECT_GT(inside, 500);
}

TEST(PolygonContainsPoint, NonFiniteQueryIsNotContained) {
  EXPECT_FALSE(polygon_contains_point_2d(kSquareCcw, NAN, 0.5));
  EXPECT_FALSE(polygon_contains_point_2d(kSquareCcw, 0.5, INFINITY));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
