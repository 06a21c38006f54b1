/*
 * Checks edge blending on two levels: whole calls of evaluate_edge_blend, on real solids or with a
 * kernel that refuses on demand, and direct calls of tangent_chain_extension and edge_end_tangent
 * on hand-made edges. resolve_for_test is passed in as the selector resolver and also finds the
 * ids that the messages should contain. Call counts and recorded edge lists show which attempts
 * were made. Hand-made edges for the chain tests need both end points and samples, because joints
 * are found from the former and directions from the latter.
 */
#include "core/regen/features/edge_blend.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using kernel::api::EdgeKind;
using kernel::api::ListedEdge;
using testing::RegenFixture;

constexpr double kPi = std::numbers::pi;

// A small stand-in for the part's edge selectors: ids, lines parallel to an
// axis, edge kinds, or everything; an empty match is refused.
base::Result<EdgeIdList, std::string> resolve_for_test(const part::EdgeSelector& selector,
                                                       const std::vector<ListedEdge>& listing,
                                                       const kernel::api::BoundingBox&,
                                                       const part::ParameterScope&) {
  EdgeIdList out;
  for (const auto& e : listing) {
    // The criteria below overwrite this flag instead of combining, so with several set the last
    // one tested wins; the selectors here set one each.
    bool keep = selector.all.value_or(false);
    if (selector.ids)
      keep = std::find(selector.ids->begin(), selector.ids->end(), e.index) != selector.ids->end();
    if (selector.parallel)
      keep = e.kind == EdgeKind::Line && e.direction &&
             std::abs((*e.direction)[static_cast<std::size_t>(*selector.parallel)]) > 0.999;
    // Compares the two enums by number, so both have to list the edge kinds in the same order.
    if (selector.type) keep = static_cast<int>(e.kind) == static_cast<int>(*selector.type);
    if (keep) out.push_back(e.index);
  }
  if (out.empty()) return base::Err(std::string("no edge matches the selector"));
  // evaluate_edge_blend compares the selection with a sorted list to see whether it grew, so a
  // resolver must return ascending ids.
  std::sort(out.begin(), out.end());
  return out;
}

part::EdgeSelector selector_from(std::string_view text) {
  return base::json::from_text<part::EdgeSelector>(text).value();
}

// The constructor uses EXPECT because a fatal ASSERT needs a function that returns void, which a
// constructor is not.
struct BlendFixture : RegenFixture {
  // A 20 × 10 × 5 block as body b0.
  BlendFixture() { EXPECT_EQ(apply(R"({"type":"box","size":[20,10,5]})"), ""); }
  base::Result<std::string, std::string> blend(std::string_view selector, part::Expr size,
                                               bool chamfer = false, bool curvature = false) {
    return evaluate_edge_blend(*context, selector_from(selector), size, std::nullopt, chamfer,
                               curvature, resolve_for_test);
  }
  // Reads the body as it is at the time of the call, so tests fetch these ids before blending
  // replaces the solid.
  EdgeIdList vertical_edges() {
    return resolve_for_test(selector_from(R"({"parallel":"Z"})"),
                            kernel.edge_listing(context->bodies[0].body).value(), {}, scope)
        .value();
  }
};

TEST(EdgeBlend, FilletAndChamferOfFourVerticalEdgesRemoveTheirHandComputedVolume) {
  // A fillet of radius r leaves a quarter circle in each r × r corner, so four corners lose (4 -
  // π) · r² of area: about 1.931 for r = 1.5, or 9.66 over height 5, leaving 990.34. A chamfer
  // cuts a triangle of r² / 2 per corner: 4.5 in all, or 22.5 over the height, leaving 977.5.
  struct Case {
    bool chamfer;
    double size;
    double volume;
    const char* verb;
  } cases[] = {
      {false, 1.5, 1000 - (4 - kPi) * 1.5 * 1.5 * 5, "filleted"},
      {true, 1.5, 1000 - 2 * 1.5 * 1.5 * 5, "chamfered"},
  };
  for (const auto& c : cases) {
    BlendFixture fx;
    const EdgeIdList ids = fx.vertical_edges();
    ASSERT_EQ(ids.size(), 4u);
    auto done = fx.blend(R"({"parallel":"Z"})", c.size, c.chamfer);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done.value(), std::string(c.verb) + " 4 edge(s): " + format_id_list(ids));
    // The tolerance is about 2 mm³, well below the 9.66 that the fillet removes, so an untouched
    // block would fail.
    EXPECT_NEAR(fx.body_volume(0), c.volume, 2e-3 * c.volume) << c.verb;
    EXPECT_EQ(fx.kernel.count("fillet"), 1);
  }
}

TEST(EdgeBlend, SizesMustBePositiveAndABodyMustExist) {
  BlendFixture fx;
  EXPECT_EQ(fx.blend(R"({"all":true})", 0).error(), "radius must be > 0 (got 0)");
  EXPECT_EQ(fx.blend(R"({"all":true})", -1, true).error(), "distance must be > 0 (got -1)");
  // A size can be an expression; its evaluation error comes back with the field name in front.
  EXPECT_EQ(fx.blend(R"({"all":true})", "r").error(), "radius: in expression \"r\": unknown name 'r'");
  // A fixture without bodies and a valid size, so the call gets past the size check and fails on
  // the target.
  RegenFixture empty;
  auto none = evaluate_edge_blend(*empty.context, selector_from(R"({"all":true})"), 1, std::nullopt,
                                  true, false, resolve_for_test);
  EXPECT_EQ(none.error(), "chamfer needs an existing body; create one first (operation \"new\")");
  EXPECT_EQ(fx.kernel.count("fillet"), 0);
}

// Splits the cylinder's edges by their smooth flag. Both lists keep listing order, which the
// expected texts below need to be ascending.
struct CylinderFixture : RegenFixture {
  CylinderFixture() {
    EXPECT_EQ(apply(R"({"type":"cylinder","radius":5,"height":10})"), "");
    for (const auto& e : kernel.edge_listing(context->bodies[0].body).value())
      (e.smooth ? seams : sharp).push_back(e.index);
  }
  EdgeIdList seams, sharp;
};

TEST(EdgeBlend, SmoothSeamsAreRefusedByIdAndSkippedOtherwise) {
  CylinderFixture fx;
  // The seam tests need a smooth edge, and whether a cylinder has one depends on the kernel.
  if (fx.seams.empty()) GTEST_SKIP() << "this kernel's cylinder has no seam edge";
  const std::string verb = "chamfered";
  const std::string ids = "{\"ids\":[" + std::to_string(fx.seams[0]) + "]}";
  auto by_id = evaluate_edge_blend(*fx.context, selector_from(ids), 1, std::nullopt, true, false,
                                   resolve_for_test);
  EXPECT_EQ(by_id.error(), "edge(s) [" + std::to_string(fx.seams[0]) +
                               "] are tangent-continuous (e.g. cylinder seams) and cannot be "
                               "chamfered; pick the sharp edges instead");

  // The straight edge of a cylinder is its seam, and the rims are circles. The selector therefore
  // matches on the full listing and finds nothing among the sharp edges.
  auto only_seams = evaluate_edge_blend(*fx.context, selector_from(R"({"type":"line"})"), 1,
                                        std::nullopt, false, false, resolve_for_test);
  EXPECT_EQ(only_seams.error(), "the edge selector matched only tangent-continuous edges " +
                                    format_id_list(fx.seams) +
                                    " (e.g. cylinder seams), which cannot be filleted");
  // Both refusals come before any blend is asked for.
  EXPECT_EQ(fx.kernel.count("fillet"), 0);

  // This comes last because it succeeds and replaces the body, after which the ids gathered by the
  // fixture would no longer describe it.
  auto all = evaluate_edge_blend(*fx.context, selector_from(R"({"all":true})"), 1, std::nullopt,
                                 true, false, resolve_for_test);
  ASSERT_TRUE(all.has_value()) << all.error();
  EXPECT_EQ(all.value(), "chamfered " + std::to_string(fx.sharp.size()) +
                             " edge(s): " + format_id_list(fx.sharp) + "; skipped " +
                             std::to_string(fx.seams.size()) +
                             " tangent-continuous edge(s) (smooth seams cannot be blended)");
}

// The points must differ, since the direction is divided by their distance. Two samples are enough
// for a direction at either end.
ListedEdge line_edge(std::uint32_t id, Point3 a, Point3 b) {
  ListedEdge e;
  e.index = id;
  e.kind = EdgeKind::Line;
  e.start = a;
  e.end = b;
  e.samples = {a, b};
  const double length = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
  e.direction = Vector3((b.x - a.x) / length, (b.y - a.y) / length, (b.z - a.z) / length);
  return e;
}

// The first blend call fails; the second fails too unless `second_passes`.
// With `listing` set, edge listings answer it.
class RefusingBlendKernel : public testing::CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  bool second_passes = true;
  std::optional<std::vector<ListedEdge>> listing;
  // Every requested selection in call order; mutable because fillet() is const.
  mutable std::vector<EdgeIdList> asked;
  kernel::api::KernelResult<ShapeHandle> fillet(const ShapeHandle&, kernel::api::EdgeIds edges,
                                                double, kernel::api::EdgeBlend) const override {
    // Recorded before the decision below, so the size is the number of the current attempt,
    // starting at 1.
    asked.emplace_back(edges.begin(), edges.end());
    if (asked.size() == 1 || !second_passes)
      return base::Err(kernel::api::KernelError::invalid("attempt " + std::to_string(asked.size()))
                           .with_message("hint"));
    // A unit cube stands for the blended solid: the callers look at whether the body was replaced,
    // not at its geometry.
    return kernel.box({0, 0, 0}, {1, 1, 1});
  }
  kernel::api::KernelResult<std::vector<ListedEdge>> edge_listing(
      const ShapeHandle& body) const override {
    // A made-up listing replaces that of the real solid, so a test can choose its joints freely.
    if (listing) return *listing;
    return CountingKernel::edge_listing(body);
  }
  const KernelOperations& kernel = *testing::real_kernel().operations();
};

TEST(EdgeBlend, ARefusedBlendIsRetriedAlongTheWholeTangentChain) {
  for (const bool second_passes : {true, false}) {
    RefusingBlendKernel kernel(*testing::real_kernel().operations());
    kernel.second_passes = second_passes;
    // Three collinear edges: one chain through two unbranched joints.
    kernel.listing = {line_edge(4, {0, 0, 0}, {1, 0, 0}), line_edge(7, {1, 0, 0}, {2, 0, 0}),
                      line_edge(9, {2, 0, 0}, {3, 0, 0})};
    part::PartDocument document;
    part::ParameterScope scope;
    RegenContext ctx(kernel, document, scope);
    // A real solid is still needed, as evaluate_edge_blend asks for its bounding box.
    const ShapeHandle body = kernel.box({0, 0, 0}, {3, 1, 1}).value();
    ctx.bodies.push_back({"b0", "Body 1", body});
    auto out = evaluate_edge_blend(ctx, selector_from(R"({"ids":[7]})"), 0.5, std::nullopt, false,
                                   false, resolve_for_test);
    ASSERT_EQ(kernel.asked.size(), 2u);
    // The first attempt uses the selection as given; the chain comes in only after that refusal.
    EXPECT_EQ(kernel.asked[0], EdgeIdList{7});
    EXPECT_EQ(kernel.asked[1], (EdgeIdList{4, 7, 9}));
    if (second_passes) {
      EXPECT_EQ(out.value(),
                "filleted 3 edge(s): [4, 7, 9] (selection [7] extended along its tangent chain: a "
                "blend cannot stop where the edge continues tangentially)");
      EXPECT_FALSE(ctx.bodies[0].body.same_shape(body));
    } else {
      // Each kernel error carries its own "(hint)", so the text shows that both refusals were kept
      // whole.
      EXPECT_EQ(out.error(),
                "attempt 1 (hint) (also tried the whole tangent chain [4, 7, 9]: attempt 2 (hint))");
      EXPECT_TRUE(ctx.bodies[0].body.same_shape(body));
    }
  }
}

TEST(EdgeBlend, ARefusalThatCannotGrowIsTheKernelsOwn) {
  RefusingBlendKernel kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  ctx.bodies.push_back({"b0", "Body 1", kernel.box({0, 0, 0}, {2, 2, 2}).value()});
  // All edges of the box are selected already, so the chain has nothing to add and the kernel is
  // asked once.
  auto out = evaluate_edge_blend(ctx, selector_from(R"({"all":true})"), 0.5, std::nullopt, false,
                                 false, resolve_for_test);
  EXPECT_EQ(out.error(), "attempt 1 (hint)");
  EXPECT_EQ(kernel.asked.size(), 1u);
}

TEST(EdgeBlend, TheCurvatureProfileSaysSoInItsSummary) {
  BlendFixture fx;
  const EdgeIdList vertical = fx.vertical_edges();
  auto done = fx.blend(R"({"parallel":"Z"})", 1, false, true);
  ASSERT_TRUE(done.has_value()) << done.error();
  // A prefix check, because warnings from the kernel may follow the profile note.
  EXPECT_EQ(done.value().rfind("filleted 4 edge(s): " + format_id_list(vertical) +
                                   "; curvature-continuous (G2) profile",
                               0),
            0u)
      << done.value();
  // The curvature profile has its own kernel call, which replaces the ordinary fillet instead of
  // following it.
  EXPECT_EQ(fx.kernel.count("curvature_continuous_fillet"), 1);
  EXPECT_EQ(fx.kernel.count("fillet"), 0);
}

TEST(TangentChainExtension, GrowsThroughUnbranchedJointsOnly) {
  const std::vector<ListedEdge> chain = {
      line_edge(0, {0, 0, 0}, {1, 0, 0}),
      line_edge(1, {2, 0, 0}, {1, 0, 0}),  // drawn backwards, still continuing 0
      line_edge(2, {2, 0, 0}, {2, 1, 0}),  // a corner
  };
  // At x = 1 edge 0 leaves its end along -x and edge 1 leaves its end along +x: product -1, so
  // they continue. At x = 2 edge 2 leaves along +y, product 0, and the chain stops.
  EXPECT_EQ(tangent_chain_extension({0}, chain), (EdgeIdList{0, 1}));
  EXPECT_EQ(tangent_chain_extension({2}, chain), (EdgeIdList{2}));

  auto branching = chain;
  branching.push_back(line_edge(3, {1, 0, 0}, {3, 0, 0}));  // a second continuation at x = 1
  // Edges 1 and 3 both continue edge 0 at x = 1; with two candidates neither is taken.
  EXPECT_EQ(tangent_chain_extension({0}, branching), (EdgeIdList{0}));

  auto seam = chain;
  seam[1].smooth = true;  // smooth edges are never candidates
  EXPECT_EQ(tangent_chain_extension({0}, seam), (EdgeIdList{0}));
}

TEST(EdgeEndTangent, LeavesEachEndAlongTheEdge) {
  const ListedEdge l = line_edge(0, {0, 0, 0}, {2, 0, 0});
  EXPECT_EQ(edge_end_tangent(l, EdgeEnd::kStart)->first, Vector3(1, 0, 0));
  // Directions point away from the chosen end into the edge, so the far end of an edge along +x
  // gives -x.
  EXPECT_EQ(edge_end_tangent(l, EdgeEnd::kEnd)->first, Vector3(-1, 0, 0));
  // The expected value is 0.5° in radians, the tolerance for exact directions.
  EXPECT_DOUBLE_EQ(edge_end_tangent(l, EdgeEnd::kEnd)->second, 0.008726646259971648);

  // Sets no start or end point: the tangent is read from the samples, the center and the axis.
  ListedEdge arc;
  arc.kind = EdgeKind::Circle;
  arc.center = Point3(0, 0, 0);
  arc.axis = Vector3(0, 0, 1);
  arc.samples = {{1, 0, 0}, {0.7071, 0.7071, 0}, {0, 1, 0}};
  const auto start = edge_end_tangent(arc, EdgeEnd::kStart);
  EXPECT_NEAR(start->first.y, 1, 1e-15);
  // Here axis × radius gives (-1, 0, 0), against the way into the arc, so this checks that the
  // chord flips the sign.
  const auto end = edge_end_tangent(arc, EdgeEnd::kEnd);
  EXPECT_NEAR(end->first.x, 1, 1e-15);

  ListedEdge curve;
  // The chords (1, 0, 0) and (1, 1, 0) differ by 45°, so τ is 0.75 · π / 4 plus 0.5°, about 0.598
  // radians; the direction is the first chord itself.
  curve.samples = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
  const auto bent = edge_end_tangent(curve, EdgeEnd::kStart);
  EXPECT_EQ(bent->first, Vector3(1, 0, 0));
  EXPECT_NEAR(bent->second, 0.75 * kPi / 4 + 0.008726646259971648, 1e-15);

  // A single sample has no neighbour to give a direction. Adding a second at the same place passes
  // the count check and then fails on the zero step.
  ListedEdge point;
  point.samples = {{1, 1, 1}};
  EXPECT_FALSE(edge_end_tangent(point, EdgeEnd::kStart).has_value());
  point.samples.push_back({1, 1, 1});
  EXPECT_FALSE(edge_end_tangent(point, EdgeEnd::kEnd).has_value());
}

}  // namespace
}  // namespace vantorel::core::regen
