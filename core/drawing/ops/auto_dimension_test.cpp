/*
 * Exercises the dimensioning operation on one drilled plate, with real kernel geometry and
 * projection but a hand-written hole search. That search can be left out, which shows the same
 * drawing with and without callouts. Results are mostly compared as one short text listing the
 * kinds in document order, so a wrong count, kind or order shows up at once. The last test calls
 * the hole lookup directly.
 */
#include "core/drawing/ops/auto_dimension.hpp"

#include <gtest/gtest.h>

#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::drawing {
namespace {

namespace pj = projection;

// Static, since the returned reference points into the kernel object.
const kernel::api::KernelOperations& ops() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// A 100 × 60 × 20 plate with two Ø8 through holes at (30, 30) and (70, 30).
const pj::ProjectionScene& plate() {
  static const pj::ProjectionScene scene = [] {
    auto body = ops().box({0, 0, 0}, {100, 60, 20}).value();
    for (double x : {30.0, 70.0}) {
      // The cylinder starts at z = -5 and is 30 long, so it ends at 25 and passes both faces of
      // the plate at 0 and 20. Radius 4 makes the Ø8 hole.
      body = ops().boolean(body, ops().cylinder({x, 30, -5}, {0, 0, 1}, 4, 30).value(),
                           kernel::api::BooleanKind::Cut).value();
    }
    pj::SceneBody sb;
    sb.id = "b0";
    // One flag per edge in listing order, read from the body after both cuts so that the hole
    // edges are included.
    for (const auto& e : ops().edge_listing(body).value()) sb.tangent_flags.push_back(e.smooth ? 1 : 0);
    sb.measured = std::make_shared<const pj::MeasuredBody>(ops().measurement(body).value());
    return pj::build_projection_scene({sb}, 0.0).value();
  }();
  return scene;
}

// The front view looks along +y and the top view along -z. Any other view, including a detail
// without an orientation, has no frame.
std::optional<pj::ViewFrame> frame_of(const DrawingDocument&, const View& v) {
  if (v.orientation == ViewOrientation::kFront) return pj::ViewFrame{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  if (v.orientation == ViewOrientation::kTop) return pj::ViewFrame{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
  return std::nullopt;
}

// The services of a part source whose hole feature "h1" made both holes.
DrawingSourceServices source(bool with_holes = true) {
  DrawingSourceServices s;
  s.project_views = [](const DrawingDocument& d) -> base::Result<Projections, std::string> {
    Projections out;
    for (const View& v : d.views) {
      auto frame = frame_of(d, v);
      // Views without a frame are left out of the map rather than failing the projection.
      if (!frame) continue;
      auto p = std::make_shared<pj::ProjectedView>(pj::project_body_edges(plate(), *frame, std::nullopt));
      p->id = v.id;
      out[v.id] = p;
    }
    return out;
  };
  s.view_frame = frame_of;
  // Removes one known point suffix and returns any other reference unchanged.
  s.split_point_suffix = [](std::string_view r) {
    for (std::string_view suffix : {".center", ".start", ".end", ".mid"}) {
      if (r.ends_with(suffix)) return std::string(r.substr(0, r.size() - suffix.size()));
    }
    return std::string(r);
  };
  // Leaving the callable unset is what switches the hole handling off in the operation.
  if (with_holes) {
    s.find_hole_at_circle = [](const pj::ViewFrame& f, const pj::Point2& c, double r) -> std::optional<RecognisedHole> {
      // Only views looking along z can show the holes as circles; the front direction has z = 0
      // and finds none.
      const bool along_z = std::abs(f.direction.z) > 0.5;
      // Model and view coordinates agree in the top frame, so the hole centres can be compared
      // directly.
      const bool at_hole = std::abs(c.y - 30) < 1e-6 && (std::abs(c.x - 30) < 1e-6 || std::abs(c.x - 70) < 1e-6);
      if (!along_z || !at_hole || std::abs(r - 4) > 1e-6) return std::nullopt;
      // Both holes return the same feature and lines, which is why they collapse into one callout.
      return RecognisedHole{"h1", {"2X \u2300 8 THRU"}};
    };
  }
  s.value_text = [](double v, std::uint8_t) { return std::to_string(v); };
  return s;
}

// The source here is a plain part. Assembly behaviour comes from the last argument of the run, not
// from this text.
DrawingDocument doc(std::string_view members) {
  auto r = read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"p.vtpart"},)") + std::string(members) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

constexpr std::string_view kViews = R"("views":[{"id":"f","orientation":"front"},{"id":"t","orientation":"top"}])";

// Dimensions come first with their view, then annotations with their id. Every entry ends in a
// space, so the expected strings do too.
std::string kinds(const DrawingDocument& d) {
  std::string out;
  for (const Dimension& x : d.dimensions) out += x.view + ":" + std::string(spelling(x.kind)) + " ";
  for (const Annotation& a : d.annotations) out += a.id + "=" + std::string(spelling(a.type)) + " ";
  return out;
}

TEST(RunAutoDimension, RecognisedHolesGetOneCalloutInPlaceOfTheirDiameter) {
  DrawingDocument d = doc(kViews);
  const auto added = run_auto_dimension(d, source(), std::nullopt, false, false);
  ASSERT_TRUE(added) << added.error();
  // Six dimensions and one callout.
  EXPECT_EQ(added.value(), 7u);
  EXPECT_EQ(kinds(d), "f:horizontal f:vertical t:vertical t:horizontal t:vertical t:horizontal n1=hole_callout ");
  const Annotation& callout = d.annotations[0];
  EXPECT_EQ(callout.view, "t");
  ASSERT_EQ(callout.refs.size(), 1u);
  // The callout takes over the diameter's reference, which names the edge itself and not its
  // centre.
  EXPECT_EQ(callout.refs[0].find(".center"), std::string::npos);
  Annotation expected;
  expected.id = "n1";
  expected.type = AnnotationKind::kHoleCallout;
  expected.view = "t";
  expected.refs = callout.refs;
  // Comparing the whole annotation shows that nothing else was set, such as the callout lines.
  EXPECT_EQ(callout, expected);

  // A second run adds no second callout and drops the diameter again.
  const auto again = run_auto_dimension(d, source(), std::nullopt, false, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::ranges::count(d.annotations, AnnotationKind::kHoleCallout, &Annotation::type), 1);
  EXPECT_EQ(std::ranges::count(d.dimensions, DrawingDimensionKind::kDiameter, &Dimension::kind), 0);
}

TEST(RunAutoDimension, WithoutRecognisedHolesDiametersStay) {
  DrawingDocument d = doc(kViews);
  // The total is again 7, because the diameter stands where the callout was counted.
  ASSERT_EQ(run_auto_dimension(d, source(false), std::nullopt, false, false).value(), 7u);
  EXPECT_EQ(kinds(d), "f:horizontal f:vertical t:vertical t:diameter t:horizontal t:vertical t:horizontal ");
}

TEST(RunAutoDimension, AssembliesKeepOnlyOverallSizesButStillGetPlannedCallouts) {
  DrawingDocument d = doc(kViews);
  // Three overall sizes and the callout remain; the three dimensions that locate hole centres are
  // gone.
  ASSERT_EQ(run_auto_dimension(d, source(), std::nullopt, false, true).value(), 4u);
  EXPECT_EQ(kinds(d), "f:horizontal f:vertical t:vertical n1=hole_callout ");
}

TEST(RunAutoDimension, ReplaceClearsTheListedViewsAndTheirAttachedAnnotations) {
  DrawingDocument d = doc(std::string(kViews) + R"(,"dimensions":[
      {"id":"d1","view":"f","kind":"linear","refs":["x"]},{"id":"d2","view":"t","kind":"linear","refs":["x"]}],
    "annotations":[{"id":"n1","type":"fcf","dimension":"d1"},{"id":"n2","type":"fcf","dimension":"d2"}])");
  ASSERT_TRUE(run_auto_dimension(d, source(), std::vector<std::string>{"f"}, true, false));
  // The kept dimension leads because new ones are appended. The frame tied to "d1" went with it,
  // while "n2" stayed with "d2".
  EXPECT_EQ(kinds(d), "t:linear f:horizontal f:vertical n2=feature_control_frame ");

  // An empty list adds and removes nothing.
  DrawingDocument empty = doc(std::string(kViews) + R"(,"dimensions":[{"id":"d1","view":"f","kind":"linear","refs":["x"]}])");
  const DrawingDocument before = empty;
  // An empty list is not the same as no list: it selects no view, even with replace on.
  EXPECT_EQ(run_auto_dimension(empty, source(), std::vector<std::string>{}, true, false).value(), 0u);
  EXPECT_EQ(empty, before);
}

TEST(RunAutoDimension, RefusalsComeBeforeAnyChangeOrPassTheProjectionErrorOn) {
  DrawingDocument d = doc(kViews);
  // "f" is a valid view, yet the unknown "x" refuses the whole request.
  EXPECT_EQ(run_auto_dimension(d, source(), std::vector<std::string>{"f", "x"}, true, false).error(),
            "auto_dimension: no view 'x'");
  DrawingSourceServices failing = source();
  failing.project_views = [](const DrawingDocument&) -> base::Result<Projections, std::string> {
    return base::Err(std::string("projection crashed: index 9 out of range"));
  };
  EXPECT_EQ(run_auto_dimension(d, failing, std::nullopt, false, false).error(),
            "projection crashed: index 9 out of range");
  EXPECT_EQ(d, doc(kViews));
}

TEST(ResolveHoleMatch, FindsTheEdgeBeforeItsSuffixAndLooksInADetailsParent) {
  const DrawingDocument d = doc(R"("views":[{"id":"t","orientation":"top"},
    {"id":"z","type":"detail","parent":"t","center":[30,30],"radius":10}])");
  const DrawingSourceServices s = source();
  const Projections p = s.project_views(d).value();
  // Several circles can have this radius; the first is enough because both holes give the same
  // match.
  const auto hole_edge = std::ranges::find_if(p.at("t")->edges, [](const pj::ProjectedEdge& e) {
    return e.radius && std::abs(*e.radius - 4) < 1e-6;
  });
  ASSERT_NE(hole_edge, p.at("t")->edges.end());
  const HoleMatch expected{"t", "h1", {"2X \u2300 8 THRU"}};
  // The suffix has to be stripped for this to succeed, as edge ids are compared whole.
  EXPECT_EQ(resolve_hole_match(d, p, s, "t", hole_edge->id + ".center"), expected);
  // A detail view without a frame of its own in this stand-in finds nothing.
  EXPECT_EQ(resolve_hole_match(d, p, s, "z", hole_edge->id), std::nullopt);
  // This lookup fails at the edge and the next one at the view; both give an empty result rather
  // than an error.
  EXPECT_EQ(resolve_hole_match(d, p, s, "t", "b0:e999"), std::nullopt);
  EXPECT_EQ(resolve_hole_match(d, p, s, "nope", hole_edge->id), std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::drawing
