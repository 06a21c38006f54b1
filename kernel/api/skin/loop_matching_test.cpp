#include "kernel/api/skin/loop_matching.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::kernel::api::skin {
namespace {

constexpr double kPi = std::numbers::pi;

// A closed polygon of lines through the points.
Loop polygon(std::vector<Point3> points) {
  Loop loop;
  for (std::size_t i = 0; i < points.size(); ++i)
    loop.push_back(LineSegment{points[i], points[(i + 1) % points.size()]});
  return loop;
}

// A circle in the z = height plane as n equal arcs, starting on +x.
Loop circle(double radius, int n, double height = 0.0) {
  auto at = [&](double phi) {
    return Point3(radius * std::cos(phi), radius * std::sin(phi), height);
  };
  Loop loop;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n, b = 2 * kPi * (k + 1) / n;
    loop.push_back(ArcSegment{at(a), at((a + b) / 2), at(b)});
  }
  return loop;
}

// Loops whose vertices sit at the given fractions (an n-gon's vertices need
// not be equally spaced: the fractions are what clustering sees).
std::vector<std::vector<double>> fractions(std::initializer_list<std::vector<double>> lists) {
  return lists;
}

TEST(ClusterVertexFractions, ClustersByWindowFromTheFirstFractionAndOneVertexPerLoop) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> input;
    std::vector<double> means;
  };
  const Case cases[] = {
      {"nearby vertices of two loops share a cluster",
       fractions({{0, 0.30000}, {0, 0.30005}}),
       {0, 0.300025}},
      {"two vertices of one loop never share one",
       fractions({{0, 0.4, 0.40005}}),
       {0, 0.4, 0.40005}},
      {"the window is measured from the first fraction",
       fractions({{0, 0.5}, {0, 0.50008}, {0, 0.50015}}),
       {0, 0.50004, 0.50015}},
  };
  for (const Case& c : cases) {
    const VertexClusters clusters = cluster_vertex_fractions(c.input);
    ASSERT_EQ(clusters.means.size(), c.means.size()) << c.what;
    for (std::size_t i = 0; i < c.means.size(); ++i)
      EXPECT_NEAR(clusters.means[i], c.means[i], 1e-15) << c.what;
    for (const auto& per_loop : clusters.vertex_cluster) {
      EXPECT_EQ(per_loop[0], 0u) << c.what;
      for (std::size_t v = 1; v < per_loop.size(); ++v) EXPECT_LT(per_loop[v - 1], per_loop[v]);
    }
  }
}

TEST(ResampleLoopsAtClusters, TriangleAndSquaresShareSixSegments) {
  const Loop triangle =
      polygon({{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}});
  const Loop square = polygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
  const std::vector<Loop> loops{triangle, square, square};
  const VertexClusters clusters = cluster_vertex_fractions(loop_vertex_fractions(loops));
  ASSERT_EQ(clusters.means.size(), 6u);
  const double expected[] = {0, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(clusters.means[i], expected[i], 1e-12);

  auto resampled = resample_loops_at_clusters(loops);
  ASSERT_TRUE(resampled) << resampled.error();
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const Loop& loop = (*resampled)[l];
    ASSERT_EQ(loop.size(), 6u);
    // Same shape: the pieces chain and add up to the original length.
    double length = 0.0, original = 0.0;
    for (const Segment3& s : loop) length += segment_length(s);
    for (const Segment3& s : loops[l]) original += segment_length(s);
    EXPECT_NEAR(length, original, 1e-12);
    for (std::size_t j = 0; j < 6; ++j) {
      const Point3 end = segment_point_at(loop[j], 1.0);
      const Point3 next = segment_point_at(loop[(j + 1) % 6], 0.0);
      EXPECT_NEAR(core::distance(end, next), 0.0, 1e-12);
    }
    // Segment j covers the same fraction on every loop.
    const auto f = loop_vertex_fractions({loop})[0];
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(f[j], expected[j], 1e-9) << l << " " << j;
  }
}

TEST(LoopsAreSmooth, CirclesAreCornersAreNot) {
  EXPECT_TRUE(loops_are_smooth({circle(1, 4), circle(2, 5, 3)}));
  EXPECT_FALSE(loops_are_smooth({circle(1, 4), polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})}));
  EXPECT_FALSE(loops_have_cubics({circle(1, 4)}));
  EXPECT_TRUE(loops_have_cubics({{CubicSegment{{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}},
                                  LineSegment{{3, 0, 0}, {0, 0, 0}}}}));
}

TEST(RefitLoopsWithBiarcs, FourAndFiveArcCirclesGetOneEvenStructure) {
  const std::vector<Loop> loops{circle(1, 4), circle(2, 5, 3)};
  const auto clusters = cluster_vertex_fractions(loop_vertex_fractions(loops));
  EXPECT_EQ(clusters.means.size(), 8u);
  auto refit = refit_loops_with_biarcs(loops);
  ASSERT_TRUE(refit);
  ASSERT_EQ((*refit)[0].size(), (*refit)[1].size());
  EXPECT_EQ((*refit)[0].size() % 2, 0u);
  EXPECT_LE((*refit)[0].size(), 8u * 5u);
  // The arcs stay on the circles, and piece k covers the same fractions.
  for (std::size_t l = 0; l < 2; ++l) {
    const double radius = l == 0 ? 1.0 : 2.0;
    for (const Segment3& s : (*refit)[l])
      for (double t : {0.0, 0.3, 0.7}) {
        const Point3 p = segment_point_at(s, t);
        EXPECT_NEAR(std::hypot(p.x, p.y), radius, 1e-9);
      }
  }
  const auto f0 = loop_vertex_fractions({(*refit)[0]})[0];
  const auto f1 = loop_vertex_fractions({(*refit)[1]})[0];
  for (std::size_t j = 0; j < f0.size(); j += 2) EXPECT_NEAR(f0[j], f1[j], 1e-9);
}

TEST(RefitLoopsWithBiarcs, ASquareCannotBeFitted) {
  // Corners never fit within the tolerance; the refit gives nothing (the
  // loft then resamples) instead of running without bound.
  EXPECT_FALSE(refit_loops_with_biarcs({polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})}));
}

TEST(BiarcPieces, ArcFromPointTangentAndDistances) {
  // B on the tangent line: a line.
  EXPECT_TRUE(std::holds_alternative<LineSegment>(
      arc_from_point_tangent({0, 0, 0}, {1, 0, 0}, {3, 0, 0})));
  // B ahead: the short quarter arc; B behind: the long arc.
  const auto ahead =
      std::get<ArcSegment>(arc_from_point_tangent({1, 0, 0}, {0, 1, 0}, {0, 1, 0}));
  EXPECT_NEAR(segment_length(ahead), kPi / 2, 1e-12);
  const auto behind =
      std::get<ArcSegment>(arc_from_point_tangent({1, 0, 0}, {0, -1, 0}, {0, 1, 0}));
  EXPECT_NEAR(segment_length(behind), 1.5 * kPi, 1e-12);

  const double r = std::sqrt(0.5) * 2;
  const Segment3 quarter = ArcSegment{{2, 0, 0}, {r, r, 0}, {0, 2, 0}};
  EXPECT_NEAR(distance_to_segment({0, 0, 0}, quarter), 2.0, 1e-12);
  EXPECT_NEAR(distance_to_segment({0, -1, 0}, quarter), std::sqrt(5.0), 1e-12);  // nearer end (2,0,0)
  EXPECT_NEAR(distance_to_segment({1, 1, 1}, quarter),
              std::sqrt(1 + (2 - std::sqrt(2.0)) * (2 - std::sqrt(2.0))), 1e-12);
  EXPECT_NEAR(distance_to_segment({5, 1, 0}, LineSegment{{0, 0, 0}, {2, 0, 0}}),
              std::sqrt(10.0), 1e-12);
}

TEST(BiarcPieces, ParallelTangents) {
  // Vertex 0 runs along +x; so does the stretch (-5, 1) → (-3, 1), which lies
  // behind it: with parallel tangents the chord runs against them.
  const Loop loop = polygon({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}, {-5, 3, 0}, {-5, 1, 0},
                             {-3, 1, 0}, {-3, 0.5, 0}});
  std::vector<double> c{0};
  for (const Segment3& s : loop) c.push_back(c.back() + segment_length(s));
  const double behind = (c[4] + 1.0) / c.back();
  const auto [p, t] = point_and_tangent_at_fraction(loop, c, behind);
  EXPECT_NEAR(core::distance(p, {-4, 1, 0}), 0.0, 1e-12);
  EXPECT_EQ(t, Vector3(1, 0, 0));
  EXPECT_FALSE(fit_biarc_piece(loop, c, 0.0, behind));
  // Ahead on the same straight: two straight halves covering the chord.
  const auto straight = fit_biarc_piece(loop, c, 0.0, 0.5 / c.back());
  ASSERT_TRUE(straight);
  EXPECT_NEAR(segment_length(straight->first) + segment_length(straight->second), 0.5, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
