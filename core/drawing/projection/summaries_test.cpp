#include "core/drawing/projection/summaries.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::core::drawing::projection {
namespace {

const ViewFrame kTop{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
const ViewFrame kFront{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};

ProbedEdge edge(std::string id, EdgeShape shape, std::vector<Point3> points, double depth = 0.0) {
  ProbedEdge e;
  e.id = std::move(id);
  e.shape = shape;
  e.points = points;
  e.probes = points;
  e.mean_depth = depth;
  return e;
}

// A circle of radius r around (cx, cy) at height z, from angle a0 to a1.
ProbedEdge rim(std::string id, double cx, double cy, double r, double z, double a0, double a1) {
  std::vector<Point3> points;
  for (int k = 0; k <= 32; ++k) {
    const double a = a0 + (a1 - a0) * k / 32;
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z});
  }
  ProbedEdge e = edge(std::move(id), EdgeShape::Circle, points, -z);
  e.center = {cx, cy};
  e.radius = r;
  return e;
}

CylinderGroup bore() {
  CylinderGroup g{{50, 30, 10}, {0, 0, 1}, 10};
  g.t_min = -10;
  g.t_max = 10;
  g.full = g.hole = g.thru = true;
  return g;
}

TEST(EdgeSummaries, ShapesEndsAndHolesFollowTheView) {
  const double two_pi = 2 * std::numbers::pi;
  const std::vector<ProbedEdge> edges = {
      edge("b0:e0", EdgeShape::Line, {{0, 0, 0}, {0, 0, 20}}),  // along the sight: a point
      edge("b0:e1", EdgeShape::Line, {{0, 0, 0}, {10, 0, 0}}),
      rim("b0:e2", 50, 30, 10, 20, 0, two_pi),
      rim("b0:e3", 50, 30, 10, 20, 0, std::numbers::pi),
      rim("b0:e4", 0, 0, 5, 20, 0, two_pi),  // a boss rim: no bore there
      edge("b0:e5", EdgeShape::Curve, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}),
  };
  const std::vector<char> drawn = {0, 1, 1, 1, 1, 0}, visible = {0, 1, 0, 1, 1, 0};
  const std::vector<CylinderGroup> axes = {bore()};
  const auto s = edge_summaries(edges, drawn, visible, axes, 100, kTop);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].shape, SummaryShape::Point);
  EXPECT_EQ(s[0].a, s[0].b);
  EXPECT_FALSE(s[0].center.has_value());
  EXPECT_EQ(s[1].shape, SummaryShape::Line);
  EXPECT_EQ(s[1].b, (Point2{10, 0}));
  EXPECT_EQ(s[2].shape, SummaryShape::Circle);
  EXPECT_EQ(s[2].center, std::optional<Point2>(Point2{50, 30}));
  EXPECT_EQ(s[2].radius, std::optional<double>(10));
  EXPECT_EQ(s[2].hole, (std::optional<HoleInfo>(HoleInfo{20, 20, true})));
  EXPECT_TRUE(s[2].drawn);
  EXPECT_FALSE(s[2].visible);
  EXPECT_EQ(s[3].shape, SummaryShape::Arc);
  EXPECT_TRUE(s[3].hole.has_value());
  EXPECT_FALSE(s[4].hole.has_value());
  EXPECT_EQ(s[5].shape, SummaryShape::Curve);
  EXPECT_FALSE(s[5].drawn);
  EXPECT_EQ(s[2].depth, -20.0);

  // A silhouette circle is no rim of a bore.
  std::vector<ProbedEdge> outline = {edges[2]};
  outline[0].edge_class = EdgeClass::Silhouette;
  const std::vector<char> one = {1};
  EXPECT_FALSE(edge_summaries(outline, one, one, axes, 100, kTop)[0].hole.has_value());
}

// Concave walls that do not close round their axes (a groove across a
// ball, a half-round slot, a round's quarter) give no hole to their rims
// or their centre marks; the same walls closed round are holes.
TEST(EdgeSummaries, OnlyWallsClosedRoundTheirAxesAreHoles) {
  const double pi = std::numbers::pi;
  const struct {
    const char* name;
    double a0, a1;  // the rim's arc
    bool full;
  } walls[] = {
      {"groove across a ball (237 degrees)", 1.08, 2 * pi - 1.08, false},
      {"half-round slot", 0, pi, false},
      {"quarter round", 0, pi / 2, false},
      {"blind bore", 0, 2 * pi, true},
  };
  for (const auto& w : walls) {
    CylinderGroup g = bore();
    g.full = w.full;
    g.thru = false;
    const std::vector<ProbedEdge> edges = {rim("b0:e0", 50, 30, 10, 20, w.a0, w.a1)};
    const std::vector<char> one = {1};
    const std::vector<CylinderGroup> axes = {g};
    const auto s = edge_summaries(edges, one, one, axes, 100, kTop);
    ASSERT_EQ(s.size(), 1u) << w.name;
    EXPECT_EQ(s[0].hole.has_value(), w.full) << w.name;
    for (const ViewFrame& frame : {kTop, kFront}) {
      const auto marks = axis_marks(axes, s, 100, frame, std::nullopt);
      ASSERT_EQ(marks.size(), 1u) << w.name;
      EXPECT_EQ(marks[0].hole, w.full) << w.name;
    }
  }
}

TEST(EdgeSummaries, AnEdgeKeepingOnlyItsEndsAndSeenLengthIsSummedUpAsTheWholeEdge) {
  const double two_pi = 2 * std::numbers::pi;
  const std::vector<ProbedEdge> whole = {
      edge("b0:e0", EdgeShape::Line, {{0, 0, 0}, {0, 0, 20}}),
      edge("b0:e1", EdgeShape::Line, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}),
      rim("b0:e2", 50, 30, 10, 20, 0, two_pi),
      rim("b0:e3", 50, 30, 10, 20, 0, std::numbers::pi),
      rim("b0:e4", 50, 30, 10, 20, 0, 0.0004),  // a sliver of a rim: a point
      edge("b0:e5", EdgeShape::Curve, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}),
  };
  const std::vector<char> drawn = {0, 1, 1, 1, 1, 0}, visible = {0, 1, 0, 1, 1, 0};
  const std::vector<CylinderGroup> axes = {bore()};
  for (const ViewFrame& frame : {kTop, kFront}) {
    std::vector<ProbedEdge> ends = whole;
    for (ProbedEdge& e : ends) {
      e.seen_length = seen_length(e.points.items(), frame);
      if (e.shape == EdgeShape::Curve) e.seen_box = seen_box(e.points.items(), frame);
      const Point3 first = e.points.front(), last = e.points.back();
      e.points = {first, last};
      e.probes.clear();
    }
    EXPECT_EQ(edge_summaries(ends, drawn, visible, axes, 100, frame),
              edge_summaries(whole, drawn, visible, axes, 100, frame));
  }
}

TEST(EdgeSummaries, PartsOfOneEdgeMergeIntoTheLongestWithEitherFlag) {
  const std::vector<ProbedEdge> edges = {
      edge("b0:e7", EdgeShape::Line, {{0, 0, 0}, {2, 0, 0}}, 1),
      edge("b0:e7", EdgeShape::Line, {{5, 0, 0}, {12, 0, 0}}, 2),
      edge("b0:e7", EdgeShape::Line, {{20, 0, 0}, {23, 0, 0}}, 3),
  };
  const std::vector<char> drawn = {1, 0, 0}, visible = {1, 0, 0};
  const auto s = edge_summaries(edges, drawn, visible, {}, 100, kTop);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].a, (Point2{5, 0}));
  EXPECT_EQ(s[0].b, (Point2{12, 0}));
  EXPECT_EQ(s[0].depth, 2.0);
  EXPECT_TRUE(s[0].visible);
  EXPECT_TRUE(s[0].drawn);
}

TEST(EdgeSummaries, InterleavedRunsKeepEachIdAtItsFirstPlace) {
  const std::vector<ProbedEdge> edges = {
      edge("b0:e1", EdgeShape::Line, {{0, 0, 0}, {1, 0, 0}}, 1),
      edge("b0:e2", EdgeShape::Line, {{0, 5, 0}, {4, 5, 0}}, 2),
      edge("b0:e1", EdgeShape::Line, {{3, 0, 0}, {9, 0, 0}}, 3),
      edge("b0:e3", EdgeShape::Line, {{0, 9, 0}, {2, 9, 0}}, 4),
      edge("b0:e2", EdgeShape::Line, {{6, 5, 0}, {7, 5, 0}}, 5),
  };
  const std::vector<char> drawn = {0, 1, 1, 0, 0}, visible = {0, 0, 1, 0, 1};
  const auto s = edge_summaries(edges, drawn, visible, {}, 100, kTop);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].id, "b0:e1");
  EXPECT_EQ(s[0].a, (Point2{3, 0}));
  EXPECT_TRUE(s[0].drawn && s[0].visible);
  EXPECT_EQ(s[1].id, "b0:e2");
  EXPECT_EQ(s[1].a, (Point2{0, 5}));
  EXPECT_TRUE(s[1].drawn && s[1].visible);
  EXPECT_EQ(s[2].id, "b0:e3");
  EXPECT_FALSE(s[2].drawn || s[2].visible);
}

TEST(AxisMarks, CentreMarksNameTheBestRimAndCentreLinesSpanTheAxis) {
  const std::vector<CylinderGroup> axes = {bore()};
  const auto rim_summary = [](std::string id, SummaryShape shape, bool visible, double depth) {
    ProjectedEdge r;
    r.id = std::move(id);
    r.shape = shape;
    r.center = Point2{50, 30};
    r.radius = 10.0;
    r.visible = visible;
    r.depth = depth;
    return r;
  };
  std::vector<ProjectedEdge> rims = {rim_summary("far", SummaryShape::Circle, false, 0),
                                     rim_summary("near", SummaryShape::Circle, true, -20),
                                     rim_summary("nearer", SummaryShape::Arc, true, -25)};
  const auto top = axis_marks(axes, rims, 100, kTop, std::nullopt);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_TRUE(top[0].axis_along_view);
  EXPECT_EQ(top[0].edge, std::optional<std::string>("nearer"));
  EXPECT_EQ(top[0].center, (Point2{50, 30}));
  EXPECT_EQ(top[0].a, top[0].b);
  EXPECT_TRUE(top[0].full && top[0].hole && top[0].thru);
  EXPECT_EQ(top[0].depth, 20.0);
  // Visible first: without the nearer arc, the visible rim beats the far hidden one.
  rims.pop_back();
  EXPECT_EQ(axis_marks(axes, rims, 100, kTop, std::nullopt)[0].edge, std::optional<std::string>("near"));

  const auto front = axis_marks(axes, {}, 100, kFront, std::nullopt);
  ASSERT_EQ(front.size(), 1u);
  EXPECT_FALSE(front[0].axis_along_view);
  EXPECT_EQ(front[0].a, (Point2{50, 0}));
  EXPECT_EQ(front[0].b, (Point2{50, 20}));
  EXPECT_EQ(front[0].center, (Point2{50, 10}));
  EXPECT_FALSE(front[0].edge.has_value());

  const ViewFrame tilted{normalize(Vector3{0, 1, -1}), {1, 0, 0}, normalize(Vector3{0, 1, 1})};
  EXPECT_TRUE(axis_marks(axes, {}, 100, tilted, std::nullopt).empty());
}

// A view of a grid of counterbored holes: each ring takes the first axis
// in the list that it lies on within the coincidence distance j (1e-4 here),
// and each axis the best ring on it, the first of equals; axes and rings a
// little under j apart fall on both sides of the cells (of 2j) they are
// sought in, and a decoy axis of another depth, later in the list, loses.
TEST(EdgeSummaries, RingsAndAxesOfAGridOfHolesFindEachOtherWithinTheCoincidence) {
  const double two_pi = 2 * std::numbers::pi;
  const double j = 1e-4;
  std::vector<ProbedEdge> edges;
  std::vector<CylinderGroup> axes;
  std::vector<ProjectedEdge> rims;
  const auto group = [](Point2 c, double r, double t_max) {
    CylinderGroup g{{c.x, c.y, 0}, {0, 0, 1}, r};
    g.t_min = 0;
    g.t_max = t_max;
    g.full = g.hole = g.thru = true;
    return g;
  };
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 12; ++k) {
      const int n = 12 * i + k;
      // The axes lie 0…0.9 j off the rings, so many cross a cell's side.
      const double off = 0.9 * j * (n % 10) / 9.0;
      const Point2 c{10.0 * i + 1.3e-4 * n, 10.0 * k};
      axes.push_back(group({c.x + off, c.y}, 3.5, 3 + n));
      axes.push_back(group({c.x - off, c.y}, 2.0, 10));
      edges.push_back(rim("c" + std::to_string(n), c.x, c.y, 3.5, 10, 0, two_pi));
      edges.push_back(rim("d" + std::to_string(n), c.x, c.y, 2.0, 0, 0, two_pi));
      ProjectedEdge first, second;
      first.id = "first" + std::to_string(n);
      second.id = "second" + std::to_string(n);
      for (ProjectedEdge* r : {&first, &second}) {
        r->shape = SummaryShape::Circle;
        r->center = Point2{c.x + off, c.y + (r == &second ? 0.5 * j : 0.0)};
        r->radius = 3.5;
        r->depth = -10;
      }
      rims.push_back(first);
      rims.push_back(second);
    }
  }
  for (int n = 0; n < 144; ++n) axes.push_back(group({10.0 * (n / 12) + 1.3e-4 * n, 10.0 * (n % 12)}, 3.5, 1000));
  const std::vector<char> ones(edges.size(), 1);
  const auto s = edge_summaries(edges, ones, ones, axes, 100, kTop);
  const auto marks = axis_marks(axes, rims, 100, kTop, std::nullopt);
  ASSERT_EQ(s.size(), edges.size());
  ASSERT_EQ(marks.size(), axes.size());
  for (int n = 0; n < 144; ++n) {
    ASSERT_TRUE(s[2 * n].hole.has_value()) << n;
    EXPECT_EQ(s[2 * n].hole->depth, 3.0 + n) << n;
    ASSERT_TRUE(s[2 * n + 1].hole.has_value()) << n;
    EXPECT_EQ(s[2 * n + 1].hole->depth, 10.0) << n;
    EXPECT_EQ(marks[2 * n].edge, std::optional<std::string>("first" + std::to_string(n))) << n;
    EXPECT_FALSE(marks[2 * n + 1].edge.has_value()) << n;
  }
}

TEST(AxisMarks, ASectionKeepsOnlyTheAxisBehindThePlane) {
  const std::vector<CylinderGroup> axes = {bore()};
  // Looking down at a cut at z = 10 (depth −10): the lower half of the bore stays.
  const auto top = axis_marks(axes, {}, 100, kTop, -10.0);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].depth, 10.0);
  EXPECT_FALSE(top[0].full);  // never set in a section view
  // An axis parallel to the plane stays whole behind it and goes in front of it.
  ASSERT_EQ(axis_marks(axes, {}, 100, kFront, 20.0).size(), 1u);
  EXPECT_EQ(axis_marks(axes, {}, 100, kFront, 20.0)[0].depth, 20.0);
  EXPECT_TRUE(axis_marks(axes, {}, 100, kFront, 40.0).empty());
  // The cut beyond the whole axis removes it.
  EXPECT_TRUE(axis_marks(axes, {}, 100, kTop, 5.0).empty());
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
