/*
 * Checks the generated dimensions in two ways: on a real plate drilled by the kernel and projected
 * to front and top, and on hand-built views where single edge flags matter. The plate tests mostly
 * compare summary text that holds ids, so the order of generation is part of what they expect. The
 * hand-built tests look only at radii and diameters, because their arcs may also yield sizes and
 * locations.
 */
#include "core/drawing/ops/auto_dimensions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::drawing {
namespace {

namespace pj = projection;
using kernel::api::BooleanKind;

// The static builds the kernel on first use and keeps it alive, so the returned reference serves
// all tests.
const kernel::api::KernelOperations& ops() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// A 100 × 60 × 20 plate from the origin with holes of radius 4 drilled
// from the top face (z = 20) at the given points, `depth` deep (or through).
pj::ProjectionScene plate(const std::vector<std::pair<double, double>>& holes, std::optional<double> depth) {
  auto body = ops().box({0, 0, 0}, {100, 60, 20}).value();
  for (const auto& [x, y] : holes) {
    const double d = depth.value_or(30.0);
    // The tool overshoots the top face, so the cut never ends exactly on it. A depth of 12.5 runs
    // from z = 7.5 to 25; a through hole runs from z = -10 to 30 and passes both faces.
    const auto tool = ops().cylinder({x, y, 20.0 - d}, {0, 0, 1}, 4, depth ? d + 5 : 40).value();
    body = ops().boolean(body, tool, BooleanKind::Cut).value();
  }
  pj::SceneBody sb;
  sb.id = "b0";
  // One flag per edge, in the order of the listing.
  for (const auto& e : ops().edge_listing(body).value()) sb.tangent_flags.push_back(e.smooth ? 1 : 0);
  sb.measured = std::make_shared<const pj::MeasuredBody>(ops().measurement(body).value());
  return pj::build_projection_scene({sb}, 0.0).value();
}

// The keys "f" and "t" must equal the view ids in the documents, since projections are looked up
// by view id. Each frame lists direction, right and up, so the front looks along +Y and the top
// along -Z.
Projections project(const pj::ProjectionScene& scene) {
  Projections out;
  const pj::ViewFrame front{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  const pj::ViewFrame top{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
  for (const auto& [id, frame] : {std::pair{"f", front}, std::pair{"t", top}}) {
    auto v = std::make_shared<pj::ProjectedView>(pj::project_body_edges(scene, frame, std::nullopt));
    v->id = id;
    out[id] = v;
  }
  return out;
}

// Wraps the given members into a minimal drawing. A read error fails the test but still returns an
// empty document, so the caller runs on.
DrawingDocument doc(std::string_view members) {
  auto r = read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"p.vtpart"},)") + std::string(members) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

// The front comes first and so claims X and Z, which leaves only Y to the top.
constexpr std::string_view kViews = R"("views":[{"id":"f","orientation":"front"},{"id":"t","orientation":"top"}])";

// Drops trailing zeros and then the point: 12.5 at two decimals goes from "12.50" to "12.5", and
// 10 from "10.00" to "10". The loop stops once the point is gone, which keeps the zero of 10.
std::string value_text(double v, std::uint8_t decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string s = text;
  while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) s.pop_back();
  return s;
}

// Hands the document's ids to the source first, as a caller must for new ids to avoid them.
std::vector<Dimension> generate(const DrawingDocument& d, const Projections& p,
                                const std::optional<std::vector<std::string>>& filter = std::nullopt) {
  DimensionIdSource ids;
  for (const Dimension& x : d.dimensions) ids.existing.push_back(x.id);
  return generate_auto_dimensions(d, dimensionable_views(d, p, filter), ids, value_text);
}

// One line per dimension, in output order. A second reference ending in ".center" marks a hole
// location, which tells it apart from an overall size of the same kind.
std::string summary(const std::vector<Dimension>& dims) {
  std::string out;
  for (const Dimension& d : dims) {
    out += d.id + " " + d.view + " " + std::string(spelling(d.kind));
    if (d.text) out += " '" + *d.text + "'";
    out += d.refs.size() == 2 && d.refs[1].ends_with(".center") ? " to a centre" : "";
    out += "\n";
  }
  return out;
}

TEST(GenerateAutoDimensions, APlateGetsXAndZInFrontAndOnlyYInTop) {
  const DrawingDocument d = doc(kViews);
  const Projections p = project(plate({}, std::nullopt));
  const auto dims = generate(d, p);
  EXPECT_EQ(summary(dims), "d1 f horizontal\nd2 f vertical\nd3 t vertical\n");
  // The overall sizes measure the outline's extreme points.
  for (const Dimension& x : dims) ASSERT_EQ(x.refs.size(), 2u);

  // Run again on the result: the sizes cover X, Z and Y.
  DrawingDocument again = d;
  again.dimensions = dims;
  EXPECT_TRUE(generate(again, p).empty());
}

TEST(GenerateAutoDimensions, ThroughHolesGetOneCountedDiameterAndTheirLocations) {
  // Two holes at the same y: the second gets no vertical location.
  const Projections p = project(plate({{30, 30}, {70, 30}}, std::nullopt));
  const auto dims = generate(doc(kViews), p);
  // The hole at x = 30 gives d5 and d6. The one at x = 70 gives only d7, because its y of 30 has
  // the same rounded key, 30000, as the first.
  EXPECT_EQ(summary(dims),
            "d1 f horizontal\nd2 f vertical\nd3 t vertical\nd4 t diameter '2X <> THRU'\n"
            "d5 t horizontal to a centre\nd6 t vertical to a centre\nd7 t horizontal to a centre\n");
  // The diameter refers to the first circle's edge, which is a circle of the top view.
  const auto& top = *p.at("t");
  const auto edge = std::ranges::find(top.edges, dims[3].refs[0], &pj::ProjectedEdge::id);
  ASSERT_NE(edge, top.edges.end());
  EXPECT_NEAR(*edge->radius, 4.0, 1e-6);
}

// Five holes reach kLocatedHoles, so only the diameter is written. With the front filtered out,
// the top sizes both X and Y itself.
TEST(GenerateAutoDimensions, FiveBlindHolesGetTheirDepthAndNoLocations) {
  const Projections p = project(plate({{15, 15}, {30, 15}, {45, 15}, {60, 15}, {75, 15}}, 12.5));
  const auto dims = generate(doc(kViews), p, std::vector<std::string>{"t"});
  EXPECT_EQ(summary(dims), "d1 t horizontal\nd2 t vertical\nd3 t diameter '5X <> DEPTH 12.5'\n");
}

TEST(GenerateAutoDimensions, NewIdsSkipThoseInUseAndFiltersSelectViews) {
  const Projections p = project(plate({}, std::nullopt));
  const DrawingDocument d = doc(std::string(kViews) + R"(,"dimensions":[
    {"id":"d1","view":"f","kind":"linear","refs":["x"]},{"id":"d3","view":"f","kind":"linear","refs":["x"]}])");
  // Linear dimensions cover no axis, so all three sizes still appear and only the ids shift.
  EXPECT_EQ(summary(generate(d, p)), "d2 f horizontal\nd4 f vertical\nd5 t vertical\n");
  EXPECT_TRUE(generate(d, p, std::vector<std::string>{}).empty());
  // Both ids have a projection in p, so the views drop out for their own reasons: the front is
  // exploded and the other is a detail.
  const DrawingDocument exploded = doc(R"("views":[{"id":"f","orientation":"front","explode":2},
    {"id":"t","type":"detail","parent":"f","center":[0,0],"radius":5}])");
  EXPECT_TRUE(dimensionable_views(exploded, p, std::nullopt).empty());
}

TEST(GenerateAutoDimensions, EqualArcsShareOneRadiusAndArcsOfFullCirclesGetNone) {
  pj::ProjectedView v;
  v.id = "f";
  v.min = {0, 0};
  v.max = {50, 50};
  const auto arc = [](std::string id, pj::Point2 c, double r, bool visible = true) {
    pj::ProjectedEdge e;
    e.id = std::move(id);
    e.shape = pj::SummaryShape::Arc;
    e.center = c;
    e.radius = r;
    // A quarter arc from angle 0 to 90 degrees, so no single one closes a circle.
    e.a = {c.x + r, c.y};
    e.b = {c.x, c.y + r};
    e.visible = visible;
    return e;
  };
  // The first three share radius 5 within tolerance at three centres, which gives 3X. The fourth
  // lies on the full circle below, and the fifth is hidden.
  v.edges = {arc("b:e1", {5, 5}, 5), arc("b:e2", {45, 5}, 5), arc("b:e3", {45, 45}, 5.0000001),
             arc("b:e4", {25, 25}, 3), arc("b:e5", {10, 40}, 7, false)};
  // The values follow the field order of ProjectedCircle, so a change of that order has to be
  // carried over here.
  pj::ProjectedCircle full{true, {25, 25}, {25, 25}, {25, 25}, 3, true, true, 10, std::string("b:e9"), true};
  v.circles = {full};
  Projections p{{"f", std::make_shared<pj::ProjectedView>(v)}, {"k", std::make_shared<pj::ProjectedView>(v)}};
  // Front and back look along the same model axis, so the hole key {'y', 3000} and the radius key
  // 5000 are already taken when the back is reached.
  const DrawingDocument d = doc(R"("views":[{"id":"f","orientation":"front"},{"id":"k","orientation":"back"}])");
  const auto dims = generate(d, p);
  // The hole's circle has a full group: one diameter; its arc no radius;
  // the back view repeats neither.
  std::vector<std::string> radii;
  for (const Dimension& x : dims) {
    if (x.kind == DrawingDimensionKind::kRadius) radii.push_back(x.view + " " + x.refs[0] + " " + x.text.value_or(""));
  }
  EXPECT_EQ(radii, std::vector<std::string>{"f b:e1 3X <>"});
  EXPECT_EQ(std::ranges::count(dims, DrawingDimensionKind::kDiameter, &Dimension::kind), 1);
}

TEST(GenerateAutoDimensions, PiecesOfOneCircleCountOnceAndUndrawnTangentArcsGetNone) {
  // A round's outer ring in four tangent quarters, a chamfer's ring in four
  // sharp ones, three quarters of a third circle (its last one hidden) and
  // two separate sharp arcs of another radius.
  pj::ProjectedView v;
  v.id = "t";
  v.min = {0, 0};
  v.max = {50, 50};
  const auto arc = [](std::string id, pj::Point2 c, double r, int quarter, bool tangent) {
    pj::ProjectedEdge e;
    e.id = std::move(id);
    e.shape = pj::SummaryShape::Arc;
    e.center = c;
    e.radius = r;
    e.visible = true;
    e.tangent = tangent;
    // Quarter k spans k × 90 to (k + 1) × 90 degrees, so neighbours meet at their ends up to
    // rounding, which kSameCentre absorbs.
    const double a0 = quarter * std::numbers::pi / 2, a1 = a0 + std::numbers::pi / 2;
    e.a = {c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    e.b = {c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
    return e;
  };
  // The three rings are interleaved, so their pieces are not adjacent in the edge list and must be
  // matched by centre and radius.
  for (int k = 0; k < 4; ++k) {
    v.edges.push_back(arc("b:r" + std::to_string(k), {25, 25}, 6, k, true));
    v.edges.push_back(arc("b:c" + std::to_string(k), {10, 10}, 4, k, false));
    v.edges.push_back(arc("b:p" + std::to_string(k), {40, 25}, 3, k, false));
    // Relies on the p arc being pushed last. Hiding its fourth quarter leaves that ring open, so
    // it gets a radius instead of a diameter.
    v.edges.back().visible = k != 3;
  }
  v.edges.push_back(arc("b:a0", {40, 10}, 2, 0, false));
  v.edges.push_back(arc("b:a1", {40, 40}, 2, 1, false));
  // Only the tangent ring may react to the switch; the radii are the same in both passes.
  for (const bool shown : {false, true}) {
    Projections p{{"t", std::make_shared<pj::ProjectedView>(v)}};
    const DrawingDocument d = doc(std::string(R"("views":[{"id":"t","orientation":"top","showTangent":)") +
                                  (shown ? "true" : "false") + "}]");
    std::vector<std::string> radii, diameters;
    for (const Dimension& x : generate(d, p)) {
      if (x.kind == DrawingDimensionKind::kRadius) radii.push_back(x.refs[0] + " " + x.text.value_or(""));
      if (x.kind == DrawingDimensionKind::kDiameter)
        diameters.push_back(x.refs[0] + " " + x.text.value_or(""));
    }
    // The rings drawn whole are circles: a diameter each.
    EXPECT_EQ(radii, (std::vector<std::string>{"b:p0 ", "b:a0 2X <>"})) << shown;
    // Four pieces make one circle, so no count is written and the entry ends in a bare space.
    std::vector<std::string> whole = {"b:c0 "};
    // The tangent ring's first edge precedes the sharp ring's, and groups keep the order in which
    // they are met.
    if (shown) whole.insert(whole.begin(), "b:r0 ");
    EXPECT_EQ(diameters, whole) << shown;
  }
}

TEST(RoundedThousandths, RoundsHalvesAwayNaNToZeroAndSaturates) {
  EXPECT_EQ(rounded_thousandths(1.0005), 1001);
  EXPECT_EQ(rounded_thousandths(-0.0025), -3);
  EXPECT_EQ(rounded_thousandths(std::nan("")), 0);
  // The product 1e303 is still finite, so this tests the limit of the cast and not infinity.
  EXPECT_EQ(rounded_thousandths(1e300), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace vantorel::core::drawing
