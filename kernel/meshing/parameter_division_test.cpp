/*
 * Tests the grid division from its list helpers up to whole untrimmed meshes. Simple cases compare
 * against values worked out by hand, while the closed surfaces are measured against their exact
 * shape. The remaining tests compare grid evaluation bit for bit with single-node calls, because
 * refinement carries values from pass to pass and a wrong index would otherwise go unnoticed. A
 * recording sphere also shows which nodes were evaluated.
 */
#include "kernel/meshing/parameter_division.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

constexpr double kTolerance = 0.01;
constexpr double kTwelveDegrees = mesh::kDisplayNormalAngleLimit;

mesh::TessellationOptions display_options() {
  mesh::TessellationOptions o;
  o.normal_angle_limit = kTwelveDegrees;
  o.tolerance = kTolerance;
  return o;
}

TEST(ParameterDivision, EnsureMinSegments) {
  struct Case {
    std::vector<double> in;
    std::size_t n;
    std::vector<double> out;
  };
  const std::vector<Case> cases{
      {{0, 1}, 4, {0, 0.25, 0.5, 0.75, 1}},
      {{0.3}, 1, {-1, 2}},             // a single value becomes the range
      {{0, 1e-7}, 4, {0, 1e-7}},       // too short to divide
      {{0, 0.5, 1}, 2, {0, 0.5, 1}},   // already enough segments
  };
  // The range is [-1, 2] throughout, so it shows up in a result only where the list has fewer than
  // two values.
  for (const Case& c : cases) EXPECT_EQ(ensure_min_segments(c.in, -1, 2, c.n), c.out);
}

TEST(ParameterDivision, SegmentsForLength) {
  // With tol 0.5 a segment may be 4 long: 100 / 4 = 25, while 1000 / 4 = 250 is cut to 32 and
  // length 0 is raised to 1.
  EXPECT_EQ(segments_for_length(100, 0.5), 25u);
  EXPECT_EQ(segments_for_length(1000, 0.5), 32u);
  EXPECT_EQ(segments_for_length(0, 0.5), 1u);
  EXPECT_EQ(segments_for_length(std::nan(""), 0.5), 1u);
}

// A quarter cylinder of radius 1: 3, 5 and 9 u values in three passes
// (45°, 22.5°, 11.25° steps; 11.25° is within 12°), v untouched.
TEST(ParameterDivision, NormalRefinementHalvesUntilTheLimitHolds) {
  const ModelSurface s = testing::cylinder(1.0, 1.0);  // (u, v) = (height, angle)
  const SurfaceDivision start{{0, 1}, {0, kPi / 2}};
  const SurfaceDivision refined = refine_division_by_normals(s, start, 0.01, kTwelveDegrees);
  // The normal of a cylinder does not turn along its height, so no u interval is marked.
  EXPECT_EQ(refined.u, start.u);
  ASSERT_EQ(refined.v.size(), 9u);
  // Three bisections leave eight intervals over kPi / 2, each kPi / 16 wide.
  EXPECT_DOUBLE_EQ(refined.v[1], kPi / 16);
  EXPECT_EQ(refine_division_by_normals(s, start, 0.01, std::nullopt), start);
}

TEST(UntrimmedFaceMesh, ClosedSurfacesFollowTheExactSurface) {
  const mesh::TessellationOptions o = display_options();
  {
    const ModelSurface s = testing::sphere(1.0);
    const mesh::PolygonMesh m = mesh_untrimmed_face(s, {0, kPi, 0, 2 * kPi}, kTolerance, o);
    // A flat triangle strays from the sphere inside its outline, not at its corners, so the
    // centroid's distance from radius 1 is measured.
    EXPECT_LE(testing::max_centroid_deviation(
                  m, [](const Point3& p) { return std::abs(core::magnitude(p.to_vec()) - 1.0); }),
              kTolerance);
    EXPECT_LE(testing::max_normal_turn(m, true), kTwelveDegrees + 1e-9);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
    EXPECT_NEAR(testing::mesh_area(m), 4 * kPi, 4 * kPi * 0.01);
  }
  {
    const ModelSurface s = testing::torus(2.0, 0.5);
    const mesh::PolygonMesh m = mesh_untrimmed_face(s, {0, 2 * kPi, 0, 2 * kPi}, kTolerance, o);
    EXPECT_LE(testing::max_centroid_deviation(m,
                                              [](const Point3& p) {
                                                // The inner hypot gives the distance from the axis;
                                                // less 2 and combined with z, it is the distance
                                                // from the tube's centre circle, and less 0.5 the
                                                // distance from the surface. At (2.5, 0, 0) that is
                                                // 0.5 - 0.5 = 0.
                                                return std::abs(
                                                    std::hypot(std::hypot(p.x, p.y) - 2.0, p.z) -
                                                    0.5);
                                              }),
              2 * kTolerance);
    EXPECT_LE(testing::max_normal_turn(m, true), kTwelveDegrees + 1e-9);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
  }
}

TEST(UntrimmedFaceMesh, StructuringChoosesQuadsOrSplitTriangles) {
  const ModelSurface s = testing::sphere(1.0);
  mesh::TessellationOptions o;
  o.tolerance = 0.1;
  // Both meshes use the same options apart from structuring, so they stand on the same grid and
  // their counts can be compared.
  const mesh::PolygonMesh tris = mesh_untrimmed_face(s, {0, kPi, 0, 2 * kPi}, 0.1, o);
  o.structuring = mesh::StructuringMode::kPairTriangles;
  const mesh::PolygonMesh quads = mesh_untrimmed_face(s, {0, kPi, 0, 2 * kPi}, 0.1, o);
  // Without this check, two empty meshes would pass the count comparison below as 0 == 2 * 0.
  ASSERT_FALSE(quads.quad_faces.empty());
  EXPECT_TRUE(quads.tri_faces.empty());
  EXPECT_EQ(tris.tri_faces.size(), 2 * quads.quad_faces.size());
  EXPECT_EQ(tris.positions.size(), quads.positions.size());
}

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN that has the
// same bits.
bool same_bits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every node of the grid holds what the single-node calls give there.
template <GridSurface S>
void expect_single_node_values(const S& s, const SurfaceDivision& d,
                               const std::vector<Point3>& points,
                               const std::vector<Vector3>& normals) {
  // The sizes are asserted first because the loop indexes both lists by flat index. A failed
  // ASSERT returns from this helper only, not from the test that called it.
  ASSERT_EQ(points.size(), d.u.size() * d.v.size());
  ASSERT_EQ(normals.size(), points.size());
  // Mismatches are counted so that a bad grid reports one failure instead of one per node.
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < d.u.size(); ++i)
    for (std::size_t j = 0; j < d.v.size(); ++j) {
      const std::size_t k = i * d.v.size() + j;
      if (!same_bits(points[k], surface_point(s, d.u[i], d.v[j])) ||
          !same_bits(normals[k], surface_normal(s, d.u[i], d.v[j])))
        ++mismatches;
    }
  EXPECT_EQ(mismatches, 0u);
}

// A NURBS sphere (line evaluation, poles on the first and last u lines), a
// revolution (node by node) and a stretched view of the sphere.
TEST(ParameterDivision, RefinedGridsHoldTheSingleNodeValues) {
  const ModelSurface nurbs_sphere(*geometry::nurbs_surface_from_sphere({{0.5, 0, 1}, 2.0}));
  const ModelSurface revolution = testing::cylinder(1.0, 1.0);
  // The view holds a pointer, so nurbs_sphere must outlive it. Its second parameter is divided by
  // 3 on evaluation, so the start values 0, 1.5, 3 below reach the sphere as 0, 0.5, 1.
  const StretchedSurface<ModelSurface> stretched{&nurbs_sphere, 3.0};
  const auto check = [](const auto& s, const SurfaceDivision& start) {
    GridSamples samples;
    const SurfaceDivision refined =
        refine_division_by_normals(s, start, kTolerance, kTwelveDegrees, &samples);
    // Growth proves that at least one pass bisected, so the samples come from a grid with carried
    // nodes and not just from the first evaluation.
    EXPECT_GT(refined.u.size() * refined.v.size(), start.u.size() * start.v.size());
    ASSERT_TRUE(samples.covers(refined));
    expect_single_node_values(s, refined, samples.points, samples.normals);
    // Called without samples, grid_points evaluates the whole grid afresh, which checks the second
    // route to the same values.
    const mesh::PolygonMesh grid = grid_points(s, refined);
    expect_single_node_values(s, refined, grid.positions, grid.normals);
  };
  {
    SCOPED_TRACE("nurbs sphere");
    check(nurbs_sphere, SurfaceDivision{{0, 0.5, 1}, {0, 0.25, 0.5, 0.75, 1}});
  }
  {
    SCOPED_TRACE("revolution");
    check(revolution, SurfaceDivision{{0, 1}, {0, kPi / 2}});
  }
  {
    SCOPED_TRACE("stretched view");
    check(stretched, SurfaceDivision{{0, 0.5, 1}, {0, 1.5, 3}});
  }
}

// The iso-line points of spline surfaces come from basis windows shared
// along the line; every one is the single point bit for bit, along u and
// along v, at values inside, on the ends of and beyond the knot range, and
// a revolution's come point by point. The lengths follow them.
TEST(ParameterDivision, IsoLinePointsAreTheSinglePoints) {
  const ModelSurface nurbs_sphere(*geometry::nurbs_surface_from_sphere({{0.5, 0, 1}, 2.0}));
  // Seven knots and four rows of control points make degree 2 in u, with an inner knot at 0.4.
  const ModelSurface bspline(geometry::BsplineSurface<Point3>(
      geometry::KnotVec::from_vec({0, 0, 0, 0.4, 1, 1, 1}), geometry::KnotVec::bezier_knots(2),
      {{{0, 0, 0}, {1, 0, 0.5}, {2, 0, 0}},
       {{0, 1, 0.5}, {1, 1, 1}, {2, 1, 0.5}},
       {{0, 2, 0}, {1, 2, -0.5}, {2, 2, 0}},
       {{0, 3, 1}, {1, 3, 0}, {2, 3, 0.5}}}));
  const ModelSurface revolution = testing::cylinder(1.0, 1.0);
  // 0.4 falls exactly on the B-spline's inner u knot, where the basis window changes; -0.25 and
  // 1.3 lie outside its range.
  const std::vector<double> values{-0.25, 0.0, 0.1, 0.4, 0.55, 0.9, 1.0, 1.3};
  const struct {
    const char* name;
    const ModelSurface& surface;
  } cases[] = {{"nurbs sphere", nurbs_sphere}, {"bspline", bspline}, {"revolution", revolution}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int direction : {0, 1}) {
      SCOPED_TRACE(direction);
      const double fixed = 0.35;
      const std::vector<Point3> points =
          division_detail::iso_line_points(c.surface, values, direction, fixed);
      ASSERT_EQ(points.size(), values.size());
      double length = 0.0;
      for (std::size_t k = 0; k < values.size(); ++k) {
        const Point3 single = direction == 0 ? surface_point(c.surface, values[k], fixed)
                                             : surface_point(c.surface, fixed, values[k]);
        EXPECT_EQ(std::memcmp(&points[k], &single, sizeof(Point3)), 0) << "value " << values[k];
        if (k > 0) length += core::distance(points[k - 1], points[k]);
      }
      // Exact equality holds because the loop above adds the same distances in the same order as
      // iso_line_length.
      EXPECT_EQ(iso_line_length(c.surface, values, direction, fixed), length);
    }
  }
}

// A unit sphere in (longitude, latitude) that records every node asked of it.
struct CountingSphere {
  // A pointer, because the surface is passed as const and the normal function must still append to
  // the list.
  std::vector<std::pair<double, double>>* asked;
};
// Does not record: evaluate_nodes asks for both normal and point at a node, and logging both would
// look like a repeated evaluation. The grid templates find this function and the next by
// argument-dependent lookup, so both must stay in the namespace of CountingSphere.
Point3 surface_point(const CountingSphere&, double u, double v) {
  return {std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v)};
}
Vector3 surface_normal(const CountingSphere& s, double u, double v) {
  // One entry per normal stands for one evaluation of the node.
  s.asked->emplace_back(u, v);
  const Point3 p = surface_point(s, u, v);
  // On a unit sphere centred at the origin, the position is also the unit normal.
  return {p.x, p.y, p.z};
}

// Nodes that survive into the next pass keep their values: across all
// passes no node is evaluated twice.
TEST(ParameterDivision, NormalRefinementEvaluatesEachNodeOnce) {
  std::vector<std::pair<double, double>> asked;
  const CountingSphere s{&asked};
  const SurfaceDivision start{{0, kPi / 2}, {0, 1.2}};
  GridSamples samples;
  const SurfaceDivision refined =
      refine_division_by_normals(s, start, kTolerance, kTwelveDegrees, &samples);
  // Eight intervals are needed each way: four would leave 22.5° in u along the equator and 0.3
  // rad, about 17°, in v, both above the limit.
  EXPECT_GE(refined.u.size(), 9u);
  EXPECT_GE(refined.v.size(), 9u);
  ASSERT_TRUE(samples.covers(refined));
  // Copied before the closing check, which calls surface_normal itself and so adds repeats to
  // asked.
  std::vector<std::pair<double, double>> sorted = asked;
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts equal pairs side by side, so finding no equal neighbours means no node was asked
  // for twice.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::pair<double, double>> nodes;
  for (const double u : refined.u)
    for (const double v : refined.v) nodes.emplace_back(u, v);
  std::sort(nodes.begin(), nodes.end());
  // Each final node must have been asked for at some pass, so none was left at its default value.
  // std::includes needs both lists sorted.
  EXPECT_TRUE(std::includes(sorted.begin(), sorted.end(), nodes.begin(), nodes.end()));
  expect_single_node_values(s, refined, samples.points, samples.normals);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
