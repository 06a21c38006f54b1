/*
 * Checks edge selection on bodies built by the real kernel: a box, cylinders and a filleted box. A
 * table runs selectors against hand-checked ids or exact error texts, and two further tests cover
 * the radius tolerance and the edges a fillet creates. The expected ids depend on the order in
 * which the kernel lists edges, so a change of that order shows up here even if the selection code
 * is untouched.
 */
#include "core/regen/selectors/edge_selector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regen/selectors/testing/selector_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::box_body;
using testing::cylinder_body;
using testing::ListedBody;
using testing::ops;
using Ids = std::vector<std::uint32_t>;
using part::AxisName;
using part::BoundsFilter;
using part::EdgeKind;
using part::EdgeSelector;
using part::ExprPoint3;

// Box 10 × 20 × 30 from the origin. Its edges as the kernel lists them:
// 0 to 3 round the bottom, 4, 6, 7 and 9 vertical, 5, 8, 10 and 11 round
// the top.
const ListedBody& block() {
  // Built on the first call and shared by the tests after it, so it must stay unchanged.
  static const ListedBody body = box_body({0, 0, 0}, {10, 20, 30});
  return body;
}
// Radius 3, height 10: arcs 0 to 3 at the bottom and 5, 8, 10, 11 at the
// top, and the four straight seams 4, 6, 7, 9 between the quarters.
const ListedBody& split_cylinder() {
  static const ListedBody body = cylinder_body({0, 0, 0}, {0, 0, 1}, 3, 10);
  return body;
}

// Builds a selector in one expression: each setter changes the held selector and returns the same
// object for chaining, and the conversion at the end hands out a copy. Fields not set keep the
// selector's defaults, which lets a case name just what it is about.
struct Sel {
  EdgeSelector s;
  Sel& all(bool v) { s.all = v; return *this; }
  Sel& parallel(AxisName v) { s.parallel = v; return *this; }
  Sel& type(EdgeKind v) { s.type = v; return *this; }
  Sel& plane(BoundsFilter v) { s.plane = v; return *this; }
  Sel& radius(part::Expr v) { s.radius = std::move(v); return *this; }
  Sel& near(std::vector<ExprPoint3> v) { s.near = std::move(v); return *this; }
  Sel& ids(Ids v) { s.ids = std::move(v); return *this; }
  operator EdgeSelector() const { return s; }  // NOLINT: implicit on purpose
};

ExprPoint3 at(double x, double y, double z) { return {x, y, z}; }

// Binds the parameter r to 3, so a radius given as "r" selects the arcs of the split cylinder.
// Other names, such as q, are unknown and serve the error cases.
base::Result<Ids, std::string> resolve(const EdgeSelector& s, const ListedBody& b) {
  part::ParameterScope scope;
  scope.values["r"] = 3.0;
  return resolve_edge_selector(s, b.edges, b.box, scope);
}

// One table row. A non-empty `error` means the call has to fail with exactly that text, and `ids`
// is then not looked at. `body` is a function, so the kernel body is made when a row first needs
// it.
struct Case {
  const char* name;
  EdgeSelector selector;
  const ListedBody& (*body)();
  Ids ids;
  std::string error;
};

// In "near points and ids" both points pick edge 0, the ids then add 7 and name 0 again, and the
// answer is 0, 7 without repeats. In "a line never matches a radius" the eight arcs pass the
// filter, but id 4 is a straight seam, so nothing is left and the message still counts 8.
TEST(ResolveEdgeSelector, PicksTheHandCheckedEdgesOfRealBodies) {
  const std::string empty = "empty edge selector: give at least one of all, parallel, type, plane, radius, near, ids";
  const Case cases[] = {
      {"all", Sel().all(true), block, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ""},
      {"vertical edges", Sel().parallel(AxisName::kZ), block, {4, 6, 7, 9}, ""},
      {"straight edges of the top", Sel().type(EdgeKind::kLine).plane(BoundsFilter::kMaxZ), block, {5, 8, 10, 11}, ""},
      {"edges on the min_x side", Sel().plane(BoundsFilter::kMinX), block, {0, 6, 9, 11}, ""},
      {"all with a near point", Sel().all(true).near({at(-1, 5, -1)}), block, {0}, ""},
      {"near points and ids", Sel().near({at(-1, 5, -1), at(-1, 5, -1)}).ids({7, 0}), block, {0, 7}, ""},
      {"near at a corner ties to the first listed", Sel().near({at(0, 0, 0)}), block, {0}, ""},
      {"circles of a parameter's radius", Sel().type(EdgeKind::kCircle).radius("r"), split_cylinder, {0, 1, 2, 3, 5, 8, 10, 11}, ""},
      {"a circle is never parallel", Sel().parallel(AxisName::kZ), split_cylinder, {4, 6, 7, 9}, ""},
      {"a line never matches a radius", Sel().radius(3).ids({4}), split_cylinder, {}, "edge selector matched no edges (body has 12 edges, 8 pass the filters)"},
      {"top arcs", Sel().radius(3).plane(BoundsFilter::kMaxZ), split_cylinder, {5, 8, 10, 11}, ""},
      {"no circles on a box", Sel().type(EdgeKind::kCircle), block, {}, "edge selector matched no edges (body has 12 edges, 0 pass the filters)"},
      {"a straight edge's id under type circle", Sel().type(EdgeKind::kCircle).ids({3}), block, {}, "edge selector matched no edges (body has 12 edges, 0 pass the filters)"},
      {"nothing", Sel(), block, {}, empty},
      {"all false alone", Sel().all(false), block, {}, empty},
      {"empty pick lists", Sel().near({}).ids({}), block, {}, empty},
      {"unknown id", Sel().ids({99}), block, {}, "edge id 99 does not exist (body has 12 edges)"},
      {"near fails with its index", Sel().near({at(0, 0, 0), ExprPoint3{0, 0, part::Expr("q")}}), block, {}, "edges.near[1]: in expression \"q\": unknown name 'q'"},
      {"radius fails", Sel().radius("1/0"), split_cylinder, {}, "edges.radius: in expression \"1/0\": division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = resolve(c.selector, c.body());
    if (!c.error.empty()) {
      // Asserted, since reading the error of a successful result on the next line would be
      // invalid.
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, c.ids);
    }
  }
}

// The selector asks for 3 while the cylinder varies: 3.009 is off by 0.009 and kept, 3.011 is off
// by 0.011 and dropped.
TEST(ResolveEdgeSelector, RadiusHoldsToAHundredthOfAMillimetre) {
  const struct {
    double radius;
    bool kept;
  } cases[] = {{2.995, true}, {3.009, true}, {3.011, false}, {3.02, false}, {2.98, false}};
  // (A kernel radius of exactly 3.01 sits on the limit, where the last bit
  // of the kernel's arithmetic decides.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const ListedBody body = cylinder_body({0, 0, 0}, {0, 0, 1}, c.radius, 10);
    auto got = resolve(Sel().type(EdgeKind::kCircle).radius(3), body);
    // With no arc in tolerance the selector gives an error rather than an empty list, so having a
    // value is the same as being kept.
    EXPECT_EQ(got.has_value(), c.kept);
    if (got) {
      // Four quarter arcs at each end of the cylinder.
      EXPECT_EQ(got->size(), 8u);
    }
  }
}

// Edge 0 runs along y at x = 0, z = 0, so rounding it puts one curved edge at y = 0 and another at
// y = 20.
TEST(ResolveEdgeSelector, FilletedEdgesAreFreeCurvesAtTheirEnds) {
  // Rounding the box's bottom left edge leaves two new curved end edges.
  const ListedBody& b = block();
  const ListedBody rounded = testing::list_body(
      ops().fillet(b.shape, Ids{0}, 2.0, kernel::api::EdgeBlend::Fillet).value());
  Ids curves;
  // Either kind is accepted, so the test does not depend on how the kernel classifies the ends of
  // the round.
  for (const auto& e : rounded.edges)
    if (e.kind == kernel::api::EdgeKind::Curve || e.kind == kernel::api::EdgeKind::Circle) curves.push_back(e.index);
  ASSERT_EQ(curves.size(), 2u);
  auto not_lines = resolve(Sel().type(EdgeKind::kLine), rounded);
  ASSERT_TRUE(not_lines.has_value());
  // Holds only if every edge other than the two curved ones is listed as a line.
  EXPECT_EQ(not_lines->size(), rounded.edges.size() - 2);
  // The one nearest to a point by the front end of the round.
  auto front = resolve(Sel().near({at(0.5, -1, 0.5)}), rounded);
  ASSERT_TRUE(front.has_value());
  ASSERT_EQ(front->size(), 1u);
  // Uses the returned id as a position in the listing, which relies on ids being numbered in list
  // order.
  const auto& picked = rounded.edges.at(front->front());
  EXPECT_NE(picked.kind, kernel::api::EdgeKind::Line);
  // The start at y = 0 tells the front curve from the one at y = 20.
  EXPECT_NEAR(picked.start.y, 0.0, 1e-9);
}

}  // namespace
}  // namespace vantorel::core::regen
