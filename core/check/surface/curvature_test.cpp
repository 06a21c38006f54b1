/*
 * Checks the comb and field functions against shapes whose curvature is known in closed form, and
 * against broken or missing input. The helpers build meshes with just the arrays a test needs:
 * polyline fills the edge arrays, vertices only the positions. The sphere test builds a full
 * triangle mesh, since the estimate there depends on positions, normals and indices together.
 */
#include "core/check/surface/curvature.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;
using kernel::core::Vector3;
using kernel::meshing::DisplayMesh;

// Coordinates pass through float, as the mesh stores them, so expected values that are not exact
// in float need a tolerance. The default id 3 is the one the tests ask for.
DisplayMesh polyline(const std::vector<Point3>& pts, std::uint32_t id = 3) {
  DisplayMesh m;
  for (const Point3& p : pts)
    for (double c : {p.x, p.y, p.z}) m.edge_points.push_back(static_cast<float>(c));
  m.edge_ranges.push_back({0, static_cast<std::uint32_t>(pts.size())});
  m.edge_ids.push_back(id);
  return m;
}

TEST(CurvatureCombTest, ThreePointsAndCircle) {
  // The points lie on the unit circle about (1, 0, 0), so the curvature is 1 and the middle point
  // looks along -y. Both ends copy that point, hence three equal entries.
  const auto comb = mesh_curvature_comb("b", polyline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), 3);
  ASSERT_TRUE(comb);
  for (const double k : comb->curvature) EXPECT_NEAR(k, 1.0, 1e-12);
  EXPECT_EQ(comb->dirs, (std::vector<Vector3>(3, Vector3{0, -1, 0})));
  std::vector<Point3> circle;
  // Points 15° apart on a circle of radius 5, left open because the first point is not repeated at
  // the end. All entries should be 1 / 5 = 0.2, the ends by copying.
  for (int k = 0; k < 24; ++k) circle.push_back({5 * std::cos(k * M_PI / 12), 5 * std::sin(k * M_PI / 12), 0});
  const auto round = mesh_curvature_comb("b", polyline(circle), 3);
  for (const double k : round->curvature) EXPECT_NEAR(k, 0.2, 1e-6);
  // Point 5 sits at 75°, so the unit vector back to the centre has x = -cos 75°.
  EXPECT_NEAR(round->dirs[5].x, -std::cos(5 * M_PI / 12), 1e-6);
}

TEST(CurvatureCombTest, DegenerateAndMissingEdges) {
  // The sides have length but their cross product is zero, so the curvature is 0 and the direction
  // must stay zero instead of dividing by nothing.
  const auto straight = mesh_curvature_comb("b", polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 3);
  EXPECT_EQ(straight->curvature, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(straight->dirs[1], (Vector3{0, 0, 0}));
  const auto pair = mesh_curvature_comb("b", polyline({{0, 0, 0}, {1, 1, 0}}), 3);
  EXPECT_EQ(pair->curvature, (std::vector<double>{0, 0}));
  // The doubled start makes one side zero long, so entry 1 is skipped and keeps its 0 instead of
  // turning into NaN.
  const auto twin = mesh_curvature_comb("b", polyline({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), 3);
  EXPECT_EQ(twin->curvature[1], 0.0);
  // An edge that exists but has no points is a success with an empty comb; an unknown id is an
  // error.
  DisplayMesh empty = polyline({});
  EXPECT_TRUE(mesh_curvature_comb("b", empty, 3)->points.empty());
  const auto missing = mesh_curvature_comb("b", empty, 99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no edge 99 on body 'b'");
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kNotFound);
  EXPECT_EQ(comb_samples(std::nullopt), 64u);
  EXPECT_EQ(comb_samples(1), 2u);
  EXPECT_EQ(comb_samples(5000), 2000u);
  const auto exact = curvature_comb_samples({{{{0, 0, 0}}, {{0, 1, 0}}, {0.5}, 4}, {{}, {}, {}, 5}}, "b");
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].body_id, "b");
  EXPECT_EQ(exact[1].edge_id, 5u);
}

// All vertices sit at the origin without triangles. That is enough for curvature_field, which uses
// the positions just for their count.
DisplayMesh vertices(std::size_t n) {
  DisplayMesh m;
  m.positions.assign(3 * n, 0.0f);
  return m;
}

TEST(CurvatureFieldTest, KindsAndStatistics) {
  // The first pair has its smaller value in the k_max place. The expected maximum of 2 and minimum
  // of 1 show that the kinds compare both values and do not rely on their order.
  const std::vector<kernel::api::PrincipalCurvatures> pairs = {{1, 2}, {-3, 0.5}, {0, 0}};
  const std::pair<CurvatureKind, std::vector<float>> cases[] = {
      {CurvatureKind::kGaussian, {2, -1.5, 0}}, {CurvatureKind::kMean, {1.5, -1.25, 0}},
      {CurvatureKind::kMax, {2, 0.5, 0}},       {CurvatureKind::kMin, {1, -3, 0}},
      {CurvatureKind::kMaxAbs, {2, 3, 0}}};
  for (const auto& [kind, values] : cases) EXPECT_EQ(curvature_field("b", vertices(3), pairs, kind, true).values, values);
  std::vector<kernel::api::PrincipalCurvatures> ramp;
  // Fed in descending order so that the statistics are right only if the values get sorted. With
  // 21 values the ranks are 0.05 · 20 = 1 and 0.95 · 20 = 19.
  for (int k = 20; k >= 0; --k) ramp.push_back({double(k), double(k)});
  const CurvatureField f = curvature_field("b", vertices(21), ramp, CurvatureKind::kMax, true);
  EXPECT_EQ(f.min, 0);
  EXPECT_EQ(f.max, 20);
  EXPECT_EQ(f.p5, 1);
  EXPECT_EQ(f.p95, 19);
  const CurvatureField none = curvature_field("b", vertices(4), {}, CurvatureKind::kMean, false);
  EXPECT_EQ(none.unknown, 4u);
  EXPECT_EQ(none.values, (std::vector<float>(4, 0.0f)));
  EXPECT_FALSE(none.exact);
  EXPECT_TRUE(curvature_field("b", {}, {}, CurvatureKind::kMean, false).values.empty());
}

TEST(CurvatureFieldTest, MissingValuesTakeTheirFaceMean) {
  DisplayMesh m = vertices(4);
  // One face over vertices 0 to 2. Vertex 2 has no value and takes (1 + 3) / 2 = 2, while vertex 3
  // falls back to 0; both count as unknown.
  m.indices = {0, 1, 2};
  m.face_ranges = {{0, 3}};
  m.face_ids = {1};
  const CurvatureField f =
      curvature_field("b", m, {{1, 1}, {3, 3}, {NAN, NAN}, {NAN, NAN}}, CurvatureKind::kMax, true);
  EXPECT_EQ(f.values, (std::vector<float>{1, 3, 2, 0}));  // vertex 3 is on no face
  EXPECT_EQ(f.unknown, 2u);
}


TEST(CurvatureFieldTest, ANaNPartnerIsIgnoredAndMaxAbsHasTwoSpellings) {
  // These hold for the kinds that pick one of the two values. A product or mean with NaN is NaN,
  // and such a vertex would count as unknown.
  const std::vector<kernel::api::PrincipalCurvatures> pairs = {{NAN, -2}, {3, NAN}};
  EXPECT_EQ(curvature_field("b", vertices(2), pairs, CurvatureKind::kMax, true).values, (std::vector<float>{-2, 3}));
  EXPECT_EQ(curvature_field("b", vertices(2), pairs, CurvatureKind::kMin, true).values, (std::vector<float>{-2, 3}));
  EXPECT_EQ(curvature_field("b", vertices(2), pairs, CurvatureKind::kMaxAbs, true).values, (std::vector<float>{2, 3}));
  EXPECT_EQ(curvature_kind_from_word("max_abs"), CurvatureKind::kMaxAbs);
  EXPECT_EQ(curvature_kind_from_word("maxAbs"), CurvatureKind::kMaxAbs);
  EXPECT_EQ(curvature_kind_from_word("Mean"), std::nullopt);
  EXPECT_EQ(curvature_kind_from_word(""), std::nullopt);
}

// A sphere of radius R sampled as an octahedron-like fan with outward
// normals: every vertex estimate is near 1/R, positive (convex).
TEST(MeshPrincipalCurvaturesTest, SphereGivesInverseRadiusAndMissingNormalsGiveNaN) {
  const double r = 4;
  DisplayMesh m;
  const int rings = 12, segments = 24;
  for (int i = 0; i <= rings; ++i) {
    const double th = M_PI * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double ph = 2 * M_PI * j / segments;
      const double n[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      for (double c : n) {
        m.positions.push_back(static_cast<float>(r * c));
        m.normals.push_back(static_cast<float>(c));
      }
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      // The modulo closes each ring onto its first vertex, so there is no doubled seam column.
      const std::uint32_t a = i * segments + j, b = i * segments + (j + 1) % segments;
      const std::uint32_t c = a + segments, d = b + segments;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  const auto pairs = mesh_principal_curvatures(m);
  ASSERT_EQ(pairs.size(), m.positions.size() / 3);
  // Leaves out the first and last ring, where all 24 vertices collapse onto a pole. The chord
  // formula is exact on a sphere, so the coarse mesh does not need a wide tolerance.
  for (std::size_t i = segments; i < pairs.size() - segments; ++i) {
    EXPECT_NEAR(pairs[i].k_max, 1 / r, 0.02) << i;
    EXPECT_NEAR(pairs[i].k_min, 1 / r, 0.02) << i;
  }
  // Without normals each pair is rejected, so no vertex gets a value and both curvatures must come
  // out as NaN.
  m.normals.clear();
  m.indices.push_back(99999);  // an incomplete triangle and an index past the end are skipped
  for (const auto& p : mesh_principal_curvatures(m)) EXPECT_TRUE(std::isnan(p.k_max) && std::isnan(p.k_min));
}

}  // namespace
}  // namespace vantorel::core::check
