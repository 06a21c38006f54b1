#include "kernel/solid/coplanar/imprint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/solid/pipeline/testing/coplanar_test_fixtures.hpp"
#include "kernel/topology/coplanar.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using testing::box;
using testing::frame_area;
using testing::frame_face;
using topology::Face;

constexpr double kTol = 1e-6;

struct CoveredPieces {
  std::size_t count = 0;
  double area = 0.0;
  bool opposite = false;
};

CoveredPieces covered(const std::vector<Face>& faces, const CoplanarOrientationMap& map) {
  CoveredPieces result;
  for (const Face& f : faces) {
    const auto found = map.find(coplanar_face_identity(f));
    if (found == map.end()) continue;
    ++result.count;
    result.area += std::abs(frame_area(f));
    result.opposite = found->second;
  }
  return result;
}

std::vector<Point2> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(CoplanarImprint, BoxesWithoutSharedPlanesAreLeftAlone) {
  const std::vector<Face> a = box({0, 0, 0}, {10, 10, 10});
  const std::vector<Face> b = box({5, 5, 5}, {15, 15, 15});
  const ImprintOutcome outcome = split_coplanar_faces(a, b, kTol);
  EXPECT_EQ(outcome.kind, ImprintOutcome::Kind::NoCoplanarPairs);
  EXPECT_FALSE(outcome.result.has_value());
}

// Blocks placed side by side that overlap by d along x, their bottom faces
// (z = 0) in one plane: an overlap of 2·tol or more is cut out; one nearer
// than tol merges into the edge beside it unless it is rounding alone, and
// then the imprint fails instead of losing the overlap.
TEST(CoplanarImprint, AThinOverlapOfSideFacesIsCutOutOrRefused) {
  const double tol = 1e-3;
  const struct {
    double d;
    ImprintOutcome::Kind kind;
  } cases[] = {
      {0.05, ImprintOutcome::Kind::Imprinted},
      {2.5e-3, ImprintOutcome::Kind::Imprinted},
      {1.5e-3, ImprintOutcome::Kind::Failed},
      {5e-4, ImprintOutcome::Kind::Failed},
  };
  const std::vector<Face> a = box({0, 0, 0}, {10, 10, 10});
  for (const auto& c : cases) {
    const std::vector<Face> b = box({10 - c.d, -1, 0}, {20 - c.d, 11, 11});
    const ImprintOutcome outcome = split_coplanar_faces(a, b, tol);
    ASSERT_EQ(outcome.kind, c.kind) << c.d;
    if (c.kind != ImprintOutcome::Kind::Imprinted) continue;
    // A's bottom face and B's share the d × 10 strip, facing the same way.
    const CoveredPieces in_a = covered(outcome.result->faces_a, outcome.result->opposite_a);
    const CoveredPieces in_b = covered(outcome.result->faces_b, outcome.result->opposite_b);
    EXPECT_EQ(in_a.count, 1u) << c.d;
    EXPECT_NEAR(in_a.area, 10 * c.d, 1e-9) << c.d;
    EXPECT_FALSE(in_a.opposite) << c.d;
    EXPECT_EQ(in_b.count, 1u) << c.d;
    EXPECT_NEAR(in_b.area, 10 * c.d, 1e-9) << c.d;
  }
}

TEST(CoplanarImprint, StackedOffsetBoxesShareAnOppositeSquare) {
  const std::vector<Face> a = box({0, 0, 0}, {10, 10, 10});
  const std::vector<Face> b = box({5, 5, 10}, {15, 15, 20});
  const ImprintOutcome outcome = split_coplanar_faces(a, b, kTol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  const ImprintResult& r = *outcome.result;
  // A's top and B's bottom each become an L and the common square.
  ASSERT_EQ(r.faces_a.size(), 7u);
  ASSERT_EQ(r.faces_b.size(), 7u);
  for (const auto& [faces, map] : {std::pair{&r.faces_a, &r.opposite_a}, std::pair{&r.faces_b, &r.opposite_b}}) {
    const CoveredPieces c = covered(*faces, *map);
    EXPECT_EQ(c.count, 1u);
    EXPECT_DOUBLE_EQ(c.area, 25.0);
    EXPECT_TRUE(c.opposite);
    // The split side edges keep every shell closed.
    EXPECT_EQ(topology::shell_condition_of_faces(*faces), topology::ShellCondition::Closed);
  }
  // The operands themselves are untouched.
  EXPECT_EQ(a[1].boundaries()[0].size(), 4u);
  EXPECT_EQ(b[0].boundaries()[0].size(), 4u);
}

TEST(CoplanarImprint, SideBySideTopsAreMarkedSameFacing) {
  const std::vector<Face> a = box({0, 0, 0}, {10, 10, 10});
  const std::vector<Face> b = box({5, 5, 0}, {15, 15, 10});
  const ImprintOutcome outcome = split_coplanar_faces(a, b, kTol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  const ImprintResult& r = *outcome.result;
  // Tops and bottoms pair up: two covered squares per operand, same facing.
  for (const auto& [faces, map] : {std::pair{&r.faces_a, &r.opposite_a}, std::pair{&r.faces_b, &r.opposite_b}}) {
    const CoveredPieces c = covered(*faces, *map);
    EXPECT_EQ(c.count, 2u);
    EXPECT_DOUBLE_EQ(c.area, 50.0);
    EXPECT_FALSE(c.opposite);
    for (const auto& [id, flag] : *map) EXPECT_FALSE(flag);
    EXPECT_EQ(topology::shell_condition_of_faces(*faces), topology::ShellCondition::Closed);
  }
}

TEST(CoplanarImprint, VerticesOnTheOtherBoundarySplitItWithoutCrossings) {
  // B's left side lies inside A and its right side outside; the two
  // rectangles share the lines y = 0 and y = 10, so no segments cross and
  // every split comes from a vertex lying on the other face's edge.
  const std::vector<Face> a{frame_face({rect(0, 0, 10, 10)})};
  const std::vector<Face> b{frame_face({rect(5, 0, 15, 10)})};
  const ImprintOutcome outcome = split_coplanar_faces(a, b, kTol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  const ImprintResult& r = *outcome.result;
  ASSERT_EQ(r.faces_a.size(), 2u);
  ASSERT_EQ(r.faces_b.size(), 2u);
  EXPECT_DOUBLE_EQ(covered(r.faces_a, r.opposite_a).area, 50.0);
  EXPECT_DOUBLE_EQ(covered(r.faces_b, r.opposite_b).area, 50.0);
  EXPECT_DOUBLE_EQ(frame_area(r.faces_a[0]) + frame_area(r.faces_a[1]), 100.0);
}

TEST(CoplanarImprint, CrossingsAreRefinedOntoTheExactCurves) {
  // A strip crosses the rim of a disc of radius 5 at x = ±1 (space), where
  // the rim's polyline only approximates the circle: the new vertices lie on
  // the circle itself.
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(5.0, 4.0);
  const std::vector<Face> a{cylinder.faces[1]};  // the top disc at z = 4, facing +z
  const std::vector<Face> b{frame_face({rect(-1, -1, 8, 1)}, 4.0)};
  const double tol = 1e-3;
  const ImprintOutcome outcome = split_coplanar_faces(a, b, tol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  const ImprintResult& r = *outcome.result;
  std::size_t on_rim = 0;
  for (const Face& f : r.faces_a)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      const Point3 p = e.front().point();
      const double radius = std::hypot(p.x, p.y);
      if (std::abs(std::abs(p.x) - 1.0) < 1e-9 && std::abs(radius - 5.0) < 1e-2) {
        ++on_rim;
        EXPECT_NEAR(radius, 5.0, 1e-12);
      }
    });
  EXPECT_GT(on_rim, 0u);
  // The covered piece is the part of the strip inside the disc; its corner
  // polygon (the arc between the crossings replaced by its chord) spans
  // y = −1 … √24 over a width of 2.
  EXPECT_NEAR(covered(r.faces_a, r.opposite_a).area, 2.0 * (1.0 + std::sqrt(24.0)), 1e-9);
  EXPECT_FALSE(covered(r.faces_a, r.opposite_a).opposite);
}

TEST(CoplanarImprint, TangentContactDoesNotSplitTheStraightEdge) {
  // The strip's far side y = 5 (space) touches the rim at (0, 5), where the
  // rim's polyline has a sample: the contact is found as a crossing of the
  // polylines and dropped as tangent once refined.
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(5.0, 4.0);
  const std::vector<Face> a{cylinder.faces[1]};
  const std::vector<Face> b{frame_face({rect(-1, -1, 5, 1)}, 4.0)};
  const double tol = 1e-3;
  const Point3 contact(0, 5, 4);
  const std::vector<Point3> rim = edge_polyline(a[0].boundaries()[0].at(0), tol);
  ASSERT_TRUE(std::any_of(rim.begin(), rim.end(),
                          [&](const Point3& p) { return core::distance(p, contact) < 1e-12; }));
  const ImprintOutcome outcome = split_coplanar_faces(a, b, tol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  for (const auto* faces : {&outcome.result->faces_a, &outcome.result->faces_b})
    for (const Face& f : *faces)
      f.for_each_walked_edge([&](const topology::Edge& e) {
        EXPECT_GT(core::distance(e.front().point(), contact), 0.1);
      });
}

// A disc face of radius r about (cx, cy) at height z facing up, its circle
// two half circles from angle a.
Face disc(double r, double cx, double cy, double z, double a) {
  const auto half = [&](double from) {
    std::vector<core::Vector4> cps = topology::testing::half_circle_points(r, z, from);
    for (core::Vector4& p : cps) {
      p.x += cx * p.w;
      p.y += cy * p.w;
    }
    return geometry::Curve(geometry::NurbsCurve<core::Vector4>(
        geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}), std::move(cps)));
  };
  const topology::Vertex v0(Point3(cx + r * std::cos(a), cy + r * std::sin(a), z));
  const topology::Vertex v1(Point3(cx - r * std::cos(a), cy - r * std::sin(a), z));
  const topology::Edge e0(v0, v1, half(a)), e1(v1, v0, half(a + std::numbers::pi));
  return Face::try_new(
             {topology::Wire{e0, e1}},
             geometry::Surface(geometry::Plane{Point3(0, 0, z), Point3(1, 0, z), Point3(0, 1, z)}))
      .value();
}

TEST(CoplanarImprint, ARimVertexWhereACircleTouchesItFromInsideSplitsNothing) {
  // The disc r 2 about (3, 0) touches the rim of the disc r 5 at (5, 0),
  // where the rim has a vertex: a tangent contact, no place to cut the
  // small circle (the vertex made there would be one the two loops of the
  // rim's piece share, which no later phase can sew).
  const double tol = 1e-3;
  const Point3 contact(5, 0, 4);
  const std::vector<Face> a{disc(5, 0, 0, 4, 0)};
  // Its vertices at −17° and 163° about its centre, off the contact.
  const std::vector<Face> b{disc(2, 3, 0, 4, std::numbers::pi / 2 - 0.3)};
  const ImprintOutcome outcome = split_coplanar_faces(a, b, tol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  const ImprintResult& r = *outcome.result;
  // The rim's piece keeps its own vertex there; the small circle, in B and
  // as A's piece under it, has none.
  std::size_t at_contact = 0;
  for (const auto* faces : {&r.faces_a, &r.faces_b})
    for (const Face& f : *faces)
      f.for_each_walked_edge([&](const topology::Edge& e) {
        if (core::distance(e.front().point(), contact) < 1e-9) ++at_contact;
      });
  EXPECT_EQ(at_contact, 1u);
  EXPECT_EQ(r.faces_a.size(), 2u);
  EXPECT_EQ(r.faces_b.size(), 1u);
}

TEST(CoplanarImprint, CirclesTouchingFromInsideAwayFromTheirVerticesSplitNothing) {
  // A disc r 1 touching the rim of a disc r 10 from inside, neither with a
  // vertex at the point of touch: the polylines cross there, and the
  // refinement meets the curves a few micrometres off the point, where
  // their tangents part by a little more than a millionth of a radian.
  const double tol = 1e-3;
  for (const double degrees : {11.0, 23.0, 37.0, 53.0, 71.0}) {
    SCOPED_TRACE(degrees);
    const double a = degrees * std::numbers::pi / 180;
    const Point3 contact(10 * std::cos(a), 10 * std::sin(a), 4);
    const std::vector<Face> rim{disc(10, 0, 0, 4, 0)};
    const std::vector<Face> small{
        disc(1, 9 * std::cos(a), 9 * std::sin(a), 4, a + std::numbers::pi / 2)};
    const ImprintOutcome outcome = split_coplanar_faces(rim, small, tol);
    ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
    for (const auto* faces : {&outcome.result->faces_a, &outcome.result->faces_b})
      for (const Face& f : *faces)
        f.for_each_walked_edge([&](const topology::Edge& e) {
          EXPECT_GT(core::distance(e.front().point(), contact), 0.1);
        });
  }
}

TEST(CoplanarImprint, TwoFacesOnOnePartnerCutItAlongBothBoundaries) {
  const std::vector<Face> a{frame_face({rect(0, 0, 4, 4)}), frame_face({rect(6, 0, 10, 4)})};
  const std::vector<Face> b{frame_face({rect(2, 1, 8, 3)})};
  const ImprintOutcome outcome = split_coplanar_faces(a, b, kTol);
  ASSERT_EQ(outcome.kind, ImprintOutcome::Kind::Imprinted);
  const ImprintResult& r = *outcome.result;
  EXPECT_EQ(r.faces_a.size(), 4u);
  // B: the two covered ends and the uncovered middle.
  ASSERT_EQ(r.faces_b.size(), 3u);
  const CoveredPieces c = covered(r.faces_b, r.opposite_b);
  EXPECT_EQ(c.count, 2u);
  EXPECT_DOUBLE_EQ(c.area, 8.0);
}

TEST(CoplanarImprint, FailedArrangementAfterPairsMeansNoResult) {
  // B's boundary has an edge shorter than tol inside A: A cannot be cut
  // along it, and going on without the imprint would lose the overlap.
  const std::vector<Face> a{frame_face({rect(0, 0, 10, 10)})};
  const std::vector<Face> b{frame_face({{{3, 3}, {8, 3}, {8, 8}, {3, 3 + kTol / 2}}})};
  const ImprintOutcome outcome = split_coplanar_faces(a, b, kTol);
  EXPECT_EQ(outcome.kind, ImprintOutcome::Kind::Failed);
  EXPECT_FALSE(outcome.result.has_value());
}

TEST(CoplanarImprint, PartnerLookupsFollowPairOrder) {
  const std::vector<CoplanarPair> pairs{{0, 2}, {0, 1}, {1, 2}, {3, 0}};
  EXPECT_EQ(coplanar_partners(pairs, 0), (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(coplanar_partners(pairs, 2), (std::vector<std::size_t>{}));
  EXPECT_EQ(coplanar_partners_mirror(pairs, 2), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(coplanar_partners_mirror(pairs, 0), (std::vector<std::size_t>{3}));
}

}  // namespace
}  // namespace vantorel::kernel::solid
