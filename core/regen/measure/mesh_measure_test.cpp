/*
 * Builds small display meshes by hand, measures their edges and faces, and checks names, values
 * and primitives against figures known from geometry. The helpers append to the mesh's flat
 * buffers and record each range beside its id, so several entities share one mesh and their
 * offsets are tested as well. Lines, circles, arcs, planes and cylinders must be recognised, while
 * free shapes and degenerate ones must still give a length or an area. The last test measures a
 * mesh that the kernel itself tessellated.
 */
#include "core/regen/measure/mesh_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::regen {
namespace {

using kernel::meshing::DisplayMesh;

// Coordinates are narrowed to float as in a real mesh. Small whole numbers survive this exactly;
// values such as cosines do not, hence the tolerances in the tests.
void push(std::vector<float>& buffer, const Point3& p) {
  buffer.push_back(static_cast<float>(p.x));
  buffer.push_back(static_cast<float>(p.y));
  buffer.push_back(static_cast<float>(p.z));
}

void add_edge(DisplayMesh& mesh, std::uint32_t id, const std::vector<Point3>& points) {
  // The range starts where the buffer ends now, so it must be recorded before the points are
  // pushed. Start and count are in points, three floats each.
  mesh.edge_ranges.push_back({static_cast<std::uint32_t>(mesh.edge_points.size() / 3),
                              static_cast<std::uint32_t>(points.size())});
  mesh.edge_ids.push_back(id);
  for (const Point3& p : points) push(mesh.edge_points, p);
}

// A face from its vertices (with normals) and triangles, numbered within it.
void add_face(DisplayMesh& mesh, std::uint32_t id, const std::vector<Point3>& vertices,
              const std::vector<Vector3>& normals, const std::vector<std::uint32_t>& triangles) {
  // Taken before any vertex is added, this turns the face's own numbering into that of the whole
  // mesh: for a second face after 50 vertices, its vertex 0 becomes 50.
  const auto first_vertex = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    push(mesh.positions, vertices[k]);
    push(mesh.normals, Point3::from_vec(normals[k]));
  }
  // Unlike an edge's range, this one counts entries of the index list, three to a triangle.
  mesh.face_ranges.push_back({static_cast<std::uint32_t>(mesh.indices.size()),
                              static_cast<std::uint32_t>(triangles.size())});
  mesh.face_ids.push_back(id);
  for (std::uint32_t v : triangles) mesh.indices.push_back(first_vertex + v);
}

// Gives steps + 1 points around the centre (1, 2, 3) in the plane z = 3. With a full turn the last
// point falls on the first again.
std::vector<Point3> circle_points(double radius, int steps, double turn_fraction) {
  std::vector<Point3> points;
  for (int k = 0; k <= steps; ++k) {
    const double a = 2 * std::numbers::pi * turn_fraction * k / steps;
    points.push_back({1 + radius * std::cos(a), 2 + radius * std::sin(a), 3});
  }
  return points;
}

// With a tolerance of 0 the coordinates must match exactly. The ASSERT ends only this helper,
// which also keeps an empty optional from being read.
void expect_point(const std::optional<Point3>& got, const Point3& want, double tolerance) {
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(got->x, want.x, tolerance);
  EXPECT_NEAR(got->y, want.y, tolerance);
  EXPECT_NEAR(got->z, want.z, tolerance);
}

TEST(MeasureEdge, UnknownIdsAndEmptyRangesHaveNoMeasurement) {
  DisplayMesh mesh;
  add_edge(mesh, 4, {{0, 0, 0}, {1, 0, 0}});
  // The id is present but its range has no points, which must give the same answer as an unknown
  // id.
  add_edge(mesh, 9, {});
  EXPECT_FALSE(measure_edge(mesh, 5).has_value());
  EXPECT_FALSE(measure_edge(mesh, 9).has_value());
  EXPECT_TRUE(measure_edge(mesh, 4).has_value());
}

TEST(MeasureEdge, StraightEdgeIsALineWithOneSegment) {
  DisplayMesh mesh;
  // The offsets 3 and 4 make a length of 5 and the direction (0.6, 0.8, 0), pointing from start to
  // end.
  add_edge(mesh, 7, {{1, 1, 1}, {4, 5, 1}});
  const auto m = measure_edge(mesh, 7);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->geometry_name, "line");
  EXPECT_EQ(m->kind, EntityKind::kEdge);
  EXPECT_EQ(m->id, 7u);
  EXPECT_DOUBLE_EQ(*m->geometry.length, 5.0);
  expect_point(m->geometry.start, {1, 1, 1}, 0);
  expect_point(m->geometry.end, {4, 5, 1}, 0);
  ASSERT_TRUE(m->geometry.direction.has_value());
  EXPECT_NEAR(m->geometry.direction->x, 0.6, 1e-7);
  EXPECT_NEAR(m->geometry.direction->y, 0.8, 1e-7);
  EXPECT_FALSE(m->geometry.radius.has_value());
  ASSERT_EQ(m->primitives.size(), 1u);
  EXPECT_EQ(m->primitives[0].kind, MeasurePrimitive::Kind::kSegment);
  EXPECT_FALSE(m->exact);
  // From here on the values are the defaults that mark a measurement from the tessellation; body,
  // model and box are not filled in by the measuring.
  EXPECT_EQ(m->tolerance, 0.05);
  ASSERT_EQ(m->analytic.size(), 1u);
  EXPECT_EQ(m->analytic[0].kind, AnalyticDescriptor::Kind::kNone);
  EXPECT_FALSE(m->bbox || m->model_id || m->body_id);
}

TEST(MeasureEdge, FullCirclesAndArcs) {
  DisplayMesh mesh;
  add_edge(mesh, 1, circle_points(5, 64, 1.0));   // the first point repeated at the end
  add_edge(mesh, 2, circle_points(5, 48, 0.75));  // without the last quarter
  const auto circle = measure_edge(mesh, 1);
  ASSERT_TRUE(circle.has_value());
  EXPECT_EQ(circle->geometry_name, "circle");
  EXPECT_EQ(circle->geometry.sweep_degrees, 360.0);
  EXPECT_NEAR(*circle->geometry.radius, 5.0, 1e-5);
  EXPECT_NEAR(*circle->geometry.diameter, 10.0, 2e-5);
  expect_point(circle->geometry.center, {1, 2, 3}, 1e-5);
  ASSERT_TRUE(circle->geometry.axis.has_value());
  // The circle's normal may point either way, so only its size along z is compared.
  EXPECT_NEAR(std::abs(circle->geometry.axis->z), 1.0, 1e-9);
  EXPECT_EQ(circle->primitives.size(), 64u);

  const auto arc = measure_edge(mesh, 2);
  ASSERT_TRUE(arc.has_value());
  EXPECT_EQ(arc->geometry_name, "arc");
  // Length over radius: the 48 chords of 5.625° are a little shorter than
  // the arc, so the sweep comes out just under 270°.
  const double step = std::numbers::pi * 1.5 / 48;
  // The sum of the chords for radius 1, which is also the expected angle in radians. It comes to
  // about 269.89 degrees, 0.11 short of 270 and so within the 0.15 allowed below.
  const double chords = 48 * 2 * std::sin(step / 2);
  EXPECT_NEAR(*arc->geometry.sweep_degrees, chords * 180 / std::numbers::pi, 1e-3);
  EXPECT_NEAR(*arc->geometry.sweep_degrees, 270.0, 0.15);
}

TEST(MeasureEdge, OnePointAndFreeCurves) {
  DisplayMesh mesh;
  add_edge(mesh, 3, {{2, 2, 2}});
  std::vector<Point3> wave;
  // The height grows with the square of k while y follows a sine, so the 21 points fit neither a
  // line nor a circle.
  for (int k = 0; k <= 20; ++k) wave.push_back({k * 0.5, std::sin(k * 0.5), 0.1 * k * k});
  add_edge(mesh, 4, wave);
  const auto dot = measure_edge(mesh, 3);
  ASSERT_TRUE(dot.has_value());
  // One point determines neither a line nor a circle, so the name is the one for no fit.
  EXPECT_EQ(dot->geometry_name, "curve");
  EXPECT_EQ(dot->geometry.length, 0.0);
  ASSERT_EQ(dot->primitives.size(), 1u);
  EXPECT_EQ(dot->primitives[0].kind, MeasurePrimitive::Kind::kPoint);
  const auto curve = measure_edge(mesh, 4);
  ASSERT_TRUE(curve.has_value());
  EXPECT_EQ(curve->geometry_name, "curve");
  EXPECT_FALSE(curve->geometry.direction || curve->geometry.radius);
  EXPECT_EQ(curve->primitives.size(), 20u);
}

TEST(MeasureFace, PlanarRectangleOfTwoTriangles) {
  DisplayMesh mesh;
  const Vector3 up{0, 0, 1};
  // Two triangles of area 6 have their centres at (8/3, 1) and (4/3, 2), whose mean is the
  // expected centroid (2, 1.5). The seventh index is deliberately left over.
  add_face(mesh, 6, {{0, 0, 2}, {4, 0, 2}, {4, 3, 2}, {0, 3, 2}}, {up, up, up, up}, {0, 1, 2, 0, 2, 3, 1});
  EXPECT_FALSE(measure_face(mesh, 5).has_value());
  const auto m = measure_face(mesh, 6);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->geometry_name, "plane");
  EXPECT_EQ(m->kind, EntityKind::kFace);
  EXPECT_DOUBLE_EQ(*m->geometry.area, 12.0);
  expect_point(m->geometry.centroid, {2, 1.5, 2}, 1e-12);
  ASSERT_TRUE(m->geometry.normal.has_value());
  // The sign of a fitted plane's normal is left open here.
  EXPECT_NEAR(std::abs(m->geometry.normal->z), 1.0, 1e-9);
  EXPECT_TRUE(m->geometry.center.has_value());
  EXPECT_FALSE(m->geometry.radius || m->geometry.diameter);
  // The trailing lone index makes no triangle.
  ASSERT_EQ(m->primitives.size(), 2u);
  EXPECT_EQ(m->primitives[1].kind, MeasurePrimitive::Kind::kTriangle);
}

TEST(MeasureFace, CylinderBandFreeFormAndDegenerateFaces) {
  DisplayMesh mesh;
  std::vector<Point3> band;
  std::vector<Vector3> band_normals;
  std::vector<std::uint32_t> band_triangles;
  const int steps = 24;
  for (int k = 0; k <= steps; ++k) {
    const double a = std::numbers::pi * k / steps;  // half a turn
    const Vector3 n{std::cos(a), std::sin(a), 0};
    // Each step adds a bottom vertex with an even number and the top one above it with the next
    // odd number, both with the same outward normal.
    band.push_back({4 * n.x, 4 * n.y, 0});
    band.push_back({4 * n.x, 4 * n.y, 10});
    band_normals.push_back(n);
    band_normals.push_back(n);
  }
  for (std::uint32_t k = 0; k < steps; ++k) {
    // The four corners of one strip: a and b are bottom and top at this step, c and d at the next.
    // Both triangles share the diagonal from a to d, and 24 strips make 48 triangles.
    const std::uint32_t a = 2 * k, b = 2 * k + 1, c = 2 * k + 2, d = 2 * k + 3;
    band_triangles.insert(band_triangles.end(), {a, c, d, a, d, b});
  }
  add_face(mesh, 1, band, band_normals, band_triangles);

  std::vector<Point3> saddle;
  std::vector<Vector3> saddle_normals;
  std::vector<std::uint32_t> saddle_triangles;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const double x = i - 2.0, y = j - 2.0;
      saddle.push_back({x, y, 0.3 * x * y});
      // For z = 0.3xy the normal is (-0.3y, -0.3x, 1) before scaling, so the normals agree with
      // the surface and the missing fit is due to its shape.
      saddle_normals.push_back(kernel::core::normalize(Vector3{-0.3 * y, -0.3 * x, 1}));
    }
  for (std::uint32_t i = 0; i < 4; ++i)
    for (std::uint32_t j = 0; j < 4; ++j) {
      // Vertices are numbered along j in rows of five, so a + 5 is the neighbour in the next row.
      const std::uint32_t a = i * 5 + j, b = a + 1, c = a + 5, d = a + 6;
      saddle_triangles.insert(saddle_triangles.end(), {a, c, d, a, d, b});
    }
  add_face(mesh, 2, saddle, saddle_normals, saddle_triangles);

  const Vector3 up{0, 0, 1};
  // The corners lie on one line, and the second triangle even repeats a corner. The index list
  // starts with vertex 2, so the expected centroid (5, 5, 5), vertex 0, shows that the order of
  // numbers decides, not that of use.
  add_face(mesh, 3, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, {up, up, up}, {2, 1, 0, 1, 2, 1});

  const auto cylinder = measure_face(mesh, 1);
  ASSERT_TRUE(cylinder.has_value());
  EXPECT_EQ(cylinder->geometry_name, "cylinder");
  EXPECT_NEAR(*cylinder->geometry.radius, 4.0, 1e-4);
  EXPECT_DOUBLE_EQ(*cylinder->geometry.diameter, 2 * *cylinder->geometry.radius);
  ASSERT_TRUE(cylinder->geometry.axis.has_value());
  EXPECT_NEAR(std::abs(cylinder->geometry.axis->z), 1.0, 1e-6);
  EXPECT_EQ(cylinder->primitives.size(), 2u * steps);

  const auto surface = measure_face(mesh, 2);
  ASSERT_TRUE(surface.has_value());
  EXPECT_EQ(surface->geometry_name, "surface");
  EXPECT_TRUE(surface->geometry.area && surface->geometry.centroid);
  // Without a fit the shape values stay unset rather than zero, while area and centroid come from
  // the triangles alone.
  EXPECT_FALSE(surface->geometry.normal || surface->geometry.axis || surface->geometry.center ||
               surface->geometry.radius || surface->geometry.diameter);

  // Collinear corners: no area, so the lowest-numbered vertex is the centroid.
  const auto flat = measure_face(mesh, 3);
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(*flat->geometry.area, 0.0);
  expect_point(flat->geometry.centroid, {5, 5, 5}, 0);
}

TEST(MeasureFace, FacesOfAKernelTessellation) {
  const auto kernel = kernel::adapter::make_kernel();
  const auto& ops = *kernel->operations();
  const auto body = ops.cylinder({0, 0, 0}, {0, 0, 1}, 3, 10).value();
  const auto mesh = ops.tessellation(body, 0.01).value();
  // Faces 0 and 5 are the bottom and top, 1 to 4 the quarters of the wall.
  const auto bottom = measure_face(mesh, 0);
  ASSERT_TRUE(bottom.has_value());
  EXPECT_EQ(bottom->geometry_name, "plane");
  // The exact disc has an area of about 28.27; its triangles only approximate it, hence the wide
  // tolerance.
  EXPECT_NEAR(*bottom->geometry.area, std::numbers::pi * 9, 0.05);
  expect_point(bottom->geometry.centroid, {0, 0, 0}, 1e-4);
  const auto wall = measure_face(mesh, 2);
  ASSERT_TRUE(wall.has_value());
  EXPECT_EQ(wall->geometry_name, "cylinder");
  EXPECT_NEAR(*wall->geometry.radius, 3.0, 0.01);
  // Only asks that an edge of a real tessellation can be measured; its shape is left open, as
  // which edge comes first is not fixed here.
  const auto rim = measure_edge(mesh, mesh.edge_ids.front());
  ASSERT_TRUE(rim.has_value());
}

}  // namespace
}  // namespace vantorel::core::regen
