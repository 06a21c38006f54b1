/*
 * Checks cutting a face back along a rail curve, and joining two vertices by a curve in a
 * surface's parameters. The main test cuts a box top, once as given and once inverted, at points
 * that can be worked out by hand, then follows the result both in walk order and in stored order.
 * Small loops and badly placed rails drive the cut into its failure exits, where the stderr text
 * tells which stage gave up. That text is compared to the last digit, so it pins the arithmetic as
 * well as the wording.
 */
#include "kernel/fillet/surgery/face_cut.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "kernel/fillet/shell/testing/test_box.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::fillet {
namespace {

using geometry::KnotVec;
using testing::plane_patch;
using testing::rational_line;
using testing::TestBox;

// The walked edges of the face's first wire.
std::vector<Edge> walked(const Face& face) {
  std::vector<Edge> edges;
  // The iterator follows the face's orientation: an inverted face yields its edges in reverse
  // order, each one flipped.
  WireWalk walk = face.boundary_iters().front();
  while (auto e = walk.next()) edges.push_back(*e);
  return edges;
}

TEST(CutFaceByBezier, TopOfABoxTakesTheCutPiecesAndTheNewEdgeInPlace) {
  // The top corners are 4 at (0, 0, 1), 5 at (2, 0, 1), 6 at (0, 4, 1) and 7 at (2, 4, 1), so the
  // filleted edge lies on y = 0.
  const TestBox box(2, 4, 1);
  // The top face with a triangular hole, which the cut leaves alone.
  const Vertex h0({0.8, 2, 1}), h1({1.2, 2, 1}), h2({1, 3, 1});
  const Wire hole{testing::line_edge(h0, h2), testing::line_edge(h2, h1),
                  testing::line_edge(h1, h0)};
  const Face& top = box.faces[TestBox::kTop];
  const Face holed = Face::new_unchecked({top.boundaries().front(), hole}, top.surface_handle());
  for (const bool reversed : {false, true}) {
    const Face face = reversed ? holed.inverse() : holed;
    // C runs the way the face walks the filleted edge 4 → 5.
    const RationalCurve c = reversed ? rational_line({3, 0.5, 1}, {-1, 0.5, 1})
                                     : rational_line({-1, 0.5, 1}, {3, 0.5, 1});
    const auto cut = cut_face_by_bezier(face, c, box.edge(4, 5).id());
    ASSERT_TRUE(cut) << reversed;
    const Edge& e = cut->edge;
    EXPECT_TRUE(e.orientation());
    const Point3 from = reversed ? Point3{2, 0.5, 1} : Point3{0, 0.5, 1};
    const Point3 to = reversed ? Point3{0, 0.5, 1} : Point3{2, 0.5, 1};
    testing::expect_near(e.front().point(), from, 1e-15, "V_f");
    testing::expect_near(e.back().point(), to, 1e-15, "V_b");
    // C spans x from −1 to 3 and meets the sides x = 0 and x = 2, a quarter and three quarters of
    // the way along, whichever way it runs.
    EXPECT_NEAR(e.curve().parameter_range().first, 0.25, 1e-15);
    EXPECT_NEAR(e.curve().parameter_range().second, 0.75, 1e-15);
    EXPECT_EQ(cut->face.orientation(), !reversed);
    // Walked: A′ into V_f, E, B′ out of V_b, and the untouched far edge.
    const std::vector<Edge> edges = walked(cut->face);
    ASSERT_EQ(edges.size(), 4u);
    // The new edge comes first in the plain walk and last in the reversed one, so its neighbours
    // are taken modulo 4: for i = 0 the one before is edges[3].
    std::size_t i = 0;
    while (i < 4 && edges[i].id() != e.id()) ++i;
    ASSERT_LT(i, 4u);
    EXPECT_TRUE(edges[i].orientation());
    const Edge& before = edges[(i + 3) % 4];
    const Edge& after = edges[(i + 1) % 4];
    EXPECT_EQ(before.back().id(), e.front().id());
    EXPECT_EQ(after.front().id(), e.back().id());
    EXPECT_EQ(before.front().id(), box.corners[reversed ? 7 : 6].id());
    EXPECT_EQ(after.back().id(), box.corners[reversed ? 6 : 7].id());
    EXPECT_EQ(edges[(i + 2) % 4].id(), box.edge(6, 7).id());
    // Stored against the walk on the reversed face.
    const Wire& stored = cut->face.boundaries().front();
    // Walking a reversed face flips the sense of its stored edges, so an edge that must run
    // forwards in the walk has to be stored flipped there.
    EXPECT_EQ(stored.at(0).id(), e.id());
    EXPECT_EQ(stored.at(0).orientation(), !reversed);
    ASSERT_EQ(cut->face.boundaries().size(), 2u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(cut->face.boundaries()[1].at(k).id(), hole.at(k).id());
      EXPECT_EQ(cut->face.boundaries()[1].at(k).orientation(), hole.at(k).orientation());
    }
    // Its own surface block; the input face is as it was.
    EXPECT_FALSE(cut->face.surface_handle().same_as(face.surface_handle()));
    EXPECT_EQ(cut->face.surface(), face.surface());
    EXPECT_EQ(walked(face)[reversed ? 3 : 0].id(), box.edge(4, 5).id());
  }
}

// A triangle p → q → r whose edge r → p is A and q → r is B, for the back
// search that runs parallel to B.
struct Triangle {
  // Members are initialised in declaration order: vertices must precede the edges built on them,
  // and the edges must precede the face.
  Vertex p{{0, 0, 1}}, q{{2, 0, 1}}, r{{0, 2, 1}};
  Edge f{p, q, rational_line({0, 0, 1}, {2, 0, 1})};
  Edge b{q, r, rational_line({2, 0, 1}, {0, 2, 1})};
  Edge a{r, p, rational_line({0, 2, 1}, {0, 0, 1})};
  Face face = Face::new_unchecked({Wire{f, b, a}},
                                  SharedSurface(plane_patch({0, 0, 1}, {2, 0, 0}, {0, 2, 0})));
};

// A loop of the straight edge p → q and the arch q → p above it.
struct Arch {
  Vertex p{{0, 0, 1}}, q{{2, 0, 1}};
  Edge f{p, q, rational_line({0, 0, 1}, {2, 0, 1})};
  // With all weights 1 this is a parabola, y = 8t(1 − t), peaking at y = 2. A rail at y = 0.5
  // crosses it near x = 1.87 and x = 0.13, and in a loop of two edges it is the neighbour of f on
  // both sides.
  Edge g{q, p, RationalCurve(KnotVec::bezier_knots(2), {{2, 0, 1, 1}, {1, 4, 1, 1}, {0, 0, 1, 1}})};
  Face face = Face::new_unchecked({Wire{f, g}},
                                  SharedSurface(plane_patch({0, 0, 1}, {2, 0, 0}, {0, 2, 0})));
};

std::string captured_debug_line(const Face& face, const RationalCurve& c, EdgeId id) {
  ::testing::internal::CaptureStderr();
  const auto cut = cut_face_by_bezier(face, c, id);
  std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(cut) << text;
  return text;
}

TEST(CutFaceByBezier, EachFailureWritesItsDebugLineOnlyWhenAsked) {
  const TestBox box(2, 4, 1);
  const Face& top = box.faces[TestBox::kTop];
  const Triangle triangle;
  const Arch arch;
  const std::string prefix = "debug cut_face_by_bezier: ";
  // The Newton searches land within an ulp or two of the exact meeting
  // parameters; the plain form shows every digit.
  struct Case {
    std::string name;
    const Face& face;
    RationalCurve c;
    EdgeId id;
    std::string line;
  };
  // The rail at y = −0.5 misses the end of the side x = 0 by half a unit; on a curve from y = 0 to
  // y = 4 that is t = −0.5 / 4 = −0.125, although the trace prints the end points in walk order.
  // In the triangle, x + y = 1 meets A at (0, 1) but is parallel to B on x + y = 2. The tilted
  // rail crosses x = 0 at y = 0.5, inside A, and x = 2 at y = −0.5, beyond B.
  const Case cases[] = {
      {"edge not in the face", top, rational_line({-1, 0.5, 1}, {3, 0.5, 1}), box.edge(0, 1).id(),
       "adjacent edges not found for " + edge_id_text(box.edge(0, 1).id())},
      {"parallel to A", top, rational_line({0.5, -1, 1}, {0.5, 4, 1}), box.edge(4, 5).id(),
       "front closest-parameter search failed (hint=(0.2, 0.0))"},
      {"meets A beyond its end", top, rational_line({-1, -0.5, 1}, {3, -0.5, 1}),
       box.edge(4, 5).id(),
       "front edge cut failed at t=-0.125 (edge range (0.0, 1.0)); t0=0.25000000000000006 "
       "rail=(Point3 [0.0, "
       "-0.5, 1.0])..(Point3 [3.0, -0.5, 1.0]) edge=(Point3 [0.0, 4.0, 1.0])..(Point3 [0.0, "
       "0.0, 1.0])"},
      {"parallel to B", triangle.face, rational_line({1.5, -0.5, 1}, {-0.5, 1.5, 1}),
       triangle.f.id(),
       "back closest-parameter search failed (hint=(0.8, 0.8)); rail=(Point3 [0.0, 1.0, "
       "1.0])..(Point3 [-0.5, 1.5, 1.0]) edge=(Point3 [2.0, 0.0, 1.0])..(Point3 [0.0, 2.0, "
       "1.0])"},
      {"meets B beyond its end", top, rational_line({-1, 1, 1}, {3, -1, 1}), box.edge(4, 5).id(),
       "back edge cut failed at t=-0.12500000000000003 (edge range (0.0, 1.0))"},
      {"two-edge wire", arch.face, rational_line({-1, 0.5, 1}, {3, 0.5, 1}), arch.f.id(),
       "rebuilt boundary rejected: This wire is not closed."},
  };
  ::unsetenv("MT_FILLET_DEBUG");
  // Both passes run in one process, so the variable has to be looked up at each cut; a remembered
  // answer would keep the second pass silent.
  for (const Case& c : cases) EXPECT_EQ(captured_debug_line(c.face, c.c, c.id), "") << c.name;
  ::setenv("MT_FILLET_DEBUG", "", 1);
  for (const Case& c : cases)
    EXPECT_EQ(captured_debug_line(c.face, c.c, c.id), prefix + c.line + "\n") << c.name;
  ::unsetenv("MT_FILLET_DEBUG");
}

TEST(CreatePcurveEdge, JoinsVerticesThatLieOnTheSurface) {
  // The patch maps (u, v) to (2u, 3v, 0), which puts (1, 1.5, 0) at (0.5, 0.5). The vertex off the
  // surface shares that x and y, so only its height can get it refused.
  const NurbsSurface plane = plane_patch({0, 0, 0}, {2, 0, 0}, {0, 3, 0});
  const Vertex origin({0, 0, 0}), corner({2, 0, 0}), inside({1, 1.5, 0}), off({1, 1.5, 2e-6});
  struct Case {
    std::string name;
    const Vertex& back;
    Point2 hint;
    std::optional<Point2> uv;
  };
  const Case cases[] = {
      {"neighbouring corner", corner, {1, 0}, Point2{1, 0}},
      {"inside", inside, {0, 0}, Point2{0.5, 0.5}},
      {"2e-6 off the surface", off, {0.5, 0.5}, std::nullopt},
      {"the same vertex", origin, {0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto edge = create_pcurve_edge(origin, {0, 0}, c.back, c.hint, plane);
    ASSERT_EQ(edge.has_value(), c.uv.has_value()) << c.name;
    if (!edge) continue;
    EXPECT_TRUE(edge->orientation());
    EXPECT_EQ(edge->front().id(), origin.id());
    EXPECT_EQ(edge->back().id(), c.back.id());
    // std::get_if returns a pointer into its argument, so the curve needs a local that outlives
    // the pointer.
    const FilletCurve copy = edge->curve();
    const auto* curve = std::get_if<ParameterCurve>(&copy.kind);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->p0, (Point2{0, 0}));
    EXPECT_NEAR(curve->p1.x, c.uv->x, 1e-12);
    EXPECT_NEAR(curve->p1.y, c.uv->y, 1e-12);
    EXPECT_EQ(curve->surface, plane);
  }
}

}  // namespace
}  // namespace vantorel::kernel::fillet
