#include "kernel/solid/intersection/mesh_separation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/geometry/sphere.hpp"
#include "kernel/mesh/collision.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point3;
using core::Vector3;
using mesh::PolygonMesh;
using mesh::StandardVertex;

StandardVertex corner(std::size_t i) { return StandardVertex{i, std::nullopt, std::nullopt}; }

// A latitude-longitude sphere mesh: triangles at the poles, quads between,
// every corner on the sphere. `rows` bands of `columns` cells.
PolygonMesh sphere_mesh(Point3 c, double r, int rows, int columns) {
  PolygonMesh m;
  const double pi = std::numbers::pi;
  m.positions.push_back(c + Vector3{0, 0, r});
  for (int i = 1; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const double theta = pi * i / rows, phi = 2 * pi * j / columns;
      m.positions.push_back(c + Vector3{r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                                        r * std::cos(theta)});
    }
  m.positions.push_back(c + Vector3{0, 0, -r});
  const std::size_t south = m.positions.size() - 1;
  const auto at = [&](int i, int j) { return static_cast<std::size_t>(1 + (i - 1) * columns + (j % columns)); };
  for (int j = 0; j < columns; ++j) {
    m.tri_faces.push_back({corner(0), corner(at(1, j)), corner(at(1, j + 1))});
    m.tri_faces.push_back({corner(south), corner(at(rows - 1, j + 1)), corner(at(rows - 1, j))});
  }
  for (int i = 1; i + 1 < rows; ++i)
    for (int j = 0; j < columns; ++j)
      m.quad_faces.push_back({corner(at(i, j)), corner(at(i + 1, j)), corner(at(i + 1, j + 1)), corner(at(i, j + 1))});
  return m;
}

TEST(RadialExtent, BoundsEveryPointOfEveryPolygon) {
  const Point3 c{1, 2, 3};
  const PolygonMesh m = sphere_mesh(c, 2.0, 8, 16);
  const std::optional<RadialExtent> e = radial_extent(m, c);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->hi, 2.0, 1e-12);
  // Polygon midpoints sag inside the sphere; the inner bound holds them.
  for (const auto& q : m.quad_faces) {
    Vector3 sum{0, 0, 0};
    for (const StandardVertex& v : q) sum = sum + (m.positions[v.pos] - Point3{0, 0, 0});
    const Point3 mid = Point3{0, 0, 0} + sum / 4.0;
    EXPECT_GE(core::distance(mid, c), e->lo);
  }
  EXPECT_GT(e->lo, 1.9);
  EXPECT_LT(e->lo, 2.0);

  PolygonMesh broken = m;
  broken.positions[3].x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(radial_extent(broken, c));
  EXPECT_FALSE(radial_extent(PolygonMesh{}, c));
}

// Apart proven about the first mesh's centre must mean that the collision
// sweep finds nothing; meshes that cross or nearly touch are never apart.
TEST(ExtentsApart, AgreesWithTheCollisionSweep) {
  struct Case {
    const char* name;
    Point3 c0;
    double r0;
    Point3 c1;
    double r1;
    bool apart;
  };
  const Case cases[] = {
      {"concentric, inner much smaller", {0, 0, 0}, 5, {0, 0, 0}, 2, true},
      {"nested off centre", {0, 0, 0}, 5, {1.5, -1, 0.5}, 2, true},
      {"side by side", {0, 0, 0}, 1, {3, 0, 0}, 1, true},
      {"crossing", {0, 0, 0}, 1, {1.2, 0, 0}, 1, false},
      {"inner crossing the outer", {0, 0, 0}, 5, {3.5, 0, 0}, 2, false},
      {"same sphere", {0, 0, 0}, 1, {0, 0, 0}, 1, false},
      // Inside by less than the sag of the outer mesh's cells.
      {"nested within a cell's sag", {0, 0, 0}, 5, {0, 0, 0}, 4.99, false},
  };
  for (const Case& c : cases) {
    const PolygonMesh m0 = sphere_mesh(c.c0, c.r0, 12, 24);
    const PolygonMesh m1 = sphere_mesh(c.c1, c.r1, 10, 20);
    const std::optional<RadialExtent> e0 = radial_extent(m0, c.c0);
    const std::optional<RadialExtent> e1 = radial_extent(m1, c.c0);
    ASSERT_TRUE(e0 && e1) << c.name;
    const bool apart = extents_apart(*e0, *e1);
    EXPECT_EQ(apart, c.apart) << c.name;
    EXPECT_EQ(apart, extents_apart(*e1, *e0)) << c.name;
    if (apart) {
      EXPECT_TRUE(mesh::mesh_collision_segments(m0, m1).empty()) << c.name;
    }
  }
  // Crossing meshes do meet in the sweep: the table's "not apart" rows are
  // real contacts, not a blind test.
  EXPECT_FALSE(mesh::mesh_collision_segments(sphere_mesh({0, 0, 0}, 1, 12, 24), sphere_mesh({1.2, 0, 0}, 1, 10, 20))
                   .empty());
}

// The quick extent lies outside the exact one and its margin is no
// smaller, so its "apart" is the exact test's "apart";
// on the table it settles the well-separated rows itself and never a row
// the exact test leaves open.
TEST(QuickRadialExtent, NeverApartWhereTheExactTestIsNot) {
  struct Case {
    Point3 c1;
    double r1;
    bool quick_apart;
  };
  const Case cases[] = {
      {{0, 0, 0}, 2, true},         {{1.5, -1, 0.5}, 2, false}, {{3, 0, 0}, 1, false},
      {{0, 0, 0}, 4.99, false},     {{3.5, 0, 0}, 2, false},   {{0, 0, 0}, 4.3, false},
      // Apart on the exact extents, but inside the outer mesh's cell
      // diameter: left to the exact test.
      {{0, 0, 0}, 4.0, false},      {{0, 0, 0}, 3.0, true},
  };
  const Point3 c0{0, 0, 0};
  const PolygonMesh m0 = sphere_mesh(c0, 5, 12, 24);
  for (const Case& c : cases) {
    const PolygonMesh m1 = sphere_mesh(c.c1, c.r1, 10, 20);
    for (const PolygonMesh* m : {&m0, &m1}) {
      const std::optional<RadialExtent> exact = radial_extent(*m, c0);
      const std::optional<RadialExtent> quick = quick_radial_extent(*m, c0);
      ASSERT_TRUE(exact && quick);
      EXPECT_GE(quick->hi, exact->hi);
      EXPECT_NEAR(quick->hi, exact->hi, 1e-12);
      EXPECT_GE(quick->magnitude, exact->magnitude);
      EXPECT_GE(quick->max_diameter, exact->max_diameter);
      EXPECT_NEAR(quick->max_diameter, exact->max_diameter, 1e-12);
      EXPECT_LE(quick->lo, exact->lo);
    }
    const bool quick = extents_apart(*quick_radial_extent(m0, c0), *quick_radial_extent(m1, c0));
    const bool exact = extents_apart(*radial_extent(m0, c0), *radial_extent(m1, c0));
    EXPECT_EQ(quick, c.quick_apart) << c.r1;
    if (quick) {
      EXPECT_TRUE(exact) << c.r1;
    }
  }
}

// The corner extent, taken for the inner of two meshes against the outer's
// quick extent, is apart only where the exact extents are: its reach,
// magnitude and triangle size lie at or above the exact ones and its inner
// bound is 0. On the table it settles the well-separated nested rows the
// quick extents settle, and none the exact test leaves open; it refuses what
// the exact extent refuses.
TEST(CornerRadialExtent, InnerMeshApartOnlyWhereTheExactTestIsApart) {
  struct Case {
    Point3 c1;
    double r1;
    bool apart;
  };
  const Case cases[] = {
      {{0, 0, 0}, 2, true},     {{0, 0, 0}, 3.0, true},   {{1.5, -1, 0.5}, 2, false},
      {{0, 0, 0}, 4.0, false},  {{0, 0, 0}, 4.99, false}, {{3.5, 0, 0}, 2, false},
      {{0, 0, 0}, 4.3, false},
  };
  const Point3 c0{0, 0, 0};
  const PolygonMesh m0 = sphere_mesh(c0, 5, 12, 24);
  const std::optional<RadialExtent> outer = quick_radial_extent(m0, c0);
  const std::optional<RadialExtent> outer_exact = radial_extent(m0, c0);
  ASSERT_TRUE(outer && outer_exact);
  for (const Case& c : cases) {
    const PolygonMesh m1 = sphere_mesh(c.c1, c.r1, 10, 20);
    const std::optional<RadialExtent> corners = corner_radial_extent(m1, c0);
    const std::optional<RadialExtent> exact = radial_extent(m1, c0);
    ASSERT_TRUE(corners && exact) << c.r1;
    EXPECT_EQ(corners->lo, 0.0);
    EXPECT_GE(corners->hi, exact->hi);
    EXPECT_NEAR(corners->hi, exact->hi, 1e-12);
    EXPECT_GE(corners->magnitude, exact->magnitude);
    EXPECT_GE(corners->max_diameter, exact->max_diameter);
    const bool apart = extents_apart(*outer, *corners);
    EXPECT_EQ(apart, c.apart) << c.r1;
    if (apart) {
      EXPECT_TRUE(extents_apart(*outer_exact, *exact)) << c.r1;
    }
  }
  // A triangle with two corners across c: its longest edge is twice the
  // reach, and lies far from the origin, where the magnitude counts.
  PolygonMesh across;
  const Point3 far{1e6, -3e6, 2e6};
  across.positions = {far + Vector3{1, 0, 0}, far + Vector3{-1, 0, 0}, far + Vector3{0, 1, 0}};
  across.tri_faces.push_back({corner(0), corner(1), corner(2)});
  const std::optional<RadialExtent> corners = corner_radial_extent(across, far);
  const std::optional<RadialExtent> exact = radial_extent(across, far);
  ASSERT_TRUE(corners && exact);
  EXPECT_GE(corners->max_diameter, exact->max_diameter);
  EXPECT_GE(corners->magnitude, exact->magnitude);
  EXPECT_GE(corners->hi, exact->hi);

  PolygonMesh broken = sphere_mesh({0, 0, 0}, 1, 4, 8);
  broken.positions[2].z = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(corner_radial_extent(broken, c0));
  PolygonMesh no_faces = sphere_mesh({0, 0, 0}, 1, 4, 8);
  no_faces.tri_faces.clear();
  no_faces.quad_faces.clear();
  EXPECT_FALSE(corner_radial_extent(no_faces, c0));
  EXPECT_FALSE(corner_radial_extent(sphere_mesh({0, 0, 0}, 1, 4, 8), {0, std::nan(""), 0}));
}

// A square of side 2·h about `at` in the plane through it normal to `axis`
// (0, 1 or 2), as two triangles.
PolygonMesh square_mesh(Point3 at, int axis, double h) {
  PolygonMesh m;
  const auto offset = [&](double a, double b) {
    Vector3 v{0, 0, 0};
    (axis == 0 ? v.y : v.x) = a;
    (axis == 2 ? v.y : v.z) = b;
    return at + v;
  };
  m.positions = {offset(-h, -h), offset(h, -h), offset(h, h), offset(-h, h)};
  m.tri_faces.push_back({corner(0), corner(1), corner(2)});
  m.tri_faces.push_back({corner(0), corner(2), corner(3)});
  return m;
}

// The outer mesh's exact extent against a ball's corner extent: apart only
// where both exact extents are apart, never apart only where they are not,
// and open where only the ball's own triangles can tell (a plane crossing
// the ball short of its centre, an outer mesh that reaches less far).
TEST(OuterVerdict, AgreesWithTheExactTestWhereverItSettles) {
  struct Case {
    const char* name;
    PolygonMesh outer;
    OuterVerdict verdict;
  };
  const Point3 c{1, -2, 0.5};
  const Case cases[] = {
      {"plane through the centre", square_mesh(c, 2, 10), OuterVerdict::NeverApart},
      {"plane through the centre, its corner on it", square_mesh(c + Vector3{10, 10, 0}, 2, 10),
       OuterVerdict::NeverApart},
      {"plane beyond the ball", square_mesh(c + Vector3{6, 0, 0}, 0, 10), OuterVerdict::Apart},
      {"plane just beyond the ball", square_mesh(c + Vector3{0, 5.01, 0}, 1, 20), OuterVerdict::Apart},
      {"plane crossing the ball", square_mesh(c + Vector3{0, 0, 3}, 2, 10), OuterVerdict::Open},
      {"plane touching the ball", square_mesh(c + Vector3{0, 0, 5}, 2, 10), OuterVerdict::Open},
      {"small square at the centre", square_mesh(c, 2, 1), OuterVerdict::Open},
      {"concentric ball around it", sphere_mesh(c, 8, 12, 24), OuterVerdict::Apart},
      {"crossing ball", sphere_mesh(c + Vector3{4, 0, 0}, 5, 12, 24), OuterVerdict::Open},
  };
  const PolygonMesh ball = sphere_mesh(c, 5, 16, 32);
  const std::optional<RadialExtent> corners = corner_radial_extent(ball, c);
  const std::optional<RadialExtent> ball_exact = radial_extent(ball, c);
  ASSERT_TRUE(corners && ball_exact);
  for (const Case& k : cases) {
    const std::optional<RadialExtent> outer = radial_extent(k.outer, c);
    ASSERT_TRUE(outer) << k.name;
    const OuterVerdict verdict = outer_verdict(*outer, *corners);
    EXPECT_EQ(verdict, k.verdict) << k.name;
    const bool apart = extents_apart(*outer, *ball_exact);
    if (verdict == OuterVerdict::Apart) {
      EXPECT_TRUE(apart) << k.name;
    }
    if (verdict == OuterVerdict::NeverApart) {
      EXPECT_FALSE(apart) << k.name;
    }
  }
}

// A sliver (whose nearest point the search finds with rounding the quick
// allowance does not bound) and a triangle with two corners in one point
// still give an extent outside the exact one. A mesh with a position that is
// not finite, or none, has no quick extent.
TEST(QuickRadialExtent, BoundsThinTrianglesAndRefusesBrokenMeshes) {
  PolygonMesh sliver;
  sliver.positions = {{3, 0, 0}, {3, 1, 0}, {3, 0.5, 1e-5}};
  sliver.tri_faces.push_back({corner(0), corner(1), corner(2)});
  PolygonMesh pole = sliver;
  pole.positions[2] = pole.positions[0];
  for (const PolygonMesh* m : {&sliver, &pole}) {
    const std::optional<RadialExtent> exact = radial_extent(*m, {0, 0, 0});
    const std::optional<RadialExtent> quick = quick_radial_extent(*m, {0, 0, 0});
    ASSERT_TRUE(exact && quick);
    EXPECT_LE(quick->lo, exact->lo);
    EXPECT_GT(quick->lo, 1.9);
    EXPECT_GE(quick->hi, exact->hi);
  }
  PolygonMesh broken = sphere_mesh({0, 0, 0}, 1, 4, 8);
  broken.positions[2].y = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(quick_radial_extent(broken, {0, 0, 0}));
  EXPECT_FALSE(quick_radial_extent(PolygonMesh{}, {0, 0, 0}));
  EXPECT_FALSE(quick_radial_extent(sphere_mesh({0, 0, 0}, 1, 4, 8), {std::nan(""), 0, 0}));
}

// One fan of triangles stored three ways (a polygon; a quad and a triangle;
// three triangles) gives one quick extent, bit for bit: every triangle of
// the walk counts, the last fan triangle too, which alone holds the longest
// edge and is degenerate (its corners in a line), so it takes the exact
// bound.
TEST(QuickRadialExtent, TakesEveryTriangleOfEveryList) {
  PolygonMesh polygon;
  polygon.positions = {{3, 0, 0}, {3, 1, 0}, {3, 1, 1}, {3, 0, 4}, {3, 0, 6}};
  polygon.other_faces = {{corner(0), corner(1), corner(2), corner(3), corner(4)}};
  PolygonMesh quad = polygon;
  quad.other_faces.clear();
  quad.quad_faces = {{corner(0), corner(1), corner(2), corner(3)}};
  quad.tri_faces = {{corner(0), corner(3), corner(4)}};
  PolygonMesh triangles = quad;
  triangles.quad_faces.clear();
  triangles.tri_faces = {{corner(0), corner(1), corner(2)}, {corner(0), corner(2), corner(3)}, quad.tri_faces[0]};
  const Point3 c{-100, 0, 0};
  const std::optional<RadialExtent> first = quick_radial_extent(polygon, c);
  ASSERT_TRUE(first);
  for (const PolygonMesh* m : {&polygon, &quad, &triangles}) {
    const std::optional<RadialExtent> exact = radial_extent(*m, c);
    const std::optional<RadialExtent> quick = quick_radial_extent(*m, c);
    ASSERT_TRUE(exact && quick);
    EXPECT_EQ(quick->lo, first->lo);
    EXPECT_EQ(quick->hi, first->hi);
    EXPECT_EQ(quick->max_diameter, first->max_diameter);
    EXPECT_GE(quick->max_diameter, exact->max_diameter);
    EXPECT_NEAR(quick->max_diameter, 6.0, 1e-12);
    EXPECT_LE(quick->lo, exact->lo);
    EXPECT_GT(quick->lo, 96.9);
    EXPECT_GE(quick->hi, exact->hi);
  }
}

// On the meshes the boolean makes of its operands (the decision meshes, with
// their ring slivers and pole fans), the quick test settles the nested pairs
// and says apart only where the exact test does.
TEST(QuickRadialExtent, DecidesAsTheExactTestOnOperandMeshes) {
  struct Case {
    Point3 c1;
    double r1;
    double tilt;
    bool quick_apart;
  };
  const Case cases[] = {
      {{0, 0, 0}, 2, 0.3, true},     {{0.5, -0.5, 0.25}, 2, 0.0, true}, {{0, 0, 0}, 4.999, 0.0, false},
      {{3.5, 0, 0}, 2, 0.3, false},  {{0, 0, 0}, 5, 0.3, false},        {{9, 0, 0}, 3, 0.0, true},
      {{6.5, 0, 0}, 3, 0.0, false},
  };
  const auto meshes = [](const std::vector<topology::Face>& faces) {
    std::vector<std::pair<PolygonMesh, Point3>> out;
    const std::vector<topology::MeshedFace> meshed = tessellate_operand(1e-3, faces);
    for (std::size_t k = 0; k < meshed.size() && k < faces.size(); ++k) {
      topology::FaceMesh m = meshed[k].surface();
      if (m) out.emplace_back(std::move(*m), *sphere_centre(faces[k].surface()));
    }
    return out;
  };
  const auto outer = meshes(testing::sphere({0, 0, 0}, 5, 0.3));
  ASSERT_FALSE(outer.empty());
  for (const Case& c : cases) {
    const auto inner = meshes(testing::sphere(c.c1, c.r1, c.tilt));
    ASSERT_FALSE(inner.empty());
    bool any_quick = false;
    for (const auto& [m0, c0] : outer)
      for (const auto& [m1, c1] : inner)
        for (const Point3& centre : {c0, c1}) {
          const auto q0 = quick_radial_extent(m0, centre), q1 = quick_radial_extent(m1, centre);
          const auto e0 = radial_extent(m0, centre), e1 = radial_extent(m1, centre);
          ASSERT_TRUE(q0 && q1 && e0 && e1);
          const bool quick = extents_apart(*q0, *q1);
          if (quick) {
            EXPECT_TRUE(extents_apart(*e0, *e1)) << c.r1;
          }
          any_quick = any_quick || quick;
        }
    EXPECT_EQ(any_quick, c.quick_apart) << c.r1;
  }
}

TEST(SphereCentre, OfAStoredSphereAsPlacedAndOfNothingElse) {
  geometry::SphericalSurface placed{geometry::Sphere{{1, 0, 0}, 2.0}};
  placed.transform = core::Matrix4::from_translation(Vector3{0, 3, 0});
  const std::optional<Point3> c = sphere_centre(geometry::Surface(placed));
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (Point3{1, 3, 0}));
  const geometry::Surface plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FALSE(sphere_centre(plane));
}

}  // namespace
}  // namespace vantorel::kernel::solid
