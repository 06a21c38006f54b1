#include "kernel/adapter/booleans/glue.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/booleans/face_rebuild.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Shell;
using topology::Solid;
using topology::testing::FaceLoops;
using topology::testing::Loop;

// A polygon in the (x, z) plane, counter-clockwise with x right and z up
// and convex at its first corner, swept from y0 to y1. Corner k lies at
// index k at y0 and at n + k at y1.
struct Prism {
  std::vector<Point3> points;
  std::vector<FaceLoops> faces;
};

Prism prism(const std::vector<std::pair<double, double>>& profile, double y0, double y1) {
  Prism p;
  const std::size_t n = profile.size();
  for (const double y : {y0, y1})
    for (const auto& [x, z] : profile) p.points.emplace_back(x, y, z);
  Loop near_cap, far_cap{n};
  for (std::size_t k = 0; k < n; ++k) near_cap.push_back(k);
  for (std::size_t k = n - 1; k >= 1; --k) far_cap.push_back(n + k);
  p.faces.push_back({near_cap});
  p.faces.push_back({far_cap});
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = (k + 1) % n;
    p.faces.push_back({Loop{j, k, n + k, n + j}});
  }
  return p;
}

Prism box(double x0, double x1, double y0, double y1, double z0, double z1) {
  return prism({{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, y0, y1);
}

// Adds the midpoint of corners i and j to every loop that runs between them.
Prism with_midpoint(Prism p, std::size_t i, std::size_t j) {
  const std::size_t m = p.points.size();
  const Point3 a = p.points[i], b = p.points[j];
  p.points.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
  for (FaceLoops& loops : p.faces)
    for (Loop& loop : loops)
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const std::size_t next = (k + 1) % loop.size();
        if ((loop[k] == i && loop[next] == j) || (loop[k] == j && loop[next] == i)) {
          // At the end rather than the front, so that the loop's first
          // corners (which give the face's plane) stay apart.
          loop.insert(loop.begin() + static_cast<std::ptrdiff_t>(k + 1), m);
          break;
        }
      }
  return p;
}

Shell shell_of(const Prism& p) {
  return Shell{topology::testing::build_shell(p.points, p.faces).faces};
}

api::ShapeHandle body_of(std::vector<Shell> shells) {
  return make_solid_handle(testing::solid_of(std::move(shells)));
}
api::ShapeHandle body_of(const Prism& p) { return body_of({shell_of(p)}); }

const Solid& solid_in(const api::ShapeHandle& handle) { return *solid_from_shape(handle).value(); }

std::set<topology::VertexId> vertex_ids(const Solid& solid) {
  std::set<topology::VertexId> ids;
  for (const Shell& s : solid.boundaries())
    topology::for_each_edge_use(s.faces,
                                [&](std::size_t, const Edge& e) { ids.insert(e.front().id()); });
  return ids;
}

// Each edge once, in the order the shell walk first meets it.
std::vector<Edge> distinct_edges(const Solid& solid) {
  std::vector<Edge> edges;
  std::set<topology::EdgeId> seen;
  for (const Shell& s : solid.boundaries())
    topology::for_each_edge_use(s.faces, [&](std::size_t, const Edge& e) {
      if (seen.insert(e.id()).second) edges.push_back(e);
    });
  return edges;
}

// What every glued body must be: one closed, valid, outward shell whose
// wires run on, with V − E + F = 2 and the given face count and volume.
void expect_glued(const api::ShapeHandle& handle, std::size_t faces, double volume) {
  const Solid& solid = solid_in(handle);
  ASSERT_EQ(solid.boundaries().size(), 1u);
  const Shell& shell = solid.boundaries()[0];
  EXPECT_EQ(shell.faces.size(), faces);
  EXPECT_EQ(topology::check_solid_shell(shell.faces), std::nullopt);
  for (const Face& f : shell.faces)
    for (const topology::Wire& w : f.boundaries()) EXPECT_TRUE(w.is_closed());
  const ValidityReport report = validity_check(solid, check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-3), volume, 1e-9);
  const auto v = static_cast<long>(vertex_ids(solid).size());
  const auto e = static_cast<long>(distinct_edges(solid).size());
  EXPECT_EQ(v - e + static_cast<long>(faces), 2);
}

TEST(Glue, TwoBoxesFaceToFaceBecomeOneBodyOnTheFirstBodysBoundary) {
  const api::ShapeHandle lower = body_of(box(0, 2, 0, 2, 0, 2));
  const api::ShapeHandle upper = body_of(box(0, 2, 0, 2, 2, 4));
  const std::set<topology::VertexId> upper_before = vertex_ids(solid_in(upper));
  const KernelResult<std::optional<api::ShapeHandle>> glued = glue_operation(lower, upper);
  ASSERT_TRUE(glued.has_value()) << glued.error();
  ASSERT_TRUE(glued.value().has_value());
  const api::ShapeHandle& body = *glued.value();
  expect_glued(body, 10, 16.0);
  const Solid& solid = solid_in(body);
  // The touching faces are gone and the ring at z = 2 is the lower box's.
  const std::set<topology::VertexId> lower_ids = vertex_ids(solid_in(lower));
  for (const Face& f : solid.boundaries()[0].faces) {
    bool all_at_two = true;
    f.for_each_walked_edge([&](const Edge& e) {
      const Point3 p = e.front().point();
      all_at_two = all_at_two && p.z == 2.0;
      if (p.z == 2.0) {
        EXPECT_TRUE(lower_ids.contains(e.front().id()));
      }
    });
    EXPECT_FALSE(all_at_two);
  }
  EXPECT_EQ(vertex_ids(solid).size(), 12u);
  // Only the lower bottom, which meets the touching boundary nowhere, is
  // taken over as it is; every other face is rebuilt on a surface of its own.
  std::size_t taken_over = 0;
  for (const Face& f : solid.boundaries()[0].faces)
    for (const Face& g : solid_in(lower).boundaries()[0].faces)
      if (f.surface_handle().same_as(g.surface_handle())) {
        ++taken_over;
        EXPECT_TRUE(
            g.surface_handle().same_as(solid_in(lower).boundaries()[0].faces[2].surface_handle()));
      }
  EXPECT_EQ(taken_over, 1u);
  // The inputs are as they were.
  EXPECT_EQ(solid_in(upper).boundaries()[0].faces.size(), 6u);
  EXPECT_EQ(vertex_ids(solid_in(upper)), upper_before);
}

TEST(Glue, BoundariesDividedDifferentlyAreCutAtEachOthersVertices) {
  // The lower box's top edge at y = 0 and the upper box's bottom edge at
  // y = 2 each carry a midpoint the other side lacks.
  const Prism lower = with_midpoint(box(0, 2, 0, 2, 0, 2), 2, 3);
  const Prism upper = with_midpoint(box(0, 2, 0, 2, 2, 4), 4, 5);
  for (const bool lower_first : {true, false}) {
    SCOPED_TRACE(lower_first);
    const api::ShapeHandle a = body_of(lower_first ? lower : upper);
    const api::ShapeHandle b = body_of(lower_first ? upper : lower);
    const auto glued = glue_operation(a, b);
    ASSERT_TRUE(glued.has_value()) << glued.error();
    ASSERT_TRUE(glued.value().has_value());
    expect_glued(*glued.value(), 10, 16.0);
    // Six pieces make the ring at z = 2, each shared by the faces above and below.
    std::size_t ring = 0;
    for (const Edge& e : distinct_edges(solid_in(*glued.value())))
      if (e.front().point().z == 2.0 && e.back().point().z == 2.0) ++ring;
    EXPECT_EQ(ring, 6u);
  }
}

TEST(Glue, BodiesItDoesNotHandleGiveNoResult) {
  const Prism cube = box(0, 2, 0, 2, 0, 2);
  // An L whose low part's top meets a block that overhangs into the L's
  // high part: the faces match but the bodies overlap.
  const Prism ell = prism({{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}, 0, 2);
  const Prism overhang = prism({{0, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {0, 4}}, 0, 2);
  struct Case {
    const char* name;
    std::vector<Shell> a;
    std::vector<Shell> b;
  };
  const Case cases[] = {
      {"apart", {shell_of(cube)}, {shell_of(box(0, 2, 0, 2, 2.5, 4))}},
      {"small box on a larger one",
       {shell_of(box(0, 4, 0, 4, 0, 2))},
       {shell_of(box(1, 3, 1, 3, 2, 4))}},
      {"planes a little apart", {shell_of(cube)}, {shell_of(box(0, 2, 0, 2, 2 + 1.2e-5, 4))}},
      {"penetration", {shell_of(ell)}, {shell_of(overhang)}},
      {"two touching pairs", {shell_of(ell)}, {shell_of(box(0, 2, 0, 2, 2, 4))}},
      {"a body with a cavity",
       {testing::cube_shell({0, 0, 0}, 2),
        testing::inside_out(testing::cube_shell({0.5, 0.5, 0.5}, 1))},
       {shell_of(box(0, 2, 0, 2, 2, 4))}},
  };
  for (const Case& c : cases) {
    const auto glued = glue_operation(body_of(c.a), body_of(c.b));
    ASSERT_TRUE(glued.has_value()) << c.name << ": " << glued.error();
    EXPECT_FALSE(glued.value().has_value()) << c.name;
  }
}

TEST(Glue, UnusableHandlesAreRefusedUnchanged) {
  const api::ShapeHandle cube = body_of(box(0, 2, 0, 2, 0, 2));
  const api::ShapeHandle face = make_face_handle(shell_of(box(0, 2, 0, 2, 2, 4)).faces[0]);
  const KernelError expected = solid_from_shape(face).error();
  for (const auto& [a, b] : {std::pair{&cube, &face}, std::pair{&face, &cube}}) {
    const auto glued = glue_operation(*a, *b);
    ASSERT_FALSE(glued.has_value());
    EXPECT_EQ(glued.error(), expected);
  }
}

// The upper box with one side on a placed sphere whose placement has no
// inverse: meshing that face stops the work.
std::vector<Shell> crashing_upper() {
  Shell upper = shell_of(box(0, 2, 0, 2, 2, 4));
  geometry::SphericalSurface sphere{geometry::Sphere{Point3(1, 1, 3), 1.0}};
  sphere.transform = core::Matrix4{};
  upper.faces[3].set_surface_handle(
      topology::Shared<geometry::Surface>(geometry::Surface(std::move(sphere))));
  return {upper};
}

TEST(Glue, ACrashInsideGivesNoResult) {
  const api::ShapeHandle lower = body_of(box(0, 2, 0, 2, 0, 2));
  const auto glued = glue_operation(lower, body_of(crashing_upper()));
  ASSERT_TRUE(glued.has_value()) << glued.error();
  EXPECT_FALSE(glued.value().has_value());
}

// In a fresh process with the ladder trace on: still no result, and the
// crash's text is traced.
int traced_crash() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  const auto glued = glue_operation(body_of(box(0, 2, 0, 2, 0, 2)), body_of(crashing_upper()));
  return glued.has_value() && !glued.value().has_value() ? 0 : 1;
}

TEST(GlueDeathTest, TheCrashTextGoesToTheLadderTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_crash()), ::testing::ExitedWithCode(0),
              "ADAPTER glue gave no result: kernel crashed during glue: [^\\n]+");
}

TEST(Glue, ARaisedCancelFlagWinsOverWhateverTheWorkGave) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  const auto glued = glue_operation(body_of(box(0, 2, 0, 2, 0, 2)), body_of(box(0, 2, 0, 2, 2, 4)));
  ASSERT_FALSE(glued.has_value());
  EXPECT_EQ(glued.error(), cancelled_error());
}

// Rebuilding faces of the upper box onto a lower ring: the vertical edge a
// side face shares with its neighbour becomes one new edge held by both.
TEST(FaceRebuild, AMovedEdgeIsBuiltOnceAndSharedAndAFaceKeepsItsLayout) {
  Shell lower = shell_of(box(0, 2, 0, 2, 0, 2));
  Shell upper = shell_of(box(0, 2, 0, 2, 2, 4));
  std::unordered_map<topology::VertexId, topology::Vertex> moved;
  // Every vertex of the upper box at z = 2 onto the lower box's vertex there.
  std::vector<topology::Vertex> lower_ring;
  topology::for_each_edge_use(lower.faces, [&](std::size_t, const Edge& e) {
    if (e.front().point().z == 2.0) lower_ring.push_back(e.front());
  });
  topology::for_each_edge_use(upper.faces, [&](std::size_t, const Edge& e) {
    for (const topology::Vertex& v : lower_ring)
      if (v.point() == e.front().point()) moved.insert_or_assign(e.front().id(), v);
  });
  const PieceMap no_pieces;
  const std::unordered_map<topology::EdgeId, Edge> no_partners;
  SecondBodyReplacement rule(no_pieces, no_partners, moved);
  const EdgeReplacement replace = [&rule](const Edge& e) { return rule(e); };
  // Side faces 2 and 3 of the prism meet along the edge of corner 2.
  upper.faces[3].invert();
  const std::optional<Face> f2 = rebuild_face(upper.faces[2], replace);
  const std::optional<Face> f3 = rebuild_face(upper.faces[3], replace);
  ASSERT_TRUE(f2 && f3);
  EXPECT_FALSE(f3->orientation());
  EXPECT_FALSE(f3->surface_handle().same_as(upper.faces[3].surface_handle()));
  ASSERT_EQ(f3->boundaries()[0].size(), upper.faces[3].boundaries()[0].size());
  std::map<topology::EdgeId, int> uses;
  for (const Face* f : {&*f2, &*f3})
    for (const Edge& e : f->boundaries()[0]) ++uses[e.id()];
  int shared = 0;
  for (const auto& [id, n] : uses) shared += n == 2 ? 1 : 0;
  EXPECT_EQ(shared, 1);
  for (std::size_t k = 0; k < f3->boundaries()[0].size(); ++k) {
    const Edge& before = upper.faces[3].boundaries()[0].at(k);
    const Edge& after = f3->boundaries()[0].at(k);
    EXPECT_EQ(after.orientation(), before.orientation());
    EXPECT_EQ(after.front().point(), before.front().point());
  }
  // An edge whose two ends would become one vertex stops the rebuild.
  const topology::Vertex only = lower_ring.front();
  std::unordered_map<topology::VertexId, topology::Vertex> collapse;
  const Edge& top = upper.faces[2].boundaries()[0].at(0);
  collapse.insert_or_assign(top.vertices().first.id(), only);
  collapse.insert_or_assign(top.vertices().second.id(), only);
  SecondBodyReplacement collapsing(no_pieces, no_partners, collapse);
  EXPECT_FALSE(collapsing(top.orientation() ? top : top.inverse()).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
