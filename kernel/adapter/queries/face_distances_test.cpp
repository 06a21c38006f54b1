/*
 * Tests the point-to-face distances from the innermost step outwards: the nearest point on one
 * triangle, the minimum per face, then the whole operation on body handles. Along the way it
 * covers what feeds the operation, namely the splitting of mesh polygons into triangles, the
 * meshing tolerance and the per-body triangle cache. Expected distances come from closed forms or,
 * for random triangles, from a brute-force search. The cache outlives a single call, so the
 * eviction test clears it before filling it in a fixed order.
 */
#include "kernel/adapter/queries/face_distances.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The nearest point of a triangle by brute force: a fine barycentric grid
// refined around its best node.
double brute_force_distance(const Point3& p, const Triangle& t) {
  double best = kInf;
  const int n = 400;
  // One pass over the 401 · 402 / 2 = 80601 nodes with i + j ≤ n. Each node lies on the triangle,
  // so the result can't fall below the true distance by more than rounding.
  for (int i = 0; i <= n; ++i)
    for (int j = 0; i + j <= n; ++j) {
      const double u = double(i) / n, v = double(j) / n;
      const Point3 q = t[0] + (t[1] - t[0]) * u + (t[2] - t[0]) * v;
      best = std::min(best, core::distance(p, q));
    }
  return best;
}

TEST(ClosestPointOnTriangle, EachRegionOfTheUnitRightTriangle) {
  const Triangle t{Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0)};
  struct Case {
    Point3 query;
    Point3 nearest;
  };
  // The off-plane queries show that height doesn't change the region. For (3, −1, 0) the offset
  // from b is (1, −1), which points away from both edges at b, so the corner wins; (2, 2, 0) drops
  // onto the line x + y = 2 at (1, 1).
  const Case cases[] = {
      {{-1, -1, 1}, {0, 0, 0}},      // corner a
      {{3, -1, 0}, {2, 0, 0}},       // corner b
      {{-1, 3, -2}, {0, 2, 0}},      // corner c
      {{1, -5, 0}, {1, 0, 0}},       // edge ab
      {{-3, 1, 4}, {0, 1, 0}},       // edge ac
      {{2, 2, 0}, {1, 1, 0}},        // edge bc
      {{0.5, 0.25, 7}, {0.5, 0.25, 0}},  // interior, above
      {{0, 0, 0}, {0, 0, 0}},        // on a corner
  };
  for (const Case& c : cases) {
    const Point3 got = closest_point_on_triangle(c.query, t);
    EXPECT_NEAR(core::distance(got, c.nearest), 0.0, 1e-12)
        << c.query.x << " " << c.query.y << " " << c.query.z;
  }
}

TEST(ClosestPointOnTriangle, AgreesWithBruteForceOnRandomTriangles) {
  // The fixed seed repeats the same triangles on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> coord(-2.0, 2.0);
  const auto point = [&] { return Point3(coord(rng), coord(rng), coord(rng)); };
  for (int k = 0; k < 40; ++k) {
    const Triangle t{point(), point(), point()};
    const Point3 p = point();
    const double exact = core::distance(p, closest_point_on_triangle(p, t));
    const double brute = brute_force_distance(p, t);
    // The grid only ever overestimates, by at most its spacing.
    EXPECT_LE(exact, brute + 1e-12);
    // Coordinates in [−2, 2] limit an edge to √48 ≈ 6.93, so neighbouring nodes are at most 6.93 /
    // 400 ≈ 0.0173 apart, just under this bound. A coarser grid would need a larger one.
    EXPECT_NEAR(exact, brute, 0.02);
  }
}

TEST(DistancesToFaces, EmptyFacesAreInfiniteAndDegenerateTrianglesNeverNaN) {
  const Point3 p(0, 0, 1);
  const Triangle flat{Point3(1, 0, 0), Point3(1, 0, 0), Point3(1, 0, 0)};
  const Triangle collinear{Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0)};
  const Triangle nan_corner{Point3(std::nan(""), 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  const Triangle plain{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  // One face per inner list. The flat triangle is the single point (1, 0, 0), √2 away from p; the
  // collinear one is nearest at its end (0, 0, 0), 1 away. In the last face the NaN triangle comes
  // first, so it would spoil the minimum if it were ever taken as the best so far.
  const FaceTriangles faces{{}, {flat}, {collinear}, {nan_corner}, {nan_corner, plain}};
  const std::vector<double> d = distances_to_faces(faces, p);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0], kInf);
  EXPECT_DOUBLE_EQ(d[1], std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(d[2], 1.0);
  // Only NaN is ruled out here; the value for a face whose sole triangle has a NaN corner is left
  // open.
  EXPECT_FALSE(std::isnan(d[3]));
  EXPECT_DOUBLE_EQ(d[4], 1.0);
}

TEST(AppendMeshTriangles, QuadsSplitAlongTheFirstDiagonalAndPolygonsFan) {
  mesh::PolygonMesh m;
  for (int i = 0; i < 5; ++i) m.positions.emplace_back(i, i * i, 0);
  const auto c = testing::corner;
  m.tri_faces.push_back({c(0), c(1), c(2)});
  m.quad_faces.push_back({c(0), c(1), c(2), c(3)});
  m.other_faces.push_back({c(0), c(1), c(2), c(3), c(4)});
  std::vector<Triangle> out;
  append_mesh_triangles(m, out);
  // The output goes by list, first triangles, then quads, then larger polygons: 1 + 2 + 3 = 6
  // triangles. Each fan starts at the polygon's first corner, and the corner order within a
  // triangle is kept.
  const int expected[][3] = {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  ASSERT_EQ(out.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[k][j], m.positions[expected[k][j]]);

  // Corner 9 points past the five positions, and the append has to throw instead of reading there.
  m.tri_faces.push_back({c(0), c(1), c(9)});
  EXPECT_ANY_THROW(append_mesh_triangles(m, out));
}

TEST(FaceTriangleTolerance, TiedToTheBoxDiagonal) {
  const std::vector<topology::Shell> small{testing::cube_shell({0, 0, 0}, 0.1)};
  const std::vector<topology::Shell> large{testing::cube_shell({0, 0, 0}, 100)};
  // The tolerance is a thousandth of the box diagonal with a floor of 0.001. Side 0.1 has diagonal
  // 0.173, which would give 0.000173 and is raised to the floor; side 100 gives 173.2 / 1000 =
  // 0.1732. An empty shell list gets the floor too.
  EXPECT_DOUBLE_EQ(face_triangle_tolerance(small), 0.001);
  EXPECT_NEAR(face_triangle_tolerance(large), 0.1 * std::sqrt(3.0), 1e-12);
  EXPECT_DOUBLE_EQ(face_triangle_tolerance({}), 0.001);
}

// The unit cube's faces: bottom, top, y = 0, y = 1, x = 0, x = 1.
TEST(FaceDistancesOperation, BoxFacesInClosedForm) {
  clear_face_triangle_cache();
  const api::ShapeHandle cube =
      make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
  struct Case {
    Point3 query;
    double expected[6];
  };
  // From (0.5, 0.5, 3) the nearest point of the face y = 0 is (0.5, 0, 1), offset by 0.5 sideways
  // and 2 down. Flat faces are met exactly by their triangles, which is why closed forms hold to
  // 1e-9.
  const double r = std::sqrt(0.25 + 4.0);
  const Case cases[] = {
      {{0.5, 0.5, 3}, {3, 2, r, r, r, r}},                       // above the top
      {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},         // the centre
      {{1, 1, 1}, {1, 0, 1, 0, 1, 0}},                           // a corner
      {{3, 0.5, 0.5}, {r, r, r, r, 3, 2}},                       // beside x = 1
  };
  for (const Case& c : cases) {
    const auto answer = face_distances_operation(cube, c.query);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    ASSERT_EQ(answer.value().size(), 6u);
    for (std::uint32_t f = 0; f < 6; ++f) {
      EXPECT_EQ(answer.value()[f].face, f);
      EXPECT_NEAR(answer.value()[f].distance, c.expected[f], 1e-9) << "face " << f;
    }
  }
}

TEST(FaceDistancesOperation, FacesNumberedAcrossShells) {
  const api::ShapeHandle body = make_solid_handle(testing::cube_with_void());
  const auto answer = face_distances_operation(body, Point3(5, 5, 5));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // Numbering runs on from shell to shell, so the second shell's six faces are 6 to 11 and do not
  // start again at 0.
  ASSERT_EQ(answer.value().size(), 12u);
  for (std::uint32_t f = 0; f < 6; ++f) EXPECT_NEAR(answer.value()[f].distance, 5.0, 1e-9);
  for (std::uint32_t f = 6; f < 12; ++f) EXPECT_NEAR(answer.value()[f].distance, 2.0, 1e-9);
  EXPECT_EQ(answer.value()[11].face, 11u);
}

TEST(FaceDistancesOperation, RefusalsAndPassedOnErrors) {
  auto mesh_only = std::make_shared<meshing::MeshOnlyBody>();
  mesh_only->reason = "bad shell";
  const double nan = std::nan("");
  const api::ShapeHandle cube =
      make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
  struct Case {
    api::ShapeHandle body;
    Point3 query;
    std::string message;
    KernelErrorKind kind;
  };
  // Each case has one thing wrong: the first two pair a good cube with a bad point, the others a
  // finite point with an unsuitable body. Which error wins when both are wrong is not fixed here.
  const Case cases[] = {
      {cube, {nan, 0, 0}, "face distances: the query point must have finite coordinates",
       KernelErrorKind::Refused},
      {cube, {0, kInf, 0}, "face distances: the query point must have finite coordinates",
       KernelErrorKind::Refused},
      {api::ShapeHandle::make<int>(3), {0, 0, 0}, "shape belongs to another kernel",
       KernelErrorKind::Unsupported},
      {make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]), {0, 0, 0},
       "expected a solid, got a face", KernelErrorKind::Unsupported},
      {make_mesh_only_handle(mesh_only), {0, 0, 0},
       "this body is mesh-only (it could not be converted to an exact solid: bad shell)",
       KernelErrorKind::MeshOnly},
  };
  for (const Case& c : cases) {
    const auto answer = face_distances_operation(c.body, c.query);
    ASSERT_FALSE(answer.has_value()) << c.message;
    EXPECT_EQ(answer.error().message, c.message);
    EXPECT_EQ(answer.error().kind, c.kind);
  }
}

TEST(FaceDistancesOperation, CancelledEvenWhenTheDistancesWereComputed) {
  const api::ShapeHandle cube =
      make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
  // With the triangles cached, the second call has no meshing left in which a cancellation could
  // be noticed, yet it must still answer with the cancelled error instead of the distances.
  ASSERT_TRUE(face_distances_operation(cube, Point3(0, 0, 0)).has_value());  // cached now
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  const auto answer = face_distances_operation(cube, Point3(0, 0, 0));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), cancelled_error());
}

TEST(FaceTriangleCache, OneMeshingPerBodyAndTheSeventhBodyEvictsTheFirst) {
  clear_face_triangle_cache();
  std::vector<api::ShapeHandle> bodies;
  std::vector<topology::Solid> solids;
  for (int k = 0; k < 7; ++k) {
    solids.push_back(testing::solid_of({testing::cube_shell({0, 0, 0}, 1.0 + k)}));
    bodies.push_back(make_solid_handle(solids.back()));
  }
  const auto first = face_triangles(bodies[0], solids[0].boundaries());
  ASSERT_EQ(first->size(), 6u);
  EXPECT_EQ(face_triangles(bodies[0], solids[0].boundaries()), first);  // a hit: the same list
  // Another handle to an equal solid is another body.
  const api::ShapeHandle twin = make_solid_handle(solids[0]);
  EXPECT_NE(face_triangles(twin, solids[0].boundaries()), first);
  for (int k = 1; k < 6; ++k) face_triangles(bodies[k], solids[k].boundaries());
  // Cache now: body 0, twin, bodies 1..4 are at six; body 5 pushed out body 0.
  EXPECT_FALSE(face_triangle_cache_holds(bodies[0]));
  EXPECT_TRUE(face_triangle_cache_holds(twin));
  // Having just been asked about does not save the twin: it is the oldest entry once body 0 is
  // gone, so body 6 pushes it out.
  face_triangles(bodies[6], solids[6].boundaries());
  EXPECT_FALSE(face_triangle_cache_holds(twin));
  for (int k = 1; k < 7; ++k) EXPECT_TRUE(face_triangle_cache_holds(bodies[k])) << k;
  const auto again = face_triangles(bodies[0], solids[0].boundaries());
  // Comparing the pointers tells a new list from the old one reliably because first still holds
  // the old list, so its address can't be reused. The next check compares contents: meshing the
  // same body again must give the same triangles.
  EXPECT_NE(again, first);
  EXPECT_EQ(*again, *first);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
