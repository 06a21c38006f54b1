#include "kernel/solid/loops_store/boundary_runs.hpp"

#include <gtest/gtest.h>

#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::MeshedEdge;
using topology::MeshedWire;
using topology::Vertex;

constexpr double kTol = 0.01;

// A meshed face bounded by one loop of straight polyline edges.
MeshedFace meshed_loop(const std::vector<Point3>& corners) {
  std::vector<Vertex> v;
  for (const Point3& p : corners) v.emplace_back(p);
  MeshedWire w;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t j = (i + 1) % v.size();
    w.push_back(MeshedEdge(v[i], v[j], PolylineCurve{{corners[i], corners[j]}}));
  }
  return MeshedFace::new_unchecked({w}, topology::Shared<topology::FaceMesh>(std::nullopt));
}

// The unit square with a vertex in the middle of its bottom side.
MeshedFace square() {
  return meshed_loop({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

geometry::Surface plane_z(double z) {
  return geometry::Plane{{0, 0, z}, {1, 0, z}, {0, 1, z}};
}
geometry::Surface plane_x(double x) {
  return geometry::Plane{{x, 0, 0}, {x, 1, 0}, {x, 0, 1}};
}

PairCurveItem item(std::vector<Point3> pts, bool with_curve = true) {
  PairCurveItem it{pts, std::nullopt};
  if (with_curve) it.curve = IntersectionCurve{plane_z(0), plane_x(0.5), {pts}};
  return it;
}

TEST(BoundaryRuns, SamplesLeaveUnlessNearAndAlignedAndEndsNeverLeave) {
  const MeshedFace face = square();
  struct Case {
    Point3 a, b;
    int k;
    bool leaves;
  };
  const Case cases[] = {
      {{0.1, 0, 0}, {0.4, 0, 0}, 2, false},       // along the bottom
      {{0.1, 0.5, 0}, {0.4, 0.5, 0}, 2, true},    // far inside
      {{0.5, 0, 0}, {0.5, 0.004, 0}, 2, false},   // shorter than tol
      {{0.5, 0, 0}, {0.5, 0.03, 0}, 1, true},     // near but across the side
      {{0.5, 0, 0}, {0.5, 0.5, 0}, 0, false},     // an end sample on the side
      {{0.5, 0.5, 0}, {0.5, 0, 0}, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sample_leaves_boundary(c.a, c.b, c.k, face, kTol), c.leaves)
        << c.a.x << "," << c.a.y << " k " << c.k;
  EXPECT_FALSE(leaves_face_boundary({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}, face, kTol));
  EXPECT_TRUE(leaves_face_boundary({{0, 0, 0}, {1, 1, 0}}, face, kTol));
  EXPECT_FALSE(leaves_face_boundary({{0.3, 0.3, 0}}, face, kTol));
}

TEST(BoundaryRuns, PolylinesAreCutWhereABoundaryRunEndsAtAVertex) {
  const MeshedFace face0 = square();
  const MeshedFace face1 = meshed_loop({{0.5, -1, -1}, {0.5, 2, -1}, {0.5, 2, 1}, {0.5, -1, 1}});
  // Along the bottom side up to its middle vertex (nearly), then inside.
  const std::vector<Point3> pts{{0, 0, 0}, {0.25, 0, 0}, {0.502, 0, 0}, {0.5, 0.25, 0}, {0.5, 0.5, 0}};
  auto pieces = split_at_boundary_runs(item(pts), face0, face1, kTol);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].polyline.size(), 3u);
  EXPECT_EQ(pieces[0].polyline.back(), Point3(0.5, 0, 0));
  EXPECT_EQ(pieces[1].polyline.front(), Point3(0.5, 0, 0));
  EXPECT_EQ(pieces[1].polyline.size(), 3u);
  ASSERT_TRUE(pieces[1].curve);
  EXPECT_EQ(pieces[1].curve->leader.points, pieces[1].polyline);

  // Two points, a short run, a run whose end has no vertex nearby: uncut.
  EXPECT_EQ(split_at_boundary_runs(item({{0, 0, 0}, {0.5, 0.5, 0}}), face0, face1, kTol).size(), 1u);
  const std::vector<Point3> short_run{{0.48, 0, 0}, {0.5, 0, 0}, {0.5, 0.25, 0}, {0.5, 0.5, 0}};
  EXPECT_EQ(split_at_boundary_runs(item(short_run), face0, face1, kTol).size(), 1u);
  const std::vector<Point3> no_vertex{{0.6, 0, 0}, {0.7, 0, 0}, {0.8, 0, 0}, {0.8, 0.3, 0}, {0.8, 0.6, 0}};
  EXPECT_EQ(split_at_boundary_runs(item(no_vertex), face0, face1, kTol).size(), 1u);
}

TEST(BoundaryRuns, ClassificationByWhichBoundariesThePolylineLeaves) {
  const MeshedFace face0 = square();
  const MeshedFace other = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  const MeshedFace far = meshed_loop({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
  const MeshedFace across = meshed_loop({{0, 0.5, 0}, {1, 0.5, 0}, {1, 0.5, 1}, {0, 0.5, 1}});
  const std::vector<Point3> bottom{{0.1, 0, 0}, {0.9, 0, 0}};
  const std::vector<Point3> inside{{0.1, 0.5, 0}, {0.9, 0.5, 0}};
  struct Case {
    const MeshedFace* f0;
    const MeshedFace* f1;
    std::vector<Point3> pts;
    bool kept;
    std::uint8_t along;
    std::uint32_t leaves_first;
  };
  const Case cases[] = {
      {&face0, &far, inside, true, 0, 1},
      {&face0, &across, inside, true, 1, 1},  // along face 1's boundary only
      {&face0, &far, bottom, true, 1, 0},    // along face 0's boundary only
      {&face0, &other, bottom, false, 0, 0}, // along both: an existing edge
  };
  for (const Case& c : cases) {
    // Curves on two crossing planes, so the points are no tangent contacts.
    auto r = classify_boundary_coincidence(item(c.pts), *c.f0, *c.f1, kTol);
    ASSERT_EQ(r.has_value(), c.kept);
    if (!r) continue;
    EXPECT_EQ(r->along_boundary, c.along);
    EXPECT_EQ(r->leaves_first_boundary, c.leaves_first);
  }
  EXPECT_FALSE(classify_boundary_coincidence(item(inside, false), face0, far, kTol));
}

TEST(BoundaryRuns, TangentContactsGiveNoRecord) {
  const MeshedFace face0 = square();
  const MeshedFace far = meshed_loop({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
  PairCurveItem touching{{{0.1, 0.5, 0}, {0.9, 0.5, 0}}, std::nullopt};
  touching.curve = IntersectionCurve{plane_z(0), plane_z(0), {touching.polyline}};
  EXPECT_TRUE(records_of_pair_curves({touching}, face0, far, kTol).empty());
  EXPECT_EQ(records_of_pair_curves({item({{0.1, 0.5, 0}, {0.9, 0.5, 0}})}, face0, far, kTol).size(),
            1u);
}

TEST(BoundaryRuns, ProjectionOntoBothSurfacesAveragesTheFootPoints) {
  const auto r = project_to_both_surfaces(std::nullopt, plane_z(0), plane_z(1), {0.25, 0.5, 3});
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->point.z, 0.5, 1e-12);
  EXPECT_NEAR(r->point.x, 0.25, 1e-12);
  const BothSurfacesPoint known{{1, 2}, {9, 9, 9}, {3, 4}};
  EXPECT_EQ(project_to_both_surfaces(known, plane_z(0), plane_z(1), {0, 0, 0})->point,
            Point3(9, 9, 9));
}

}  // namespace
}  // namespace vantorel::kernel::solid
