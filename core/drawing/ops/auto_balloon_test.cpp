#include "core/drawing/ops/auto_balloon.hpp"

#include <gtest/gtest.h>

#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::drawing {
namespace {

namespace pj = projection;

// The kernel is static because the returned reference points into it and shape handles are used
// across tests.
const kernel::api::KernelOperations& ops() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// Three components side by side: a plate, a block and a post, named by
// their component paths.
const pj::ProjectionScene& assembly_scene() {
  // Built once and only read afterwards, so the tests can share it.
  static const pj::ProjectionScene scene = [] {
    const std::vector<std::pair<std::string, kernel::api::ShapeHandle>> parts = {
        {"plate", ops().box({0, 0, 0}, {80, 40, 5}).value()},
        {"block", ops().box({10, 10, 5}, {30, 30, 25}).value()},
        {"post", ops().box({50, 15, 5}, {60, 25, 45}).value()},
    };
    std::vector<pj::SceneBody> bodies;
    for (const auto& [path, body] : parts) {
      // The body id is the component path plus "/b0", which gives edge ids such as "plate/b0:e1"
      // that component_of can cut back to "plate".
      bodies.push_back({path + "/b0", {}, std::make_shared<const pj::MeasuredBody>(ops().measurement(body).value()), {}});
    }
    return pj::build_projection_scene(bodies, 0.0).value();
  }();
  return scene;
}

// Takes what stands before the last slash ahead of the first colon: "plate/b0:e3" gives "plate",
// and "a/b/b0:e3" gives "a/b". A reference lacking either mark has no component.
std::optional<std::string> component_of(std::string_view ref) {
  const auto colon = ref.find(':');
  const auto slash = ref.substr(0, colon).rfind('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
  return std::string(ref.substr(0, slash));
}

// Paths must match exactly, and the first row that lists the path wins. The pointer goes into the
// caller's vector, so it is valid only while that vector is unchanged.
const BomRowItem* row_counting(const std::vector<BomRowItem>& rows, std::string_view path) {
  for (const BomRowItem& r : rows) {
    if (std::ranges::find(r.components, path) != r.components.end()) return &r;
  }
  return nullptr;
}

BalloonSources sources(std::optional<Projections> fixed = std::nullopt) {
  BalloonSources s;
  // The fixed projections are captured by value, because the callable outlives this function's
  // parameter. When set, they replace the kernel projection altogether.
  s.project_views = [fixed](const DrawingDocument& d) -> base::Result<Projections, std::string> {
    if (fixed) return *fixed;
    Projections out;
    // Every view is projected along this one oblique direction, whatever its orientation says. The
    // x axis is perpendicular to it: -1 + 1 + 0 = 0.
    const pj::Vector3 dir = normalize(pj::Vector3{-1, 1, -1});
    const pj::Vector3 x = normalize(pj::Vector3{1, 1, 0});
    for (const View& v : d.views) {
      auto p = std::make_shared<pj::ProjectedView>(pj::project_body_edges(assembly_scene(), {dir, x, cross(x, dir)}, std::nullopt));
      p->id = v.id;
      out[v.id] = p;
    }
    return out;
  };
  // The top and indented structures share one list; the flat one holds only the post, under
  // another item number.
  const std::vector<BomRowItem> top = {{"1", {"plate"}}, {"2", {"block"}}, {"3", {"post"}}};
  const std::vector<BomRowItem> flat = {{"7", {"post"}}};
  s.bom = std::array<std::vector<BomRowItem>, 3>{top, top, flat};
  s.edge_component_path = component_of;
  s.find_bom_row = row_counting;
  // The layout puts the view at (200, 150) at scale 0.5 around the view
  // point (40, 0), and each balloon circle 30 mm right of the last, with
  // its 0.6 mm leader dot.
  s.layout = [](const DrawingDocument& d, const Projections&, double spacing, op::BalloonSide side) {
    // These are the values expected when the request leaves side and spacing unset, so a test that
    // sets either needs another layout.
    EXPECT_EQ(side, op::BalloonSide::kAround);
    EXPECT_EQ(spacing, 2.0);
    LaidOutSheet sheet;
    for (const View& v : d.views) sheet.views.push_back({v.id, {200, 150}, {40, 0}, 0.5});
    double x = 20.123456;
    for (const Annotation& a : d.annotations) {
      if (a.type != AnnotationKind::kBalloon) continue;
      // The y value exercises the rounding: (250.00004 - 150) / 0.5 + 0 is 200.00008, which is
      // stored as 200.0001.
      sheet.circles.push_back({{x, 250.00004}, 4.5, a.id});
      // The dot names the same annotation and follows the balloon circle, so if the radius test
      // let it through it would overwrite the right position.
      sheet.circles.push_back({{x + 1, 240}, 0.6, a.id});
      x += 30;
    }
    return std::vector<LaidOutSheet>{sheet};
  };
  return s;
}

// A parse failure is reported here and yields an empty document, so the calling test carries on
// instead of reading a missing value.
DrawingDocument doc(std::string_view members) {
  auto r = read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"a.vtasm","kind":"assembly"},)") +
                                            std::string(members) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

// The front view comes first on purpose: a balloon landing on "i" shows that the isometric view is
// preferred to the first one.
constexpr std::string_view kIso = R"("views":[{"id":"f","orientation":"front"},{"id":"i","orientation":"iso"}])";

TEST(RunAutoBalloon, OneBalloonPerRowOnTheLongestEdgePinnedWhereTheLayoutPutIt) {
  // The note already holds "n2", so the new ids have to step around it: n1, n3, n4.
  DrawingDocument d = doc(std::string(kIso) + R"(,"annotations":[{"id":"n2","type":"note","text":"x"}])");
  const auto added = run_auto_balloon(d, sources(), {});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added.value(), 3u);
  ASSERT_EQ(d.annotations.size(), 4u);
  const std::vector<std::string> ids = {d.annotations[1].id, d.annotations[2].id, d.annotations[3].id};
  EXPECT_EQ(ids, (std::vector<std::string>{"n1", "n3", "n4"}));
  const std::vector<std::string> components = {"plate", "block", "post"};
  for (std::size_t k = 0; k < 3; ++k) {
    const Annotation& a = d.annotations[k + 1];
    EXPECT_EQ(a.type, AnnotationKind::kBalloon);
    EXPECT_EQ(a.view, "i");
    ASSERT_EQ(a.refs.size(), 1u);
    // The prefixes also prove the order, since balloons are appended in row order.
    EXPECT_TRUE(a.refs[0].starts_with(components[k] + "/b0:e")) << a.refs[0];
    EXPECT_TRUE(a.refs[0].ends_with(".mid")) << a.refs[0];
    // ((c − position) / scale + anchor), to 4 decimals.
    const double cx = 20.123456 + 30.0 * static_cast<double>(k);
    ASSERT_TRUE(a.position.has_value());
    EXPECT_EQ(*a.position, (Pair{std::round(((cx - 200) / 0.5 + 40) * 1e4) / 1e4, 200.0001}));
  }
  // The post's longest visible edge is its 40 mm height.
  const Projections projected = sources().project_views(d).value();
  // The drawing is projected a second time here, which works because the same scene gives the same
  // edge ids.
  const auto& iso = *projected.at("i");
  // Cuts the four characters of ".mid" to get back the plain edge id.
  const std::string base = d.annotations[3].refs[0].substr(0, d.annotations[3].refs[0].size() - 4);
  const auto edge = std::ranges::find(iso.edges, base, &pj::ProjectedEdge::id);
  ASSERT_NE(edge, iso.edges.end());
  EXPECT_TRUE(edge->visible && edge->drawn);

  // Again: every row is ballooned. With replace the three are renewed.
  EXPECT_EQ(run_auto_balloon(d, sources(), {}).value(), 0u);
  EXPECT_EQ(d.annotations.size(), 4u);
  op::AutoBalloon replace;
  replace.replace = true;
  EXPECT_EQ(run_auto_balloon(d, sources(), replace).value(), 3u);
  // Still the note plus three balloons, so renewing neither doubled nor lost one.
  EXPECT_EQ(d.annotations.size(), 4u);
}

// The circle measures 2π × 10, about 62.8, against 60 for the line. The 500 mm and 900 mm edges
// would win on length alone, but one is hidden and the other has an ":s" id.
TEST(RunAutoBalloon, ACircleBeatsAShorterLineAndTheFirstBomTablePicksTheRows) {
  pj::ProjectedView v;
  v.id = "f";
  pj::ProjectedEdge line;
  line.id = "post/b0:e1";
  line.a = {0, 0};
  line.b = {60, 0};
  line.visible = line.drawn = true;
  pj::ProjectedEdge circle = line;
  circle.id = "post/b0:e2";
  circle.shape = pj::SummaryShape::Circle;
  circle.radius = 10;
  pj::ProjectedEdge hidden = line;
  hidden.id = "post/b0:e3";
  hidden.b = {500, 0};
  hidden.visible = false;
  pj::ProjectedEdge outline = line;
  outline.id = "post/b0:s4";
  outline.b = {900, 0};
  v.edges = {line, circle, hidden, outline};
  // The flat table stands first, so the rows come from the last list of the array.
  DrawingDocument d = doc(R"("views":[{"id":"f","orientation":"front"}],"annotations":[
    {"id":"n1","type":"bom_table","structure":"flat"},{"id":"n2","type":"bom_table","structure":"top"}])");
  BalloonSources s = sources(Projections{{"f", std::make_shared<pj::ProjectedView>(v)}});
  // With no layout the balloon is still added, only without a position.
  s.layout = nullptr;
  ASSERT_EQ(run_auto_balloon(d, s, {}).value(), 1u);
  EXPECT_EQ(d.annotations.back().refs, std::vector<std::string>{"post/b0:e2.start"});
  EXPECT_FALSE(d.annotations.back().position.has_value());
}

TEST(RunAutoBalloon, RefusalsInCheckOrderBeforeAnyChange) {
  // Arguments are taken by value so that each case starts fresh and the untouched copy can be
  // compared after the refusal.
  const auto refusal = [](DrawingDocument d, BalloonSources s, op::AutoBalloon r) {
    const DrawingDocument before = d;
    auto answer = run_auto_balloon(d, s, r);
    EXPECT_EQ(d, before);
    return answer ? std::string("accepted") : answer.error();
  };
  BalloonSources part = sources();
  part.bom.reset();
  op::AutoBalloon wide;
  wide.spacing = 150;
  // Both the spacing and the missing rows are at fault here; the spacing message shows which check
  // comes first.
  EXPECT_EQ(refusal(doc(kIso), part, wide), "spacing must be between 0 and 100 mm");
  EXPECT_EQ(refusal(doc(kIso), part, {}), "balloons need an assembly drawing");
  BalloonSources failing = sources();
  failing.project_views = [](const DrawingDocument&) -> base::Result<Projections, std::string> {
    return base::Err(std::string("scenes failed"));
  };
  EXPECT_EQ(refusal(doc(kIso), failing, {}), "scenes failed");
  op::AutoBalloon named;
  named.view = "x";
  named.replace = true;
  EXPECT_EQ(refusal(doc(kIso), sources(), named), "no view 'x'");
  EXPECT_EQ(refusal(doc(R"("views":[])"), sources(), {}), "the drawing has no views");
  // The view exists but the projection map is empty, so this refusal comes after the view has been
  // chosen.
  EXPECT_EQ(refusal(doc(kIso), sources(Projections{}), {}), "the view has no projection");
}

}  // namespace
}  // namespace vantorel::core::drawing
