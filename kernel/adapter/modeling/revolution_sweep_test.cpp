/*
 * Sweeps small hand-built profiles about the z axis and checks the resulting faces mostly by
 * identity and count. Ids show whether neighbouring faces hold the same edge or vertex or merely
 * equal copies, which coordinates could not tell apart. Profiles come from a helper that shares
 * joint vertices, and results are read back through each face's presented walk, so the
 * expectations depend on the order in which a face hands out its edges. The cases go from one
 * hand-assembled ring, through the closed tube and the full turn with poles, to the replacement of
 * flat ring faces by planes.
 */
#include "kernel/adapter/modeling/revolution_sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/modeling/face_copies.hpp"
#include "kernel/adapter/modeling/planar_revolution_faces.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

constexpr double kPi = std::numbers::pi;
const Point3 kOrigin(0, 0, 0);
const Vector3 kUp(0, 0, 1);

Edge segment(const Vertex& a, const Vertex& b) { return line_edge(a, b); }

// An open chain through the points, one line edge per step.
Wire chain(const std::vector<Point3>& points) {
  // The vertices are made once, before the edges, so two adjoining edges hold the same vertex and
  // not two at the same point. The sweeps key their arcs by vertex id, so this sharing is what
  // joins neighbouring faces.
  std::vector<Vertex> v;
  for (const Point3& p : points) v.emplace_back(p);
  Wire w;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) w.push_back(segment(v[i], v[i + 1]));
  return w;
}

// The edges come in the order and direction the face presents. For a four-edged ring face, index 0
// is the current copy's edge, 1 the arc of its back vertex, 2 the turned edge and 3 the arc of its
// front vertex.
std::vector<Edge> walked(const Face& f) {
  std::vector<Edge> edges;
  f.for_each_walked_edge([&](const Edge& e) { edges.push_back(e); });
  return edges;
}

struct Census {
  std::size_t vertices, edges;
};
// Counts distinct ids over all the faces, so a shared edge counts once whichever way a face runs
// along it. Front vertices are enough because a boundary walk is closed: each back vertex is the
// front of the following edge.
Census census(const std::vector<Face>& faces) {
  std::set<topology::VertexId> v;
  std::set<topology::EdgeId> e;
  for (const Face& f : faces)
    for (const Edge& edge : walked(f)) {
      v.insert(edge.front().id());
      e.insert(edge.id());
    }
  return {v.size(), e.size()};
}

TEST(RevolutionRing, NeighbouringFacesShareTheArcOfTheirCommonVertex) {
  const Wire start = chain({{1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}});
  const Matrix4 q = quarter_turn_placement(kOrigin, kUp);
  Wire end;
  solid::TransformMaps maps;
  map_wire_edges(start, maps, q, end);
  const ArcStep step{kOrigin, kUp, kPi / 2};
  const RevolutionAxis axis{kOrigin, Vector3(0, 0, 5)};
  std::vector<Face> faces;
  extend_revolution_faces(faces, RingSource{start, end, 0, 3, step, axis});
  ASSERT_EQ(faces.size(), 3u);
  std::set<topology::EdgeId> arcs;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<Edge> b = walked(faces[i]);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].id(), start.at(i).id());
    EXPECT_EQ(b[2].id(), end.at(i).id());
    arcs.insert(b[1].id());
    arcs.insert(b[3].id());
    if (i > 0) {
      // The front vertex of edge i is the back vertex of edge i - 1, so both faces must take its
      // arc from the ring's one table.
      EXPECT_EQ(b[3].id(), walked(faces[i - 1])[1].id());
    }
    // The arc turns the vertex a quarter right-handed about +z, from the
    // start copy's vertex to the turned copy's.
    const geometry::Curve arc = b[1].curve();
    const Point3 p = b[1].front().point();
    // Half of a quarter turn is 45°. The profile lies at y = 0, so x and y both become p.x · √0.5:
    // a vertex at radius 2 passes through about (1.414, 1.414).
    const Point3 mid = arc.evaluate(0.5);
    EXPECT_NEAR(mid.x, p.x * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(mid.y, p.x * std::sqrt(0.5), 1e-12);
    EXPECT_EQ(b[1].back().id(), end.at(i).back().id());
  }
  EXPECT_EQ(arcs.size(), 4u);  // n + 1 arcs for an open wire of n edges
}

TEST(RevolutionRing, ClosedTubeEndsOnTheWiresOwnEdges) {
  Wire triangle = chain({{1, 0, 0}, {2, 0, 0}, {1, 0, 1}});
  // Closes the wire with the existing end vertices; new ones at the same points would leave the
  // tube open along a seam.
  triangle.push_back(segment(triangle.at(1).back(), triangle.at(0).front()));
  const Matrix4 q = quarter_turn_placement(kOrigin, kUp);
  const std::vector<Face> faces = revolve_wire_closed(triangle, q, ArcStep{kOrigin, kUp, kPi / 2},
                                                      RevolutionAxis{kOrigin, kUp});
  ASSERT_EQ(faces.size(), 12u);
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(walked(faces[j])[0].id(), triangle.at(j).id());
    // With three edges per ring the fourth ring starts at face 9, and its far edges must be the
    // wire's own, not a fourth turned copy.
    EXPECT_EQ(walked(faces[9 + j])[2].id(), triangle.at(j).id());
  }
  EXPECT_EQ(topology::shell_condition_of_faces(faces), topology::ShellCondition::Closed);
  // Four copies of 3 vertices give 12; four copies of 3 edges plus 3 arcs in each of four rings
  // give 24.
  const Census c = census(faces);
  EXPECT_EQ(c.vertices, 12u);
  EXPECT_EQ(c.edges, 24u);
  EXPECT_TRUE(
      revolve_wire_closed(Wire{}, q, ArcStep{kOrigin, kUp, kPi / 2}, RevolutionAxis{kOrigin, kUp})
          .empty());
}

TEST(FullTurnSweep, EndsOnTheAxisBecomePoles) {
  // A half circle from the south pole to the north pole in the xz plane.
  const Matrix4 xz = Matrix4::from_cols(Vector4(1, 0, 0, 0), Vector4(0, 0, 1, 0),
                                        Vector4(0, -1, 0, 0), Vector4(0, 0, 0, 1));
  const Vertex south(Point3(0, 0, -1)), north(Point3(0, 0, 1));
  const Wire half_circle{Edge(south, north, placed_nurbs_arc(-kPi / 2, kPi / 2, xz, true))};
  struct Case {
    const char* name;
    Wire profile;
    std::size_t faces, three_edged, vertices, edges;
  };
  // With n edges after any split, k vertices off the axis and p poles, the counts are 4n faces, 4k
  // + p vertices and 4n + 4k edges. The rectangle side chain has n = 3, k = 2 and p = 2, hence 12,
  // 10 and 20. Its first and last edges each meet a pole, which gives the 8 three-edged faces.
  const std::vector<Case> cases{
      {"half circle, split", half_circle, 8, 8, 6, 12},
      {"reversed half circle", Wire{half_circle.at(0).inverse()}, 8, 8, 6, 12},
      {"rectangle side chain", chain({{0, 0, 0}, {1, 0, 0}, {1, 0, 2}, {0, 0, 2}}), 12, 8, 10, 20},
      {"front on the axis", chain({{0, 0, 0}, {1, 0, 1}}), 4, 4, 5, 8},
      {"front within 1e-6", chain({{9e-7, 0, 0}, {1, 0, 1}}), 4, 4, 5, 8},
      {"front 2e-6 off", chain({{2e-6, 0, 0}, {1, 0, 1}}), 4, 0, 8, 12},
      {"back on the axis, split", chain({{1, 0, 1}, {0, 0, 0}}), 8, 4, 9, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const topology::Shell shell = revolve_wire_full_turn(c.profile, kOrigin, kUp);
    ASSERT_EQ(shell.faces.size(), c.faces);
    std::size_t three = 0;
    for (const Face& f : shell.faces) {
      EXPECT_TRUE(f.orientation());
      const std::vector<Edge> b = walked(f);
      three += b.size() == 3 ? 1 : 0;
      for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].back().id(), b[(i + 1) % b.size()].front().id());
        const geometry::Curve curve = b[i].curve();
        const auto [t0, t1] = curve.parameter_range();
        // Measures from the start to the middle of the curve, so an arc collapsed onto a pole
        // would fail. The smallest real arcs, at radius 2e-6, still pass with about 1.5e-6.
        EXPECT_GT(core::distance(curve.evaluate(t0), curve.evaluate(0.5 * (t0 + t1))), 1e-7);
      }
    }
    EXPECT_EQ(three, c.three_edged);
    const Census n = census(shell.faces);
    EXPECT_EQ(n.vertices, c.vertices);
    EXPECT_EQ(n.edges, c.edges);
  }
  // The half circle's sphere is closed around its two poles, which are the
  // profile's own end vertices.
  const topology::Shell sphere = revolve_wire_full_turn(half_circle, kOrigin, kUp);
  EXPECT_EQ(topology::shell_condition_of_faces(sphere.faces), topology::ShellCondition::Closed);
  EXPECT_EQ(walked(sphere.faces[0])[0].front().id(), south.id());
  EXPECT_TRUE(revolve_wire_full_turn(Wire{}, kOrigin, kUp).faces.empty());
}

TEST(FlatRevolutionFaces, AnnulusAcrossTheAxisBecomesAnOutwardPlane) {
  // Ring faces of a segment across the axis (flat) and of one along it (a
  // cylinder band), one of each turned over and given a stable id.
  const Matrix4 q = quarter_turn_placement(kOrigin, kUp);
  const Wire profile = chain({{1, 0, 0}, {2, 0, 0}, {2, 0, 1}});
  std::vector<Face> faces =
      revolve_wire_closed(profile, q, ArcStep{kOrigin, kUp, kPi / 2}, RevolutionAxis{kOrigin, kUp});
  faces[0].invert();
  faces[0].set_stable_id(7);
  faces[1].set_stable_id(8);
  // Both senses of the axis must give the same planes, since the expected normals below do not
  // depend on it.
  for (const Vector3& axis : {kUp, Vector3(0, 0, -1)}) {
    const std::vector<Face> out = replace_flat_revolution_faces(faces, axis);
    ASSERT_EQ(out.size(), faces.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The profile has two edges, so even positions come from the radial one and odd positions
      // from the one parallel to the axis.
      const bool flat = i % 2 == 0;
      EXPECT_EQ(std::holds_alternative<geometry::Plane>(out[i].surface().kind), flat);
      if (!flat) {
        EXPECT_TRUE(out[i].surface_handle().same_as(faces[i].surface_handle()));
        EXPECT_EQ(out[i].stable_id(), faces[i].stable_id());
        continue;
      }
      // Face 0 went in inverted, yet comes out with forward orientation: its turned side is
      // carried by the plane itself. Its stable id 7 is also reset to 0, while the band face keeps
      // its 8.
      EXPECT_TRUE(out[i].orientation());
      EXPECT_EQ(out[i].stable_id(), 0u);
      // Same presented walk and the same side out as before.
      const std::vector<Edge> before = walked(faces[i]), after = walked(out[i]);
      ASSERT_EQ(before.size(), after.size());
      // Comparing front vertices position by position fixes the starting corner as well as the
      // direction of the walk.
      for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(before[k].front().id(), after[k].front().id());
      const geometry::Plane plane = std::get<geometry::Plane>(out[i].surface().kind);
      const Vector3 n = core::cross(plane.p - plane.o, plane.q - plane.o);
      const double expected = i == 0 ? -1.0 : 1.0;  // the sweep's face normal is +z here
      EXPECT_NEAR(n.z * expected, 1.0, 1e-12) << i;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
