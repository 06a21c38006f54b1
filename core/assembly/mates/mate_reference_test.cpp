/*
 * Checks how a mate's reference is narrowed to one body of a component, then to faces of that
 * body, along with the expression, distance and measurement helpers this rests on. Where just the
 * position matters, the bodies carry bounds and nothing else; tests that classify or measure faces
 * use bodies which the test kernel has built and written out as text. Points may mix numbers and
 * expression text, evaluated in one shared scope. Most refusals are compared as whole sentences,
 * so rewording a message in the resolver breaks these tests.
 */
#include "core/assembly/mates/mate_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "core/assembly/mates/mate_geometry.hpp"
#include "core/assembly/mates/testing/mates_test_support.hpp"

namespace vantorel::core::assembly {
namespace {

using testing::box_component_body;
using testing::mesh_only_body;
using Ids = std::vector<std::uint32_t>;

// The literal name matters: the refusals expected below quote it, and ref_with puts the same name
// into its references.
LoadedComponent bracket(std::vector<ComponentBody> bodies) {
  return LoadedComponent{"bracket", std::move(bodies), ComponentBodyChoice::kNearestToReference};
}

// Built once, on the first call, and shared by the tests. With x at 5.5, the point {"x", 5, 5}
// falls on the box from 5 to 6, and "x * 2" gives 11.
const part::ParameterScope& scope() {
  static const part::ParameterScope s = [] {
    part::ParameterScope p;
    p.values["x"] = 5.5;
    return p;
  }();
  return s;
}

TEST(FindComponentBody, ById_FirstBody_AndTheMessages) {
  const LoadedComponent two = bracket({mesh_only_body("b1", {0, 0, 0}, {1, 1, 1}), mesh_only_body("b2", {0, 0, 0}, {1, 1, 1})});
  const LoadedComponent none = bracket({});
  EXPECT_EQ(find_component_body(two, std::string("b2")).value()->id, "b2");
  EXPECT_EQ(find_component_body(two, std::nullopt).value()->id, "b1");
  EXPECT_EQ(find_component_body(two, std::string("b3")).error(), "'bracket' has no body 'b3' (bodies: b1, b2)");
  // Ids are matched by case, so B1 does not find b1.
  EXPECT_EQ(find_component_body(two, std::string("B1")).error(), "'bracket' has no body 'B1' (bodies: b1, b2)");
  // Asking for an id in an empty component still gives the unknown-id sentence, with an empty
  // list; "has no bodies" is the answer when no id was asked for.
  EXPECT_EQ(find_component_body(none, std::string("b3")).error(), "'bracket' has no body 'b3' (bodies: )");
  EXPECT_EQ(find_component_body(none, std::nullopt).error(), "'bracket' has no bodies");
}

// The component name is filled in before the callback runs, so a callback sets just the fields its
// case is about.
MateRef ref_with(const std::function<void(MateRef&)>& set) {
  MateRef r;
  r.component = "bracket";
  set(r);
  return r;
}

TEST(ResolveMateReference, TheBodyNearestToTheLocatingPoint) {
  const LoadedComponent c = bracket({mesh_only_body("near", {-1, -1, -1}, {1, 1, 1}),
                                     mesh_only_body("far", {5, 5, 5}, {6, 6, 6}),
                                     mesh_only_body("overlap", {-1, -1, -1}, {2, 2, 2})});
  const auto pick = [&](const MateRef& r) { return resolve_mate_reference(c, r, scope()); };
  EXPECT_EQ(pick(ref_with([](MateRef& r) { r.vertex = part::ExprPoint3{0, 0, 0}; })).value()->id, "near");
  // Evaluates to (5.5, 5, 5), which lies on the boundary of the box from 5 to 6 and so at distance
  // zero from it.
  EXPECT_EQ(pick(ref_with([](MateRef& r) { r.vertex = part::ExprPoint3{"x", 5, 5}; })).value()->id, "far");
  // Inside two boxes: the earlier body.
  EXPECT_EQ(pick(ref_with([](MateRef& r) { r.vertex = part::ExprPoint3{0.5, 0.5, 0.5}; })).value()->id, "near");
  // Beyond the first box but inside the third.
  EXPECT_EQ(pick(ref_with([](MateRef& r) { r.vertex = part::ExprPoint3{1.5, 1.5, 1.5}; })).value()->id, "overlap");
  // A face with no near points passes the choice to the edge's first point.
  EXPECT_EQ(pick(ref_with([](MateRef& r) {
              r.face = part::FaceSelector{};
              // This leaves a list that is present but empty, which is not the same as no list.
              // The edge's first point (6, 6, 6) is a corner of "far"; its second would pick
              // "near", so the result also shows that the first point decides.
              r.face->near.emplace();
              r.edge = part::EdgeSelector{};
              r.edge->near = std::vector<part::ExprPoint3>{{6, 6, 6}, {0, 0, 0}};
            })).value()->id,
            "far");
  EXPECT_EQ(pick(ref_with([](MateRef& r) {
              r.face = part::FaceSelector{};
              // Outside all three boxes: 1 above "far", but about 7 from "overlap", the next
              // closest. Distance decides here, not containment.
              r.face->near = std::vector<part::ExprPoint3>{{5.5, 5.5, 7}};
            })).value()->id,
            "far");
  // No locating point: the first body, with nothing evaluated.
  EXPECT_EQ(pick(ref_with([](MateRef& r) { r.face = part::FaceSelector{}; r.face->ids = Ids{3}; })).value()->id, "near");
}

// The component has no bodies, so two refusals are possible each time. The expression's error has
// to win, which fixes the order: evaluate the locating point first, look at the bodies second.
TEST(ResolveMateReference, EvaluationFailsBeforeAnyBodyIsConsidered) {
  const LoadedComponent none = bracket({});
  const MateRef bad = ref_with([](MateRef& r) { r.vertex = part::ExprPoint3{"1/0", 0, 0}; });
  EXPECT_EQ(resolve_mate_reference(none, bad, scope()).error(), "vertex: in expression \"1/0\": division by zero");
  const MateRef bad_face = ref_with([](MateRef& r) {
    r.face = part::FaceSelector{};
    r.face->near = std::vector<part::ExprPoint3>{{0, "q", 0}};
  });
  EXPECT_EQ(resolve_mate_reference(none, bad_face, scope()).error(), "face.near: in expression \"q\": unknown name 'q'");
  const MateRef bad_edge = ref_with([](MateRef& r) {
    r.edge = part::EdgeSelector{};
    r.edge->near = std::vector<part::ExprPoint3>{{0, 0, "q"}};
  });
  EXPECT_EQ(resolve_mate_reference(none, bad_edge, scope()).error(), "edge.near: in expression \"q\": unknown name 'q'");
  const MateRef good = ref_with([](MateRef& r) { r.vertex = part::ExprPoint3{0, 0, 0}; });
  // With a point that evaluates, or with no point at all, the empty body list is what gets
  // reported.
  EXPECT_EQ(resolve_mate_reference(none, good, scope()).error(), "'bracket' has no bodies");
  EXPECT_EQ(resolve_mate_reference(none, ref_with([](MateRef&) {}), scope()).error(), "'bracket' has no bodies");
}

TEST(EvaluateFieldExpr, NamesTheField) {
  auto p = evaluate_field_expr(scope(), part::ExprPoint3{1, "x * 2", -3}, "point");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, (Point3{1, 11, -3}));
  // The field label is the caller's text, placed unchanged in front of the message, so an index
  // such as [2] appears because the caller wrote it.
  EXPECT_EQ(evaluate_field_expr(scope(), part::ExprPoint3{1, 2, "nope"}, "edge.near[2]").error(),
            "edge.near[2]: in expression \"nope\": unknown name 'nope'");
}

// The expected distances can be worked out by hand. For (7, -4, 0) the closest point is corner b
// at (4, 0, 0), an offset of (3, -4, 0) and so 5. For (2, -3, 4) it is (2, 0, 0) on edge ab, an
// offset of (0, -3, 4) and again 5.
TEST(PointTriangleDistance, InteriorCornersEdgesAndDegenerateTriangles) {
  const Point3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
  EXPECT_DOUBLE_EQ(point_triangle_distance(a, b, c, {1, 1, 2}), 2.0);
  EXPECT_DOUBLE_EQ(point_triangle_distance(a, b, c, {1, 1, -2}), 2.0);
  EXPECT_DOUBLE_EQ(point_triangle_distance(a, b, c, {7, -4, 0}), 5.0);              // beyond corner b
  EXPECT_DOUBLE_EQ(point_triangle_distance(a, b, c, {2, -3, 4}), 5.0);              // beside edge ab
  EXPECT_DOUBLE_EQ(point_triangle_distance(c, b, a, {1, 1, 2}), 2.0);               // either winding
  // A triangle without area still has edges: (3, 4, 0) is closest to (3, 0, 0), between the second
  // and third corners. With three equal corners, the distance to that one point is left.
  EXPECT_DOUBLE_EQ(point_triangle_distance(a, {2, 0, 0}, {5, 0, 0}, {3, 4, 0}), 4.0);  // collinear
  EXPECT_DOUBLE_EQ(point_triangle_distance(a, a, a, {0, 3, 4}), 5.0);                // one point
}

TEST(ResolveMateFaceSelector, ClassifiesOnlyWhenTheSelectorNeedsIt) {
  const auto& kernel = testing::test_kernel();
  const ComponentBody cylinder = testing::stored_body("c", testing::ops().cylinder({0, 0, 0}, {0, 0, 1}, 3, 10).value());
  const auto topology = body_topology(kernel, cylinder).value();
  part::FaceSelector walls;
  walls.surface = part::SurfaceKind::kCylinder;
  auto got = resolve_mate_face_selector(kernel, cylinder, topology->faces, walls, scope());
  ASSERT_TRUE(got.has_value()) << got.error();
  // The kernel splits the cylinder's wall into four faces, and a surface selector returns all of
  // them.
  EXPECT_EQ(*got, (Ids{1, 2, 3, 4}));
  // Near points are measured by the kernel on the body.
  part::FaceSelector top;
  // This point is 2 above the top cap at z = 10 and about 3.6 from the rim of the wall's upper
  // edge, so the cap, face 5, is closest.
  top.near = std::vector<part::ExprPoint3>{{0, 0, 12}};
  EXPECT_EQ(resolve_mate_face_selector(kernel, cylinder, topology->faces, top, scope()).value(), Ids{5});

  // Body text the kernel cannot read: an ids-only selector never needs it,
  // a surface selector reports the reader's refusal.
  ComponentBody unreadable = cylinder;
  // A copied body shares its cells with the original. Without new cells, results already kept for
  // the cylinder could answer, and the unreadable text would never be tried.
  unreadable.cells = std::make_shared<ComponentBodyCells>();
  unreadable.body_text = "not a body";
  part::FaceSelector by_id;
  by_id.ids = Ids{2};
  EXPECT_EQ(resolve_mate_face_selector(kernel, unreadable, topology->faces, by_id, scope()).value(), Ids{2});
  EXPECT_FALSE(resolve_mate_face_selector(kernel, unreadable, topology->faces, walls, scope()).has_value());

  // Without body text no classification is passed on.
  ComponentBody mesh_only = mesh_only_body("m", {-3, -3, 0}, {3, 3, 10});
  EXPECT_EQ(resolve_mate_face_selector(kernel, mesh_only, topology->faces, walls, scope()).error(),
            "this geometry kernel cannot classify faces (surface/radius/diameter/concave/axis)");
  // There is no body text to measure here, so the same near point has to be settled from the face
  // records passed in.
  EXPECT_EQ(resolve_mate_face_selector(kernel, mesh_only, topology->faces, top, scope()).value(), Ids{5});
}

TEST(MeasureComponentBodyOnce, MeasuresOnceAndSharesTheRecord) {
  const auto& kernel = testing::test_kernel();
  const ComponentBody box = box_component_body("b", {0, 0, 0}, {10, 20, 30});
  std::vector<std::shared_ptr<const kernel::api::Measurement>> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element, and the vector keeps its size while they run, so the
  // captured references stay valid and no two threads share a slot. The joins below come before
  // the first read.
  for (auto& slot : seen) threads.emplace_back([&] { slot = measure_component_body_once(kernel, box); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->faces.size(), 6u);
  for (const auto& s : seen) EXPECT_EQ(s.get(), seen[0].get());
  // Copies made after the measurement return the same record, compared by address, and not merely
  // an equal one.
  const ComponentBody copy = box;
  EXPECT_EQ(measure_component_body_once(kernel, copy).get(), seen[0].get());

  // No body text, text that cannot be read, and a kernel without operations all end in a null
  // pointer instead of an error, so callers have to test the result.
  EXPECT_EQ(measure_component_body_once(kernel, mesh_only_body("m", {0, 0, 0}, {1, 1, 1})), nullptr);
  ComponentBody unreadable = mesh_only_body("u", {0, 0, 0}, {1, 1, 1});
  unreadable.body_text = "{}";
  EXPECT_EQ(measure_component_body_once(kernel, unreadable), nullptr);
  EXPECT_EQ(measure_component_body_once(testing::KernelWithoutOperations(), box_component_body("x", {0, 0, 0}, {1, 1, 1})),
            nullptr);
}

}  // namespace
}  // namespace vantorel::core::assembly
