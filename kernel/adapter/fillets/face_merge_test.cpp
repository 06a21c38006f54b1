#include "kernel/adapter/fillets/face_merge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Surface;
using topology::testing::build_shell;

// A unit cube whose top is split at x = 0.5 into two rectangles (faces 1
// and 3) along the edge 8 → 9; the front and back carry the split vertex.
topology::testing::BuiltShell split_top_box() {
  std::vector<Point3> points = topology::testing::cube_points({0, 0, 0}, 1.0);
  points.emplace_back(0.5, 0, 1);  // 8
  points.emplace_back(0.5, 1, 1);  // 9
  return build_shell(points, {{{0, 2, 3, 1}},
                              {{4, 8, 9, 6}},
                              {{0, 1, 5, 8, 4}},
                              {{8, 5, 7, 9}},
                              {{2, 6, 9, 7, 3}},
                              {{0, 4, 6, 2}},
                              {{1, 3, 7, 5}}});
}

// The shared edge of the two top halves.
Edge split_edge(const topology::testing::BuiltShell& box) {
  for (const Edge& e : box.faces[1].boundaries()[0])
    if (e.front().id() == box.vertices[8].id()) return e;
  throw std::logic_error("no split edge");
}

// The face moved by `dz` along z (its plane and nothing else).
Face lifted(const Face& face, double dz) {
  geometry::Plane plane = std::get<geometry::Plane>(face.surface().kind);
  for (Point3* p : {&plane.o, &plane.p, &plane.q}) p->z += dz;
  return Face::new_unchecked(face.boundaries(), topology::Shared<Surface>(Surface(plane)));
}

// The same walk and oriented surface, stored the other way round.
Face stored_reversed(const Face& face) {
  std::vector<topology::Wire> wires;
  for (const topology::Wire& w : face.boundaries()) wires.push_back(w.inverse());
  return Face::new_unchecked(std::move(wires),
                             topology::Shared<Surface>(topology::inverted(face.surface())))
      .invert();
}

TEST(MergeCoplanarFaces, SplitTopBecomesOneFaceOfAClosedOutwardBody) {
  struct Case {
    std::string name;
    std::vector<Face> faces;
  };
  const auto box = split_top_box();
  std::vector<Face> reversed_first = box.faces, within_tolerance = box.faces;
  reversed_first[1] = stored_reversed(box.faces[1]);
  within_tolerance[3] = lifted(box.faces[3], 1e-9);  // allowance 1.73e-9 at |(1, 1, 1)|
  const Case cases[] = {{"plain", box.faces},
                        {"first half stored reversed", reversed_first},
                        {"second half off by less than the allowance", within_tolerance}};
  for (const Case& c : cases) {
    const std::vector<Face> merged = merge_coplanar_faces(c.faces, {});
    ASSERT_EQ(merged.size(), 6u) << c.name;
    const Face& top = merged[1];
    EXPECT_EQ(top.orientation(), c.faces[1].orientation()) << c.name;
    EXPECT_EQ(top.stable_id(), 0u) << c.name;
    EXPECT_NE(top.surface_handle().address(), c.faces[1].surface_handle().address()) << c.name;
    EXPECT_TRUE(std::get<geometry::Plane>(top.surface().kind) ==
                std::get<geometry::Plane>(c.faces[1].surface().kind))
        << c.name;
    ASSERT_EQ(top.boundaries().size(), 1u) << c.name;
    EXPECT_EQ(top.boundaries()[0].size(), 6u) << c.name;
    // The other faces are the input's, in order, sharing their surfaces.
    const std::size_t sources[] = {0, 2, 4, 5, 6};
    for (std::size_t k = 0; k < 5; ++k)
      EXPECT_EQ(merged[k < 1 ? 0 : k + 1].surface_handle().address(),
                c.faces[sources[k]].surface_handle().address())
          << c.name << " " << k;
    modeling_testing::expect_sound_solid(
        topology::Solid::new_unchecked({topology::Shell{merged}}));
  }
}

TEST(MergeCoplanarFaces, FacesThatMustStaySeparate) {
  struct Case {
    std::string name;
    std::vector<Face> faces;
    std::vector<Edge> selected;
  };
  const auto box = split_top_box();
  const Edge shared = split_edge(box);
  std::vector<Face> opposite = box.faces, apart = box.faces, three_uses = box.faces;
  opposite[3] = box.faces[3].inverse();
  apart[3] = lifted(box.faces[3], 2e-9);
  const topology::Vertex tip(Point3(0.5, 0.5, 2));
  three_uses.push_back(
      Face::new_unchecked({topology::Wire{shared, Edge(box.vertices[9], tip, geometry::Line<Point3>{}),
                                          Edge(tip, box.vertices[8], geometry::Line<Point3>{})}},
                          topology::Shared<Surface>(geometry::Plane{
                              Point3(0.5, 0, 1), Point3(0.5, 1, 1), Point3(0.5, 0.5, 2)})));
  const Case cases[] = {
      {"shared edge selected", box.faces, {shared, shared.inverse()}},
      {"opposite oriented normals", opposite, {}},
      {"origins apart by more than the allowance", apart, {}},
      {"shared edge used by three faces", three_uses, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Face> out = merge_coplanar_faces(c.faces, c.selected);
    ASSERT_EQ(out.size(), c.faces.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i].surface_handle().address(), c.faces[i].surface_handle().address())
          << c.name << " " << i;
  }
  EXPECT_TRUE(merge_coplanar_faces({}, {}).empty());
}

TEST(MergeCoplanarFaces, RingOfTwoHalvesGivesOutlineThenHole) {
  // Two U-shaped halves of a 3 × 3 square with a 1 × 1 hole, split at
  // x = 1.5; they share the edges 1 → 9 and 10 → 2 (as the left half runs).
  // The left half's walk starts on the hole, so the hole is built first.
  const std::vector<Point3> points{{0, 0, 0},   {1.5, 0, 0}, {1.5, 3, 0}, {0, 3, 0},
                                   {3, 0, 0},   {3, 3, 0},   {1, 1, 0},   {1, 2, 0},
                                   {2, 1, 0},   {1.5, 1, 0}, {1.5, 2, 0}, {2, 2, 0}};
  const auto halves = build_shell(points, {{{9, 6, 7, 10, 2, 3, 0, 1}},
                                           {{1, 4, 5, 2, 10, 11, 8, 9}}});
  const std::vector<Face> out = merge_coplanar_faces(halves.faces, {});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].boundaries().size(), 2u);
  EXPECT_EQ(out[0].boundaries()[0].size(), 6u);  // 0 → 1 → 4 → 5 → 2 → 3
  EXPECT_EQ(out[0].boundaries()[1].size(), 6u);  // around the hole
  for (const Edge& e : out[0].boundaries()[0]) {
    const Point3 p = e.front().point();
    EXPECT_TRUE(p.x == 0 || p.x == 3 || p.y == 0 || p.y == 3) << p.x << " " << p.y;
  }
}

TEST(MergeFaceGroup, BoundaryThatTouchesItselfOrARefusingRuleLeavesNothing) {
  const auto box = split_top_box();
  const OuterLoopRule first = [](const std::vector<topology::Wire>&) { return std::size_t{0}; };
  const OuterLoopRule refuse = [](const std::vector<topology::Wire>&) {
    return std::optional<std::size_t>();
  };
  EXPECT_TRUE(merge_face_group(box.faces, {{1, 3}}, first));
  EXPECT_FALSE(merge_face_group(box.faces, {{1, 3}}, refuse));
  // Two triangles meeting only at vertex 0: two boundary edges leave it.
  const auto bowtie = build_shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
                                  {{{0, 1, 2}}, {{0, 3, 4}}});
  EXPECT_FALSE(merge_face_group(bowtie.faces, {{0, 1}}, first));
}

// An arc of the unit circle at height z from angle a to angle b (|b − a| <
// π), as a rational quadratic.
geometry::Curve arc(double z, double a, double b) {
  const double h = (b - a) / 2, w = std::cos(h), m = (a + b) / 2;
  return geometry::NurbsCurve<core::Vector4>(
      geometry::KnotVec::bezier_knots(2),
      {core::Vector4(std::cos(a), std::sin(a), z, 1),
       core::Vector4(std::cos(m), std::sin(m), z * w, w),  // (cos m / w, sin m / w, z)·w
       core::Vector4(std::cos(b), std::sin(b), z, 1)});
}

geometry::Curve line(const topology::Vertex& a, const topology::Vertex& b) {
  return geometry::Line<Point3>{a.point(), b.point()};
}

// A quarter of the unit cylinder (z from 0 to 1, angle 0 to π/2) as two
// faces A, B (indices 0, 1) split at π/4 along the unselected line m0 → m1,
// and under them two flat triangles C, D (2, 3) holding the bottom arcs e
// (a0 → m0, with A) and e2 (m0 → b0, with B). With `bulge`, B's far side
// bows 0.01 off the cylinder in its middle.
struct QuarterBand {
  Edge e, e2;
  std::vector<Face> faces;
};

QuarterBand quarter_band(bool bulge = false) {
  const double q = std::numbers::pi / 4, c = std::cos(q);
  using topology::Vertex;
  const Vertex a0(Point3(1, 0, 0)), m0(Point3(c, c, 0)), b0(Point3(0, 1, 0));
  const Vertex a1(Point3(1, 0, 1)), m1(Point3(c, c, 1)), b1(Point3(0, 1, 1)), o(Point3(0, 0, 0));
  const Edge e(a0, m0, arc(0, 0, q)), e2(m0, b0, arc(0, q, 2 * q));
  const Edge top_a(a1, m1, arc(1, 0, q)), top_b(m1, b1, arc(1, q, 2 * q));
  const Edge side_a(a0, a1, line(a0, a1)), side_m(m0, m1, line(m0, m1));
  const geometry::Curve far_side =
      bulge ? geometry::Curve(geometry::BsplineCurve<Point3>(
                  geometry::KnotVec::bezier_knots(2),
                  {b0.point(), Point3(0, 1.02, 0.5), b1.point()}))
            : line(b0, b1);
  const Edge side_b(b0, b1, far_side);
  const Edge oa(o, a0, line(o, a0)), om(o, m0, line(o, m0)), ob(o, b0, line(o, b0));
  const topology::Shared<Surface> cylinder(Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{geometry::Line<Point3>{Point3(1, 0, 0), Point3(1, 0, 1)},
                                  geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  const topology::Shared<Surface> floor(
      Surface(geometry::Plane{Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)}));
  // The side faces run outward (normal away from the axis); the triangles
  // face down.
  QuarterBand band{e, e2, {}};
  band.faces.push_back(Face::new_unchecked(
      {topology::Wire{e, side_m, top_a.inverse(), side_a.inverse()}}, cylinder));
  band.faces.push_back(Face::new_unchecked(
      {topology::Wire{e2, side_b, top_b.inverse(), side_m.inverse()}}, cylinder));
  band.faces.push_back(
      Face::new_unchecked({topology::Wire{om, e.inverse(), oa.inverse()}}, floor));
  band.faces.push_back(
      Face::new_unchecked({topology::Wire{ob, e2.inverse(), om.inverse()}}, floor));
  return band;
}

TEST(MergeSameSurfaceFaces, FacesOfOneCylinderMeetingAtAChainVertexBecomeOne) {
  const QuarterBand band = quarter_band();
  const std::vector<Face> out = merge_same_surface_faces(band.faces, std::vector{band.e, band.e2});
  ASSERT_EQ(out.size(), 3u);  // the triangles are planes: never joined here
  ASSERT_EQ(out[0].boundaries().size(), 1u);
  EXPECT_EQ(out[0].boundaries()[0].size(), 6u);
  EXPECT_TRUE(out[0].boundaries()[0].is_closed());
  EXPECT_EQ(out[0].stable_id(), 0u);
  EXPECT_TRUE(std::holds_alternative<geometry::RevolutedCurve>(out[0].surface().kind));
  EXPECT_NE(out[0].surface_handle().address(), band.faces[0].surface_handle().address());
  EXPECT_EQ(out[1].surface_handle().address(), band.faces[2].surface_handle().address());
  EXPECT_EQ(out[2].surface_handle().address(), band.faces[3].surface_handle().address());
}

TEST(MergeSameSurfaceFaces, FacesThatMustStaySeparate) {
  struct Case {
    std::string name;
    std::vector<Face> faces;
    std::vector<Edge> selected;
  };
  const QuarterBand band = quarter_band(), bulged = quarter_band(true);
  std::vector<Face> other_kind = band.faces, other_flag = band.faces;
  other_kind[1].set_surface_handle(topology::Shared<Surface>(
      Surface(*geometry::surface_to_nurbs(band.faces[1].surface()))));
  other_flag[1] = stored_reversed(band.faces[1]);
  const Case cases[] = {
      {"no selected edges", band.faces, {}},
      {"a single selected edge", band.faces, {band.e}},
      {"orientation flags differ", other_flag, {band.e, band.e2}},
      {"different surface kinds", other_kind, {band.e, band.e2}},
      {"second face's side leaves the surface", bulged.faces, {bulged.e, bulged.e2}},
  };
  for (const Case& c : cases) {
    const std::vector<Face> out = merge_same_surface_faces(c.faces, c.selected);
    ASSERT_EQ(out.size(), c.faces.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i].surface_handle().address(), c.faces[i].surface_handle().address())
          << c.name << " " << i;
  }
}

TEST(MergeSameSurfaceFaces, HalvesOfAFullBandAreJoinedButKeptWhenTheirLoopsWindAround) {
  // Two halves of the unit cylinder band (angles 0 to π and π to 2π) meet
  // along both seam lines; two half disks hold the bottom arcs, which are
  // all selected. The union joins the halves, but both boundary loops of
  // the pair go once round the axis, so no outline exists.
  using topology::Vertex;
  const double q = std::numbers::pi / 2;
  std::vector<Vertex> bottom, top;
  for (int i = 0; i < 4; ++i) {
    bottom.emplace_back(Point3(std::cos(i * q), std::sin(i * q), 0));
    top.emplace_back(Point3(std::cos(i * q), std::sin(i * q), 1));
  }
  std::vector<Edge> low, high;
  for (int i = 0; i < 4; ++i) {
    low.emplace_back(bottom[i], bottom[(i + 1) % 4], arc(0, i * q, (i + 1) * q));
    high.emplace_back(top[i], top[(i + 1) % 4], arc(1, i * q, (i + 1) * q));
  }
  const Edge seam0(bottom[0], top[0], line(bottom[0], top[0]));
  const Edge seam2(bottom[2], top[2], line(bottom[2], top[2]));
  const Edge diameter(bottom[0], bottom[2], line(bottom[0], bottom[2]));
  const topology::Shared<Surface> cylinder(Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{geometry::Line<Point3>{Point3(1, 0, 0), Point3(1, 0, 1)},
                                  geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  const topology::Shared<Surface> floor(
      Surface(geometry::Plane{Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)}));
  const std::vector<Face> faces{
      Face::new_unchecked({topology::Wire{low[0], low[1], seam2, high[1].inverse(),
                                          high[0].inverse(), seam0.inverse()}},
                          cylinder),
      Face::new_unchecked({topology::Wire{low[2], low[3], seam0, high[3].inverse(),
                                          high[2].inverse(), seam2.inverse()}},
                          cylinder),
      Face::new_unchecked({topology::Wire{low[1].inverse(), low[0].inverse(), diameter}}, floor),
      Face::new_unchecked({topology::Wire{low[3].inverse(), low[2].inverse(), diameter.inverse()}},
                          floor)};
  const std::vector<Face> out = merge_same_surface_faces(faces, low);
  ASSERT_EQ(out.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(out[i].surface_handle().address(), faces[i].surface_handle().address()) << i;
  // The same pair with a rule that takes any loop does merge: the refusal
  // comes from the winding, not from the loops.
  const OuterLoopRule first = [](const std::vector<topology::Wire>&) { return std::size_t{0}; };
  const std::optional<Face> forced = merge_face_group(faces, {{0, 1}}, first);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->boundaries().size(), 2u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
