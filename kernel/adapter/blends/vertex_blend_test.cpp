#include "kernel/adapter/blends/vertex_blend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/blends/edge_chains.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

const CrossRule kIntoPlaneHole{CrossRuleKind::kNormal, Vector3(0, 0, -1)};

// A counter-clockwise polygon hole in the plane z = 0, every side left into
// the hole in the plane (t × −z), split at its midpoint when asked.
struct PlaneHole {
  std::vector<Vertex> corners;
  std::vector<HoleSide> sides;
  PlaneHole(const std::vector<Point3>& points, bool split) {
    for (const Point3& p : points) corners.emplace_back(p);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vertex& a = corners[i];
      const Vertex& b = corners[(i + 1) % corners.size()];
      const geometry::Curve line(geometry::Line<Point3>{a.point(), b.point()});
      sides.push_back(HoleSide{kIntoPlaneHole, edges_over_curve(split, a, b, line)});
    }
  }
};

const std::vector<Point3> kTriangle{Point3(0, 0, 0), Point3(3, 0, 0), Point3(0, 3, 0)};
const std::vector<Point3> kSquare{Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0), Point3(0, 2, 0)};

const std::vector<Vector3> up(std::size_t n) { return std::vector<Vector3>(n, Vector3(0, 0, 1)); }

TEST(BuildVertexBlend, FourUnsplitSidesGiveOnePatchOverThoseEdgesWithoutNormals) {
  const PlaneHole hole(kSquare, false);
  auto patches = build_vertex_blend(hole.sides, {});
  ASSERT_TRUE(patches.has_value()) << patches.error();
  ASSERT_EQ(patches.value().size(), 1u);
  const CornerPatch& p = patches.value()[0];
  ASSERT_EQ(p.edges.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(p.edges[k].id(), hole.sides[k].edges[0].id());
    EXPECT_EQ(p.edges[k].orientation(), hole.sides[k].edges[0].orientation());
  }
  EXPECT_LT(core::distance(p.surface.evaluate(0.5, 0.5), Point3(1, 1, 0)), 1e-12);
}

TEST(BuildVertexBlend, SplitSidesGiveSectorsAroundAnApexSharingTheirSpokes) {
  for (const auto* points : {&kTriangle, &kSquare}) {
    const std::size_t n = points->size();
    const PlaneHole hole(*points, true);
    auto made = build_vertex_blend(hole.sides, up(n));
    ASSERT_TRUE(made.has_value()) << made.error();
    const std::vector<CornerPatch>& sectors = made.value();
    ASSERT_EQ(sectors.size(), n);
    // In-plane cross directions: the apex is the centroid of the split points.
    Vector3 sum(0, 0, 0);
    for (const HoleSide& s : hole.sides) sum += s.edges[0].back().point() - Point3(0, 0, 0);
    const Point3 centroid = Point3(0, 0, 0) + sum / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      const CornerPatch& s = sectors[i];
      ASSERT_EQ(s.edges.size(), 4u);
      EXPECT_EQ(s.edges[0].id(), hole.sides[i].edges[1].id());
      EXPECT_EQ(s.edges[1].id(), hole.sides[(i + 1) % n].edges[0].id());
      EXPECT_TRUE(edges_are_continuous(std::span<const Edge>(s.edges)));
      EXPECT_EQ(s.edges[3].back().id(), s.edges[0].front().id());
      EXPECT_LT(core::distance(s.edges[2].back().point(), centroid), 1e-12);
      // Spoke i+1 is this sector's third edge and the next sector's last,
      // walked the other way.
      const Edge& shared = sectors[(i + 1) % n].edges[3];
      EXPECT_EQ(s.edges[2].id(), shared.id());
      EXPECT_NE(s.edges[2].orientation(), shared.orientation());
      // Flat sides: every handle is a third of its chord, and the patch stays flat.
      const geometry::Curve spoke = s.edges[2].curve();
      const auto& cp = std::get<geometry::BsplineCurve<Point3>>(spoke.kind).control_points();
      EXPECT_NEAR(core::distance(cp[0], cp[1]), core::distance(cp[0], cp[3]) / 3.0, 1e-12);
      EXPECT_NEAR(s.surface.evaluate(0.5, 0.5).z, 0.0, 1e-12);
    }
  }
}

TEST(BuildVertexBlend, TheApexRisesAlongTheSummedNormalsForTiltedSides) {
  // The sides leave the triangle at 45° upwards: the apex lies on the line
  // through the split points' centroid along the normals' sum, above it.
  PlaneHole hole(kTriangle, true);
  for (HoleSide& s : hole.sides) {
    const Vector3 t = core::normalize(s.edges[0].back().point() - s.edges[0].front().point());
    const Vector3 in = core::cross(Vector3(0, 0, 1), t);
    s.rule = CrossRule{CrossRuleKind::kFixed, in + Vector3(0, 0, 1)};
  }
  auto made = build_vertex_blend(hole.sides, {Vector3(0, 0, 2), Vector3(0, 0, 1)});
  ASSERT_TRUE(made.has_value()) << made.error();
  const Point3 apex = made.value()[0].edges[2].back().point();
  EXPECT_NEAR(apex.x, 1.0, 1e-12);
  EXPECT_NEAR(apex.y, 1.0, 1e-12);
  // Each side's 45° arc levels off after its run r_i to the axis at height
  // r_i·tan(22.5°); the apex takes their mean.
  double height = 0.0;
  for (const HoleSide& side : hole.sides)
    height += core::distance(side.edges[0].back().point(), Point3(1, 1, 0)) * std::tan(std::numbers::pi / 8.0);
  EXPECT_NEAR(apex.z, height / 3.0, 1e-12);
}

TEST(BuildVertexBlend, RefusesUnsplitHolesAndCancellingNormals) {
  const std::string not_split = "internal: corner hole sides are not split at their midpoints";
  PlaneHole mixed(kTriangle, true);
  mixed.sides[2] = PlaneHole(kTriangle, false).sides[2];
  PlaneHole two(kTriangle, true);
  two.sides.pop_back();
  const PlaneHole flat_four(kSquare, true);
  struct Row {
    std::vector<HoleSide> sides;
    std::vector<Vector3> normals;
    std::string message;
  } rows[] = {
      {mixed.sides, up(3), not_split},
      {two.sides, up(2), not_split},
      {PlaneHole(kTriangle, false).sides, up(3), not_split},
      {flat_four.sides, {Vector3(0, 0, 1), Vector3(0, 0, -1)}, "the corner is too twisted for a vertex blend"},
      {flat_four.sides, {}, "the corner is too twisted for a vertex blend"},
  };
  for (const Row& row : rows) {
    auto made = build_vertex_blend(row.sides, row.normals);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), row.message);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
