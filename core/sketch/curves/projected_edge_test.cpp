/*
 * Runs distance_to_projected_edge over a table of polylines, bare ends, repeated samples and NaN
 * coordinates.
 */
#include "core/sketch/curves/projected_edge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantorel::core::sketch {
namespace {

TEST(DistanceToProjectedEdge, PolylineSegmentsOrElseTheEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    ModelPoint point;
    std::vector<ModelPoint> polyline;
    ModelPoint start, end;
    double expected;
  };
  // In "beyond the end", t = 1.3 is clamped to 1, giving √(3² + 4²) = 5. In "ends only" the chord
  // would be 3 away, so √34 shows that just the ends are used.
  const Case cases[] = {
      // No polyline: the nearer end, not the chord between the ends.
      {"ends only", {5, 3, 0}, {}, {0, 0, 0}, {10, 0, 0}, std::sqrt(34.0)},
      {"NaN end", {1, 0, 0}, {}, {0, 0, 0}, {nan, 0, 0}, 1.0},
      {"one sample", {0, 0, 2}, {{7, 7, 7}}, {0, 0, 0}, {9, 0, 0}, 2.0},
      {"inside a segment", {5, 3, 0}, {{0, 0, 0}, {10, 0, 0}}, {0, 0, 0}, {10, 0, 0}, 3.0},
      {"beyond the end", {13, 4, 0}, {{0, 0, 0}, {10, 0, 0}}, {0, 0, 0}, {10, 0, 0}, 5.0},
      {"repeated sample", {1, 1, 0}, {{0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {0, 0, 0}, std::sqrt(2.0)},
      {"nearest of two", {10, 5, 0}, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {0, 0, 0}, {10, 10, 0}, 0.0},
      {"NaN segment skipped", {0, 1, 0}, {{nan, 0, 0}, {0, 0, 0}, {4, 0, 0}}, {0, 0, 0}, {4, 0, 0}, 1.0},
  };
  for (const Case& c : cases) {
    // NaN equals nothing, so a NaN result would fail here too; the label names the failing case.
    EXPECT_DOUBLE_EQ(distance_to_projected_edge(c.point, c.polyline, c.start, c.end), c.expected) << c.what;
  }
  // No segment gives a comparable distance, so the initial infinity is returned.
  const std::vector<ModelPoint> all_nan{{nan, 0, 0}, {nan, 0, 0}};
  EXPECT_EQ(distance_to_projected_edge({0, 0, 0}, all_nan, {0, 0, 0}, {0, 0, 0}),
            std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace vantorel::core::sketch
