#include "kernel/adapter/blends/corner_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

using topology::testing::build_shell;
using topology::testing::BuiltShell;

enum class Kind { kFillet, kChamfer, kCurvatureContinuous };

// The cross-section record of a selected edge between two planar faces.
EdgeBlend section_of(const BlendContext& context, const Edge& selected) {
  const Edge edge = selected.orientation() ? selected : selected.inverse();
  const std::vector<std::uint64_t>& faces = context.edge_faces.at(edge.id());
  const std::uint64_t fa = faces[0], fb = faces[1];
  const Vector3 na = context.face_planes[fa].normal, nb = context.face_planes[fb].normal;
  const Vector3 wa = in_face_normal(context.faces, fa, edge, na).value();
  const Vector3 wb = in_face_normal(context.faces, fb, edge, nb).value();
  const double convexity = core::dot(wa, nb) < 0.0 ? 1.0 : -1.0;
  const Point3 front = edge.front().point();
  const Vector3 direction = core::normalize(edge.back().point() - front);
  const double r = context.size;
  Point3 centre = front, contact_a = front + r * wa, contact_b = front + r * wb;
  if (!context.chamfer) {
    const Point3 c = three_plane_point(na, nb, direction, Vector3(-convexity * r, -convexity * r, 0)).value();
    centre = front + (c - Point3(0, 0, 0));
    contact_a = centre + convexity * r * na;
    contact_b = centre + convexity * r * nb;
  }
  const Vector3 arc_u = convexity * na, v = convexity * nb;
  const double x = core::dot(arc_u, v);
  const Vector3 w = core::normalize(v - x * arc_u);
  return EdgeBlend{edge.front(), edge.back(), fa, fb, contact_a, contact_b, direction, convexity,
                   centre, arc_u, w, std::atan2(core::dot(v, w), x), edge};
}

// A 4 × 5 × 6 box (corner (i, j, k) is point i + 2j + 4k) and the corner V
// at (4, 5, 6), whose edges run along −x, −y and −z; `selected` picks which
// of those three edges are blended.
struct BoxCorner {
  BuiltShell shell;
  BlendContext context;
  std::vector<EdgeBlend> blends;
  std::unordered_map<EdgeId, std::uint64_t> index;
  Vertex v;

  BoxCorner(Kind kind, std::array<bool, 3> selected, double r = 1.0)
      : shell(build_shell(box_points(), topology::testing::cube_loops())),
        context(make_blend_context(shell.faces, r, kind == Kind::kChamfer,
                                   kind == Kind::kCurvatureContinuous)),
        v(shell.vertices[7]) {
    const std::array<std::size_t, 3> ends{6, 5, 3};
    for (std::size_t k = 0; k < 3; ++k) {
      if (!selected[k]) continue;
      index[edge_to(ends[k]).id()] = blends.size();
      blends.push_back(section_of(context, edge_to(ends[k])));
    }
  }
  static std::vector<Point3> box_points() {
    std::vector<Point3> points;
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) points.emplace_back(4.0 * i, 5.0 * j, 6.0 * k);
    return points;
  }
  Edge edge_to(std::size_t end) const {
    for (const Edge& e : context.vertex_edges.at(v.id()))
      if (e.front().id() == shell.vertices[end].id() || e.back().id() == shell.vertices[end].id())
        return e;
    throw std::logic_error("no such edge");
  }
  auto build() const { return build_blend_corner(context, v, blends, index); }
};

// The face's normal at the surface point nearest to `p`, as the face presents it.
Vector3 face_normal_near(const Face& face, const Point3& p) {
  const geometry::Surface s = face.surface();
  const core::Point2 uv = geometry::nearest_parameter(s, p, std::nullopt, 100).value();
  const Vector3 n = geometry::normal(s, uv.x, uv.y);
  return face.orientation() ? n : -n;
}

Point3 patch_middle(const Face& face) {
  const geometry::Surface s = face.surface();
  return s.evaluate(0.5, 0.5);
}

// At the middle of side k of a patch (0: v = 0, 1: u = 1, 2: v = 1, 3: u = 0)
// the derivative into the patch points towards the patch's middle; returns it.
Vector3 leaves_side_inwards(const Face& face, int k) {
  const geometry::Surface s = face.surface();
  static constexpr double kAt[4][2] = {{0.5, 0.0}, {1.0, 0.5}, {0.5, 1.0}, {0.0, 0.5}};
  const double u = kAt[k][0], v = kAt[k][1];
  const Vector3 d = k == 0 ? s.v_derivative(u, v)
                  : k == 1 ? -s.u_derivative(u, v)
                  : k == 2 ? -s.v_derivative(u, v)
                           : s.u_derivative(u, v);
  EXPECT_GT(core::dot(core::normalize(d), core::normalize(s.evaluate(0.5, 0.5) - s.evaluate(u, v))),
            0.3)
      << "side " << k;
  return d;
}

// The largest angle (degrees) by which the patch's normal leaves the
// surface it meets along its sides: along a side on a ring face, the angle
// to that face's normal; along a side on a strip's cross-section, the angle
// by which the normal leaves the cross-section's plane (the strips are
// straight along their blend's direction), and for a circular fillet the
// angle to the strip's own normal. Sides on neither, the spokes between
// sectors, are skipped.
double largest_side_normal_angle(const Face& patch, const BlendContext& context,
                                 const std::vector<EdgeBlend>& blends,
                                 const std::vector<std::uint64_t>& ring_faces) {
  constexpr double kDegrees = 180.0 / 3.141592653589793;
  const geometry::Surface s = patch.surface();
  const double sign = patch.orientation() ? 1.0 : -1.0;
  double largest = 0.0;
  for (int side = 0; side < 4; ++side) {
    std::vector<core::Point2> uvs;
    for (int i = 1; i < 16; ++i) {
      const double t = i / 16.0;
      const core::Point2 at[4] = {{t, 0}, {1, t}, {t, 1}, {0, t}};
      uvs.push_back(at[side]);
    }
    std::vector<Point3> points;
    for (const core::Point2& uv : uvs) points.push_back(s.evaluate(uv.x, uv.y));
    auto all_on = [&](auto&& on) { return std::all_of(points.begin(), points.end(), on); };
    const FacePlane* face = nullptr;
    for (std::uint64_t f : ring_faces) {
      const FacePlane& plane = context.face_planes[f];
      if (all_on([&](const Point3& p) { return std::abs(core::dot(p - plane.origin, plane.normal)) < 1e-9; }))
        face = &plane;
    }
    const EdgeBlend* strip = nullptr;
    for (const EdgeBlend& b : blends)
      if (all_on([&](const Point3& p) { return std::abs(core::dot(p - points[0], b.direction)) < 1e-9; }))
        strip = &b;
    if (face == nullptr && strip == nullptr) continue;
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      const Vector3 n = sign * core::normalize(geometry::normal(s, uvs[i].x, uvs[i].y));
      double angle = 0.0;
      if (face != nullptr) {
        angle = std::acos(std::clamp(core::dot(n, face->normal), -1.0, 1.0)) * kDegrees;
      } else if (!context.chamfer && !context.curvature_continuous) {
        const Vector3 off = points[i] - strip->centre;
        const Vector3 radial = off - core::dot(off, strip->direction) * strip->direction;
        angle = std::acos(std::clamp(core::dot(n, strip->convexity * core::normalize(radial)), -1.0, 1.0)) * kDegrees;
      } else {
        angle = std::asin(std::min(1.0, std::abs(core::dot(n, strip->direction)))) * kDegrees;
      }
      largest = std::max(largest, angle);
    }
  }
  return largest;
}

TEST(BuildBlendCorner, ThreeBlendsAtABoxCornerCloseWithThreeSectorsFacingOut) {
  const Vector3 out = core::normalize(Vector3(1, 1, 1));
  for (Kind kind : {Kind::kFillet, Kind::kChamfer, Kind::kCurvatureContinuous}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const BoxCorner box(kind, {true, true, true});
    auto made = box.build();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    const BlendCorner& c = made.value();
    ASSERT_EQ(c.faces.size(), 3u);
    ASSERT_EQ(c.edges.size(), 3u);
    // The rails meet at the cut points: no face curves, three split sections.
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(c.face_edges[k].empty());
      ASSERT_TRUE(c.section_edges[k]);
      ASSERT_EQ(c.section_edges[k]->size(), 2u);
      EXPECT_EQ(c.blend_of_edge[k], box.index.at(c.edges[k].id()));
      // Each edge is set back by the radius; its near cut lies on F_k.
      const EdgeBlend& b = box.blends[*c.blend_of_edge[k]];
      const Point3 near = c.near_vertices[k].point();
      EXPECT_NEAR(std::abs(core::dot(near - box.v.point(), b.direction)), 1.0, 1e-12);
      const FacePlane& plane = box.context.face_planes[c.faces[k]];
      EXPECT_NEAR(core::dot(near - plane.origin, plane.normal), 0.0, 1e-12);
    }
    ASSERT_EQ(c.patch_faces.size(), 3u);
    for (const Face& f : c.patch_faces) {
      ASSERT_EQ(f.boundaries().size(), 1u);
      EXPECT_EQ(f.boundaries()[0].size(), 4u);
      EXPECT_TRUE(f.boundaries()[0].is_closed());
      const Point3 m = patch_middle(f);
      EXPECT_GT(core::dot(face_normal_near(f, m), out), 0.5);
      leaves_side_inwards(f, 0);
      leaves_side_inwards(f, 1);
      // Tangent to the strips along their sections within 2.5° (the corner
      // twists are a compromise between the two sides at each corner). A
      // chamfer's flat strips meet at an angle, so no patch can be tangent
      // to both where they meet.
      if (kind != Kind::kChamfer) {
        EXPECT_LT(largest_side_normal_angle(f, box.context, box.blends, c.faces), 2.5);
      }
      if (kind == Kind::kFillet) {
        // Close to the rolling ball's sphere about (3, 4, 5).
        EXPECT_NEAR(core::distance(m, Point3(3, 4, 5)), 1.0, 0.02);
      }
    }
  }
}

TEST(BuildBlendCorner, EveryCornerOfABoxClosesWithSectorsMeetingAlongTheirSpokes) {
  // Three blends at each of the eight corners of a 20 × 30 × 40 box, r = 3:
  // the rings run either way round. The sectors share the tangent plane at
  // both ends of each spoke (to 0.05°, the grid's interpolation); between
  // them the two sides' crossing-tangent corrections differ, up to ~8.8°
  // (chamfer) in the middle. Every patch normal stays in the corner's
  // outward octant.
  std::vector<Point3> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) points.emplace_back(20.0 * i, 30.0 * j, 40.0 * k);
  const BuiltShell shell = build_shell(points, topology::testing::cube_loops());
  for (Kind kind : {Kind::kFillet, Kind::kChamfer, Kind::kCurvatureContinuous}) {
    const BlendContext context =
        make_blend_context(shell.faces, 3.0, kind == Kind::kChamfer, kind == Kind::kCurvatureContinuous);
    for (std::size_t corner = 0; corner < 8; ++corner) {
      SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " corner " << corner);
      const Vertex& v = shell.vertices[corner];
      std::vector<EdgeBlend> blends;
      std::unordered_map<EdgeId, std::uint64_t> index;
      for (const Edge& e : context.vertex_edges.at(v.id())) {
        index[e.id()] = blends.size();
        blends.push_back(section_of(context, e));
      }
      auto made = build_blend_corner(context, v, blends, index);
      ASSERT_TRUE(made.has_value()) << made.error().message;
      const std::vector<Face>& sectors = made.value().patch_faces;
      ASSERT_EQ(sectors.size(), 3u);
      const Vector3 out(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
      for (std::size_t i = 0; i < 3; ++i) {
        const Face& a = sectors[i];
        const Face& b = sectors[(i + 1) % 3];
        const geometry::Surface sa = a.surface(), sb = b.surface();
        auto oriented = [](const Face& f, const geometry::Surface& s, double u, double w) {
          return (f.orientation() ? 1.0 : -1.0) * core::normalize(geometry::normal(s, u, w));
        };
        // Sector i's side v = 1 is the spoke P_i+1 → A from u = 1 to 0;
        // sector i+1's side u = 0 is the same spoke from v = 0 to 1.
        for (int j = 0; j <= 16; ++j) {
          const double t = j / 16.0;
          ASSERT_LT(core::distance(sa.evaluate(1.0 - t, 1.0), sb.evaluate(0.0, t)), 1e-9);
          const double cosine = core::dot(oriented(a, sa, 1.0 - t, 1.0), oriented(b, sb, 0.0, t));
          EXPECT_GT(cosine, std::cos(9.0 * 3.141592653589793 / 180.0)) << t;
          if (j == 0 || j == 16) {
            EXPECT_LT(std::acos(std::min(cosine, 1.0)) * 180.0 / 3.141592653589793, 0.05) << t;
          }
        }
        for (int p = 0; p <= 16; ++p)
          for (int q = 0; q <= 16; ++q) {
            const Vector3 n = oriented(a, sa, p / 16.0, q / 16.0);
            EXPECT_GT(std::min({n.x * out.x, n.y * out.y, n.z * out.z}), -1e-3);
          }
      }
    }
  }
}

TEST(BuildBlendCorner, ASharpRingEdgeGetsOneCutAndFourSidesMakeOnePatch) {
  // −x and −y blended, −z sharp: its cut is C + d·u, shared by its two faces.
  const BoxCorner box(Kind::kFillet, {true, true, false});
  auto made = box.build();
  ASSERT_TRUE(made.has_value()) << made.error().message;
  const BlendCorner& c = made.value();
  std::size_t sharp = 3, face_sides = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!c.blend_of_edge[k]) sharp = k;
    if (!c.face_edges[k].empty()) {
      ++face_sides;
      ASSERT_EQ(c.face_edges[k].size(), 1u);  // four sides: nothing split
      EXPECT_TRUE(std::holds_alternative<geometry::Line<Point3>>(c.face_edges[k][0].curve().kind));
    }
  }
  ASSERT_LT(sharp, 3u);
  EXPECT_EQ(c.near_vertices[sharp].id(), c.far_vertices[sharp].id());
  EXPECT_FALSE(c.section_edges[sharp]);
  EXPECT_EQ(c.near_vertices[sharp].point(), Point3(4, 5, 5));
  EXPECT_EQ(face_sides, 2u);
  ASSERT_EQ(c.patch_faces.size(), 1u);
  EXPECT_TRUE(c.patch_faces[0].boundaries()[0].is_closed());
  const Point3 m = patch_middle(c.patch_faces[0]);
  EXPECT_GT(core::dot(face_normal_near(c.patch_faces[0], m), Vector3(1, 1, 0)), 0.0);
}

TEST(BuildBlendCorner, AMixedCornerOfAnLBlockGetsAConicOnItsTopFace) {
  // An L block (outline (0,0) (2,0) (2,1) (1,1) (1,2) (0,2), height 1) with
  // the three edges at its inner top corner V = (1, 1, 1) filleted at 0.25:
  // two convex top edges, the concave vertical one. On the top face the
  // corner point (0.75, 0.75, 1) sets neither setback: the face curve is the
  // quarter circle of radius 0.5 about (1.25, 1.25, 1) between the cuts.
  const std::vector<Point3> outline{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  std::vector<Point3> points = outline;
  for (const Point3& p : outline) points.push_back(p + Vector3(0, 0, 1));
  std::vector<topology::testing::FaceLoops> loops{{{0, 5, 4, 3, 2, 1}}, {{6, 7, 8, 9, 10, 11}}};
  for (std::size_t i = 0; i < 6; ++i) loops.push_back({{i, (i + 1) % 6, (i + 1) % 6 + 6, i + 6}});
  const BuiltShell shell = build_shell(points, loops);
  const double r = 0.25;
  const BlendContext context = make_blend_context(shell.faces, r, false, false);
  const Vertex& v = shell.vertices[9];
  std::vector<EdgeBlend> blends;
  std::unordered_map<EdgeId, std::uint64_t> index;
  for (const Edge& e : context.vertex_edges.at(v.id())) {
    index[e.id()] = blends.size();
    blends.push_back(section_of(context, e));
  }
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_EQ(std::count_if(blends.begin(), blends.end(), [](const EdgeBlend& b) { return b.convexity < 0; }), 1);
  auto made = build_blend_corner(context, v, blends, index);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  const BlendCorner& c = made.value();
  std::size_t curves = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    if (c.face_edges[k].empty()) continue;
    ++curves;
    EXPECT_EQ(c.faces[k], 1u);  // the top face
    ASSERT_EQ(c.face_edges[k].size(), 1u);
    const geometry::Curve arc = c.face_edges[k][0].curve();
    ASSERT_TRUE(std::holds_alternative<geometry::NurbsCurve<Vector4>>(arc.kind));
    for (double t : {0.0, 0.3, 0.5, 1.0})
      EXPECT_NEAR(core::distance(arc.evaluate(t), Point3(1.25, 1.25, 1)), 0.5, 1e-12);
  }
  EXPECT_EQ(curves, 1u);
  ASSERT_EQ(c.patch_faces.size(), 1u);
  const Face& patch = c.patch_faces[0];
  EXPECT_TRUE(patch.boundaries()[0].is_closed());
  // The patch leaves every side into the hole, and the top face's side
  // within the top plane.
  const geometry::Surface surface = patch.surface();
  const Point3 side_middles[4] = {surface.evaluate(0.5, 0), surface.evaluate(1, 0.5),
                                  surface.evaluate(0.5, 1), surface.evaluate(0, 0.5)};
  int top_sides = 0;
  for (int k = 0; k < 4; ++k) {
    const Vector3 d = core::normalize(leaves_side_inwards(patch, k));
    const Point3& m = side_middles[k];
    if (std::abs(m.z - 1.0) > 1e-9 || std::abs(core::distance(m, Point3(1.25, 1.25, 1)) - 0.5) > 1e-9)
      continue;
    ++top_sides;
    EXPECT_NEAR(d.z, 0.0, 0.02);
  }
  EXPECT_EQ(top_sides, 1);
  // Tangent to the top face and the three strips along its sides: within
  // 6° along the concave strip, whose corner twists differ most.
  EXPECT_LT(largest_side_normal_angle(patch, context, blends, c.faces), 6.0);
}

TEST(BuildBlendCorner, RefusesCornersOutsideItsReach) {
  struct Row {
    const char* name;
    std::function<void(BoxCorner&)> change;
    BlendError expected;
  };
  auto unsupported = [](const char* m) { return BlendError{BlendErrorKind::kUnsupported, m}; };
  const Row rows[] = {
      {"one blend leaves a face without one", [](BoxCorner& b) { b.blends.erase(b.blends.begin() + 1, b.blends.end());
         b.index.clear();
         b.index[b.blends[0].edge.id()] = 0; },
       unsupported("a face at the corner has no blended edge there")},
      {"a curved edge at the corner, even unselected",
       [](BoxCorner& b) {
         const Vertex far(Point3(4, 5, 0));
         b.context.vertex_edges[b.v.id()].push_back(
             Edge(b.v, far, arc_curve(Point3(4, 6, 3), Vector3(0, -1, 3), Vector3(0, 3, 0), 1.0)));
       },
       unsupported("an edge at a blended corner is not straight")},
      {"two faces only",
       [](BoxCorner& b) {
         std::vector<Edge>& edges = b.context.vertex_edges[b.v.id()];
         edges.pop_back();
         b.context.edge_faces[edges[1].id()] = b.context.edge_faces[edges[0].id()];
       },
       unsupported("the faces around a blended corner do not form a ring")},
      {"a face offering two next edges",
       [](BoxCorner& b) {
         std::vector<Edge>& edges = b.context.vertex_edges[b.v.id()];
         const Edge extra(b.v, Vertex(Point3(0, 0, 0)),
                          geometry::Curve(geometry::Line<Point3>{Point3(4, 5, 6), Point3(0, 0, 0)}));
         b.context.edge_faces[extra.id()] = b.context.edge_faces[edges[1].id()];
         edges.push_back(extra);
       },
       unsupported("a face meets a blended corner more than once")},
      {"an edge with one face",
       [](BoxCorner& b) {
         b.context.edge_faces[b.context.vertex_edges[b.v.id()][0].id()].pop_back();
       },
       unsupported("an edge at a blended corner is not between two faces")},
      {"a curved face", [](BoxCorner& b) { b.context.face_planes[1].is_plane = false; },
       unsupported("a face next to a selected edge is not planar")},
      {"rails that pass each other",
       [](BoxCorner& b) { b.blends[0].contact_a = b.blends[0].contact_a + Vector3(1e-3, 1e-3, 1e-3); },
       BlendError{BlendErrorKind::kFailed, "blend lines do not meet on a face at the corner"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoxCorner box(Kind::kFillet, {true, true, true});
    row.change(box);
    auto made = box.build();
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), row.expected);
  }
  // Setbacks within ten tolerances of the corner.
  const BoxCorner tiny(Kind::kFillet, {true, true, true}, 5e-7);
  auto made = tiny.build();
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), unsupported("degenerate blended corner"));
}

TEST(BuildBlendCorner, CollinearBlendedEdgesAreParallelRails) {
  // The box's top back edge split at M = (2, 5, 6), the back face split
  // below it by the edge M → N = (2, 5, 0): the top face runs straight
  // through M. Both halves blended.
  std::vector<Point3> points = BoxCorner::box_points();
  points.push_back(Point3(2, 5, 6));  // 8: M
  points.push_back(Point3(2, 5, 0));  // 9: N
  const std::vector<topology::testing::FaceLoops> loops{
      {{0, 2, 9, 3, 1}}, {{4, 5, 7, 8, 6}}, {{0, 1, 5, 4}},  {{2, 6, 8, 9}},
      {{9, 8, 7, 3}},    {{0, 4, 6, 2}},    {{1, 3, 7, 5}}};
  const BuiltShell shell = build_shell(points, loops);
  const BlendContext context = make_blend_context(shell.faces, 1.0, false, false);
  const Vertex& m = shell.vertices[8];
  std::vector<EdgeBlend> blends;
  std::unordered_map<EdgeId, std::uint64_t> index;
  for (const Edge& e : context.vertex_edges.at(m.id())) {
    const Vector3 d = e.back().point() - e.front().point();
    if (std::abs(d.x) < 1e-12) continue;  // the sharp edge M → N
    index[e.id()] = blends.size();
    blends.push_back(section_of(context, e));
  }
  ASSERT_EQ(blends.size(), 2u);
  auto made = build_blend_corner(context, m, blends, index);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), (BlendError{BlendErrorKind::kUnsupported, "parallel edges at a blended corner"}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
