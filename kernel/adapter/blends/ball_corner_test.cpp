#include "kernel/adapter/blends/ball_corner.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

constexpr double kQuarter = std::numbers::pi / 2.0;

// The corner V = (0, 0, 0) of a block in the positive octant with fillets of
// radius 2 on its three edges there (faces 0: x = 0, 1: y = 0, 2: z = 0);
// the ball centre K = (2, 2, 2) touches each face at one corner point. Blend
// 0 runs along x (faces 1, 2), 1 along y (faces 0, 2), 2 along z (faces 0, 1).
// A concave corner is the same geometry with convexity −1.
struct BallCorner {
  const double r = 2.0;
  const Point3 k{2, 2, 2};
  const Vertex v{Point3(0, 0, 0)};
  std::array<Vertex, 3> points{Vertex(Point3(0, 2, 2)), Vertex(Point3(2, 0, 2)),
                               Vertex(Point3(2, 2, 0))};
  std::vector<EdgeBlend> blends;
  BlendMap<VertexFace, Vertex> corner_points;
  BlendMap<BlendVertex, Edge> corner_arcs;

  explicit BallCorner(double convexity) {
    const std::array<std::pair<std::uint64_t, std::uint64_t>, 3> faces{{{1, 2}, {0, 2}, {0, 1}}};
    for (std::uint64_t i = 0; i < 3; ++i) {
      const Vertex far(Point3(i == 0 ? 9 : 0, i == 1 ? 9 : 0, i == 2 ? 9 : 0));
      blends.push_back(EdgeBlend{v, far, faces[i].first, faces[i].second, Point3(), Point3(),
                                 Vector3(), convexity, Point3(), Vector3(), Vector3(), kQuarter,
                                 line_edge(v, far)});
      // The blend's arc from its face_a corner point to its face_b one.
      const Vertex& a = points[faces[i].first];
      const Vertex& b = points[faces[i].second];
      corner_arcs.emplace(BlendVertex{i, v.id()},
                          Edge(a, b, arc_curve(k, a.point() - k, b.point() - k, kQuarter)));
    }
    for (std::uint64_t f = 0; f < 3; ++f) corner_points.emplace(VertexFace{v.id(), f}, points[f]);
  }
  auto face() const {
    return ball_corner_face(r, v, k, {0, 1, 2}, blends, corner_points, corner_arcs);
  }
};

// The face's normal at the surface point nearest to `p`, as the face presents it.
Vector3 face_normal_near(const Face& face, const Point3& p, core::Point2* uv_out = nullptr) {
  const geometry::Surface s = face.surface();
  const core::Point2 uv = geometry::nearest_parameter(s, p, std::nullopt, 100).value();
  if (uv_out) *uv_out = uv;
  const Vector3 n = geometry::normal(s, uv.x, uv.y);
  return face.orientation() ? n : -n;
}

TEST(BallCornerFace, AnEighthSphereOnTheEquatorFacingAwayFromTheBall) {
  for (double convexity : {1.0, -1.0}) {
    BallCorner corner(convexity);
    // The second arc is stored the other way round: it is turned to chain.
    const Edge stored = corner.corner_arcs.at(BlendVertex{1, corner.v.id()});
    corner.corner_arcs.insert_or_assign(BlendVertex{1, corner.v.id()}, stored.inverse());
    auto made = corner.face();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    const Face& f = made.value();
    ASSERT_EQ(f.boundaries().size(), 1u);
    const Wire& wire = f.boundaries()[0];
    ASSERT_EQ(wire.size(), 3u);
    EXPECT_TRUE(wire.is_closed());
    const geometry::Surface s = f.surface();
    const auto* sphere = std::get_if<geometry::SphericalSurface>(&s.kind);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->entity.radius, 2.0);
    EXPECT_TRUE(sphere->orientation);
    // The middle of the triangle sits at u = π/2, v = π of the sphere.
    const Vector3 a = core::normalize(Vector3(-1, -1, -1));
    const Point3 middle = corner.k + 2.0 * a;
    core::Point2 uv;
    const Vector3 n = face_normal_near(f, middle, &uv);
    EXPECT_NEAR(uv.x, std::numbers::pi / 2.0, 1e-9);
    EXPECT_NEAR(uv.y, std::numbers::pi, 1e-9);
    EXPECT_LT(core::distance(s.evaluate(uv.x, uv.y), middle), 1e-12);
    EXPECT_NEAR(core::dot(n, a), convexity, 1e-9);
    for (const Vertex& p : corner.points)
      EXPECT_NEAR(core::distance(p.point(), corner.k), 2.0, 1e-15);
  }
}

TEST(BallCornerFace, ArcsThatShareNoVertexDoNotChain) {
  BallCorner corner(1.0);
  const Vertex elsewhere(Point3(5, 5, 5)), further(Point3(6, 5, 5));
  corner.corner_arcs.insert_or_assign(BlendVertex{1, corner.v.id()}, line_edge(elsewhere, further));
  corner.corner_arcs.insert_or_assign(BlendVertex{2, corner.v.id()}, line_edge(further, elsewhere));
  auto made = corner.face();
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), (BlendError{BlendErrorKind::kFailed, "internal: corner arcs do not chain"}));
}

TEST(BallCornerFace, AChainThatDoesNotReturnIsNotClosed) {
  // Arc 2 ends at a vertex of its own, so the third edge misses the start.
  BallCorner corner(1.0);
  const Edge arc = corner.corner_arcs.at(BlendVertex{2, corner.v.id()});
  const Vertex loose(Point3(2, 2, 0));
  corner.corner_arcs.insert_or_assign(BlendVertex{2, corner.v.id()},
                                      Edge(arc.front(), loose, arc.curve()));
  auto made = corner.face();
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), (BlendError{BlendErrorKind::kFailed, "internal: corner patch is not closed"}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
