/*
 * Runs the strip builder on small solids carried through the earlier stages and checks the faces
 * against figures worked out by hand. A box, an L-shaped step and a wedge supply convex, concave
 * and acute edges. Facing is tested at the middle of each strip, and the size of the blend by the
 * change in volume once the shell is finished. The last test alters the staged tables before the
 * call to provoke the two refusals.
 */
#include "kernel/adapter/blends/blend_faces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/fillets/testing/blend_stage_test_support.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using testing::Staged;
using testing::Through;
constexpr double kPi = std::numbers::pi;

// A profile in the xz-plane (counter-clockwise seen from −y) extruded from
// y = 0 to y = depth: vertex i at y = 0, i + n at y = depth; faces front,
// back, then one side per profile edge i → i + 1.
testing::BuiltShell prism(const std::vector<std::pair<double, double>>& profile, double depth) {
  // With n = 3 the front loop is 0, 1, 2 and the back loop 3, 5, 4. The back runs the other way
  // round so that both caps face outwards.
  const std::size_t n = profile.size();
  std::vector<Point3> points;
  for (double y : {0.0, depth})
    for (const auto& [x, z] : profile) points.emplace_back(x, y, z);
  std::vector<topology::testing::FaceLoops> faces(2);
  for (std::size_t i = 0; i < n; ++i) {
    faces[0].resize(1);
    faces[1].resize(1);
    faces[0][0].push_back(i);
    faces[1][0].push_back(n + (n - i) % n);
    // Side i joins profile edge i → i + 1 to its copy at the far depth; for n = 3 and i = 1 this
    // is 1, 4, 5, 2.
    faces.push_back({{i, i + n, (i + 1) % n + n, (i + 1) % n}});
  }
  return topology::testing::build_shell(points, faces);
}

// The face's outward unit normal at the surface point nearest to p.
Vector3 outward_normal(const Face& face, const Point3& p) {
  const geometry::Surface s = face.surface();
  const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
  EXPECT_TRUE(uv.has_value());
  const Vector3 n = geometry::normal(s, uv->x, uv->y);
  // The surface normal ignores how the face uses its surface, so a reversed face needs the sign
  // changed.
  return face.orientation() ? n : -n;
}

// The middle of the strip's section at the middle of the edge.
Point3 strip_middle(const Staged& s, std::uint64_t i) {
  const EdgeBlend& b = s.tables.edge_blends[i];
  const double half = core::magnitude(b.back.point() - b.front.point()) / 2;
  const Vector3 mid = std::cos(b.arc_angle / 2) * b.arc_u + std::sin(b.arc_angle / 2) * b.arc_v;
  // A chamfer is flat, so its middle lies on the chord between the contacts, whereas a fillet's
  // middle lies one radius out from the axis.
  if (s.context.chamfer) return b.contact_a + (b.contact_b - b.contact_a) * 0.5 + half * b.direction;
  return b.centre + half * b.direction + s.context.size * mid;
}

TEST(BuildBlendFaces, AFilletStripIsAQuarterCylinderReachingPastBothEnds) {
  const testing::BuiltShell box = testing::box(4, 3, 2);
  const Staged s(box, {{4, 5}}, 0.5);
  ASSERT_EQ(s.failure(), "");
  auto faces = build_blend_faces(s.context, s.tables);
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  ASSERT_EQ(faces.value().size(), 1u);
  const Face& strip = faces.value()[0];
  ASSERT_EQ(strip.boundaries().size(), 1u);
  // Two contact edges and one arc at each end.
  EXPECT_EQ(strip.boundaries()[0].size(), 4u);
  EXPECT_TRUE(strip.boundaries()[0].is_closed());
  const geometry::Surface surface = strip.surface();
  const auto& nurbs = std::get<geometry::NurbsSurface>(surface.kind);
  // A quarter turn fits one rational quadratic span, hence three control points across and two
  // along.
  ASSERT_EQ(nurbs.n_u(), 3u);
  ASSERT_EQ(nurbs.n_v(), 2u);
  // 5 % of the sampled length (4) plus the radius beyond each end.
  const core::Vector4 first = nurbs.control_point(0, 0), last = nurbs.control_point(0, 1);
  // Control points are homogeneous, so x has to be divided by the weight before it is compared
  // with a station.
  EXPECT_NEAR(first.x / first.w, -0.7, 1e-12);
  EXPECT_NEAR(last.x / last.w, 4.7, 1e-12);
  // Facing away from the rolling ball's axis.
  const Point3 middle = strip_middle(s, 0);
  // The axis runs through y = 0.5, z = 1.5, one radius in from both faces. A unit normal pointing
  // straight away from it gives 0.5, and 0.49 leaves room for rounding.
  EXPECT_GT(core::dot(outward_normal(strip, middle), middle - Point3(2, 0.5, 1.5)), 0.49);
}

struct StripRow {
  const char* name;
  testing::BuiltShell shell;
  std::pair<std::size_t, std::size_t> edge;
  bool chamfer;
  // Expected control points across the section; 0 marks a chamfer, whose plane has none to count.
  std::size_t section_points;
  double volume_change;  // added (+) or removed (−)
};

// The rows vary convexity, section kind and angle, so a sign that is wrong in just one combination
// shows up.
TEST(BuildBlendFaces, ConvexConcaveAndAcuteStripsFaceOutOfTheShell) {
  const double r = 0.5;
  const double acute = std::atan2(3.0, 4.0);  // interior angle at (4, 0)
  // Profile vertex 3 at (2, 2) is the inner corner of the step; with six profile points its edge
  // runs from 3 to 9.
  const testing::BuiltShell step = prism({{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, 3);
  // The sharp corner (4, 0) is vertex 1, so its edge is 1 to 4. The fillet there turns through
  // about 143°, more than a quarter turn, which takes two spans and five control points.
  const testing::BuiltShell wedge = prism({{0, 0}, {4, 0}, {0, 3}}, 2);
  const testing::BuiltShell box = testing::box(4, 3, 2);
  // Expected volumes are cross-section times edge length. The convex chamfer removes 0.5²/2 · 4 =
  // 0.5. The acute fillet removes the corner kite less the circular sector: 0.25 · (3 − 1.249) · 2
  // ≈ 0.875.
  const StripRow rows[] = {
      {"convex chamfer", box, {4, 5}, true, 0, -r * r / 2 * 4},
      {"concave chamfer", step, {3, 9}, true, 0, r * r / 2 * 3},
      {"concave fillet", step, {3, 9}, false, 3, (1 - kPi / 4) * r * r * 3},
      {"acute fillet", wedge, {1, 4}, false, 5,
       -r * r * (1 / std::tan(acute / 2) - (kPi - acute) / 2) * 2},
  };
  for (const StripRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Staged s(row.shell, {row.edge}, r, row.chamfer);
    ASSERT_EQ(s.failure(), "");
    auto faces = build_blend_faces(s.context, s.tables);
    ASSERT_TRUE(faces.has_value()) << faces.error().message;
    const Face& strip = faces.value()[0];
    const EdgeBlend& b = s.tables.edge_blends[0];
    // Outward: along the sum of the two face normals, for either convexity.
    const Vector3 out = s.context.face_planes[b.face_a].normal + s.context.face_planes[b.face_b].normal;
    EXPECT_GT(core::dot(outward_normal(strip, strip_middle(s, 0)), out), 0.0);
    if (row.section_points != 0) {
      EXPECT_EQ(std::get<geometry::NurbsSurface>(strip.surface().kind).n_u(), row.section_points);
    }
    // Volume needs a closed shell, so the remaining stages are run before measuring.
    auto finished = s.finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().message;
    const std::optional<double> before = solid_volume(topology::Solid::new_unchecked({topology::Shell{row.shell.faces}}));
    const std::optional<double> after = testing::checked_volume(finished.value().faces);
    ASSERT_TRUE(before && after);
    // The tolerance is a thousandth of the change itself, not of the whole volume, so a small
    // blend is held to the same relative accuracy.
    EXPECT_NEAR(*after - *before, row.volume_change, 1e-3 * std::abs(row.volume_change));
  }
}

TEST(BuildBlendFaces, RefusesOpenBoundariesAndCurvedChamferFaces) {
  const testing::BuiltShell box = testing::box(4, 3, 2);
  Staged open(box, {{4, 5}}, 0.5);
  ASSERT_EQ(open.failure(), "");
  const EdgeBlend& b = open.tables.edge_blends[0];
  const Edge& contact = entry(open.tables.contact_edges, BlendFace{0, b.face_a});
  // The new edge ends at the same coordinates but at a fresh vertex, which shows that closure is
  // judged by identity and not by position.
  put(open.tables.contact_edges, BlendFace{0, b.face_a}, line_edge(contact.front(), Vertex(contact.back().point())));
  auto refused = build_blend_faces(open.context, open.tables);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            (BlendError{BlendErrorKind::kFailed, "internal: blend face boundary is not closed"}));

  Staged chamfer(box, {{4, 5}}, 0.5, true);
  ASSERT_EQ(chamfer.failure(), "");
  // The flag is cleared after staging, so the boundary still closes and the refusal comes from
  // building the chamfer plane.
  chamfer.context.face_planes[chamfer.tables.edge_blends[0].face_b].is_plane = false;
  auto curved = build_blend_faces(chamfer.context, chamfer.tables);
  ASSERT_FALSE(curved.has_value());
  EXPECT_EQ(curved.error(), (BlendError{BlendErrorKind::kUnsupported,
                                        "a face next to a selected edge is not planar"}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
