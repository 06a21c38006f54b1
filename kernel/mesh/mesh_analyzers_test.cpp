#include "kernel/mesh/mesh_analyzers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>

#include "base/panic.hpp"
#include "kernel/mesh/hash_direction.hpp"
#include "kernel/mesh/testing/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector3;
using testing::cube_mesh;
using testing::CubeFaces;
using testing::sv;
using testing::tetra_mesh;

// A stand-in for a tessellated face: its flag and a slot read by copy.
struct FakeFace {
  struct Slot {
    std::optional<PolygonMesh> mesh;
    std::optional<PolygonMesh> get() const { return mesh; }
  };
  Slot slot;
  bool flag = true;
  const Slot& surface_handle() const { return slot; }
  bool orientation() const { return flag; }
};

PolygonMesh face_mesh(std::size_t n, std::size_t uvs, std::size_t normals) {
  PolygonMesh m;
  for (std::size_t i = 0; i < n; ++i) m.positions.push_back({double(i), 0, 0});
  m.uv_coords.assign(uvs, {0, 0});
  m.normals.assign(normals, {0, 0, 1});
  m.tri_faces = {{sv(0, 0, 0), sv(1), sv(2, std::nullopt, 0)}};
  return m;
}

TEST(MergeFaceMeshes, ShiftsIndicesSkipsEmptySlotsAndTurnsReversedFacesInsideOut) {
  std::vector<FakeFace> faces(4);
  faces[0].slot.mesh = face_mesh(4, 2, 1);
  // faces[1] was not meshed
  faces[2].slot.mesh = face_mesh(3, 1, 1);
  faces[2].flag = false;
  faces[3].slot.mesh = PolygonMesh{};

  const PolygonMesh merged = merge_face_meshes(faces);
  EXPECT_EQ(merged.positions.size(), 7u);
  EXPECT_EQ(merged.uv_coords.size(), 3u);
  ASSERT_EQ(merged.tri_faces.size(), 2u);
  EXPECT_EQ(merged.tri_faces[0], faces[0].slot.mesh->tri_faces[0]);
  EXPECT_EQ(merged.tri_faces[1], (std::array{sv(6, std::nullopt, 1), sv(5), sv(4, 2, 1)}));
  EXPECT_EQ(merged.normals[0], Vector3(0, 0, 1));
  EXPECT_EQ(merged.normals[1], Vector3(0, 0, -1));

  EXPECT_EQ(merge_face_meshes(std::vector<FakeFace>(2)), PolygonMesh{});
}

TEST(MeshVolume, ClosedOutwardSolidsAndTheirReverses) {
  struct Case {
    const char* name;
    PolygonMesh mesh;
    double expected;
  };
  const Case cases[] = {
      {"cube of triangles", cube_mesh(CubeFaces::kTriangles), 1.0},
      {"cube of quads", cube_mesh(CubeFaces::kQuads), 1.0},
      {"cube of polygons", cube_mesh(CubeFaces::kPolygons), 1.0},
      {"shifted cube of edge 2", cube_mesh(CubeFaces::kQuads, 2.0, {5, -3, 1}), 8.0},
      {"tetrahedron", tetra_mesh(), 1.0 / 6.0},
      {"empty", PolygonMesh{}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(volume(c.mesh), c.expected, 1e-12) << c.name;
    PolygonMesh reversed = c.mesh;
    invert_faces(reversed);
    EXPECT_NEAR(volume(reversed), -c.expected, 1e-12) << c.name;
  }

  PolygonMesh broken = tetra_mesh();
  broken.tri_faces[3][1].pos = 4;
  EXPECT_THROW(volume(broken), base::KernelPanic);
}

// The sum the booleans' recorded volumes rest on, to the bit: over the walk,
// in order, (ay·bz − az·by)·((x0 + x1) + x2) with a = p1 − p0, b = p2 − p0,
// then over 6. Scattered triangles far from the origin make every rounding
// show.
TEST(MeshVolume, IsTheWalksSumOfTermsToTheBit) {
  PolygonMesh m;
  std::uint64_t state = 20261229;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
  };
  for (int i = 0; i < 60; ++i) m.positions.push_back({1e3 + next(), -7e2 + 3 * next(), 40 + next()});
  for (std::size_t i = 0; i + 2 < 30; ++i) m.tri_faces.push_back({sv(i), sv(i + 1), sv(i + 2)});
  m.quad_faces.push_back({sv(30), sv(31), sv(32), sv(33)});
  m.other_faces.push_back({sv(40), sv(41), sv(42), sv(43), sv(44)});
  double sum = 0.0;
  const auto term = [&](std::size_t i0, std::size_t i1, std::size_t i2) {
    const Point3 p0 = m.positions[i0], p1 = m.positions[i1], p2 = m.positions[i2];
    const double ay = p1.y - p0.y, az = p1.z - p0.z, by = p2.y - p0.y, bz = p2.z - p0.z;
    const double x = (p0.x + p1.x) + p2.x;
    sum += (ay * bz - az * by) * x;
  };
  for (std::size_t i = 0; i + 2 < 30; ++i) term(i, i + 1, i + 2);
  term(30, 31, 32);
  term(30, 32, 33);
  for (std::size_t k = 41; k < 44; ++k) term(40, k, k + 1);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(volume(m)), std::bit_cast<std::uint64_t>(sum / 6.0));
}

TEST(MeshClosure, ClosedSolidsAreConsistentAndAFlippedFaceIsFound) {
  for (const PolygonMesh& m :
       {cube_mesh(CubeFaces::kTriangles), cube_mesh(CubeFaces::kQuads), tetra_mesh()}) {
    const MeshClosure c = mesh_closure(m);
    EXPECT_TRUE(c.closed());
    EXPECT_TRUE(c.consistently_oriented());
  }
  EXPECT_EQ(mesh_closure(cube_mesh(CubeFaces::kQuads)).edges, 12u);

  PolygonMesh flipped = tetra_mesh();
  std::reverse(flipped.tri_faces[2].begin(), flipped.tri_faces[2].end());
  const MeshClosure f = mesh_closure(flipped);
  EXPECT_TRUE(f.closed());
  EXPECT_FALSE(f.consistently_oriented());
  EXPECT_EQ(f.misoriented_edges, 3u);

  PolygonMesh open = cube_mesh(CubeFaces::kQuads);
  open.quad_faces.pop_back();
  const MeshClosure o = mesh_closure(open);
  EXPECT_FALSE(o.closed());
  EXPECT_EQ(o.open_edges, 4u);
  EXPECT_TRUE(o.consistently_oriented());
}

TEST(MeshClosure, UnweldedFaceMeshesWeldByExactCoordinates) {
  // Six separate face meshes of one cube, merged without welding, one of
  // them with a −0.0 coordinate: still one closed surface.
  std::vector<FakeFace> faces;
  const PolygonMesh cube = cube_mesh(CubeFaces::kQuads);
  for (const auto& q : cube.quad_faces) {
    PolygonMesh side;
    for (const auto& v : q) side.positions.push_back(cube.positions[v.pos]);
    side.quad_faces = {{sv(0), sv(1), sv(2), sv(3)}};
    faces.push_back({{side}, true});
  }
  faces[0].slot.mesh->positions[0].x = -0.0;
  const PolygonMesh merged = merge_face_meshes(faces);
  EXPECT_EQ(merged.positions.size(), 24u);
  EXPECT_TRUE(mesh_closure(merged).closed());
  EXPECT_TRUE(mesh_closure(merged).consistently_oriented());
  EXPECT_NEAR(volume(merged), 1.0, 1e-12);
}

TEST(SignedCrossingCount, InsideCountsOneOutsideZeroAtEveryScale) {
  for (const double s : {1e-4, 1.0, 1e4}) {
    for (const CubeFaces kind : {CubeFaces::kTriangles, CubeFaces::kQuads, CubeFaces::kPolygons}) {
      const PolygonMesh cube = cube_mesh(kind, s);
      const Point3 centre(0.5 * s, 0.5 * s, 0.5 * s);
      const Vector3 d = hash_direction(centre);
      EXPECT_EQ(signed_crossing_count(cube, centre, d), 1) << "scale " << s;
      EXPECT_EQ(signed_crossing_count(cube, Point3(0.5 * s, 0.5 * s, 3 * s), d), 0);
      EXPECT_EQ(signed_crossing_count(cube, Point3(0.5 * s, 0.5 * s, -3 * s), Vector3(0, 0.1, 1)),
                0);
      PolygonMesh reversed = cube;
      invert_faces(reversed);
      EXPECT_EQ(signed_crossing_count(reversed, centre, d), -1) << "scale " << s;
    }
  }
}

// The triangle loop counts as the polygon step does, triangle by triangle,
// on top of the count it is given, from inside and outside, either way
// round; a corner index out of range stops it.
TEST(TrianglesSignedCrossings, CountAsThePolygonStepCarriedOn) {
  const PolygonMesh cube = cube_mesh(CubeFaces::kTriangles, 2.0, Vector3(-1, -1, -1));
  PolygonMesh reversed = cube;
  invert_faces(reversed);
  for (const PolygonMesh* m : {&cube, static_cast<const PolygonMesh*>(&reversed)})
    for (const Point3& o : {Point3(0.1, -0.2, 0.3), Point3(0, 0, 5), Point3(0.2, 0.3, -4), Point3(3, 3, 3)})
      for (const Vector3& d : {hash_direction(o), Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0.2, 0)}) {
        std::int64_t polygon_step = 7;
        for (const auto& t : m->tri_faces) polygon_step = polygon_signed_crossings(m->positions, o, d, polygon_step, t);
        EXPECT_EQ(triangles_signed_crossings(m->positions, o, d, 7, m->tri_faces), polygon_step);
      }
  EXPECT_EQ(triangles_signed_crossings(cube.positions, {0.1, -0.2, 0.3}, {0, 0, 1}, 0, cube.tri_faces), 1);
  PolygonMesh broken = cube;
  broken.tri_faces.back()[2].pos = broken.positions.size();
  EXPECT_THROW(triangles_signed_crossings(broken.positions, {0, 0, 0}, {0, 0, 1}, 0, broken.tri_faces),
               base::KernelPanic);
}

TEST(SignedCrossingCount, EdgesStartsOnAFaceAndShortPolygonsDoNotCount) {
  PolygonMesh quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.quad_faces = {{sv(0), sv(1), sv(2), sv(3)}};
  const Vector3 up(0, 0, 1);
  EXPECT_EQ(signed_crossing_count(quad, {0.3, 0.6, -1}, up), 1);
  EXPECT_EQ(signed_crossing_count(quad, {0.3, 0.6, 1}, -up), -1);
  // On the fan diagonal (0,0)–(1,1): neither fan triangle counts it.
  EXPECT_EQ(signed_crossing_count(quad, {0.4, 0.4, -1}, up), 0);
  // A ray starting on the face (t = 0), and one parallel to it.
  EXPECT_EQ(signed_crossing_count(quad, {0.3, 0.6, 0}, up), 0);
  EXPECT_EQ(signed_crossing_count(quad, {0.3, 0.6, -1}, Vector3(1, 0, 0)), 0);

  const std::vector<StandardVertex> two = {sv(0), sv(1)};
  EXPECT_EQ(polygon_signed_crossings(quad.positions, {0.3, 0.6, -1}, up, 5, two), 5);
  const std::vector<StandardVertex> square_polygon = {sv(0), sv(1), sv(2), sv(3)};
  EXPECT_EQ(polygon_signed_crossings(quad.positions, {0.3, 0.6, -1}, up, 5, square_polygon), 6);
  EXPECT_EQ(signed_crossing_count(PolygonMesh{}, {0, 0, 0}, up), 0);
}

// A ray that meets the face but runs within about 1e-6 of its plane is
// turned away as parallel; a steeper one through the same point counts. The
// point lies in the quad's second fan triangle, whose determinant is the
// ray's slope.
TEST(SignedCrossingCount, NearlyParallelRaysDoNotCountEvenWhereTheyMeetTheFace) {
  PolygonMesh quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.quad_faces = {{sv(0), sv(1), sv(2), sv(3)}};
  for (const double slope : {1e-7, 1e-5}) {
    // Through (0.3, 0.6, 0) at t = 1.
    const Point3 origin(-0.7, 0.6, -slope);
    EXPECT_EQ(signed_crossing_count(quad, origin, Vector3(1, 0, slope)), slope < 1e-6 ? 0 : 1) << slope;
  }
}

}  // namespace
}  // namespace vantorel::kernel::mesh
