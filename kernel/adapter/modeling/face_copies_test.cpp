/*
 * Checks what a face copy shares with its source, what stays shared inside it, and which ids and
 * flags it carries. Identity is tested in two ways: by the addresses of point, curve and surface
 * cells, and by vertex and edge ids. Most sources are flat squares, some with a hole, so that
 * mapped points can be worked out by hand. The last test covers the pairing of a face with its
 * moved copy.
 */
#include "kernel/adapter/modeling/face_copies.hpp"

#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using modeling_testing::polygon_wire;
using modeling_testing::square_profile;
using topology::Face;
using topology::Wire;

// Every cell handle a face uses (points, curves, surface).
std::set<const void*> cells(const Face& face) {
  // The surface goes in first, then each edge adds its curve and both end points. Corners met
  // twice collapse in the set.
  std::set<const void*> out{face.surface_handle().address()};
  for (const Wire& w : face.boundaries())
    for (const topology::Edge& e : w) {
      out.insert(e.curve_handle().address());
      out.insert(e.vertices().first.point_handle().address());
      out.insert(e.vertices().second.point_handle().address());
    }
  return out;
}

// Counts start vertices by id, not by position. A ring of four edges must give 4; a copy that
// merged corners would give fewer.
std::size_t distinct_vertices(const Wire& wire) {
  std::set<topology::VertexId> ids;
  for (const topology::Edge& e : wire) ids.insert(e.front().id());
  return ids.size();
}

TEST(FaceCopies, CopiesShareNothingAndKeepTheBoundaryAsPresented) {
  Face source = square_profile(2, 0, 0.5);
  // An inverted source shows that the flag is carried over, since a new face would otherwise come
  // out with a true flag.
  source.invert();
  // Any id other than 0 would do; it shows that the face id is not copied.
  source.set_stable_id(9);
  const Matrix4 moved = Matrix4::from_translation({1, 2, 3});
  for (const Face& copy : {deep_copy_face(source), transformed_face(source, moved)}) {
    const std::set<const void*> a = cells(source), b = cells(copy);
    // One common address would mean that the copy still leans on a cell of the source.
    for (const void* cell : b) EXPECT_EQ(a.count(cell), 0u);
    EXPECT_EQ(copy.orientation(), source.orientation());
    EXPECT_EQ(copy.stable_id(), 0u);
    ASSERT_EQ(copy.boundaries().size(), 2u);
    for (std::size_t w = 0; w < 2; ++w) {
      const Wire& from = source.boundaries()[w];
      const Wire& to = copy.boundaries()[w];
      ASSERT_EQ(to.size(), from.size());
      EXPECT_TRUE(to.is_closed());  // each new vertex is shared by the edges that meet there
      EXPECT_EQ(distinct_vertices(to), from.size());
      for (std::size_t k = 0; k < to.size(); ++k)
        EXPECT_EQ(to.at(k).orientation(), from.at(k).orientation());
    }
  }
  // The second edge starts at (2, 0, 0), and adding (1, 2, 3) gives (3, 2, 3).
  const Point3 p = transformed_face(source, moved).boundaries()[0].at(1).front().point();
  EXPECT_EQ(p, Point3(3, 2, 3));
}

TEST(FaceCopies, AnEdgeUsedTwiceStaysOneEdgeAndIdsFollowTheirSources) {
  // A slit square: the edge (1,1)-(2,2) is walked in and out again.
  std::vector<topology::Vertex> v;
  for (Point3 p : {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 4, 0), Point3(0, 4, 0),
                   Point3(2, 2, 0)})
    v.emplace_back(p);
  v[0].set_stable_id(3);
  v[4].set_stable_id(4);
  // The slit runs from the corner v[0] to the inner point v[4], the two vertices that carry ids.
  const topology::Edge slit = line_edge(v[0], v[4]);
  std::vector<topology::Edge> ring{line_edge(v[0], v[1]), line_edge(v[1], v[2]),
                                   line_edge(v[2], v[3]), line_edge(v[3], v[0]), slit,
                                   slit.inverse()};
  // Set so that the 0 expected on the copied edge is a real change and not the default.
  ring[0].set_stable_id(11);
  Face source = Face::new_unchecked({Wire(ring)}, topology::Shared<geometry::Surface>(
                                                      geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  const Face copy = deep_copy_face(source);
  const Wire& w = copy.boundaries()[0];
  // Equal ids with opposite flags: the second use was found in the edge cache and only inverted.
  EXPECT_EQ(w.at(4).id(), w.at(5).id());
  EXPECT_FALSE(w.at(5).orientation());
  EXPECT_EQ(w.at(0).stable_id(), 0u);
  EXPECT_EQ(w.at(4).vertices().first.stable_id(), 3u);
  EXPECT_EQ(w.at(4).vertices().second.stable_id(), 4u);
}

TEST(FaceCopies, WiresSharingAVertexGetSeparateCopiesButShellsShareTheirs) {
  // Both triangles start at this one vertex, so in the source their first edges have the same
  // front.
  const topology::Vertex shared(Point3(0, 0, 0));
  Wire a = polygon_wire({{1, 0, 0}, {1, 1, 0}});
  Wire first{line_edge(shared, a.at(0).front()), a.at(0), line_edge(a.at(0).back(), shared)};
  Wire b = polygon_wire({{-1, 0, 0}, {-1, -1, 0}});
  Wire second{line_edge(shared, b.at(0).front()), b.at(0), line_edge(b.at(0).back(), shared)};
  const Face face = Face::new_unchecked(
      {first, second},
      topology::Shared<geometry::Surface>(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  const Face copy = deep_copy_face(face);
  // Each wire had its own cache, so the common corner was copied twice.
  EXPECT_NE(copy.boundaries()[0].at(0).front().id(), copy.boundaries()[1].at(0).front().id());
  // Within a shell, one cache: two faces over the same vertex keep it shared.
  std::vector<topology::Shell> shells{topology::Shell{{face, face.inverse()}}};
  const auto mapped = map_shells(shells, Matrix4::identity());
  // Wire 1 of one face is compared with wire 0 of the other. They match only because a single
  // cache served every wire and both faces of the shell.
  EXPECT_EQ(mapped[0].faces[0].boundaries()[1].at(0).front().id(),
            mapped[0].faces[1].boundaries()[0].at(0).front().id());
}

TEST(FaceCopies, APerspectiveRowDividesMappedPointsByW) {
  const Face square = square_profile(2);
  Matrix4 m = Matrix4::identity();
  m.cols[0][3] = 0.5;  // w = 0.5·x + 1
  const Face moved = transformed_face(square, m);
  // The corner (2, 0, 0) has w = 0.5 × 2 + 1 = 2, so it lands on (1, 0, 0).
  EXPECT_EQ(moved.boundaries()[0].at(1).front().point(), Point3(1, 0, 0));
  const geometry::Curve curve = moved.boundaries()[0].at(1).curve();
  const auto* line = std::get_if<geometry::Line<Point3>>(&curve.kind);
  ASSERT_NE(line, nullptr);
  // The line under the edge must get the same division as the vertex, or the two would part.
  EXPECT_EQ(line->p0, Point3(1, 0, 0));
}

TEST(FaceCopies, PairingWalksBothFacesAsPresentedAndStopsAtTheShorter) {
  Face face = square_profile(1, 0, 0.25);
  face.invert();
  const Face top = transformed_face(face, Matrix4::from_translation({0, 0, 1}));
  const auto pairs = paired_boundary_edges(face, top);
  // Four edges of the outer wire and four of the hole.
  ASSERT_EQ(pairs.size(), 8u);
  for (const auto& [e, e_top] : pairs) {
    EXPECT_EQ(e_top.orientation(), e.orientation());
    const Point3 a = e.front().point(), b = e_top.front().point();
    // The move is 1 along z only, so a pair that is out of step would show in x or y.
    EXPECT_EQ(b, Point3(a.x, a.y, 1));
  }
  // The flipped face walks the outer wire backwards: its first pair is the
  // stored last edge, inverted.
  EXPECT_EQ(pairs[0].first.id(), face.boundaries()[0].at(3).id());
  EXPECT_FALSE(pairs[0].first.orientation());
  // The plain square has only four edges, so the walk over the hole finds no partner.
  EXPECT_EQ(paired_boundary_edges(face, square_profile(1)).size(), 4u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
