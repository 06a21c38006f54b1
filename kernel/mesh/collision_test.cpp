#include "kernel/mesh/collision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "kernel/mesh/testing/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector3;
using testing::sv;

// The square a b c d as the triangles (a, b, c) and (a, c, d).
PolygonMesh square(const std::array<Point3, 4>& corners) {
  PolygonMesh m;
  m.positions.assign(corners.begin(), corners.end());
  m.tri_faces = {{sv(0), sv(1), sv(2)}, {sv(0), sv(2), sv(3)}};
  return m;
}

PolygonMesh triangle(const Point3& a, const Point3& b, const Point3& c) {
  PolygonMesh m;
  m.positions = {a, b, c};
  m.tri_faces = {{sv(0), sv(1), sv(2)}};
  return m;
}

Point3 at(double k, const Vector3& offset, double x, double y, double z) {
  return Point3(k * x, k * y, k * z) + offset;
}

// A square in z = 0 crossed by a smaller square in x = 0.3; their meshes meet
// along x = 0.3, z = 0 for −0.5 ≤ y ≤ 0.5, cut by the two squares' diagonals
// at y = 0 and y = 0.3 into three segments. The same at every scale: with a
// fixed degeneracy bound, the triangles of the 1e-4 part would all count as
// degenerate and the crossing would be lost.
TEST(MeshCollisionSegments, CrossingSquaresMeetAlongTheirCommonLineAtEveryScale) {
  struct Case {
    double k;
    Vector3 offset;
  };
  const Case cases[] = {{1e-4, {0.01, -0.02, 0.003}}, {1.0, {0, 0, 0}}, {1e4, {1e5, -3e4, 7e3}}};
  for (const Case& c : cases) {
    const double k = c.k;
    const PolygonMesh floor = square({at(k, c.offset, -1, -1, 0), at(k, c.offset, 1, -1, 0),
                                      at(k, c.offset, 1, 1, 0), at(k, c.offset, -1, 1, 0)});
    const PolygonMesh wall =
        square({at(k, c.offset, 0.3, -0.5, -0.5), at(k, c.offset, 0.3, 0.5, -0.5),
                at(k, c.offset, 0.3, 0.5, 0.5), at(k, c.offset, 0.3, -0.5, 0.5)});
    const auto segments = mesh_collision_segments(floor, wall);
    ASSERT_EQ(segments.size(), 3u) << "scale " << k;

    std::vector<std::pair<double, double>> spans;  // y ranges in units of k
    double length = 0;
    for (const auto& [p, q] : segments) {
      for (const Point3& e : {p, q}) {
        EXPECT_NEAR((e.x - c.offset.x) / k, 0.3, 1e-9) << "scale " << k;
        EXPECT_NEAR((e.z - c.offset.z) / k, 0.0, 1e-9) << "scale " << k;
      }
      const double y0 = (p.y - c.offset.y) / k, y1 = (q.y - c.offset.y) / k;
      spans.emplace_back(std::min(y0, y1), std::max(y0, y1));
      length += core::distance(p, q) / k;
    }
    std::sort(spans.begin(), spans.end());
    const double cuts[] = {-0.5, 0.0, 0.3, 0.5};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(spans[i].first, cuts[i], 1e-9) << "scale " << k;
      EXPECT_NEAR(spans[i].second, cuts[i + 1], 1e-9) << "scale " << k;
    }
    EXPECT_NEAR(length, 1.0, 1e-9) << "scale " << k;
  }
}

// An n × n grid of quads over the square a + s·u + t·v, s, t in [0, 1].
PolygonMesh grid(const Point3& a, const Vector3& u, const Vector3& v, std::size_t n) {
  PolygonMesh m;
  for (std::size_t i = 0; i <= n; ++i)
    for (std::size_t j = 0; j <= n; ++j)
      m.positions.push_back(a + u * (static_cast<double>(i) / n) + v * (static_cast<double>(j) / n));
  const auto id = [n](std::size_t i, std::size_t j) { return sv(i * (n + 1) + j); };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      m.tri_faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      m.tri_faces.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return m;
}

// Fine meshes, whose candidates come from box grids: the floor and a wall
// crossing it still meet along their whole common line, also far from the
// origin where the coordinates' rounding dwarfs the pair tolerance.
TEST(MeshCollisionSegments, FineMeshesLoseNoCrossingPair) {
  for (const Vector3& offset : {Vector3(0, 0, 0), Vector3(1e5, -3e5, 2e5)}) {
    const Point3 o = Point3(0, 0, 0) + offset;
    const PolygonMesh floor = grid(o + Vector3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40);
    const PolygonMesh wall = grid(o + Vector3(0.3001, -0.5, -0.5), {0, 1, 0}, {0, 0, 1}, 37);
    double length = 0;
    for (const auto& [p, q] : mesh_collision_segments(floor, wall)) {
      EXPECT_NEAR(p.z - o.z, 0.0, 1e-9);
      EXPECT_NEAR(q.x - o.x, 0.3001, 1e-9);
      length += core::distance(p, q);
    }
    // The line runs inside floor and wall triangles, never along an edge:
    // every piece is found once, and a lost pair would shorten the sum.
    EXPECT_NEAR(length, 1.0, 1e-9) << offset.x;
  }
  // A small wall near the floor's corner, as a hole's wall crosses a plate's
  // top: most floor triangles lie out of its reach, and those around it,
  // one with an edge on the wall's own end too, still meet it.
  const PolygonMesh floor = grid(Point3(0, 0, 0), {100, 0, 0}, {0, 100, 0}, 60);
  for (const double y : {3.0, 100.0 / 60.0}) {
    const PolygonMesh wall = grid(Point3(2.01, y, -0.5), {0, 0.5, 0}, {0, 0, 1}, 9);
    double length = 0;
    for (const auto& [p, q] : mesh_collision_segments(floor, wall)) length += core::distance(p, q);
    EXPECT_NEAR(length, 0.5, 1e-12) << y;
  }
}

// The segments' order is the sweep's, which the booleans' polylines and
// results rest on. A floor and a wall whose vertices meet on the floor's
// lattice make many equal extents on both sides (shared corners, corners of
// one side on the other's), where only the tie-break orders the events; the
// sequence is pinned by a fingerprint of every coordinate's bits.
TEST(MeshCollisionSegments, SegmentsKeepTheSweepOrderThroughTies) {
  const PolygonMesh floor = grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40);
  const PolygonMesh wall = grid(Point3(0.3, -0.5, -0.5), {0, 1, 0}, {0, 0, 1}, 20);
  const auto segments = mesh_collision_segments(floor, wall);
  std::uint64_t hash = 1469598103934665603ULL;
  for (const auto& [p, q] : segments)
    for (const Point3& e : {p, q})
      for (const double c : {e.x, e.y, e.z}) {
        hash ^= std::bit_cast<std::uint64_t>(c);
        hash *= 1099511628211ULL;
      }
  EXPECT_EQ(segments.size(), 60u);
  EXPECT_EQ(hash, 12353698776973480741ULL);
}

std::uint64_t fingerprint(const std::vector<MeshSegment>& segments) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (const auto& [p, q] : segments)
    for (const Point3& e : {p, q})
      for (const double c : {e.x, e.y, e.z}) {
        hash ^= std::bit_cast<std::uint64_t>(c);
        hash *= 1099511628211ULL;
      }
  return hash;
}

// The same meshes with one small triangle each, far away: the extents now
// span five orders of magnitude more than the crossing region, where the
// events lie packed closer than any coarse ordering of the whole span can
// tell apart; and once more with a corner of the far floor triangle at
// infinity, which no such ordering can place. The segments, both ways
// round, stay those the sweep gave before its event sort was made faster.
TEST(MeshCollisionSegments, SegmentsKeepTheSweepOrderWhenFarTrianglesStretchTheExtents) {
  for (const bool infinite : {false, true}) {
    PolygonMesh floor = grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40);
    PolygonMesh wall = grid(Point3(0.3, -0.5, -0.5), {0, 1, 0}, {0, 0, 1}, 20);
    const auto add_far = [](PolygonMesh& m, const Point3& at) {
      const std::size_t k = m.positions.size();
      m.positions.insert(m.positions.end(), {at, at + Vector3(1, 0, 0), at + Vector3(0, 1, 1)});
      m.tri_faces.push_back({sv(k), sv(k + 1), sv(k + 2)});
    };
    add_far(floor, Point3(3e5, -2e5, 1e5));
    add_far(wall, Point3(-2e5, 3e5, -1e5));
    if (infinite) floor.positions.back().z = std::numeric_limits<double>::infinity();
    const auto forward = mesh_collision_segments(floor, wall);
    const auto backward = mesh_collision_segments(wall, floor);
    EXPECT_EQ(forward.size(), 60u) << infinite;
    EXPECT_EQ(fingerprint(forward), 12353698776973480741ULL) << infinite;
    EXPECT_EQ(backward.size(), 60u) << infinite;
    EXPECT_EQ(fingerprint(backward), 3507197420560151537ULL) << infinite;
    EXPECT_EQ(mesh_collision_segments_by_sweep(wall, floor), backward) << infinite;
  }
}

// One prepared floor read by many pairs at once (as a boolean run's pairs
// read it from the pool) gives every pair exactly the segments of the
// unprepared meshes, coarse walls (no grids) and fine ones (grids) alike.
TEST(MeshCollisionSegments, APreparedMeshSharedByConcurrentPairsGivesTheSameSegments) {
  const PolygonMesh floor = grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40);
  const CollisionMesh prepared(floor);
  std::vector<PolygonMesh> walls;
  for (std::size_t k = 0; k < 8; ++k)
    walls.push_back(grid(Point3(-0.7 + 0.17 * k, -0.5, -0.5), {0.01 * k, 1, 0}, {0, 0, 1},
                         k % 2 ? 1 : 23));
  std::vector<std::vector<MeshSegment>> shared(walls.size());
  {
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < walls.size(); ++k)
      threads.emplace_back([&, k] {
        const CollisionMesh wall(walls[k]);
        shared[k] = k % 3 ? mesh_collision_segments(prepared, wall) : mesh_collision_segments(wall, prepared);
      });
    for (std::thread& t : threads) t.join();
  }
  for (std::size_t k = 0; k < walls.size(); ++k) {
    const auto plain = k % 3 ? mesh_collision_segments(floor, walls[k]) : mesh_collision_segments(walls[k], floor);
    EXPECT_FALSE(plain.empty()) << k;
    EXPECT_EQ(shared[k], plain) << k;
  }
}

// A tube of radius r around the line c + t·d (d a unit axis, t in [0, length]),
// n triangle pairs around and m along.
PolygonMesh tube(const Point3& c, const Vector3& d, double r, double length, std::size_t n,
                 std::size_t m) {
  const Vector3 u = core::normalize(core::cross(d, std::abs(d.z) < 0.9 ? Vector3(0, 0, 1) : Vector3(1, 0, 0)));
  const Vector3 v = core::cross(d, u);
  PolygonMesh t;
  for (std::size_t i = 0; i <= m; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      const double a = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(n);
      t.positions.push_back(c + d * (length * static_cast<double>(i) / static_cast<double>(m)) +
                            u * (r * std::cos(a)) + v * (r * std::sin(a)));
    }
  const auto id = [n](std::size_t i, std::size_t k) { return sv(i * n + k % n); };
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      t.tri_faces.push_back({id(i, k), id(i + 1, k), id(i + 1, k + 1)});
      t.tri_faces.push_back({id(i, k), id(i + 1, k + 1), id(i, k + 1)});
    }
  return t;
}

// A square face of side 2·half about `c` (normal z) with a polygonal hole
// of n corners (n a multiple of 4) and the given radius, every triangle
// reaching from a corner of the square to the hole: long slivers, as a
// plate's face around its holes has them.
PolygonMesh holed_plate(const Point3& c, double half, double radius, std::size_t n) {
  PolygonMesh m;
  for (int q = 0; q < 4; ++q) {
    const double a = 0.7853981633974483 + 1.5707963267948966 * q;
    m.positions.push_back(c + Vector3(half * std::sqrt(2.0) * std::cos(a), half * std::sqrt(2.0) * std::sin(a), 0));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(n);
    m.positions.push_back(c + Vector3(radius * std::cos(a), radius * std::sin(a), 0));
  }
  const auto hole = [n](std::size_t k) { return sv(4 + k % n); };
  for (std::size_t q = 0; q < 4; ++q) {
    for (std::size_t k = q * n / 4; k < (q + 1) * n / 4; ++k) m.tri_faces.push_back({sv(q), hole(k), hole(k + 1)});
    m.tri_faces.push_back({sv(q), hole((q + 1) * n / 4), sv((q + 1) % 4)});
  }
  return m;
}

// Meshes with finite boxes find their crossings pair by pair and put them in
// the order the sweep would have met them. That order must be the plain
// sweep's to the last segment, both ways round: where one start meets
// several crossings (a coarse triangle over a fine mesh, crossing tubes, a
// two-triangle face over a hole's wall, a plate's long slivers about a hole
// crossed by a wider wall), where extents tie or only touch
// (vertices shared on a common lattice, a wall standing on a floor), with
// degenerate triangles among the others, and where nothing crosses although
// the boxes overlap.
TEST(MeshCollisionSegments, PairByPairSearchGivesThePlainSweepsSegmentsInOrder) {
  // A plate's slivers around a hole, with a patch of the same face far off.
  PolygonMesh plate = holed_plate(Point3(0.2, -0.1, 0.1), 3.0, 0.5, 32);
  plate.append(grid(Point3(10, 10, 0.1), {2, 0, 0}, {0, 2, 0}, 12));
  PolygonMesh spiked = grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 30);
  // Collinear slivers along lattice lines, which the sweep never lists.
  for (std::size_t k = 0; k + 2 < spiked.positions.size(); k += 37)
    spiked.tri_faces.push_back({sv(k), sv(k + 1), sv(k + 2)});
  struct Case {
    const char* name;
    PolygonMesh a, b;
    bool crossing;
  };
  const Case cases[] = {
      {"lattice floor and wall sharing vertices", grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40),
       grid(Point3(0.3, -0.5, -0.5), {0, 1, 0}, {0, 0, 1}, 20), true},
      {"coarse floor, fine slanted wall", grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 2),
       grid(Point3(-0.6, -0.7, -0.5), {1.1, 1.3, 0.05}, {0.02, 0, 1}, 45), true},
      {"floor with slivers, wall through it", spiked,
       grid(Point3(-0.8, -0.9, -0.3), {1.5, 1.7, 0}, {0, 0.1, 1}, 33), true},
      {"crossing tubes", tube(Point3(-2, 0, 0), {1, 0, 0}, 1.0, 4.0, 48, 30),
       tube(Point3(0, -2, 0.3), {0, 1, 0}, 0.8, 4.0, 40, 36), true},
      {"tubes far from the origin", tube(Point3(1e4 - 2, 5e3, -7e3), {1, 0, 0}, 1.0, 4.0, 32, 20),
       tube(Point3(1e4 + 0.1, 5e3 - 2, -7e3 - 1.3), {0, 0.8, 0.6}, 0.7, 4.0, 36, 24), true},
      {"wall standing on the floor's lattice", grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40),
       grid(Point3(0.3, -0.5, 0), {0, 1, 0}, {0, 0, 1}, 20), true},
      {"boxes overlapping, meshes apart", tube(Point3(-2, 0, 0), {1, 0, 0}, 1.0, 4.0, 48, 30),
       tube(Point3(-2, 0, 0), {1, 0, 0}, 0.5, 4.0, 40, 30), false},
      {"two-triangle face over a hole's wall", grid(Point3(-3, -3, 0.2), {6, 0, 0}, {0, 6, 0}, 1),
       tube(Point3(0.4, -0.3, -1), {0, 0, 1}, 0.5, 2.0, 40, 6), true},
      {"coarse tubes", tube(Point3(-2, 0, 0), {1, 0, 0}, 1.0, 4.0, 6, 2),
       tube(Point3(0, -2, 0.3), {0, 1, 0}, 0.8, 4.0, 5, 2), true},
      {"plate's slivers around a hole, a wider wall through them", plate,
       tube(Point3(0.2, -0.1, -1), {0, 0, 1}, 0.8, 2.0, 40, 6), true},
      {"plate's slivers around a hole, a narrower wall inside it", plate,
       tube(Point3(0.2, -0.1, -1), {0, 0, 1}, 0.4, 2.0, 40, 6), false},
  };
  for (const Case& c : cases)
    for (const bool swapped : {false, true}) {
      const PolygonMesh& first = swapped ? c.b : c.a;
      const PolygonMesh& second = swapped ? c.a : c.b;
      const auto plain = mesh_collision_segments_by_sweep(first, second);
      EXPECT_EQ(plain.empty(), !c.crossing) << c.name << (swapped ? " (swapped)" : "");
      EXPECT_EQ(mesh_collision_segments(first, second), plain) << c.name << (swapped ? " (swapped)" : "");
      EXPECT_EQ(mesh_collision_segments(CollisionMesh(first), CollisionMesh(second)), plain)
          << c.name << (swapped ? " (swapped)" : "");
    }
}

// Pinned sequences: the exact segments, in their exact order, for meshes
// fine enough to take the grids and the sorted replays on both sides
// (crossing tubes, a slanted grid through a tube), for a mesh against
// itself (neighbours meeting along their shared edges) and against a copy
// turned in its own plane (coplanar triangles, which give nothing), and
// for a floor met by a wall standing on it or sunk into it by a hair
// (where the plane-side bound decides the lowest corners' side). Every
// form of the search must give them, both ways round, however its sorts,
// boxes and edge tests find them.
TEST(MeshCollisionSegments, FineMeshesGiveTheirPinnedSegmentsInOrder) {
  const PolygonMesh crossing_a = tube(Point3(-2, 0, 0), {1, 0, 0}, 1.0, 4.0, 64, 40);
  const PolygonMesh crossing_b = tube(Point3(0, -2, 0.3), {0, 1, 0}, 0.8, 4.0, 56, 44);
  const PolygonMesh slanted = grid(Point3(-1.5, -1.2, -0.9), {3, 0.4, 0.3}, {0.2, 2.5, 1.4}, 50);
  const PolygonMesh axial = tube(Point3(0.1, 0.05, -2), {0, 0, 1}, 0.9, 4.0, 72, 30);
  const PolygonMesh floor = grid(Point3(-1, -1, 0), {2, 0, 0}, {0, 2, 0}, 40);
  const PolygonMesh turned = grid(Point3(-0.9, -1.2, 0), {1.9, 0.6, 0}, {-0.6, 1.9, 0}, 37);
  const PolygonMesh standing = grid(Point3(0.3, -0.5, 0), {0, 1, 0}, {0, 0, 1}, 20);
  // Its lowest corners a hair below the floor, where the plane-side bound
  // itself decides which side they are on.
  const PolygonMesh sunk = grid(Point3(0.3, -0.5, -1e-13), {0, 1, 0}, {0, 0, 1 + 1e-13}, 20);
  constexpr std::uint64_t kNoSegments = 1469598103934665603ULL;  // the fingerprint of none
  struct Case {
    const char* name;
    const PolygonMesh& a;
    const PolygonMesh& b;
    std::size_t count, count_swapped;
    std::uint64_t print, print_swapped;
  };
  const Case cases[] = {
      {"crossing tubes", crossing_a, crossing_b, 472, 472, 11615935867232628610ULL,
       8104364385522485219ULL},
      {"slanted grid through a tube", slanted, axial, 396, 396, 12958094961269985511ULL,
       15572642488750738749ULL},
      {"a tube against itself", crossing_a, crossing_a, 5120, 5120, 7019557753766338758ULL,
       7019557753766338758ULL},
      {"a floor against a copy turned in its plane", floor, turned, 0, 0, kNoSegments, kNoSegments},
      {"a wall standing on a floor", floor, standing, 40, 40, 6646769346962015821ULL,
       14289180288601322777ULL},
      {"a wall sunk a hair into a floor", floor, sunk, 80, 80, 75957333975469422ULL,
       5024832025436807013ULL},
  };
  for (const Case& c : cases)
    for (const bool swapped : {false, true}) {
      const PolygonMesh& first = swapped ? c.b : c.a;
      const PolygonMesh& second = swapped ? c.a : c.b;
      const std::string name = std::string(c.name) + (swapped ? " (swapped)" : "");
      const auto segments = mesh_collision_segments(first, second);
      EXPECT_EQ(segments.size(), swapped ? c.count_swapped : c.count) << name;
      EXPECT_EQ(fingerprint(segments), swapped ? c.print_swapped : c.print) << name;
      EXPECT_EQ(mesh_collision_segments(CollisionMesh(first), CollisionMesh(second)), segments)
          << name;
      EXPECT_EQ(mesh_collision_segments_by_sweep(first, second), segments) << name;
    }
}

TEST(MeshCollisionSegments, TransversalTrianglesGiveOneSegmentBetweenTheirCrossingPoints) {
  const PolygonMesh a = triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  const PolygonMesh b = triangle({0.5, 0.5, -1}, {0.5, 0.5, 1}, {1.5, -1, 0});
  // b stands upright on the line from (0.5, 0.5) to (1.5, −1) of a's plane.
  const auto segments = mesh_collision_segments(a, b);
  ASSERT_EQ(segments.size(), 1u);
  const auto& [p, q] = segments[0];
  EXPECT_NEAR(p.z, 0.0, 1e-12);
  EXPECT_NEAR(q.z, 0.0, 1e-12);
  // One end is where b's edge passes through a's interior, the other where
  // a's edge y = 0 passes through b.
  const Point3 inner(0.5, 0.5, 0), on_edge(5.0 / 6.0, 0.0, 0.0);
  const bool forward = core::distance(p, inner) < 1e-12 && core::distance(q, on_edge) < 1e-12;
  const bool backward = core::distance(q, inner) < 1e-12 && core::distance(p, on_edge) < 1e-12;
  EXPECT_TRUE(forward || backward) << debug_text(p) << " " << debug_text(q);
}

TEST(MeshCollisionSegments, NoSegmentForEmptyCoplanarOrMerelyTouchingPairs) {
  const PolygonMesh unit = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  struct Case {
    const char* name;
    PolygonMesh first, second;
  };
  const Case cases[] = {
      {"empty first mesh", PolygonMesh{}, unit},
      {"empty second mesh", unit, PolygonMesh{}},
      {"coplanar overlap", unit, triangle({0.2, 0.2, 0}, {2, 0.2, 0}, {0.2, 2, 0})},
      {"shared vertex only", unit, triangle({0, 0, 0}, {-1, 0, 1}, {0, -1, 1})},
      {"vertex touching the interior", unit, triangle({0.2, 0.2, 0}, {1, 1, 1}, {-1, 1, 1})},
      {"collinear (degenerate) crosser", unit,
       triangle({0.2, 0.2, -1}, {0.2, 0.2, 1}, {0.2, 0.2, 2})},
      {"apart", unit, triangle({5, 5, -1}, {6, 5, 1}, {5, 6, 1})},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(mesh_collision_segments(c.first, c.second).empty()) << c.name;
}

// A wall triangle in x = 0.3 whose bottom edge, y from −0.5 to 0.5, lies in
// the floor square's plane, standing on it or hanging below it: the meshes
// meet along that whole edge, cut by the floor's diagonal at y = 0.3, from
// either side and whichever mesh comes first. On the side the floor's
// normal points to (below it: the collision takes (p1 − p0) × (p0 − p2)),
// the wall once gave nothing: only its corners in the plane could end a
// segment there, and they were not counted.
TEST(MeshCollisionSegments, ATriangleWithAnEdgeInThePlaneMeetsItAlongThatEdgeFromEitherSide) {
  const PolygonMesh floor = square({Point3(-1, -1, 0), Point3(1, -1, 0), Point3(1, 1, 0), Point3(-1, 1, 0)});
  struct Case {
    const char* name;
    double top;     // the third corner's height
    double bottom;  // the edge's height: 0, or off by rounding
  };
  const Case cases[] = {
      {"standing", 1.0, 0.0},
      {"hanging", -1.0, 0.0},
      {"standing, the edge off by rounding", 1.0, 1e-13},
      {"standing, the edge below by rounding", 1.0, -1e-13},
      {"hanging, the edge off by rounding", -1.0, 1e-13},
      {"hanging, the edge below by rounding", -1.0, -1e-13},
  };
  for (const Case& c : cases) {
    const PolygonMesh wall = triangle({0.3, -0.5, c.bottom}, {0.3, 0.5, c.bottom}, {0.3, 0.0, c.top});
    for (const bool floor_first : {true, false}) {
      const std::string name = std::string(c.name) + (floor_first ? ", floor first" : ", wall first");
      const auto segments = floor_first ? mesh_collision_segments(floor, wall) : mesh_collision_segments(wall, floor);
      ASSERT_EQ(segments.size(), 2u) << name;
      std::vector<std::pair<double, double>> spans;
      for (const auto& [p, q] : segments) {
        for (const Point3& x : {p, q}) {
          EXPECT_NEAR(x.x, 0.3, 1e-12) << name;
          EXPECT_NEAR(x.z, 0.0, 1e-12) << name;
        }
        spans.emplace_back(std::min(p.y, q.y), std::max(p.y, q.y));
      }
      std::sort(spans.begin(), spans.end());
      EXPECT_NEAR(spans[0].first, -0.5, 1e-12) << name;
      EXPECT_NEAR(spans[0].second, 0.3, 1e-12) << name;
      EXPECT_NEAR(spans[1].first, 0.3, 1e-12) << name;
      EXPECT_NEAR(spans[1].second, 0.5, 1e-12) << name;
    }
  }
}

TEST(MeshCollisionSegments, QuadsAndPolygonsTakePartAsTheirTriangles) {
  PolygonMesh floor;
  floor.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  floor.quad_faces = {{sv(0), sv(1), sv(2), sv(3)}};
  PolygonMesh wall;
  wall.positions = {{0.3, -0.5, -0.5}, {0.3, 0.5, -0.5}, {0.3, 0.5, 0.5}, {0.3, -0.5, 0.5}};
  wall.other_faces = {{sv(0), sv(1), sv(2), sv(3)}};
  EXPECT_EQ(mesh_collision_segments(floor, wall).size(), 3u);

  PolygonMesh broken = floor;
  broken.quad_faces[0][2].pos = 9;
  EXPECT_THROW(mesh_collision_segments(broken, wall), base::KernelPanic);
}

TEST(MeshCollisionSegments, ACornerAHairBelowThePlaneTakesOneSideForBothItsEdges) {
  // The wall's corner v lies 5e-12 below the floor's plane y = 0: below the
  // plane-side bound of its short edge to c, within that of its long edge to
  // d. Taken edge by edge it was below for one and above for the other, so
  // only the edge c–d met the plane and the crossing from v was lost (the
  // crossing polyline of a block's face and a loft's side then stopped short
  // of the block's edge, and the boolean's answer could not be sewn).
  PolygonMesh floor;
  floor.positions = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
  floor.tri_faces = {{sv(0), sv(1), sv(2)}};
  PolygonMesh wall;
  const Point3 v(1, -5e-12, 0.5), c(1.2, -1, 0.5), d(8, 2, 1);
  wall.positions = {v, c, d};
  wall.tri_faces = {{sv(0), sv(1), sv(2)}};
  const std::vector<MeshSegment> segments = mesh_collision_segments(floor, wall);
  ASSERT_EQ(segments.size(), 1u);
  const Point3 on_cd = c + (d - c) / 3.0;
  const auto [p, q] = segments[0];
  EXPECT_LT(std::min(core::distance(p, v), core::distance(q, v)), 1e-9);
  EXPECT_LT(std::min(core::distance(p, on_cd), core::distance(q, on_cd)), 1e-9);
}

TEST(SegmentTriangleIntersection, CrossingMissAndTheInPlaneEndRule) {
  // (p1 − p0) × (p2 − p0) = +z: the lower side is +z.
  const Point3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  struct Case {
    const char* name;
    Point3 s0, s1;
    std::optional<Point3> expected;
  };
  const Case cases[] = {
      {"through the interior", {0.2, 0.3, -1}, {0.2, 0.3, 3}, Point3(0.2, 0.3, 0)},
      {"beside the triangle", {0.8, 0.8, -1}, {0.8, 0.8, 1}, std::nullopt},
      {"both ends above", {0.2, 0.3, 1}, {0.2, 0.3, 2}, std::nullopt},
      {"in-plane end, other end on the lower side",
       {0.2, 0.2, 0},
       {0.2, 0.2, 1},
       Point3(0.2, 0.2, 0)},
      {"in-plane end, other end on the upper side", {0.2, 0.2, 0}, {0.2, 0.2, -1}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto x = segment_triangle_intersection(c.s0, c.s1, p0, p1, p2);
    ASSERT_EQ(x.has_value(), c.expected.has_value()) << c.name;
    if (x) {
      EXPECT_LT(core::distance(*x, *c.expected), 1e-15) << c.name;
    }
  }

  // The same crossing on a part 1e-5 the size; a collinear triangle never hits.
  const double k = 1e-5;
  const auto tiny = segment_triangle_intersection({0.2 * k, 0.3 * k, -k}, {0.2 * k, 0.3 * k, k}, p0,
                                                  Point3(k, 0, 0), Point3(0, k, 0));
  ASSERT_TRUE(tiny);
  EXPECT_NEAR(tiny->x, 0.2 * k, 1e-20);
  EXPECT_FALSE(segment_triangle_intersection({0.5, 0, -1}, {0.5, 0, 1}, p0, p1, {2, 0, 0}));
}

}  // namespace
}  // namespace vantorel::kernel::mesh
