#include "kernel/meshing/trimmed_face.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/mesh/tessellation_options.hpp"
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


struct TrimmedCase {
  const char* name;
  ModelSurface surface;
  std::vector<Point2> corners;
  std::function<double(const Point3&)> distance;
};

// A rectangle of each analytic kind, meshed through the ordinary trimmed
// path: every triangle's centroid follows the exact surface within the chord
// tolerance, and no triangle spans a normal turn beyond the 12° limit.
TEST(TrimmedFaceMesh, FollowsTheExactSurfaceWithinToleranceAndTurningLimit) {
  const std::vector<TrimmedCase> cases{
      {"sphere", testing::sphere(1.0), {{0.4, 0.3}, {2.7, 0.3}, {2.7, 5.5}, {0.4, 5.5}},
       [](const Point3& p) { return std::abs(core::magnitude(p.to_vec()) - 1.0); }},
      {"cylinder", testing::cylinder(1.0, 2.0), {{0.0, 0.0}, {1.0, 0.0}, {1.0, 4.0}, {0.0, 4.0}},
       [](const Point3& p) { return std::abs(std::hypot(p.x, p.y) - 1.0); }},
      {"plane", testing::xy_plane(), {{0.0, 0.0}, {5.0, 0.0}, {5.0, 3.0}, {0.0, 3.0}},
       [](const Point3& p) { return std::abs(p.z); }},
  };
  for (const TrimmedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops({testing::uv_polygon_loop(c.surface, c.corners, 40)});
    const mesh::PolygonMesh m = mesh_trimmed_face(c.surface, loops, kTolerance, display_options());
    ASSERT_FALSE(m.tri_faces.empty());
    EXPECT_LE(testing::max_centroid_deviation(m, c.distance), kTolerance);
    EXPECT_LE(testing::max_normal_turn(m), kTwelveDegrees + 1e-9);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
  }
}

// Quarters of a cylinder's and a cone's side as the kernel's primitives make
// them (rational quadratic around, linear along), each bounded by its two
// rims and two straight sides, as a hole's wall is. A display mesh needs no
// row along the straight direction there, whatever its length: with sides
// of their ends alone it is the loop's own strip (loop points − 2
// triangles, no other point), also where the rims' points do not face each
// other, within the chord and the 12° limit. Points along a straight side
// would fan triangles across the bend: such a face keeps its rows.
TEST(TrimmedFaceMesh, DisplayMeshesOfStraightSidesAddRowsOnlyWhereTheLoopAsksForThem) {
  const double w = std::sqrt(0.5);
  const auto side = [&](double bottom, double top, double length) -> ModelSurface {
    return geometry::NurbsSurface(
        geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
        {{core::Vector4(bottom, 0, 0, 1), core::Vector4(top, 0, length, 1)},
         {core::Vector4(bottom * w, bottom * w, 0, w),
          core::Vector4(top * w, top * w, length * w, w)},
         {core::Vector4(0, bottom, 0, 1), core::Vector4(0, top, length, 1)}});
  };
  struct Case {
    const char* name;
    double bottom, top, length;
    int bottom_steps, top_steps, side_steps;
    bool rows;
  };
  const std::vector<Case> cases{
      {"cylinder 1 long", 1, 1, 1, 10, 10, 1, false},
      {"cylinder 10 long", 1, 1, 10, 10, 10, 1, false},
      {"cylinder 40 long", 1, 1, 40, 10, 10, 1, false},
      {"cone from 1 to 2, 4 long", 1, 2, 4, 10, 10, 1, false},
      {"cylinder whose rims do not face each other", 1, 1, 10, 10, 13, 1, false},
      {"cylinder with points along its straight sides", 1, 1, 10, 10, 10, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSurface s = side(c.bottom, c.top, c.length);
    mesh::BoundaryLoop loop;
    const auto add = [&](double u, double v) {
      const Point3 p = surface_point(s, u, v);
      loop.push_back({u, v, p.x, p.y, p.z});
    };
    // Along the bottom rim, up the side u = 1, back along the top rim, down u = 0.
    for (int k = 0; k < c.bottom_steps; ++k) add(static_cast<double>(k) / c.bottom_steps, 0.0);
    for (int k = 0; k < c.side_steps; ++k) add(1.0, static_cast<double>(k) / c.side_steps);
    for (int k = c.top_steps; k > 0; --k) add(static_cast<double>(k) / c.top_steps, 1.0);
    for (int k = c.side_steps; k > 0; --k) add(0.0, static_cast<double>(k) / c.side_steps);
    const mesh::PolyBoundary loops({loop});
    const mesh::PolygonMesh m = mesh_trimmed_face(s, loops, kTolerance, display_options());
    ASSERT_FALSE(m.tri_faces.empty());
    std::vector<std::size_t> used;
    for (const auto& t : m.tri_faces)
      for (const mesh::StandardVertex& v : t) used.push_back(v.pos);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::size_t off_loop = 0;
    for (const std::size_t v : used) {
      const core::Vector2& uv = m.uv_coords[v];
      off_loop += std::none_of(loop.begin(), loop.end(), [&](const mesh::BoundaryPoint& p) {
        return p.u == uv.x && p.v == uv.y;
      });
    }
    if (c.rows) {
      EXPECT_GT(off_loop, 0u);
    } else {
      EXPECT_EQ(off_loop, 0u);
      EXPECT_EQ(m.tri_faces.size(), used.size() - 2);
    }
    // The radial distance from the side, at least the distance itself.
    const auto distance = [&](const Point3& p) {
      return std::abs(std::hypot(p.x, p.y) - (c.bottom + (c.top - c.bottom) * p.z / c.length));
    };
    EXPECT_LE(testing::max_centroid_deviation(m, distance), kTolerance);
    EXPECT_LE(testing::max_normal_turn(m), kTwelveDegrees + 1e-9);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
  }
}

// A long cylinder's side with dense loop points along its straight height:
// the measuring grid keeps its 32 rows there; a chord grid has none of its
// own, only the points the chord refinement adds where triangles fanning
// out from those loop points cut through the bend, and both follow the
// surface within the chord tolerance.
TEST(TrimmedFaceMesh, ChordGridsAddNoRowsAlongAStraightDirectionYetKeepTheTolerance) {
  const ModelSurface side = testing::cylinder(1.0, 10.0);
  const mesh::BoundaryLoop loop = testing::uv_polygon_loop(side, {{0, 0}, {1, 0}, {1, 4}, {0, 4}}, 40);
  const mesh::PolyBoundary loops({loop});
  const auto distance = [](const Point3& p) { return std::abs(std::hypot(p.x, p.y) - 1.0); };
  // The height fractions of the vertices that are no loop point.
  const auto inner_rows = [&](const mesh::PolygonMesh& m) {
    std::vector<double> rows;
    for (const core::Vector2& uv : m.uv_coords) {
      const bool on_loop = std::any_of(loop.begin(), loop.end(),
                                       [&](const mesh::BoundaryPoint& p) { return p.u == uv.x && p.v == uv.y; });
      if (!on_loop && std::find(rows.begin(), rows.end(), uv.x) == rows.end()) rows.push_back(uv.x);
    }
    return rows.size();
  };
  mesh::TessellationOptions measuring;
  measuring.tolerance = kTolerance;
  measuring.bending_grids = true;
  mesh::TessellationOptions chord = measuring;
  chord.chord_grids = true;
  const mesh::PolygonMesh full = mesh_trimmed_face(side, loops, kTolerance, measuring);
  const mesh::PolygonMesh lean = mesh_trimmed_face(side, loops, kTolerance, chord);
  EXPECT_GE(inner_rows(full), 31u);
  EXPECT_LT(inner_rows(lean), 31u);
  EXPECT_LT(lean.positions.size() * 4, full.positions.size());
  for (const mesh::PolygonMesh* m : {&full, &lean}) {
    ASSERT_FALSE(m->tri_faces.empty());
    EXPECT_LE(testing::max_centroid_deviation(*m, distance), kTolerance);
    EXPECT_EQ(testing::misoriented_triangles(*m), 0u);
  }
}

// A quarter of a cylinder's side as the kernel's primitives make it
// (rational quadratic around, linear along), trimmed between two lines
// across its axis (its measuring grid is cut only around) and from above by
// a wave that runs across both parameter directions, each with loop points
// dense along the straight sides: on measuring and chord grids alike every
// triangle follows the exact surface within the chord tolerance, though
// triangles fan out from the dense loop points across the few rows along.
TEST(TrimmedFaceMesh, CylinderSidesCutAcrossTheBendKeepEveryTriangleWithinTheChord) {
  const double w = std::sqrt(0.5), length = 4.0, tol = 1e-3;
  const ModelSurface side = geometry::NurbsSurface(
      geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
      {{core::Vector4(1, 0, 0, 1), core::Vector4(1, 0, length, 1)},
       {core::Vector4(w, w, 0, w), core::Vector4(w, w, length * w, w)},
       {core::Vector4(0, 1, 0, 1), core::Vector4(0, 1, length, 1)}});
  // The loop under top(u): along v = 0, up u = 1, back along the top, down u = 0.
  const auto loop_under = [&](const std::function<double(double)>& top, int side_points) {
    mesh::BoundaryLoop loop;
    const auto add = [&](double u, double v) {
      const Point3 p = surface_point(side, u, v);
      loop.push_back({u, v, p.x, p.y, p.z});
    };
    for (int k = 0; k < 200; ++k) add(k / 200.0, 0.0);
    for (int k = 0; k < side_points; ++k) add(1.0, top(1.0) * k / side_points);
    for (int k = 0; k < 300; ++k) add(1.0 - k / 300.0, top(1.0 - k / 300.0));
    for (int k = 0; k < side_points; ++k) add(0.0, top(0.0) * (1.0 - static_cast<double>(k) / side_points));
    return mesh::PolyBoundary({loop});
  };
  const mesh::PolyBoundary iso = loop_under([](double) { return 0.8; }, 80);
  const mesh::PolyBoundary bare = loop_under([](double) { return 0.8; }, 1);
  const mesh::PolyBoundary wave =
      loop_under([](double u) { return 0.5 + 0.35 * std::sin(2.0 * kPi * u); }, 80);

  mesh::TessellationOptions measuring;
  measuring.tolerance = tol;
  measuring.bending_grids = true;
  mesh::TessellationOptions chord = measuring;
  chord.chord_grids = true;
  mesh::TessellationOptions ruled = measuring;
  ruled.ruled_strips = true;
  mesh::TessellationOptions ruled_chord = chord;
  ruled_chord.ruled_chord_grids = true;
  const struct {
    const char* name;
    const mesh::PolyBoundary* loops;
    mesh::TessellationOptions options;
  } rows[] = {{"between lines, measuring", &iso, measuring},
              {"between lines, chord", &iso, chord},
              {"between lines, ruled strips", &iso, ruled},
              {"between lines, ruled chord", &iso, ruled_chord},
              {"between lines, bare sides, chord", &bare, chord},
              {"between lines, bare sides, ruled chord", &bare, ruled_chord},
              {"under a wave, measuring", &wave, measuring},
              {"under a wave, chord", &wave, chord},
              {"under a wave, ruled strips", &wave, ruled},
              {"under a wave, ruled chord", &wave, ruled_chord}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const mesh::PolygonMesh m = mesh_trimmed_face(side, *row.loops, tol, row.options);
    ASSERT_FALSE(m.tri_faces.empty());
    EXPECT_LE(testing::max_centroid_deviation(
                  m, [](const Point3& p) { return std::abs(std::hypot(p.x, p.y) - 1.0); }),
              tol);
    EXPECT_EQ(testing::misoriented_triangles(m, side), 0u);
  }
  // Between the lines, with straight sides bare of points, a ruled chord
  // grid has no rows along the axis of its own: the vertices off the loop
  // lie on a few heights (those the chord refinement adds), where the
  // slender rule's chord grid cuts the side into rows as many as its
  // columns. With points up the straight sides it keeps the slender grid.
  const auto inner_heights = [&](const mesh::PolygonMesh& m) {
    std::vector<double> heights;
    for (const core::Vector2& uv : m.uv_coords) {
      const bool on_loop = uv.y == 0.0 || uv.y == 0.8 || uv.x == 0.0 || uv.x == 1.0;
      if (!on_loop && std::find(heights.begin(), heights.end(), uv.y) == heights.end())
        heights.push_back(uv.y);
    }
    return heights.size();
  };
  const mesh::PolygonMesh slender = mesh_trimmed_face(side, bare, tol, chord);
  const mesh::PolygonMesh lean = mesh_trimmed_face(side, bare, tol, ruled_chord);
  EXPECT_GE(inner_heights(slender), 10u);
  EXPECT_LE(inner_heights(lean) * 5, inner_heights(slender));
  EXPECT_LT(lean.positions.size() * 4, slender.positions.size());
  EXPECT_EQ(mesh_trimmed_face(side, iso, tol, ruled_chord).positions,
            mesh_trimmed_face(side, iso, tol, chord).positions);
}

// The sums a measuring mesh is read for: the signed volume of the cone from
// a reference point to its triangles, their area and the cone's first
// moment.
struct MeshSums {
  double volume = 0.0, area = 0.0;
  Vector3 moment;
};

MeshSums mesh_sums(const mesh::PolygonMesh& m, const Point3& reference) {
  MeshSums sums;
  testing::for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    const Vector3 p = m.positions[a.pos] - reference, q = m.positions[b.pos] - reference,
                  r = m.positions[c.pos] - reference;
    const double volume = core::dot(p, core::cross(q, r)) / 6.0;
    sums.volume += volume;
    sums.area += 0.5 * core::magnitude(core::cross(q - p, r - p));
    sums.moment = sums.moment + (p + q + r) * (volume / 4.0);
  });
  return sums;
}

// A line revolved about the z axis; (u, v) = (fraction along the line,
// angle).
ModelSurface revolved_line(const Point3& a, const Point3& b) {
  return geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::Line<Point3>{a, b}, geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}}};
}

// Measuring meshes with ruled strips keep only the first and last rows of
// the segment minimum along a straight direction whose neighbouring rulings
// lie in one plane: the faces that have one (cylinder sides of both
// parametrisations, a cone) sum to what their full grids do, to rounding,
// with far fewer triangles; a side cut across both directions, a torus and
// a ball patch keep their full meshes. A hyperboloid (straight but skew
// rulings) takes rows of its own along its rulings and has its cells fanned
// about their centres: it measures what its full mesh does within the
// tolerance.
// Whether two point lists hold the same points bit for bit, in any order.
bool same_points(std::vector<Point3> a, std::vector<Point3> b) {
  const auto less = [](const Point3& p, const Point3& q) {
    return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
  };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  return a == b;
}

TEST(TrimmedFaceMesh, RuledStripsSumAsTheFullMeasuringGridWithFarFewerTriangles) {
  const double w = std::sqrt(0.5), tol = 1e-3;
  const ModelSurface nurbs_side = geometry::NurbsSurface(
      geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
      {{core::Vector4(2, 0, -1, 1), core::Vector4(2, 0, 5, 1)},
       {core::Vector4(2 * w, 2 * w, -w, w), core::Vector4(2 * w, 2 * w, 5 * w, w)},
       {core::Vector4(0, 2, -1, 1), core::Vector4(0, 2, 5, 1)}});
  const ModelSurface revolved_side = testing::cylinder(1.5, 8.0);
  const ModelSurface cone = revolved_line(Point3(2, 0, 0), Point3(0.5, 0, 6));
  const ModelSurface hyperboloid = revolved_line(Point3(1, -2, 0), Point3(1, 2, 6));
  const ModelSurface torus = testing::torus();
  const ModelSurface ball = testing::sphere(3.0);
  const auto rectangle = [](const ModelSurface& s, Point2 lo, Point2 hi) {
    return mesh::PolyBoundary(
        {testing::uv_polygon_loop(s, {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}}, 40)});
  };
  enum class Mesh { kLean, kFull, kCentred };
  const struct {
    const char* name;
    const ModelSurface* surface;
    mesh::PolyBoundary loops;
    Mesh mesh;
  } rows[] = {
      {"cylinder side, straight along v", &nurbs_side, rectangle(nurbs_side, {0, 0}, {1, 1}),
       Mesh::kLean},
      {"cylinder side, straight along u", &revolved_side,
       rectangle(revolved_side, {0, 0}, {1, kPi}), Mesh::kLean},
      {"cone side", &cone, rectangle(cone, {0, 0.5}, {1, 2.5}), Mesh::kLean},
      {"hyperboloid", &hyperboloid, rectangle(hyperboloid, {0, 0}, {1, 1.5}), Mesh::kCentred},
      {"cylinder side cut across both directions", &nurbs_side,
       mesh::PolyBoundary(
           {testing::uv_polygon_loop(nurbs_side, {{0, 0}, {1, 0}, {1, 0.9}, {0, 0.3}}, 40)}),
       Mesh::kFull},
      {"torus patch", &torus, rectangle(torus, {0, 0}, {kPi, kPi}), Mesh::kFull},
      {"ball patch", &ball, rectangle(ball, {0.5, 0}, {2.5, kPi}), Mesh::kFull},
  };
  mesh::TessellationOptions full;
  full.tolerance = tol;
  full.bending_grids = true;
  mesh::TessellationOptions ruled = full;
  ruled.ruled_strips = true;
  const Point3 reference(0.25, -0.5, 1.0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const mesh::PolygonMesh a = mesh_trimmed_face(*row.surface, row.loops, tol, full);
    const mesh::PolygonMesh b = mesh_trimmed_face(*row.surface, row.loops, tol, ruled);
    ASSERT_FALSE(a.tri_faces.empty());
    ASSERT_FALSE(b.tri_faces.empty());
    const MeshSums fa = mesh_sums(a, reference), fb = mesh_sums(b, reference);
    if (row.mesh == Mesh::kCentred) {
      EXPECT_NEAR(fb.volume, fa.volume, tol * fa.area);
      EXPECT_NEAR(fb.area, fa.area, tol * fa.area);
      EXPECT_EQ(testing::misoriented_triangles(b, *row.surface), 0u);
      EXPECT_FALSE(b.positions == a.positions);
      continue;
    }
    // Scales of the sums: the area, times the extent from the reference.
    double reach = 0.0;
    for (const Point3& p : a.positions) reach = std::max(reach, core::distance(p, reference));
    EXPECT_NEAR(fb.area, fa.area, 1e-12 * fa.area);
    EXPECT_NEAR(fb.volume, fa.volume, 1e-12 * fa.area * reach);
    EXPECT_LE(core::magnitude(fb.moment - fa.moment), 1e-12 * fa.area * reach * reach);
    EXPECT_EQ(testing::misoriented_triangles(b, *row.surface), 0u);
    if (row.mesh == Mesh::kLean) {
      EXPECT_LT(b.tri_faces.size() * 4, a.tri_faces.size());
    } else {
      // The same vertices; a face cut across its grid makes its inner
      // cells straight from the grid, after the ring's vertices.
      EXPECT_TRUE(same_points(b.positions, a.positions));
      EXPECT_EQ(b.tri_faces.size(), a.tri_faces.size());
    }
  }
}

// A grid worked out ahead of the boundary, for the whole domain of a
// cylinder's quarter, serves the measuring mesh of the face that runs
// around that domain and gives the mesh the face makes without it; one for
// another box or other settings is left alone, and display options get none.
TEST(TrimmedFaceMesh, APreparedGridServesOnlyItsOwnBoxAndSettingsAndChangesNoMesh) {
  const double w = std::sqrt(0.5), tol = 1e-3;
  const ModelSurface side = geometry::NurbsSurface(
      geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
      {{core::Vector4(5, 0, 0, 1), core::Vector4(5, 0, 20, 1)},
       {core::Vector4(5 * w, 5 * w, 0, w), core::Vector4(5 * w, 5 * w, 20 * w, w)},
       {core::Vector4(0, 5, 0, 1), core::Vector4(0, 5, 20, 1)}});
  const mesh::PolyBoundary around(
      {testing::uv_polygon_loop(side, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 60)});
  mesh::TessellationOptions measuring;
  measuring.tolerance = tol;
  measuring.bending_grids = true;
  measuring.ruled_strips = true;
  measuring.chord_rotation = true;
  const ParameterRect domain{0.0, 1.0, 0.0, 1.0};
  // The mesh, and whether its grid line says it took a prepared grid.
  const auto mesh_with = [&](const std::shared_ptr<const PreparedGrid>& prepared) {
    setenv("MT_MESH_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    mesh::PolygonMesh m = mesh_trimmed_face(side, around, tol, measuring, 0, prepared.get());
    const std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("MT_MESH_TRACE");
    return std::pair(std::move(m), trace.find(" prepared=true") != std::string::npos);
  };
  const auto [plain, plain_took] = mesh_with(nullptr);
  ASSERT_FALSE(plain.tri_faces.empty());
  EXPECT_FALSE(plain_took);
  const auto [ready, took] = mesh_with(prepare_rectangle_face_grid(side, domain, tol, measuring));
  EXPECT_TRUE(took);
  EXPECT_TRUE(ready == plain);
  mesh::TessellationOptions coarser = measuring;
  coarser.tolerance = 4 * tol;
  const struct {
    const char* name;
    std::shared_ptr<const PreparedGrid> prepared;
  } others[] = {
      {"another box", prepare_rectangle_face_grid(side, {0.0, 1.0, 0.0, 0.5}, tol, measuring)},
      {"another tolerance", prepare_rectangle_face_grid(side, domain, 4 * tol, coarser)},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    ASSERT_NE(other.prepared, nullptr);
    const auto [m, other_took] = mesh_with(other.prepared);
    EXPECT_FALSE(other_took);
    EXPECT_TRUE(m == plain);
  }
  EXPECT_EQ(prepare_rectangle_face_grid(side, domain, tol, display_options()), nullptr);
}

TEST(TrimmedFaceMesh, HoleStaysOpen) {
  const ModelSurface s = testing::xy_plane();
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(s, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 4),
       testing::uv_circle_loop(s, {50, 50}, 20, 64, true)});
  const mesh::PolygonMesh m = mesh_trimmed_face(s, loops, kTolerance, display_options());
  ASSERT_FALSE(m.tri_faces.empty());
  for (const auto& t : m.tri_faces) {
    Point3 c(0, 0, 0);
    for (const auto& v : t) c = c + m.positions[v.pos].to_vec() / 3.0;
    EXPECT_GT(std::hypot(c.x - 50, c.y - 50), 19.9);
  }
  const double polygon_hole = 0.5 * 64 * 400 * std::sin(2 * kPi / 64);
  EXPECT_NEAR(testing::mesh_area(m), 10000 - polygon_hole, 1e-6);
}

TEST(IsoGridMode, FullCellsBecomeQuadsAndTheRestIsFilled) {
  const ModelSurface s = testing::cylinder(1.0, 1.0);
  const mesh::PolyBoundary loops(
      {testing::uv_polygon_loop(s, {{0, 0}, {1, 0}, {1, 3}, {0, 3}}, 30),
       testing::uv_circle_loop(s, {0.5, 1.5}, 0.3, 48, true)});
  mesh::TessellationOptions o = display_options();
  o.structuring = mesh::StructuringMode::kIsoGrid;
  const mesh::PolygonMesh m = mesh_trimmed_face(s, loops, kTolerance, o);
  ASSERT_FALSE(m.quad_faces.empty());
  ASSERT_FALSE(m.tri_faces.empty());
  EXPECT_NEAR(testing::mesh_area(m), 3.0 - kPi * 0.09, 0.01);
  EXPECT_EQ(testing::misoriented_triangles(m), 0u);
}

TEST(IsoGridMode, CoverageTestsPlaceMeansOnTheHigherCell) {
  const std::vector<double> u{0, 1, 2}, v{0, 1};
  const std::vector<std::uint8_t> full{0, 1};
  const std::vector<core::Vector2> uv{{1, 0.5}, {1, 0.5}, {1, 0.5}, {2, 0.5}, {-1, 0.5}};
  const auto tri = [](std::size_t a, std::size_t b, std::size_t c) {
    return std::vector<mesh::StandardVertex>{{a, a, a}, {b, b, b}, {c, c, c}};
  };
  EXPECT_TRUE(face_in_full_cell(tri(0, 1, 2), uv, u, v, full));   // on u = 1: the higher cell
  EXPECT_TRUE(face_in_full_cell(tri(3, 3, 3), uv, u, v, full));   // on the last u value
  EXPECT_FALSE(face_in_full_cell(tri(4, 4, 4), uv, u, v, full));  // left of u[0]
  std::vector<mesh::StandardVertex> no_uv = tri(0, 1, 2);
  no_uv[1].uv.reset();
  EXPECT_FALSE(face_in_full_cell(no_uv, uv, u, v, full));
}

}  // namespace
}  // namespace vantorel::kernel::meshing
