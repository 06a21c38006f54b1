/*
 * Runs the blend stages on a 4 × 3 × 2 box and checks the closing edges they leave in the tables.
 * Most checks sample points along an edge and measure their distance from a plane, a cylinder axis
 * or a ball centre, so the whole curve is tested and not just its ends. Expected values come from
 * the box's geometry, with vertex 4 at (0, 0, 2) as the usual corner. The refusal test stops the
 * stages before the caps, spoils one value and calls build_end_caps itself.
 */
#include "kernel/adapter/blends/end_caps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/fillets/testing/blend_stage_test_support.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using testing::Staged;
using testing::Through;

// Built once, so every call gives the same vertices; the tests look up table entries by their ids,
// which a second box would not share.
const testing::BuiltShell& box() {
  static const testing::BuiltShell shell = testing::box(4, 3, 2);
  return shell;
}

// The box with its right face leaning out: x = 4 + z/2.
testing::BuiltShell leaning_box() {
  std::vector<Point3> points;
  for (const Vertex& v : box().vertices) points.push_back(v.point());
  // The two upper vertices on the right, at z = 2, move from x = 4 to 4 + 2/2 = 5; the lower ones
  // stay.
  points[5].x = points[7].x = 5;
  return topology::testing::build_shell(points, topology::testing::cube_loops());
}

// Nine points along the edge as it runs.
std::vector<Point3> samples(const Edge& e) {
  const geometry::Curve c = e.curve();
  const auto [t0, t1] = c.parameter_range();
  std::vector<Point3> out;
  for (int k = 0; k <= 8; ++k) out.push_back(c.evaluate(t0 + (t1 - t0) * k / 8.0));
  // The curve's own parameter ignores the edge's orientation, so the points are turned round to
  // keep the first one at the edge's front.
  if (!e.orientation()) std::reverse(out.begin(), out.end());
  return out;
}

// Distance of p from the line through c along d (unit).
double from_axis(const Point3& p, const Point3& c, const Vector3& d) {
  const Vector3 w = p - c;
  return core::magnitude(w - core::dot(w, d) * d);
}

void expect_runs_between(const Edge& e, const Vertex& from, const Vertex& to) {
  EXPECT_EQ(e.front().id(), from.id());
  EXPECT_EQ(e.back().id(), to.id());
  // The edge must have been built in this direction, not stored the other way and inverted.
  EXPECT_TRUE(e.orientation());
  const std::vector<Point3> p = samples(e);
  EXPECT_NEAR(core::magnitude(p.front() - from.point()), 0.0, 1e-12);
  EXPECT_NEAR(core::magnitude(p.back() - to.point()), 0.0, 1e-12);
}

TEST(BuildEndCaps, FilletCapsAreTheSectionCarriedOntoTheEndPlane) {
  const testing::BuiltShell leaning = leaning_box();
  const Staged s(leaning, {{4, 5}}, 0.5);
  ASSERT_EQ(s.failure(), "");
  const EdgeBlend& b = s.tables.edge_blends[0];
  for (std::size_t v : {4u, 5u}) {
    SCOPED_TRACE(v);
    const Vertex& corner = leaning.vertices[v];
    const Edge& cap = entry(s.tables.end_caps, BlendVertex{0, corner.id()});
    expect_runs_between(cap, entry(s.tables.corner_points, VertexFace{corner.id(), b.face_a}),
                        entry(s.tables.corner_points, VertexFace{corner.id(), b.face_b}));
    // A rational curve can represent a circle or an ellipse exactly, which is why points between
    // the ends also pass at 1e-12.
    EXPECT_TRUE(std::holds_alternative<geometry::NurbsCurve<core::Vector4>>(cap.curve().kind));
    for (const Point3& p : samples(cap)) {
      // On the fillet's cylinder, in the end face (x = 0, or x = 4 + z/2
      // where the cap is an ellipse).
      EXPECT_NEAR(from_axis(p, b.centre, b.direction), 0.5, 1e-12);
      EXPECT_NEAR(v == 4 ? p.x : p.x - 4 - p.z / 2, 0.0, 1e-12);
    }
  }
  // The leaning end takes (1 − π/4)·r² times the length at the removed
  // section's centroid, 2 − k·r below the top.
  auto finished = s.finish();
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  const std::optional<double> volume = testing::checked_volume(finished.value().faces);
  ASSERT_TRUE(volume.has_value());
  // k·r is the distance of the removed section's centroid from each of the two faces, with k ≈
  // 0.2234. The length grows linearly with height, so the length at the centroid gives the exact
  // volume: 4 + (2 − 0.112)/2 ≈ 4.944, times a section of about 0.0537, is about 0.265 taken from
  // 27.
  const double pi = std::numbers::pi, k = (10 - 3 * pi) / (12 - 3 * pi);
  const double removed = (1 - pi / 4) * 0.25 * (4 + (2 - k * 0.5) / 2);
  EXPECT_NEAR(3 * 2 * (4 + 5) / 2.0 - *volume, removed, 1e-3 * removed);
}

TEST(BuildEndCaps, ChamferAndQuarticCapsJoinTheCornerPointsInTheEndPlane) {
  const Vertex& v4 = box().vertices[4];
  const Staged chamfer(box(), {{4, 5}}, 0.5, true);
  ASSERT_EQ(chamfer.failure(), "");
  EXPECT_TRUE(std::holds_alternative<geometry::Line<Point3>>(
      entry(chamfer.tables.end_caps, BlendVertex{0, v4.id()}).curve().kind));

  const Staged quartic(box(), {{4, 5}}, 0.5, false, true);
  ASSERT_EQ(quartic.failure(), "");
  const Edge& cap = entry(quartic.tables.end_caps, BlendVertex{0, v4.id()});
  const EdgeBlend& b = quartic.tables.edge_blends[0];
  expect_runs_between(cap, entry(quartic.tables.corner_points, VertexFace{v4.id(), b.face_a}),
                      entry(quartic.tables.corner_points, VertexFace{v4.id(), b.face_b}));
  for (const Point3& p : samples(cap)) EXPECT_NEAR(p.x, 0.0, 1e-12);
  // The quartic's middle: (3A + 10B + 3C)/16 with B the box corner.
  const Point3 middle = samples(cap)[4];
  EXPECT_NEAR(core::magnitude(middle - Point3(0, 3 * 0.5 / 16, 2 - 3 * 0.5 / 16)), 0.0, 1e-12);
}

TEST(BuildEndCaps, TwoFilletsMeetInTheBisectorPlaneOnBothCylinders) {
  // 4–5 runs away from vertex 4, 6–4 towards it, 4–0 away from it: the
  // plane bisects the edges' directions away from the corner either way.
  const Vertex& v4 = box().vertices[4];
  const Point3 corner = v4.point();
  const std::pair<std::size_t, std::size_t> pairs[][2] = {{{4, 5}, {4, 6}}, {{4, 5}, {0, 4}}};
  for (const auto& pair : pairs) {
    const Staged s(box(), {pair[0], pair[1]}, 0.5);
    ASSERT_EQ(s.failure(), "");
    const EdgeBlend& a = s.tables.edge_blends[0];
    const EdgeBlend& b = s.tables.edge_blends[1];
    const auto away = [&](const EdgeBlend& x) {
      return x.front.id() == v4.id() ? x.direction : -x.direction;
    };
    // The difference of two unit vectors is normal to the plane that bisects them: (1,0,0) −
    // (0,1,0) = (1,−1,0) gives the plane x = y through the corner. Its length is not 1, which does
    // not matter for a test against zero.
    const Vector3 normal = away(a) - away(b);
    const Edge& mitre = entry(s.tables.mitre_edges, v4.id());
    expect_runs_between(mitre, entry(s.tables.corner_points, VertexFace{v4.id(), a.face_a}),
                        entry(s.tables.corner_points, VertexFace{v4.id(), a.face_b}));
    for (const Point3& p : samples(mitre)) {
      EXPECT_NEAR(core::dot(p - corner, normal), 0.0, 1e-12);
      EXPECT_NEAR(from_axis(p, a.centre, a.direction), 0.5, 1e-12);
      // The curve is computed from the first blend's section alone, so lying on the second
      // cylinder too is what shows that the two fillets really meet in it.
      EXPECT_NEAR(from_axis(p, b.centre, b.direction), 0.5, 1e-12);
    }
  }
}

TEST(BuildEndCaps, ThreeChamfersMeetAtTheApexAndThreeFilletsOnTheBall) {
  const Vertex& v4 = box().vertices[4];
  const Staged chamfer(box(), {{4, 5}, {4, 6}, {0, 4}}, 0.5, true);
  ASSERT_EQ(chamfer.failure(), "");
  // One edge for each of the three faces at the corner, although each face belongs to two of the
  // blends.
  ASSERT_EQ(chamfer.tables.apex_edges.size(), 3u);
  std::optional<VertexId> apex;
  for (std::uint64_t face : {1u, 2u, 4u}) {
    const Edge& e = entry(chamfer.tables.apex_edges, VertexFace{v4.id(), face});
    EXPECT_EQ(e.front().id(), entry(chamfer.tables.corner_points, VertexFace{v4.id(), face}).id());
    if (apex) {
      EXPECT_EQ(e.back().id(), *apex);
    }
    apex = e.back().id();
    // Measured inwards from the corner, each chamfer plane says that two of the three distances
    // add up to 0.5. All three hold together only at 0.25 each, hence (0.25, 0.25, 2 − 0.25).
    EXPECT_NEAR(core::magnitude(e.back().point() - Point3(0.25, 0.25, 1.75)), 0.0, 1e-12);
  }

  const Staged fillet(box(), {{4, 5}, {4, 6}, {0, 4}}, 0.5);
  ASSERT_EQ(fillet.failure(), "");
  ASSERT_EQ(fillet.tables.ball_corner_faces.size(), 1u);
  // The centre lies one radius inside each of the three faces: (0.5, 0.5, 2 − 0.5).
  const Point3 ball(0.5, 0.5, 1.5);
  for (std::uint64_t i = 0; i < 3; ++i) {
    const EdgeBlend& x = fillet.tables.edge_blends[i];
    const Edge& arc = entry(fillet.tables.corner_arcs, BlendVertex{i, v4.id()});
    expect_runs_between(arc, entry(fillet.tables.corner_points, VertexFace{v4.id(), x.face_a}),
                        entry(fillet.tables.corner_points, VertexFace{v4.id(), x.face_b}));
    for (const Point3& p : samples(arc)) EXPECT_NEAR(core::magnitude(p - ball), 0.5, 1e-12);
  }
}

// A row is a good set of edges, the change that breaks it after the earlier stages, and the exact
// error, kind and message, that must follow.
struct BrokenRow {
  const char* name;
  std::initializer_list<std::pair<std::size_t, std::size_t>> edges;
  bool curvature_continuous;
  std::function<void(Staged&)> spoil;
  BlendError error;
};

TEST(BuildEndCaps, RefusesCapsAndMitresThatDoNotFit) {
  const auto unsupported = [](const char* m) { return BlendError{BlendErrorKind::kUnsupported, m}; };
  const VertexId v4 = box().vertices[4].id();
  // Moves blend 0's corner point on face_b at vertex 4 by 0.01.
  const auto move_corner_point = [v4](Staged& s) {
    // entry gives a reference into the table, so the assignment below replaces the stored corner
    // point. The shift of 0.01 is meant to exceed the mitre's tolerance, not to test its limit.
    const std::uint64_t f = s.tables.edge_blends[0].face_b;
    Vertex& at = entry(s.tables.corner_points, VertexFace{v4, f});
    at = Vertex(at.point() + Vector3(0, 0, 0.01));
  };
  const char* kUnequal = "two blends do not meet in a planar mitre (unequal angles)";
  const BrokenRow rows[] = {
      {"end face not planar", {{4, 5}}, false,
       [&](Staged& s) { s.context.face_planes[s.tables.vertex_corners.find(v4)->p1].is_plane = false; },
       unsupported("a face next to a selected edge is not planar")},
      {"quartic cap along its end face", {{4, 5}}, true,
       [&](Staged& s) { s.context.face_planes[s.tables.vertex_corners.find(v4)->p1].normal = Vector3(0, 1, 0); },
       unsupported("a blend runs parallel to the face it ends on")},
      {"parallel blend axes", {{4, 5}, {4, 6}}, false,
       [](Staged& s) { s.tables.edge_blends[1].direction = s.tables.edge_blends[0].direction; },
       unsupported("parallel blend axes")},
      {"blend axes apart", {{4, 5}, {4, 6}}, false,
       [](Staged& s) { s.tables.edge_blends[1].centre.z += 0.01; },
       BlendError{BlendErrorKind::kFailed, "blend axes do not meet at a corner"}},
      {"shared face across both candidates", {{4, 5}, {4, 6}}, false,
       [](Staged& s) {
         const EdgeBlend& a = s.tables.edge_blends[0];
         const EdgeBlend& b = s.tables.edge_blends[1];
         // With the normal along the sum of the directions, its cross product with the sum
         // vanishes. With the difference it gives a vector perpendicular to both directions, so
         // that plane runs along the first axis. Both candidates drop out.
         s.context.face_planes[1].normal = core::normalize(a.direction + b.direction);
       },
       unsupported("no mitre plane")},
      {"fillet mitre off a corner point", {{4, 5}, {4, 6}}, false, move_corner_point,
       unsupported(kUnequal)},
      {"quartic mitre off a corner point", {{4, 5}, {4, 6}}, true, move_corner_point,
       unsupported(kUnequal)},
  };
  for (const BrokenRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Stops after the trimmed edges, so that the spoiled value is what build_end_caps reads; the
    // check below makes sure the earlier stages had accepted the input.
    Staged s(box(), row.edges, 0.5, false, row.curvature_continuous, Through::kTrimmedEdges);
    ASSERT_EQ(s.failure(), "");
    row.spoil(s);
    const auto capped = build_end_caps(s.context, s.tables);
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error(), row.error);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
