/*
 * Checks how model edges become sketch entities, partly on real boxes and cylinders and partly on
 * hand-made edge lists. The fixture holds one box body and a kernel whose edge listing can be
 * replaced or made to fail, so a test can feed shapes and sample counts that are awkward to model.
 * Counting the listings shows when the kernel is asked and when it is not.
 */
#include "core/regen/features/projected_edges.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

namespace api = kernel::api;
using api::ListedEdge;

part::ProjectedRef at(double x, double y, double z, std::optional<std::string> body = std::nullopt) {
  return {{x, y, z}, std::move(body)};
}
// Starts at (0, 0) as a construction entity, so a test can tell a rebuilt position from the old
// one and see that the flag survives.
part::SketchEntity projected_point(std::string id, part::ProjectedRef ref) {
  return part::PointEntity{std::move(id), {0, 0}, true, std::move(ref)};
}

// Answers edge listings with a fixed list (or a failure), counting them.
class ListingKernel : public testing::CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  std::optional<std::vector<ListedEdge>> edges;
  bool fails = false;
  api::KernelResult<std::vector<ListedEdge>> edge_listing(const ShapeHandle& body) const override {
    // Counts only the canned answers; a listing passed on to CountingKernel is left for that class
    // to count.
    if (fails || edges) ++calls["edge_listing"];
    // A failure takes priority over a fixed list, which lets the refusal test switch it on while a
    // list is still set. That test expects the first text, not the hint, as the message.
    if (fails) return base::Err(api::KernelError::invalid("cannot list edges").with_message("hint"));
    if (edges) return *edges;
    return CountingKernel::edge_listing(body);
  }
};

struct ProjectionFixture {
  ProjectionFixture() {
    // The id and the second string differ on purpose of lookup: references find this body as "b1".
    bodies.push_back({"b1", "Body 2", kernel.box({0, 0, 0}, {10, 4, 3}).value()});
  }
  base::Result<std::vector<part::SketchEntity>, std::string> project(
      const std::vector<part::SketchEntity>& entities, const SketchFrame& plane = {}) {
    return project_model_edges(kernel, bodies, plane, entities);
  }
  ListingKernel kernel{*testing::real_kernel().operations()};
  std::vector<BodyEntry> bodies;
};

TEST(ProjectModelEdges, WithoutProjectedEntitiesCopiesAndAsksNothing) {
  ProjectionFixture fx;
  const std::vector<part::SketchEntity> plain = {testing::line("l", 0, 0, 1, 1),
                                                 testing::circle("c", 0, 0, 2)};
  EXPECT_EQ(fx.project(plain).value(), plain);
  EXPECT_EQ(fx.kernel.count("edge_listing"), 0);
}

// One reference leaves out the body and the other names "b1"; both reach the only body, so a
// single listing must serve them.
TEST(ProjectModelEdges, LinesBecomeLinesOrPointsAndKeepTheirReference) {
  ProjectionFixture fx;
  const std::vector<part::SketchEntity> sketch = {
      projected_point("top", at(5, 0, 3)),                // the top front edge, along X
      projected_point("post", at(10, 4, 1.5, "b1")),      // a vertical edge: a point in XY
      testing::line("free", 0, 0, 1, 0),
  };
  auto out = fx.project(sketch);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(fx.kernel.count("edge_listing"), 1) << "one listing per body per call";
  const auto& top = std::get<part::LineEntity>(out.value()[0]);
  EXPECT_EQ(top.id, "top");
  EXPECT_TRUE(top.construction);
  EXPECT_EQ(top.projected, std::optional(at(5, 0, 3)));
  // The direction of the kernel's edge is not fixed by this test, so the two ends are sorted
  // before they are compared.
  const double lo = std::min(top.start[0], top.end[0]), hi = std::max(top.start[0], top.end[0]);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10);
  EXPECT_EQ(top.start[1], 0);
  const auto& post = std::get<part::PointEntity>(out.value()[1]);
  EXPECT_EQ(post.at, (part::SketchPoint{10, 4}));
  EXPECT_EQ(out.value()[2], sketch[2]);
}

TEST(ProjectModelEdges, ArcsParallelToThePlaneStayRoundAndTiltedOnesBecomeSplines) {
  ProjectionFixture fx;
  // The kernel's cylinder rims are quarter arcs; pick the one between
  // (0, 3, 5) and (3, 0, 5) by its middle.
  fx.bodies[0].body = fx.kernel.cylinder({0, 0, 0}, {0, 0, 1}, 3, 5).value();
  // Half way along a quarter arc of radius 3 both coordinates are 3 / sqrt(2), about 2.12.
  const double h = 3 / std::sqrt(2.0);
  auto flat = fx.project({projected_point("rim", at(h, h, 5))});
  ASSERT_TRUE(flat.has_value()) << flat.error();
  const auto& rim = std::get<part::ArcEntity>(flat.value()[0]);
  EXPECT_NEAR(rim.center[0], 0, 1e-12);
  EXPECT_NEAR(rim.center[1], 0, 1e-12);
  EXPECT_NEAR(rim.start[0], 3, 1e-12);  // counter-clockwise from +X to +Y
  EXPECT_NEAR(rim.end[1], 3, 1e-12);

  SketchFrame tilted;  // the XZ plane
  tilted.x_axis = {1, 0, 0};
  tilted.y_axis = {0, 0, 1};
  tilted.normal = {0, -1, 0};
  auto side = fx.project({projected_point("rim", at(h, h, 5))}, tilted);
  ASSERT_TRUE(side.has_value()) << side.error();
  const auto& spline = std::get<part::SplineEntity>(side.value()[0]);
  EXPECT_FALSE(spline.closed);
  EXPECT_GE(spline.points.size(), 4u);
  // In the XZ plane the second sketch coordinate is the model's z, and the rim lies at height 5.
  // The arc is seen edge-on, so all its points sit on one straight line.
  for (const auto& p : spline.points) EXPECT_NEAR(p[1], 5, 1e-9);

  // A whole circle parallel to the plane is a circle of the edge's radius.
  ListedEdge whole;
  // From here on the fixed list replaces the cylinder's own edges. The axis points down to show
  // that a reversed axis still counts as parallel.
  whole.kind = api::EdgeKind::Circle;
  whole.center = Point3(1, 2, 0);
  whole.radius = 4;
  whole.axis = Vector3(0, 0, -1);
  whole.start = whole.end = {5, 2, 0};
  whole.samples = {{5, 2, 0}, {1, 6, 0}, {-3, 2, 0}, {1, -2, 0}, {5, 2, 0}};
  // Full circumference for radius 4, 2 * pi * 4.
  whole.length = 8 * std::acos(-1.0);
  fx.kernel.edges = {whole};
  const auto circle = std::get<part::CircleEntity>(fx.project({projected_point("c", at(5, 2, 0))}).value()[0]);
  EXPECT_EQ(circle.center, (part::SketchPoint{1, 2}));
  EXPECT_EQ(circle.radius, 4);
}

// A quarter of radius 10 from +X to +Y, with length 2 * pi * 10 / 4. The caller supplies the
// samples, so the same ends can describe the short way round or the long one.
ListedEdge arc_edge(std::vector<Point3> samples) {
  ListedEdge e;
  e.kind = api::EdgeKind::Circle;
  e.center = Point3(0, 0, 0);
  e.radius = 10;
  e.axis = Vector3(0, 0, 1);
  e.start = {10, 0, 0};
  e.end = {0, 10, 0};
  e.length = 5 * std::acos(-1.0);
  e.samples = std::move(samples);
  return e;
}

TEST(ProjectModelEdges, OpenArcsRunCounterClockwiseByTheirMiddleSample) {
  struct Case {
    Point3 middle;
    part::SketchPoint start, end;
  } cases[] = {{{7.07, 7.07, 0}, {10, 0}, {0, 10}}, {{-7.07, -7.07, 0}, {0, 10}, {10, 0}}};
  for (const auto& c : cases) {
    ProjectionFixture fx;
    fx.kernel.edges = {arc_edge({{10, 0, 0}, c.middle, {0, 10, 0}})};
    const auto arc = std::get<part::ArcEntity>(fx.project({projected_point("a", at(7, 7, 0))}).value()[0]);
    EXPECT_EQ(arc.center, (part::SketchPoint{0, 0}));
    EXPECT_EQ(arc.start, c.start);
    EXPECT_EQ(arc.end, c.end);
  }
  // Without samples the arc cannot be oriented: it is drawn as a curve, a
  // point at its start since nothing else is known.
  ProjectionFixture fx;
  fx.kernel.edges = {arc_edge({})};
  const auto out = fx.project({projected_point("a", at(7, 7, 0))}).value();
  EXPECT_EQ(std::get<part::PointEntity>(out[0]).at, (part::SketchPoint{10, 0}));
}

TEST(ProjectModelEdges, LongCurvesAreThinnedToAboutFortyPoints) {
  ProjectionFixture fx;
  ListedEdge curve;
  curve.kind = api::EdgeKind::Curve;
  // 400 samples give a step of 10: indices 0 to 390 make 40 points, and the last sample, 399, is
  // added as the 41st.
  for (int i = 0; i < 400; ++i) curve.samples.push_back({i * 0.1, std::sin(i * 0.1), 0});
  curve.start = curve.samples.front();
  curve.end = curve.samples.back();
  curve.length = 50;
  fx.kernel.edges = {curve};
  const auto out = fx.project({projected_point("s", at(1, 1, 0))}).value();
  const auto& spline = std::get<part::SplineEntity>(out[0]);
  EXPECT_EQ(spline.points.size(), 41u);
  EXPECT_FALSE(spline.closed);
  EXPECT_DOUBLE_EQ(spline.points.back()[0], 399 * 0.1);
}

// The setups build on one another, each failure hiding the one before it: an empty listing, then a
// failing kernel, then no bodies at all. The last is refused before the kernel is asked, although
// the kernel is still set to fail. The kernel's own message is the one that comes back without the
// entity's id.
TEST(ProjectModelEdges, RefusalsNameTheEntity) {
  ProjectionFixture fx;
  EXPECT_EQ(fx.project({projected_point("p1", at(0, 0, 0, "b2"))}).error(),
            "projected 'p1': unknown body 'b2'");
  fx.kernel.edges = std::vector<ListedEdge>{};
  EXPECT_EQ(fx.project({projected_point("p1", at(0, 0, 0))}).error(),
            "projected 'p1': the body has no edges");
  fx.kernel.fails = true;
  EXPECT_EQ(fx.project({projected_point("p1", at(0, 0, 0))}).error(), "cannot list edges");
  fx.bodies.clear();
  EXPECT_EQ(fx.project({projected_point("p1", at(0, 0, 0))}).error(),
            "projected 'p1': there is no body to project from");
}

}  // namespace
}  // namespace vantorel::core::regen
