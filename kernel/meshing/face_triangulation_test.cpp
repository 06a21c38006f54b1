#include "kernel/meshing/face_triangulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/meshing/chord_refinement.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/parameter_division.hpp"
#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

constexpr double kTolerance = 0.01;
constexpr double kTwelveDegrees = 0.20943951023931953;

TEST(FaceTriangulation, PlanarPatchGetsOnlyItsLoopPoints) {
  const ModelSurface s = testing::xy_plane();
  const mesh::BoundaryLoop loop = testing::uv_polygon_loop(s, {{0, 0}, {3, 0}, {3, 2}, {0, 2}}, 3);
  const mesh::PolyBoundary loops({loop});
  const mesh::PolygonMesh m = triangulate_face(s, loops, kTolerance, kTwelveDegrees, kModelFaceNumber);
  EXPECT_EQ(m.positions.size(), loop.size());
  EXPECT_EQ(m.tri_faces.size(), loop.size() - 2);
}

// A surface five times as long in v as in u per parameter unit is
// triangulated on the stretched view; the mesh still carries the surface's
// own parameters and points.
TEST(FaceTriangulation, AnisotropicSurfaceKeepsItsOwnParameters) {
  const ModelSurface s = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 5, 0)};
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 8)});
  EXPECT_DOUBLE_EQ(surface_anisotropy(s, loops), 5.0);
  const mesh::PolygonMesh m = triangulate_face(s, loops, kTolerance, kTwelveDegrees, 7);
  ASSERT_FALSE(m.tri_faces.empty());
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    const Point3 expected = s.evaluate(m.uv_coords[i].x, m.uv_coords[i].y);
    EXPECT_NEAR(m.positions[i].x, expected.x, 1e-12);
    EXPECT_NEAR(m.positions[i].y, expected.y, 1e-12);
    EXPECT_LE(m.uv_coords[i].y, 1.0 + 1e-12);
  }
  EXPECT_NEAR(testing::mesh_area(m), 5.0, 1e-9);
}

// Every vertex carries the surface's own normal at its parameters, and every
// vertex that is no loop point (nor a side point on a piece of the loop)
// the surface's own point, bit for bit, however the points were found (grid
// points evaluated once for the division and the mesh, chord refinement
// points, a stretched run, the nodes a ruled strip's flatness check
// evaluated on the rows it keeps).
TEST(FaceTriangulation, VerticesCarryTheSurfacesOwnPointsAndNormals) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const auto same = [&](const auto& a, const auto& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
  };
  struct Case {
    const char* name;
    ModelSurface surface;
    std::vector<Point2> corners;
    // A measuring mesh (no angle limit, bending grids), which meshes a
    // rectangle face on its grid directly.
    bool measuring = false;
    // Measuring with ruled strips: the straight direction keeps two inner
    // rows, whose nodes the flatness check evaluated.
    bool ruled_strips = false;
  };
  const ModelSurface nurbs_sphere(*geometry::nurbs_surface_from_sphere({{1, 0, 0}, 2.0}));
  // A quarter of a cylinder of radius 1 and height 8, the arc along one
  // parameter (degree 2) and the height along the other (degree 1).
  const auto nurbs_cylinder = [](bool arc_along_u) {
    const double w = std::sqrt(0.5);
    const std::vector<core::Vector4> arc{{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
    std::vector<std::vector<core::Vector4>> rows;
    const auto lifted = [](core::Vector4 c) {
      c.z = 8.0 * c.w;
      return c;
    };
    if (arc_along_u) {
      for (const core::Vector4& c : arc) rows.push_back({c, lifted(c)});
      return ModelSurface(geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2),
                                                 geometry::KnotVec::bezier_knots(1), rows));
    }
    rows.resize(2);
    for (const core::Vector4& c : arc) {
      rows[0].push_back(c);
      rows[1].push_back(lifted(c));
    }
    return ModelSurface(geometry::NurbsSurface(geometry::KnotVec::bezier_knots(1),
                                               geometry::KnotVec::bezier_knots(2), rows));
  };
  const ModelSurface nurbs_torus(*geometry::nurbs_surface_from_torus({{0, 0, 0}, 3.0, 1.0}));
  const Case cases[] = {
      {"torus", testing::torus(), {{0.1, 0.2}, {3.0, 0.2}, {3.0, 5.0}, {0.1, 5.0}}},
      {"long cylinder (stretched)", testing::cylinder(1.0, 10.0), {{0, 0}, {1, 0}, {1, 3}, {0, 3}}},
      {"sphere", testing::sphere(2.0), {{0.3, 0.1}, {2.8, 0.1}, {2.8, 6.0}, {0.3, 6.0}}},
      {"nurbs sphere", nurbs_sphere, {{0.05, 0.1}, {0.9, 0.1}, {0.9, 0.8}, {0.05, 0.8}}},
      {"nurbs torus", nurbs_torus, {{0.1, 0.0}, {0.6, 0.0}, {0.6, 0.7}, {0.1, 0.7}}},
      {"nurbs sphere, measuring", nurbs_sphere, {{0.1, 0.0}, {0.9, 0.0}, {0.9, 1.0}, {0.1, 1.0}},
       true},
      {"nurbs torus, measuring", nurbs_torus, {{0.0, 0.1}, {1.0, 0.1}, {1.0, 0.6}, {0.0, 0.6}},
       true},
      {"cylinder, ruled strips", testing::cylinder(1.0, 8.0), {{0.1, 0.2}, {0.9, 0.2}, {0.9, 1.7}, {0.1, 1.7}},
       true, true},
      {"nurbs cylinder, ruled strips along v", nurbs_cylinder(true),
       {{0.0, 0.1}, {1.0, 0.1}, {1.0, 0.9}, {0.0, 0.9}}, true, true},
      {"nurbs cylinder, ruled strips along u", nurbs_cylinder(false),
       {{0.1, 0.0}, {0.9, 0.0}, {0.9, 1.0}, {0.1, 1.0}}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::BoundaryLoop loop = testing::uv_polygon_loop(c.surface, c.corners, 6);
    if (c.ruled_strips) setenv("MT_MESH_TRACE", "", 1);
    ::testing::internal::CaptureStderr();
    const mesh::PolygonMesh m =
        c.measuring ? triangulate_face(c.surface, mesh::PolyBoundary({loop}), kTolerance,
                                       std::nullopt, 3, traits::GridMarking::kBendingDirection, true,
                                       c.ruled_strips)
                    : triangulate_face(c.surface, mesh::PolyBoundary({loop}), kTolerance,
                                       kTwelveDegrees, 3);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("MT_MESH_TRACE");
    // The straight direction kept its ends and two inner rows alone.
    if (c.ruled_strips) {
      EXPECT_TRUE(trace.find("rectangle_grid") != std::string::npos) << trace;
      EXPECT_TRUE(trace.find("udiv=4 ") != std::string::npos ||
                  trace.find("vdiv=4\n") != std::string::npos)
          << trace;
    }
    // The lean grid of a ruled strip has two rows of nodes alone.
    ASSERT_GT(m.positions.size(), (c.ruled_strips ? 1 : 4) * loop.size());
    // Measuring meshes of unit-normal surfaces may give loop vertices no
    // normal; every normal a corner names must be the surface's.
    std::vector<std::optional<std::size_t>> normal_of(m.positions.size());
    if (m.normals.size() == m.positions.size()) {
      for (std::size_t k = 0; k < m.positions.size(); ++k) normal_of[k] = k;
    } else {
      for (const auto& t : m.tri_faces)
        for (const mesh::StandardVertex& corner : t)
          if (corner.nor) normal_of[corner.pos] = *corner.nor;
    }
    std::size_t inner = 0;
    for (std::size_t k = 0; k < m.positions.size(); ++k) {
      const double u = m.uv_coords[k].x, v = m.uv_coords[k].y;
      if (normal_of[k]) {
        ASSERT_TRUE(same(m.normals[*normal_of[k]], surface_normal(c.surface, u, v))) << k;
      }
      // A loop vertex keeps its loop point; a side point (a vertex where a
      // grid line crosses a piece of the loop) lies on that piece.
      const bool on_loop = std::any_of(loop.begin(), loop.end(), [&](const mesh::BoundaryPoint& p) {
        return same(Point3(p.x, p.y, p.z), m.positions[k]);
      });
      if (on_loop) continue;
      bool on_piece = false;
      for (std::size_t j = 0; j < loop.size() && !on_piece; ++j) {
        const mesh::BoundaryPoint &a = loop[j], &b = loop[(j + 1) % loop.size()];
        const Point3 pa(a.x, a.y, a.z), pb(b.x, b.y, b.z);
        const double length = core::distance(pa, pb);
        on_piece = core::distance(pa, m.positions[k]) + core::distance(m.positions[k], pb) <=
                   length + 1e-12 * (1.0 + length);
      }
      if (on_piece) continue;
      ++inner;
      ASSERT_TRUE(same(m.positions[k], surface_point(c.surface, u, v))) << k;
    }
    EXPECT_GT(inner, c.ruled_strips ? 8 : loop.size());
  }
}

// A planar face's vertices all carry the plane's own normal at their
// parameters, bit for bit, on a tilted plane (whose normal rounds in every
// coordinate) holding a hole, in a display mesh and a decision mesh alike.
TEST(FaceTriangulation, PlanarFaceVerticesCarryThePlanesOwnNormal) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const ModelSurface s = geometry::Plane{Point3(1, 2, 3), Point3(1.9, 2.3, 3.7), Point3(0.6, 3.1, 3.2)};
  const mesh::PolyBoundary loops({testing::uv_polygon_loop(s, {{0, 0}, {3, 0}, {3, 2}, {0, 2}}, 5),
                                  testing::uv_polygon_loop(s, {{1, 0.5}, {1, 1.5}, {2, 1.5}, {2, 0.5}}, 4)});
  for (const bool decision : {false, true}) {
    SCOPED_TRACE(decision ? "decision mesh" : "display mesh");
    const mesh::PolygonMesh m =
        decision ? triangulate_face(s, loops, kTolerance, std::nullopt, 3, traits::GridMarking::kBendingDirection,
                                    true, false)
                 : triangulate_face(s, loops, kTolerance, kTwelveDegrees, 3);
    ASSERT_FALSE(m.tri_faces.empty());
    ASSERT_EQ(m.normals.size(), m.positions.size());
    for (std::size_t k = 0; k < m.positions.size(); ++k) {
      const Vector3 n = surface_normal(s, m.uv_coords[k].x, m.uv_coords[k].y);
      EXPECT_TRUE(bits(m.normals[k].x) == bits(n.x) && bits(m.normals[k].y) == bits(n.y) &&
                  bits(m.normals[k].z) == bits(n.z))
          << k;
    }
  }
}

// A decision mesh's grid is evaluated only where the loops hold nodes, a
// block of rows over the columns its inside nodes span: on placed spheres of
// a few radii, centres and frames, either orientation, and loops that fill a
// part of their box (a lune whose pole point widens the box to twice the
// lune, a triangle across the cells), every vertex that is no loop point
// still carries the surface's own point and normal, bit for bit.
TEST(FaceTriangulation, DecisionMeshVerticesCarryTheSurfacesOwnPointsAndNormals) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const auto same = [&](const auto& a, const auto& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
  };
  // A frame turned about a tilted axis, and a centre off the origin.
  const auto placed_sphere = [](double radius, const Point3& centre, bool tilted, bool orientation) {
    const core::Vector3 x = tilted ? core::Vector3(0.97313231087452, -0.17847985578033226, -0.14586700582497606)
                                   : core::Vector3(1, 0, 0);
    const core::Vector3 pole = tilted ? core::normalize(core::Vector3(0.19557108316146984, 0.30732598782516696,
                                                                      0.9312950588446628))
                                      : core::Vector3(0, 0, 1);
    const core::Vector3 y = core::cross(pole, x);
    const core::Matrix4 transform = core::Matrix4::from_cols(
        {x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {pole.x, pole.y, pole.z, 0}, {centre.x, centre.y, centre.z, 1});
    return ModelSurface(geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), radius}, transform, orientation});
  };
  const std::vector<Point2> lune{{0.0, 0.0}, {0.05, 1.6}, {3.09, 1.6}, {3.09, 3.2}, {0.05, 3.2}};
  const std::vector<Point2> triangle{{0.2, 0.2}, {2.9, 1.0}, {0.4, 3.0}};
  struct Case {
    const char* name;
    double radius;
    Point3 centre;
    bool tilted, orientation;
    std::vector<Point2> corners;
  };
  const Case cases[] = {
      {"unit sphere, lune", 1.0, {0, 0, 0}, false, true, lune},
      {"placed sphere, lune", 5.0, {0.3, -2.0, 7.5}, true, true, lune},
      {"reversed placed sphere, lune", 2.0, {-4, 1, 0.5}, true, false, lune},
      {"small far sphere, triangle", 0.05, {100, 200, -300}, true, true, triangle},
      {"reversed sphere, triangle", 3.0, {0, 0, 0}, false, false, triangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSurface surface = placed_sphere(c.radius, c.centre, c.tilted, c.orientation);
    const mesh::BoundaryLoop loop = testing::uv_polygon_loop(surface, c.corners, 60);
    const mesh::PolyBoundary loops({loop});
    const double tolerance = 1e-4 * c.radius;
    setenv("MT_MESH_TRACE", "", 1);
    ::testing::internal::CaptureStderr();
    const mesh::PolygonMesh m = triangulate_face(surface, loops, tolerance, std::nullopt, 3,
                                                 traits::GridMarking::kSlenderBendingDirection, false);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("MT_MESH_TRACE");
    ASSERT_NE(trace.find("direct_cells="), std::string::npos) << trace;
    ASSERT_EQ(m.normals.size(), m.positions.size());
    std::size_t inner = 0;
    for (std::size_t k = 0; k < m.positions.size(); ++k) {
      const double u = m.uv_coords[k].x, v = m.uv_coords[k].y;
      ASSERT_TRUE(same(m.normals[k], surface_normal(surface, u, v))) << k;
      const bool on_loop = std::any_of(loop.begin(), loop.end(), [&](const mesh::BoundaryPoint& p) {
        return same(Point3(p.x, p.y, p.z), m.positions[k]);
      });
      if (on_loop) continue;
      ++inner;
      ASSERT_TRUE(same(m.positions[k], surface_point(surface, u, v))) << k;
    }
    EXPECT_GT(inner, 5 * loop.size());
  }
}

// The boolean's decision meshes (no angle limit, no length minimum, bending
// grids) make the inner grid cells directly and the ring the loops cross
// by Delaunay insertion. Whatever the face, the mesh keeps every loop point
// and every grid node inside the loops, tiles the loop's region once (each
// triangle counter-clockwise in (u, v), the areas adding up to the loop's,
// every inner edge shared by exactly two triangles, the unshared edges
// exactly the loop's pieces), agrees with the surface's normals, and keeps
// every triangle's corner mean within the tolerance of the surface point at
// its (u, v) centroid.
using UvKey = std::pair<std::uint64_t, std::uint64_t>;
UvKey uv_key(double u, double v) { return {std::bit_cast<std::uint64_t>(u), std::bit_cast<std::uint64_t>(v)}; }

// The mesh of `surface` inside `loops` tiles the loops' region once,
// bordered by the loops' pieces, with every node of `grid` inside the loops
// as a vertex and every triangle counter-clockwise in (u, v); the worst
// distance of a triangle's corner mean from the surface's point at its
// (u, v) centroid is returned.
double expect_tiles_loops(const mesh::PolygonMesh& m, const ModelSurface& surface,
                          const std::vector<mesh::BoundaryLoop>& loops, const SurfaceDivision& grid) {
  const mesh::PolyBoundary boundary(loops);
  std::map<UvKey, std::size_t> vertex_of;
  for (std::size_t k = 0; k < m.uv_coords.size(); ++k)
    EXPECT_TRUE(vertex_of.emplace(uv_key(m.uv_coords[k].x, m.uv_coords[k].y), k).second) << k;
  // Every loop point and every grid node inside the loops is a vertex.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> loop_index;  // vertex → (loop, point)
  std::size_t pieces = 0;
  double loop_area = 0.0;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const mesh::BoundaryLoop& loop = loops[l];
    pieces += loop.size();
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const mesh::BoundaryPoint &a = loop[k], &b = loop[(k + 1) % loop.size()];
      loop_area += 0.5 * (a.u * b.v - b.u * a.v);
      const auto it = vertex_of.find(uv_key(a.u, a.v));
      if (it == vertex_of.end()) {
        ADD_FAILURE() << "loop " << l << " point " << k;
        return 0.0;
      }
      loop_index[it->second] = {l, k};
    }
  }
  const std::vector<std::uint8_t> inside = boundary.contains_grid(grid.u, grid.v);
  for (std::size_t i = 0; i < grid.u.size(); ++i) {
    for (std::size_t j = 0; j < grid.v.size(); ++j) {
      if (inside[i * grid.v.size() + j]) {
        EXPECT_TRUE(vertex_of.contains(uv_key(grid.u[i], grid.v[j]))) << i << " " << j;
      }
    }
  }

  // One tiling of the loops' region, bordered by the loops' pieces.
  double area = 0.0;
  std::set<std::pair<std::size_t, std::size_t>> edges;
  double worst_chord = 0.0;
  for (const auto& t : m.tri_faces) {
    const std::array<std::size_t, 3> v{t[0].pos, t[1].pos, t[2].pos};
    std::array<PlanePoint, 3> uv;
    for (int k = 0; k < 3; ++k) uv[k] = {m.uv_coords[v[k]].x, m.uv_coords[v[k]].y};
    const double doubled = doubled_uv_area(uv[0], uv[1], uv[2]);
    EXPECT_GT(doubled, 0.0);
    area += 0.5 * doubled;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(edges.emplace(v[k], v[(k + 1) % 3]).second);
    const PlanePoint centre = uv_centroid(uv[0], uv[1], uv[2]);
    const Point3 mean = Point3::from_vec(
        (m.positions[v[0]].to_vec() + m.positions[v[1]].to_vec() + m.positions[v[2]].to_vec()) / 3.0);
    worst_chord = std::max(worst_chord, core::distance(mean, surface_point(surface, centre.x, centre.y)));
  }
  EXPECT_NEAR(area, loop_area, 1e-9 * loop_area);
  std::size_t border = 0;
  for (const auto& [a, b] : edges) {
    if (edges.contains({b, a})) continue;
    ++border;
    if (!loop_index.contains(a) || !loop_index.contains(b)) {
      ADD_FAILURE() << "inner edge " << a << " " << b << " has no neighbour";
      continue;
    }
    const auto [la, ka] = loop_index[a];
    const auto [lb, kb] = loop_index[b];
    EXPECT_EQ(lb, la);
    EXPECT_EQ(kb, (ka + 1) % loops[la].size());
  }
  EXPECT_EQ(border, pieces);
  return worst_chord;
}

// The mesh and its trace lines.
struct TracedMesh {
  mesh::PolygonMesh mesh;
  std::string trace;
};

template <class Make>
TracedMesh traced(const Make& make) {
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  TracedMesh out{make(), {}};
  out.trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  return out;
}

TEST(FaceTriangulation, DecisionMeshesWithDirectCellsTileTheFaceAndKeepTheChord) {
  const ModelSurface nurbs_torus(*geometry::nurbs_surface_from_torus({{0, 0, 0}, 3.0, 1.0}));
  struct Case {
    const char* name;
    ModelSurface surface;
    mesh::BoundaryLoop loop;
    double tolerance;
    // Whether inner cells are made directly: a cylinder's straight
    // direction gets no inner grid lines, and cells that would not keep
    // the chord where the refinement runs go back to the triangulation.
    bool direct;
    // The bound on every triangle's chord deviation, in tolerances: one
    // where the refinement runs (it tests the same deviation), two where
    // the grid alone decides (a cell's two sagittas add up); 0 for the
    // cylinder, whose Delaunay triangles between its far-apart sides the
    // refinement's passes leave wider than that.
    double chord;
  };
  const ModelSurface ball = testing::sphere(2.0), side = testing::cylinder(1.0, 3.0),
                     ring = testing::torus();
  const Case cases[] = {
      {"sphere lune from pole to pole", ball,
       testing::uv_polygon_loop(ball, {{0, 0.3}, {kPi, 0.3}, {kPi, 1.9}, {0, 1.9}}, 160), 1e-4, true, 2.0},
      {"coarse sphere lune", ball,
       testing::uv_polygon_loop(ball, {{0, 0.3}, {kPi, 0.3}, {kPi, 1.9}, {0, 1.9}}, 16), kTolerance,
       false, 1.0},
      {"cylinder side", side, testing::uv_polygon_loop(side, {{0, 0}, {1, 0}, {1, kPi}, {0, kPi}}, 160),
       1e-4, false, 0.0},
      {"torus patch", ring,
       testing::uv_polygon_loop(ring, {{0.2, 0.1}, {2.5, 0.1}, {2.5, 4.0}, {0.2, 4.0}}, 30), kTolerance,
       true, 1.0},
      {"spline patch trimmed by a circle", nurbs_torus,
       testing::uv_circle_loop(nurbs_torus, {0.4, 0.45}, 0.3, 400, false), kTolerance, true, 1.0},
      {"sphere, loop across the cells", ball,
       testing::uv_polygon_loop(ball, {{0.4, 0.5}, {2.6, 1.2}, {2.2, 4.9}, {0.7, 3.5}}, 200), 1e-4, true, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops({c.loop});
    const TracedMesh made = traced([&] {
      return triangulate_face(c.surface, loops, c.tolerance, std::nullopt, 3,
                              traits::GridMarking::kSlenderBendingDirection, false);
    });
    EXPECT_EQ(made.trace.find("direct_cells=") != std::string::npos, c.direct) << made.trace;
    ASSERT_FALSE(made.mesh.tri_faces.empty());
    const Point2 lo = loops.uv_min(), hi = loops.uv_max();
    const SurfaceDivision grid = surface_division(c.surface, {lo.x, hi.x, lo.y, hi.y}, c.tolerance,
                                                  traits::GridMarking::kSlenderBendingDirection);
    const double worst_chord = expect_tiles_loops(made.mesh, c.surface, {c.loop}, grid);
    EXPECT_EQ(testing::misoriented_triangles(made.mesh), 0u);
    if (c.chord > 0.0) {
      EXPECT_LE(worst_chord, c.chord * c.tolerance) << worst_chord / c.tolerance;
    }
  }
}

// The sums a measuring pass reads of a mesh: its area and the divergence
// sum of its enclosed volume.
std::pair<double, double> area_and_volume_terms(const mesh::PolygonMesh& m) {
  double area = 0.0, volume = 0.0;
  for (const auto& t : m.tri_faces) {
    const Point3 &a = m.positions[t[0].pos], &b = m.positions[t[1].pos], &c = m.positions[t[2].pos];
    area += 0.5 * core::magnitude(core::cross(b - a, c - a));
    volume += core::dot(a.to_vec(), core::cross(b.to_vec(), c.to_vec())) / 6.0;
  }
  return {area, volume};
}

// Mass properties' measuring meshes of trimmed curved faces make the inner
// cells straight from the grid, as decision meshes do, and sum what the
// Delaunay insertion of every grid node (the adapter's meshes on the same
// grid) sums: the same tiling of the face with the same cell diagonals.
TEST(FaceTriangulation, MeasuringMeshesOfTrimmedFacesMakeInnerCellsDirectly) {
  const ModelSurface nurbs_torus(*geometry::nurbs_surface_from_torus({{0, 0, 0}, 3.0, 1.0}));
  const ModelSurface tilted_torus(*geometry::nurbs_surface_from_torus({{1, -2, 0.5}, 5.0, 0.75}));
  const ModelSurface ball = testing::sphere(2.0), ring = testing::torus();
  struct Case {
    const char* name;
    ModelSurface surface;
    std::vector<mesh::BoundaryLoop> loops;
    double tolerance;
  };
  const Case cases[] = {
      {"sphere, loop across the cells", ball,
       {testing::uv_polygon_loop(ball, {{0.4, 0.5}, {2.6, 1.2}, {2.2, 4.9}, {0.7, 3.5}}, 200)}, 1e-4},
      {"torus, slanted quadrilateral", ring,
       {testing::uv_polygon_loop(ring, {{0.2, 0.1}, {2.5, 0.6}, {2.1, 4.0}, {0.4, 3.2}}, 90)}, 1e-3},
      {"torus patch with two holes", ring,
       {testing::uv_polygon_loop(ring, {{0.2, 0.1}, {2.5, 0.1}, {2.5, 4.0}, {0.2, 4.0}}, 60),
        testing::uv_circle_loop(ring, {0.9, 1.2}, 0.4, 120, true),
        testing::uv_circle_loop(ring, {1.7, 2.9}, 0.25, 80, true)},
       1e-3},
      {"spline patch trimmed by a circle", nurbs_torus,
       {testing::uv_circle_loop(nurbs_torus, {0.4, 0.45}, 0.3, 400, false)}, 1e-3},
      {"slender spline patch trimmed by a small circle", tilted_torus,
       {testing::uv_circle_loop(tilted_torus, {0.6, 0.3}, 0.12, 250, false)}, 2e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops(c.loops);
    const auto mesh_with = [&](bool ruled_strips) {
      return traced([&] {
        return triangulate_face(c.surface, loops, c.tolerance, std::nullopt, 3,
                                traits::GridMarking::kSlenderBendingDirection, true, ruled_strips);
      });
    };
    const TracedMesh measuring = mesh_with(true), delaunay = mesh_with(false);
    EXPECT_NE(measuring.trace.find("direct_cells="), std::string::npos) << measuring.trace;
    EXPECT_EQ(delaunay.trace.find("direct_cells="), std::string::npos) << delaunay.trace;
    ASSERT_FALSE(measuring.mesh.tri_faces.empty());
    const Point2 lo = loops.uv_min(), hi = loops.uv_max();
    const ParameterRect box{lo.x, hi.x, lo.y, hi.y};
    const SurfaceDivision grid = min_division_by_length(
        c.surface, box,
        surface_division(c.surface, box, c.tolerance, traits::GridMarking::kSlenderBendingDirection),
        c.tolerance);
    const double worst_chord = expect_tiles_loops(measuring.mesh, c.surface, c.loops, grid);
    EXPECT_LE(worst_chord, 2.0 * c.tolerance) << worst_chord / c.tolerance;
    // Loop pieces of the small circle lean over their grid neighbours in
    // space on both meshes alike.
    EXPECT_EQ(testing::misoriented_triangles(measuring.mesh),
              testing::misoriented_triangles(delaunay.mesh));
    EXPECT_EQ(measuring.mesh.tri_faces.size(), delaunay.mesh.tri_faces.size());
    const auto [area, volume] = area_and_volume_terms(measuring.mesh);
    const auto [delaunay_area, delaunay_volume] = area_and_volume_terms(delaunay.mesh);
    EXPECT_NEAR(area, delaunay_area, 1e-13 * delaunay_area);
    EXPECT_NEAR(volume, delaunay_volume, 1e-12 * (std::abs(delaunay_volume) + area));
  }
}

TEST(FaceTriangulation, RepeatedLoopPointAddsNoConstraintAndEveryVertexIsKept) {
  const ModelSurface s = testing::xy_plane();
  mesh::BoundaryLoop loop = testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
  loop.insert(loop.begin() + 1, loop[1]);  // (1, 0) twice
  const mesh::PolygonMesh m =
      triangulate_face(s, mesh::PolyBoundary({loop}), kTolerance, std::nullopt, kModelFaceNumber);
  EXPECT_EQ(m.positions.size(), 4u);
  EXPECT_EQ(m.tri_faces.size(), 2u);
}

// Loop points whose parameters lie below the exact predicates' range are
// snapped to zero instead of being dropped (the unit square once lost its
// corner at x = 1e-100 and meshed as a triangle of area 0.5); a point the
// triangulation cannot take at all leaves the face without triangles rather
// than with a corner cut off.
TEST(FaceTriangulation, LoopPointsOutsideThePredicatesRangeAreSnappedOrRefuseTheFace) {
  const ModelSurface s = testing::xy_plane();
  for (const double tiny : {1e-100, -1e-70, 0x1p-201, 4.9e-324}) {
    const mesh::BoundaryLoop loop = testing::uv_polygon_loop(s, {{tiny, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
    const mesh::PolygonMesh m =
        triangulate_face(s, mesh::PolyBoundary({loop}), kTolerance, std::nullopt, kModelFaceNumber);
    EXPECT_EQ(m.positions.size(), 4u) << tiny;
    EXPECT_NEAR(testing::mesh_area(m), 1.0, 1e-12) << tiny;
  }
  mesh::BoundaryLoop broken = testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
  broken[1].u = 0x1p201;
  const mesh::PolygonMesh refused =
      triangulate_face(s, mesh::PolyBoundary({broken}), kTolerance, std::nullopt, kModelFaceNumber);
  EXPECT_TRUE(refused.tri_faces.empty());
  EXPECT_TRUE(refused.quad_faces.empty());
}

// The stage lines of a planar patch on a model surface, and of a stretched
// run.
TEST(FaceTriangulation, TraceLinesNameTheStages) {
  setenv("MT_MESH_TRACE", "", 1);
  const ModelSurface plane = testing::xy_plane();
  const mesh::PolyBoundary square(
      {testing::uv_polygon_loop(plane, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2)});
  ::testing::internal::CaptureStderr();
  triangulate_face(plane, square, kTolerance, std::nullopt, kModelFaceNumber);
  const std::string planar = ::testing::internal::GetCapturedStderr();
  const ModelSurface long_v = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 5, 0)};
  ::testing::internal::CaptureStderr();
  triangulate_face(long_v, square, kTolerance, kTwelveDegrees, 7);
  const std::string stretched = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  EXPECT_NE(planar.find("mesh_trace face=18446744073709551615 stage=cdt_boundary elapsed_ms="),
            std::string::npos);
  EXPECT_NE(planar.find(" loops=1 boundary_vertices=8 constraints=8 skipped_constraints=0\n"),
            std::string::npos);
  EXPECT_NE(planar.find(" range=(0.000000,1.000000)x(0.000000,1.000000) planar_skip=true\n"),
            std::string::npos);
  EXPECT_NE(planar.find("stage=insert_surface"), std::string::npos);
  EXPECT_NE(planar.find(" inserted_points=0\n"), std::string::npos);
  EXPECT_EQ(planar.find("stage=anisotropy"), std::string::npos);
  EXPECT_NE(stretched.find("mesh_trace face=7 stage=anisotropy elapsed_ms="), std::string::npos);
  EXPECT_NE(stretched.find(" v_stretch=5.000\n"), std::string::npos);
  ::testing::internal::CaptureStderr();
  triangulate_face(plane, square, kTolerance, std::nullopt, kModelFaceNumber);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A hole whose corner lies on the middle of a segment of the outer loop:
// that segment is split at the corner instead of being skipped.
TEST(FaceTriangulation, SegmentsAreSplitAtBoundaryVerticesOnThem) {
  const ModelSurface s = testing::xy_plane();
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(s, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1),
       testing::uv_polygon_loop(s, {{2, 0}, {1, 1}, {3, 1}}, 1)});
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  const mesh::PolygonMesh m = triangulate_face(s, loops, kTolerance, std::nullopt, 0);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  EXPECT_NE(trace.find("boundary_vertices=7 constraints=8 skipped_constraints=0"), std::string::npos)
      << trace;
  EXPECT_NEAR(testing::mesh_area(m), 16.0 - 1.0, 1e-12);
}

// The volume of the cones from `reference` to the mesh's triangles as
// stored (counter-clockwise in (u, v)): (1/3)∫ (p − reference)·n dA over
// the mesh, which a measurement sums face by face.
double cone_volume(const mesh::PolygonMesh& m, const Point3& reference) {
  double volume = 0.0;
  testing::for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    const Vector3 p = m.positions[a.pos] - reference, q = m.positions[b.pos] - reference,
                  r = m.positions[c.pos] - reference;
    volume += core::dot(p, core::cross(q, r)) / 6.0;
  });
  return volume;
}

// A twisted bilinear patch, straight along both directions (its grid has
// the length minimum's rows alone, the same at every tolerance), is
// measured as its own surface: the measuring mesh fans each cell about the
// surface's point at its centre, and on a bilinear cell those triangles
// stand off the surface to either side alike. Two triangles about a
// diagonal both stand off it to one side by a quarter of the cell's twist,
// so the mesh without ruled strips misses by an amount that the rows,
// kept at every tolerance, do not let shrink with it. At the coarsest
// tolerance each direction has three to five lines, whose rulings are
// found skew by their ends and middles alone.
TEST(FaceTriangulation, MeasuringMeshOfSkewRulingsSumsTheSurfacesOwnVolume) {
  const Point3 p00(0, 0, 0), p10(4, 0, 1), p01(0, 3, 0.5), p11(4, 3, -1);
  const auto row = [](const Point3& a, const Point3& b) {
    return std::vector<core::Vector4>{core::Vector4(a.x, a.y, a.z, 1),
                                      core::Vector4(b.x, b.y, b.z, 1)};
  };
  const ModelSurface saddle(geometry::NurbsSurface(geometry::KnotVec::bezier_knots(1),
                                                   geometry::KnotVec::bezier_knots(1),
                                                   {row(p00, p01), row(p10, p11)}));
  const Point3 reference(0.3, -0.2, 0.4);
  // (1/3)∫ (S − reference)·(S_u × S_v) du dv, of degree 2 in u and in v:
  // three Gauss-Legendre points each way are exact.
  const auto at = [&](double u, double v) {
    return Point3::from_vec(p00.to_vec() * ((1 - u) * (1 - v)) + p10.to_vec() * (u * (1 - v)) +
                            p01.to_vec() * ((1 - u) * v) + p11.to_vec() * (u * v));
  };
  const double g = std::sqrt(0.6) / 2.0;
  const double nodes[3] = {0.5 - g, 0.5, 0.5 + g}, weights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double exact = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double u = nodes[i], v = nodes[j];
      const Vector3 su = (p10 - p00) * (1 - v) + (p11 - p01) * v;
      const Vector3 sv = (p01 - p00) * (1 - u) + (p11 - p10) * u;
      exact += weights[i] * weights[j] * core::dot(at(u, v) - reference, core::cross(su, sv)) / 3.0;
    }
  // Corners only: the patch's edges are straight, each one piece.
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(saddle, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1)});
  for (const double tolerance : {0.15, 1e-2, 1e-3, 1e-4}) {
    SCOPED_TRACE(tolerance);
    const auto measured = [&](bool ruled_strips) {
      return cone_volume(
          triangulate_face(saddle, loops, tolerance, std::nullopt, 3,
                           traits::GridMarking::kBendingDirection, true, ruled_strips),
          reference);
    };
    EXPECT_NEAR(measured(true), exact, 1e-12 * std::abs(exact));
    EXPECT_GT(std::abs(measured(false) - exact), 1e-6 * std::abs(exact));
  }
}

// A ruled side from a straight edge to a quarter arc, as a loft makes it:
// its straight side is one piece of the loop, spanning every column of the
// grid, which the surface bends along. The ring triangles fanning from
// that piece's ends stood off the surface by the first row's distance times
// the bend along the piece; the piece is cut at the grid lines instead, and
// every triangle's corners stay within twice the tolerance of the surface
// at the triangle's parameters.
TEST(FaceTriangulation, StraightSidesAcrossABendAreCutAtTheGridLines) {
  const double w = std::sqrt(0.5);
  const Point3 a0(-9.875, -10, 0), a2(0, -10, 0), b0(-5, 6, 5), b1(-5, 1, 5), b2(0, 1, 5);
  const Point3 a1 = a0 + (a2 - a0) * 0.5;
  const ModelSurface side(geometry::NurbsSurface(
      geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
      {{core::Vector4(a0.x, a0.y, a0.z, 1), core::Vector4(b0.x, b0.y, b0.z, 1)},
       {core::Vector4(a1.x, a1.y, a1.z, 1), core::Vector4(b1.x * w, b1.y * w, b1.z * w, w)},
       {core::Vector4(a2.x, a2.y, a2.z, 1), core::Vector4(b2.x, b2.y, b2.z, 1)}}));
  for (const double tolerance : {1e-2, 1e-3}) {
    SCOPED_TRACE(tolerance);
    // The loop as the edges' polylines give it: the straight edge and the
    // two rulings one piece each, the arc (radius 5) in pieces whose chords
    // keep within half the tolerance.
    const int pieces =
        static_cast<int>(std::ceil(0.5 * kPi / (2.0 * std::acos(1.0 - 0.5 * tolerance / 5.0))));
    mesh::BoundaryLoop loop;
    const auto add = [&](double u, double v) {
      const Point3 p = surface_point(side, u, v);
      loop.push_back({u, v, p.x, p.y, p.z});
    };
    add(0, 0);
    add(1, 0);
    for (int k = 0; k < pieces; ++k) add(1.0 - static_cast<double>(k) / pieces, 1);
    add(0, 1);
    const mesh::PolyBoundary loops({loop});
    const mesh::PolygonMesh m = triangulate_face(side, loops, tolerance, std::nullopt, 3,
                                                 traits::GridMarking::kBendingDirection);
    ASSERT_FALSE(m.tri_faces.empty());
    double worst = 0.0;
    testing::for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
      const core::Vector2 uv = (m.uv_coords[*a.uv] + m.uv_coords[*b.uv] + m.uv_coords[*c.uv]) / 3.0;
      const Point3 mean =
          Point3::from_vec((m.positions[a.pos].to_vec() + m.positions[b.pos].to_vec() +
                            m.positions[c.pos].to_vec()) /
                           3.0);
      worst = std::max(worst, core::distance(mean, surface_point(side, uv.x, uv.y)));
    });
    EXPECT_LE(worst, 2.0 * tolerance);
  }
}

// The boolean's decision meshes of a loft's side from a straight edge to
// an arc (the edge along u, or along v on the transposed patch), its loop
// as the edges' polylines give it: the straight edge and the two rulings
// one piece each. Where the decision grid's lines cross the straight edge
// the mesh has a vertex on it, on the edge in space, and no triangle along
// the edge spans one of those lines: the mesh follows the surface's lines
// up to the edge instead of fanning the nodes beside it from its two ends.
TEST(FaceTriangulation, DecisionMeshesFollowTheGridUpToAStraightEdge) {
  const double w = std::sqrt(0.5);
  const Point3 a0(-9.875, -10, 0), a2(0, -10, 0), b0(-5, 6, 5), b1(-5, 1, 5), b2(0, 1, 5);
  const Point3 a1 = a0 + (a2 - a0) * 0.5;
  const core::Vector4 edge[3] = {{a0.x, a0.y, a0.z, 1}, {a1.x, a1.y, a1.z, 1}, {a2.x, a2.y, a2.z, 1}};
  const core::Vector4 arc[3] = {{b0.x, b0.y, b0.z, 1}, {b1.x * w, b1.y * w, b1.z * w, w}, {b2.x, b2.y, b2.z, 1}};
  const struct {
    const char* name;
    double tolerance;
    bool transposed;  // the edge along v at u = 0, the arc at u = 1
    double off = 0;   // how far the edge's far end lies off its grid line (a rounding of its inversion)
  } cases[] = {{"edge along u", 1e-2, false},
               {"edge along u, finer", 1e-3, false},
               {"edge along v", 1e-3, true},
               {"edge along u, its far end a rounding off the line", 1e-2, false, 3.8e-32},
               {"edge along v, its far end a rounding off the line", 1e-3, true, 1e-17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSurface side =
        c.transposed ? ModelSurface(geometry::NurbsSurface(geometry::KnotVec::bezier_knots(1),
                                                           geometry::KnotVec::bezier_knots(2),
                                                           {{edge[0], edge[1], edge[2]}, {arc[0], arc[1], arc[2]}}))
                     : ModelSurface(geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2),
                                                           geometry::KnotVec::bezier_knots(1),
                                                           {{edge[0], arc[0]}, {edge[1], arc[1]}, {edge[2], arc[2]}}));
    // (s, t): s along the edge, t from the edge (t = 0) to the arc.
    const auto uv = [&](double s, double t) { return c.transposed ? Point2(t, s) : Point2(s, t); };
    const int pieces =
        static_cast<int>(std::ceil(0.5 * kPi / (2.0 * std::acos(1.0 - 0.5 * c.tolerance / 5.0))));
    mesh::BoundaryLoop loop;
    const auto add = [&](double s, double t) {
      const Point2 at = uv(s, t);
      const Point3 p = surface_point(side, at.x, at.y);
      loop.push_back({at.x, at.y, p.x, p.y, p.z});
    };
    add(0, 0);
    add(1, c.off);
    for (int k = 0; k < pieces; ++k) add(1.0 - static_cast<double>(k) / pieces, 1);
    add(0, 1);
    if (c.transposed) std::reverse(loop.begin(), loop.end());  // counter-clockwise in (u, v)
    const mesh::PolyBoundary loops({loop});
    const mesh::PolygonMesh m = triangulate_face(side, loops, c.tolerance, std::nullopt, 3,
                                                 traits::GridMarking::kSlenderBendingDirection, false);
    ASSERT_FALSE(m.tri_faces.empty());
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
    const SurfaceDivision grid =
        surface_division(side, {0, 1, 0, 1}, c.tolerance, traits::GridMarking::kSlenderBendingDirection);
    // The grid's inner lines across the edge, ascending.
    const std::vector<double> lines(c.transposed ? grid.v.begin() + 1 : grid.u.begin() + 1,
                                    c.transposed ? grid.v.end() - 1 : grid.u.end() - 1);
    ASSERT_GE(lines.size(), 8u);
    const auto along = [&](std::size_t k) { return c.transposed ? m.uv_coords[k].y : m.uv_coords[k].x; };
    const auto across = [&](std::size_t k) { return c.transposed ? m.uv_coords[k].x : m.uv_coords[k].y; };
    std::set<double> on_edge;
    for (std::size_t k = 0; k < m.positions.size(); ++k) {
      if (std::abs(across(k)) > c.off) continue;
      on_edge.insert(along(k));
      // On the edge in space: a0 + (a2 − a0)·s.
      EXPECT_LE(core::distance(m.positions[k], a0 + (a2 - a0) * along(k)), 1e-12) << along(k);
    }
    const auto missing = std::count_if(lines.begin(), lines.end(), [&](double x) { return !on_edge.contains(x); });
    EXPECT_EQ(missing, 0) << "of " << lines.size() << " grid lines across the edge";
    std::size_t wide = 0;  // triangle sides along the edge across a grid line
    for (const auto& t : m.tri_faces)
      for (int e = 0; e < 3; ++e) {
        const std::size_t p = t[e].pos, q = t[(e + 1) % 3].pos;
        if (std::abs(across(p)) > c.off || std::abs(across(q)) > c.off) continue;
        const double lo = std::min(along(p), along(q)), hi = std::max(along(p), along(q));
        const auto next = std::upper_bound(lines.begin(), lines.end(), lo);
        if (next != lines.end() && *next < hi) ++wide;
      }
    EXPECT_EQ(wide, 0u);
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
