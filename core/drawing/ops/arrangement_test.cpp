#include "core/drawing/ops/arrangement.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/drawing/projection/scene.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::drawing {
namespace {

using projection::ProjectionScene;
using projection::ViewFrame;

// The standard frames the layout gives: front looks along +Y with Z up, top
// down −Z with Y up, right along −X with Y to the right, back, left and
// bottom their opposites; iso from (+1, −1, +1).
std::optional<ViewFrame> frame_of(const DrawingDocument&, const View& v) {
  if (!v.orientation) return std::nullopt;
  switch (*v.orientation) {
    case ViewOrientation::kFront: return ViewFrame{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    case ViewOrientation::kBack: return ViewFrame{{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}};
    case ViewOrientation::kTop: return ViewFrame{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    case ViewOrientation::kBottom: return ViewFrame{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    case ViewOrientation::kRight: return ViewFrame{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case ViewOrientation::kLeft: return ViewFrame{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    case ViewOrientation::kIso: {
      const projection::Vector3 d = normalize(projection::Vector3{-1, 1, -1});
      const projection::Vector3 x = normalize(projection::Vector3{1, 1, 0});
      return ViewFrame{d, x, cross(x, d)};
    }
  }
  return std::nullopt;
}

std::string scale_text(double s) {
  char text[32];
  if (s >= 1) std::snprintf(text, sizeof text, "%g:1", s);
  else std::snprintf(text, sizeof text, "1:%g", 1 / s);
  return text;
}

const ArrangementServices kServices{frame_of, scale_text};

std::shared_ptr<const ProjectionScene> box_scene(double x, double y, double z) {
  auto s = std::make_shared<ProjectionScene>();
  s->min = {0, 0, 0};
  s->max = {x, y, z};
  return s;
}

DrawingDocument doc(std::string_view members) {
  auto r = read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"p.vtpart"},)") + std::string(members) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

std::optional<Pair> position(const DrawingDocument& d, std::string_view id) {
  for (const View& v : d.views) {
    if (v.id == id) return v.position;
  }
  return std::nullopt;
}

TEST(FitViewsOnSheet, TheWorkedThirdAngleExampleOnA4) {
  // Front 100 × 50 and top 100 × 40 from the base box; the right view
  // measures 30 × 50 in the exploded scene it shows.
  ViewScenes scenes{box_scene(100, 40, 50), {{"1.0000", box_scene(100, 30, 50)}}};
  DrawingDocument d = doc(R"("sheet":{"size":"A4","projection":"third-angle"},
    "views":[{"id":"f","orientation":"front"},{"id":"t","orientation":"top"},{"id":"r","orientation":"right","explode":1}])");
  EXPECT_EQ(view_extent(d, d.views[2], scenes, kServices), (Extent{30, 50}));
  EXPECT_TRUE(fit_views_on_sheet(d, scenes, 0.0, kServices).empty());
  ASSERT_TRUE(d.sheet.scale.has_value());
  EXPECT_EQ(d.sheet.scale->value, 0.5);
  EXPECT_EQ(position(d, "f"), (Pair{127, 101}));
  EXPECT_EQ(position(d, "t"), (Pair{127, 151.5}));
  EXPECT_EQ(position(d, "r"), (Pair{187.5, 101}));
}

TEST(FitViewsOnSheet, ChoosesTheLargestStandardScaleNotAboveTheFit) {
  // One front view on A4 landscape: fit = 233 / width while the height is small.
  struct Case {
    double fit;
    double scale;
  };
  for (const Case c : {Case{0.37, 0.25}, Case{0.4, 0.4}, Case{12, 10}, Case{0.0001, 0.0001}}) {
    SCOPED_TRACE(c.fit);
    ViewScenes scenes{box_scene(233.0 / c.fit, 1, 1.0 / c.fit), {}};
    DrawingDocument d = doc(R"("sheet":{"size":"A4"},"views":[{"id":"f","orientation":"front"}])");
    EXPECT_TRUE(fit_views_on_sheet(d, scenes, 0.0, kServices).empty());
    ASSERT_TRUE(d.sheet.scale.has_value());
    EXPECT_NEAR(d.sheet.scale->value, c.scale, c.scale * 1e-9);
  }
}

TEST(FitViewsOnSheet, ASetScaleIsKeptAndReportedWhenTooLarge) {
  const auto run = [](double fit) {
    ViewScenes scenes{box_scene(233.0 / fit, 1, 1), {}};
    DrawingDocument d = doc(R"("sheet":{"size":"A4","scale":1},"views":[{"id":"f","orientation":"front"}])");
    auto warnings = fit_views_on_sheet(d, scenes, 0.0, kServices);
    EXPECT_EQ(d.sheet.scale->value, 1.0);
    return warnings;
  };
  EXPECT_EQ(run(0.6), std::vector<std::string>{"the views do not fit the sheet at 1:1; a scale of 1:2 or smaller would"});
  EXPECT_TRUE(run(0.9995).empty());
}

TEST(FitViewsOnSheet, TheReserveNarrowsTheAreaFromTheRight) {
  for (const auto& [reserve, x] : {std::pair{60.0, 180.0}, {0.0, 210.0}, {-5.0, 210.0}, {NAN, 210.0}}) {
    SCOPED_TRACE(reserve);
    ViewScenes scenes{box_scene(100, 10, 50), {}};
    DrawingDocument d = doc(R"("views":[{"id":"f","orientation":"front"}])");  // A3 landscape
    fit_views_on_sheet(d, scenes, reserve, kServices);
    EXPECT_EQ((*position(d, "f"))[0], x);
  }
}

TEST(FitViewsOnSheet, LeavesPlacedViewsAndOtherSheetsAlone) {
  ViewScenes scenes{box_scene(100, 10, 50), {}};
  DrawingDocument placed = doc(R"("views":[{"id":"f","orientation":"front","position":[1,2]}])");
  const DrawingDocument before = placed;
  EXPECT_TRUE(fit_views_on_sheet(placed, scenes, 0.0, kServices).empty());
  EXPECT_EQ(placed, before);

  DrawingDocument other = doc(R"("sheets":[{"id":"s1"},{"id":"s2"}],
    "views":[{"id":"f","orientation":"front"},{"id":"t","orientation":"top","sheet":"s2"}])");
  fit_views_on_sheet(other, scenes, 0.0, kServices);
  EXPECT_TRUE(position(other, "f").has_value());
  EXPECT_FALSE(position(other, "t").has_value());
}

TEST(ViewExtent, DetailsEmptyModelsAndViewsWithoutFrame) {
  ViewScenes empty{std::make_shared<ProjectionScene>(), {}};
  const DrawingDocument d = doc(R"("views":[{"id":"f","orientation":"front"},{"id":"d","type":"detail","parent":"f"},
    {"id":"e","type":"detail","parent":"f","radius":7},{"id":"n"}])");
  EXPECT_EQ(view_extent(d, d.views[0], empty, kServices), (Extent{10, 10}));
  EXPECT_EQ(view_extent(d, d.views[1], empty, kServices), (Extent{20, 20}));
  EXPECT_EQ(view_extent(d, d.views[2], empty, kServices), (Extent{14, 14}));
  ViewScenes box{box_scene(5, 6, 7), {}};
  EXPECT_EQ(view_extent(d, d.views[3], box, kServices), (Extent{10, 10}));
  // An explode factor without a scene of its own measures the base scene.
  View exploded = d.views[0];
  exploded.explode = 1.5;
  EXPECT_EQ(view_extent(d, exploded, box, kServices), (Extent{5, 7}));
}

TEST(FreeViewPosition, RejectsTheTitleBlockZoneAndNeighboursAndCentresWhatFitsNowhere) {
  ViewScenes scenes{box_scene(40, 10, 20), {}};
  // A4 landscape, scale 1: the front view's rectangle is 40 × 20.
  DrawingDocument d = doc(R"("sheet":{"size":"A4","scale":1},"views":[{"id":"a","orientation":"front","position":[100,100]},
    {"id":"b","orientation":"front"},{"id":"big","type":"detail","parent":"a","radius":400}])");
  EXPECT_TRUE(view_rect_is_free(d, 1, {20, 150, 60, 170}, scenes, kServices));
  EXPECT_FALSE(view_rect_is_free(d, 1, {5, 150, 45, 170}, scenes, kServices));      // outside the frame
  EXPECT_FALSE(view_rect_is_free(d, 1, {200, 52, 240, 72}, scenes, kServices));     // within 5 mm of the title block
  EXPECT_TRUE(view_rect_is_free(d, 1, {200, 56, 240, 76}, scenes, kServices));
  EXPECT_FALSE(view_rect_is_free(d, 1, {136, 100, 176, 120}, scenes, kServices));   // 16 mm from view a
  EXPECT_TRUE(view_rect_is_free(d, 1, {137, 100, 177, 120}, scenes, kServices));    // 17 mm
  // Top row first, left to right: the first candidate is free.
  EXPECT_EQ(find_free_view_position(d, 1, scenes, kServices), (Point2{52, 168}));
  EXPECT_EQ(find_free_view_position(d, 2, scenes, kServices), (Point2{148.5, 105}));
}

// Real bodies: a plate 120 × 80 × 10 with a through hole, projected by the
// kernel's measurement, in the four standard views of a third-angle sheet.
TEST(FitViewsOnSheet, ArrangesTheViewsOfARealPlateAroundItsFrontView) {
  const auto kernel = kernel::adapter::make_kernel();
  const auto& ops = *kernel->operations();
  const auto plate = ops.box({0, 0, 0}, {120, 80, 10}).value();
  const auto bore = ops.cylinder({60, 40, -5}, {0, 0, 1}, 8, 20).value();
  const auto body = ops.boolean(plate, bore, kernel::api::BooleanKind::Cut).value();
  projection::SceneBody scene_body{"b0", {}, std::make_shared<const projection::MeasuredBody>(ops.measurement(body).value()), {}};
  ViewScenes scenes{std::make_shared<const ProjectionScene>(projection::build_projection_scene({scene_body}, 0.0).value()), {}};
  DrawingDocument d = doc(R"("sheet":{"projection":"third-angle"},"views":[{"id":"f","orientation":"front"},
    {"id":"t","orientation":"top"},{"id":"r","orientation":"right"},{"id":"i","orientation":"iso"},
    {"id":"f2","orientation":"front"}])");
  EXPECT_TRUE(fit_views_on_sheet(d, scenes, 0.0, kServices).empty());
  // A3 landscape: AW 356, AH 193. Column 0 is 120 wide (front, top),
  // column 1 takes the iso view's 200/√2; row 0 is 10 high (front), row 1 the
  // iso view's 220/√6. fit = min(328 / 261.42, 165 / 99.81) = 1.25: scale 1.
  EXPECT_EQ(d.sheet.scale->value, 1.0);
  const Pair f = *position(d, "f"), t = *position(d, "t"), r = *position(d, "r"), i = *position(d, "i");
  EXPECT_EQ(t[0], f[0]);
  EXPECT_GT(t[1], f[1]);
  EXPECT_EQ(r[1], f[1]);
  EXPECT_GT(r[0], f[0]);
  EXPECT_EQ(i[0], r[0]);
  EXPECT_EQ(i[1], t[1]);
  EXPECT_EQ(f, (Pair{125.2893, 109.5927}));
  // The second front view takes the free-spot search and overlaps nothing.
  ASSERT_TRUE(position(d, "f2").has_value());
  DrawingDocument check = d;
  const Pair p = *position(d, "f2");
  check.views[4].position.reset();
  EXPECT_TRUE(view_rect_is_free(check, 4, {p[0] - 60, p[1] - 5, p[0] + 60, p[1] + 5}, scenes, kServices));
}

}  // namespace
}  // namespace vantorel::core::drawing
