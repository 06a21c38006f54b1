/*
 * Runs check_face_wires over hand-built faces and compares its findings field by field, as text,
 * and through validity_check. The helpers build faces on the plane z = 0 whose straight edges,
 * flat arcs or circles cross, touch or stay apart by known amounts around the tolerances.
 * Table-driven tests pass these faces to the check together with a vector that it appends to. The
 * box sweep, the segment boxes and the parameter-plane crossing get tests of their own, with plain
 * numbers and no faces.
 */
#include "kernel/adapter/bodies/face_wire_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point2;
using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

// The validity check's values for a solid of size 100.
constexpr double kContact = 1e-4;
constexpr double kRadius = 0.1;

topology::Shared<geometry::Surface> plane_z0() {
  return topology::Shared<geometry::Surface>(
      geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
}

// A face on z = 0 (points may lie a little off it) bounded by straight
// loops through the given points.
Face polygon_face(const std::vector<std::vector<Point3>>& loops) {
  std::vector<Wire> wires;
  for (const std::vector<Point3>& loop : loops) {
    // One Vertex is made per point and handed to both edges that meet there, so neighbours share a
    // vertex and not merely a position. The check lets pieces meet freely only around a shared
    // vertex.
    std::vector<Vertex> vertices;
    for (const Point3& p : loop) vertices.emplace_back(p);
    Wire wire;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      // Wraps round so that the last edge closes the loop: with four points, i = 3 gives j = 0.
      const std::size_t j = (i + 1) % loop.size();
      wire.push_back(Edge(vertices[i], vertices[j], geometry::Curve(geometry::Line<Point3>{loop[i], loop[j]})));
    }
    wires.push_back(std::move(wire));
  }
  return Face::new_unchecked(std::move(wires), plane_z0());
}

// A straight edge P -> Q and a flat arc Q -> P bulging by `height` / 2.
Face lens_face(double height) {
  // The arc's middle control point counts half at mid-parameter, so the arc rises to height / 2
  // above the chord. A height of 4e-4 gives a lens 2e-4 wide, still a sliver although that is
  // twice kContact; 4e-3 gives 2e-3, which is not.
  const Point3 p(0, 0, 0), q(10, 0, 0);
  const Vertex vp(p), vq(q);
  const geometry::BsplineCurve<Point3> arc(geometry::KnotVec::bezier_knots(2),
                                           {q, Point3(5, height, 0), p});
  Wire wire{Edge(vp, vq, geometry::Curve(geometry::Line<Point3>{p, q})),
            Edge(vq, vp, geometry::Curve(arc))};
  return Face::new_unchecked({wire}, plane_z0());
}

// A bow tie: A -> B and C -> D cross at (5, 5), C and D lifted by `lift`.
Face bow_tie(double lift) {
  // Edge 0 is A -> B and edge 2 is C -> D; they pass over each other at (5, 5) with a gap of
  // exactly `lift` along z. Edges 1 and 3 lie at x = 10 and x = 0 and stay clear of each other.
  return polygon_face({{{0, 0, 0}, {10, 10, 0}, {10, 0, lift}, {0, 10, lift}}});
}

// One finding as the check should report it. An empty sliver_width stands for a crossing, a value
// for a sliver of that greatest width.
struct Expected {
  std::size_t wire_a, edge_a, wire_b, edge_b;
  Point3 point;
  bool in_uv;
  std::optional<double> sliver_width;
};

// The radius is set per case because the same face can pass or fail by it alone, as the two
// short-edge cases show.
struct WireCase {
  const char* name;
  Face face;
  double vertex_radius;
  std::vector<Expected> expected;
};

TEST(FaceWireCheck, FindsCrossingsInModelSpaceAndInTheParameterPlane) {
  // Reversing the bow tie turns edge i into 3 - i, so the pair 0 and 2 is reported as 1 and 3.
  // Lifts of 0.99e-4 and 1.01e-4 straddle kContact: the first touches in space, with the point
  // halfway up the gap, the second is found only in UV. The short edge is 5e-5 long: under radius
  // 0.1 it collapses and edges 0 and 2 meet there, but under 4e-5 it stays, and they count as
  // touching, being closer than 1e-4. The small wire leaves the square at (10, 4) and (10, 2), yet
  // a single crossing is expected.
  const std::vector<WireCase> cases{
      {"a rectangle", polygon_face({{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}}}), kRadius, {}},
      {"a figure of eight", bow_tie(0), kRadius, {{0, 0, 0, 2, {5, 5, 0}, false, {}}}},
      {"walked backwards on a reversed face", bow_tie(0).inverse(), kRadius,
       {{0, 1, 0, 3, {5, 5, 0}, false, {}}}},
      {"two wires overlapping",
       polygon_face({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                     {{8, 2, 0}, {8, 4, 0}, {12, 4, 0}, {12, 2, 0}}}),
       kRadius, {{0, 1, 1, 1, {10, 4, 0}, false, {}}}},
      {"pieces just within contact", bow_tie(0.99e-4), kRadius,
       {{0, 0, 0, 2, {5, 5, 0.495e-4}, false, {}}}},
      {"pieces just apart cross in UV", bow_tie(1.01e-4), kRadius, {{0, 0, 0, 2, {5, 5, 0}, true, {}}}},
      {"samples too far off the surface drop the UV stage", bow_tie(2e-3), kRadius, {}},
      {"a short edge merges its ends",
       polygon_face({{{0, 0, 0}, {10, 0, 0}, {10, 5e-5, 0}, {0, 10, 0}}}), kRadius, {}},
      {"an edge longer than the radius does not",
       polygon_face({{{0, 0, 0}, {10, 0, 0}, {10, 5e-5, 0}, {0, 10, 0}}}), 4e-5,
       {{0, 0, 0, 2, {10, 2.5e-5, 0}, false, {}}}},
      {"a flat arc on its chord is a sliver", lens_face(4e-4), kRadius,
       {{0, 0, 0, 1, {10, 0, 0}, false, 2e-4}}},
      {"an arc that leaves the chord is not", lens_face(4e-3), kRadius, {}},
      {"a face without wires", Face::new_unchecked({}, plane_z0()), kRadius, {}},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WireIssue> issues{WireIssue{}};  // records already there stay
    check_face_wires(7, c.face, kContact, c.vertex_radius, issues);
    // Stops this test on a wrong count, since the loop below indexes `issues` by the expected
    // findings. The extra one is the record put in beforehand.
    ASSERT_EQ(issues.size(), c.expected.size() + 1);
    EXPECT_EQ(issues[0], WireIssue{});
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      const WireIssue& got = issues[k + 1];
      const Expected& want = c.expected[k];
      EXPECT_EQ(got.face, 7u);
      EXPECT_EQ((std::vector<std::uint64_t>{got.wire_a, got.edge_a, got.wire_b, got.edge_b}),
                (std::vector<std::uint64_t>{want.wire_a, want.edge_a, want.wire_b, want.edge_b}));
      EXPECT_NEAR(core::distance(got.point, want.point), 0.0, 1e-9);
      EXPECT_EQ(got.in_uv, want.in_uv);
      EXPECT_FALSE(got.gap.has_value());
      // Must stop on a mismatch, because the width is dereferenced below whenever one is expected.
      ASSERT_EQ(got.sliver_width.has_value(), want.sliver_width.has_value());
      if (want.sliver_width) {
        EXPECT_NEAR(*got.sliver_width, *want.sliver_width, 1e-6);
      }
    }
  }
}

// A circle r 5 inside a circle r 20 about the origin touches it at (20, 0)
// when its centre is (15, 0); its four quarter arcs start at `start_angle`.
Face circle_in_circle(double centre_x, double start_angle) {
  // The hole reaches out to x = centre_x + 5, so 15.001 pokes 1e-3 beyond the outer circle. The
  // outer circle has a vertex at (20, 0); angle 0 puts a vertex of the hole there too, while 0.5
  // leaves that point inside one of the hole's arcs.
  const Point3 c(centre_x, 0, 0);
  const Wire outer = revolve_vertex_edge({20, 0, 0}, {0, 0, 0}, {0, 0, 1});
  const Wire hole = revolve_vertex_edge(
      {centre_x + 5 * std::cos(start_angle), 5 * std::sin(start_angle), 0}, c, {0, 0, 1});
  return Face::new_unchecked({outer, hole.inverse()}, plane_z0());
}

// Loops that only touch at a point, tangent there (whether at their
// vertices or inside their edges), are no crossing, though their chords pass
// over each other beside the point; loops that cross, or run along each
// other, still are.
TEST(FaceWireCheck, LoopsThatOnlyTouchAreNoCrossing) {
  struct Case {
    const char* name;
    Face face;
    bool found;
  };
  // The reaches of 1e-3 and 1e-5 lie on either side of kContact, 1e-4: the larger is a crossing,
  // the smaller still counts as touching. The square hole's last side, (4, 0) to (2, 0), lies on
  // the outline's first side, so contact along a stretch is found where contact at a tangent point
  // is not.
  const Case cases[] = {
      {"touching at both loops' vertices", circle_in_circle(15, 0), false},
      {"touching inside the hole's edge", circle_in_circle(15, 0.5), false},
      {"touching, the hole walked the other way", circle_in_circle(15, 0.5).inverse(), false},
      {"clear by 0.01", circle_in_circle(14.99, 0.5), false},
      {"reaching 0.01 out", circle_in_circle(15.01, 0.5), true},
      {"reaching 1e-3 out", circle_in_circle(15.001, 0.5), true},
      {"reaching 1e-5 out, within the contact tolerance", circle_in_circle(15.00001, 0.5), false},
      {"a square hole along the outline's side",
       polygon_face({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                     {{2, 0, 0}, {2, 3, 0}, {4, 3, 0}, {4, 0, 0}}}),
       true},
  };
  for (const Case& c : cases) {
    std::vector<WireIssue> issues;
    check_face_wires(0, c.face, kContact, kRadius, issues);
    // A failure can also mean that nothing was found, so the message must not read issues[0]
    // unconditionally.
    EXPECT_EQ(!issues.empty(), c.found)
        << c.name << ": " << (issues.empty() ? "" : to_string(issues[0]));
    // Neither loop runs into itself, so a finding has to name both wires.
    for (const WireIssue& issue : issues) EXPECT_NE(issue.wire_a, issue.wire_b) << c.name;
  }
}

// Three calls append to the same vector, so the records stand in call order under face indices 0,
// 1 and 2. The two bow ties differ in wording only by face number and by "in 3D" against "in UV".
TEST(FaceWireCheck, RecordsReadAsTheValidityCheckWordsThem) {
  std::vector<WireIssue> issues;
  check_face_wires(0, bow_tie(0), kContact, kRadius, issues);
  check_face_wires(1, bow_tie(1.01e-4), kContact, kRadius, issues);
  check_face_wires(2, lens_face(4e-4), kContact, kRadius, issues);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(to_string(issues[0]),
            "face 0: boundary wire 0 crosses itself near (5.000, 5.000, 0.000) (in 3D, wire 0 edge 0 / "
            "wire 0 edge 2)");
  EXPECT_EQ(to_string(issues[1]),
            "face 1: boundary wire 0 crosses itself near (5.000, 5.000, 0.000) (in UV, wire 0 edge 0 / "
            "wire 0 edge 2)");
  EXPECT_EQ(to_string(issues[2]),
            "face 2: sliver face about as narrow as the tolerance near (10.000, 0.000, 0.000) (wire 0 "
            "edge 0 / wire 0 edge 1 at most 2.0e-4 apart)");
}

TEST(FaceWireCheck, BoxPairsComeFromTheSweepInItsOrder) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // By minimum x the sweep visits 3, 0, 4, 2, 1. Padding 0.1 takes box 0 to x = 1.1, past box 1's
  // start at 1.05, while box 2 stays clear of it in y (2 against 1.1). Padding 1.5 takes box 3 to
  // x = 1, which reaches 0 and 2 but not 1. Pairs follow the visiting order but put the smaller
  // index first, hence (0, 3) before (0, 2). Box 4 has a NaN and pairs with nothing.
  const std::vector<AxisBox> boxes{
      {{0, 0, 0}, {1, 1, 1}},       {{1.05, 0, 0}, {2, 1, 1}},  {{0.5, 2, 0}, {0.6, 3, 1}},
      {{-1, 0, 0}, {-0.5, 1, 1}},   {{0.2, kNaN, 0}, {0.3, 1, 1}},
  };
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(box_overlap_pairs(boxes, 0.0), Pairs{});
  EXPECT_EQ(box_overlap_pairs(boxes, 0.1), (Pairs{{0, 1}}));
  EXPECT_EQ(box_overlap_pairs(boxes, 1.5), (Pairs{{0, 3}, {2, 3}, {0, 2}, {0, 1}, {1, 2}}));

  // The segment runs from u = 2 down to u = 0, so its ends cannot serve as the box's corners as
  // they stand.
  const std::vector<UvSegment> segments{{{2, 1}, {0, 3}, {}, {}, 0, 0, 0}};
  const std::vector<AxisBox> uv = uv_segment_boxes(segments);
  ASSERT_EQ(uv.size(), 1u);
  EXPECT_EQ(uv[0].min, Point3(0, 1, 0));
  EXPECT_EQ(uv[0].max, Point3(2, 3, 0));
}

// Every face of a sound solid passes, the void's reversed faces included.
TEST(FaceWireCheck, SoundSolidPassesTheValidityCheck) {
  // The check is handed over as a function and the test gives no tolerances, so validity_check
  // supplies them.
  const ValidityReport report = validity_check(testing::cube_with_void(), check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  EXPECT_EQ(report.warnings, std::nullopt);
}

// Curved faces: the caps, and the half sides of a cylinder, one of which
// runs across the angle's seam in the parameter plane.
TEST(FaceWireCheck, CylinderFacesHaveNoFindings) {
  const std::vector<Face> faces = topology::testing::closed_cylinder(5, 10).faces;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    std::vector<WireIssue> issues;
    check_face_wires(f, faces[f], kContact, kRadius, issues);
    // The streamed text is evaluated only when the expectation fails, so front() is not reached on
    // an empty vector.
    EXPECT_TRUE(issues.empty()) << f << ": " << to_string(issues.front());
  }
}

// An empty t means that no crossing is expected; otherwise it is the position along a0–a1.
struct CrossCase {
  const char* name;
  Point2 a0, a1, b0, b1;
  std::optional<double> t;
};

TEST(FaceWireCheck, UvSegmentsCrossOnlyStrictlyInside) {
  // Off centre, the second segment stands at x = 1 on a first one of length 4, so t = 0.25. In the
  // next case the lines meet at the second segment's own start, which is not strictly inside it.
  // The parallel, collinear and zero-length cases have no single meeting point to solve for.
  const std::vector<CrossCase> cases{
      {"a proper crossing", {0, 0}, {2, 2}, {2, 0}, {0, 2}, 0.5},
      {"off centre", {0, 0}, {4, 0}, {1, -1}, {1, 1}, 0.25},
      {"one ends on the other", {0, 0}, {2, 0}, {1, 0}, {1, 1}, std::nullopt},
      {"meeting at ends", {0, 0}, {2, 0}, {2, 0}, {3, 1}, std::nullopt},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, std::nullopt},
      {"collinear and overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, std::nullopt},
      {"a point", {1, 1}, {1, 1}, {0, 0}, {2, 2}, std::nullopt},
  };
  for (const CrossCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UvCrossing got = uv_segments_cross(c.a0, c.a1, c.b0, c.b1);
    EXPECT_EQ(got.crosses, c.t.has_value());
    if (c.t) {
      EXPECT_DOUBLE_EQ(got.t, *c.t);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
