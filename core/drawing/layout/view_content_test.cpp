#include "core/drawing/layout/view_content.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorel::core::drawing {
namespace {

TEST(ViewContent, MapShapeScalesRadiiAndKeepsAngles) {
  const ViewMapping m{{100, 50}, {10, 0}, 2};
  EXPECT_EQ(map_shape(SheetArc{{10, 5}, 3, 30, 90}, m), (SheetShape{SheetArc{{100, 60}, 6, 30, 90}}));
  EXPECT_EQ(map_shape(SheetLine{{0, 0}, {10, 0}}, m), (SheetShape{SheetLine{{80, 50}, {100, 50}}}));
  EXPECT_EQ(map_shape(SheetPolyline{{{10, 0}, {11, 1}}, false}, m),
            (SheetShape{SheetPolyline{{{100, 50}, {102, 52}}, false}}));
}

TEST(ViewContent, DetailClippingCutsAtTheCircle) {
  // A line crossing the circle of radius 5 about the origin.
  auto pieces = clip_to_detail(SheetLine{{-10, 0}, {10, 0}}, {0, 0}, 5);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], (SheetShape{SheetLine{{-5, 0}, {5, 0}}}));
  EXPECT_TRUE(clip_to_detail(SheetLine{{-10, 8}, {10, 8}}, {0, 0}, 5).empty());
  EXPECT_EQ(clip_to_detail(SheetLine{{-1, 0}, {1, 0}}, {0, 0}, 5)[0], (SheetShape{SheetLine{{-1, 0}, {1, 0}}}));
  // A circle fully inside stays a circle; one crossing becomes open polylines.
  EXPECT_EQ(clip_to_detail(SheetCircle{{1, 0}, 2}, {0, 0}, 5)[0], (SheetShape{SheetCircle{{1, 0}, 2}}));
  pieces = clip_to_detail(SheetCircle{{5, 0}, 3}, {0, 0}, 5);
  ASSERT_FALSE(pieces.empty());
  for (const SheetShape& s : pieces) {
    ASSERT_TRUE(std::holds_alternative<SheetPolyline>(s));
    for (PlanePoint p : std::get<SheetPolyline>(s).pts) EXPECT_LE(std::hypot(p.x, p.y), 5 + 1e-9);
  }
  // A polyline leaving and re-entering gives two pieces.
  const auto runs = clip_polyline_to_circle({{-10, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, -1}}, {0, 0}, 5);
  EXPECT_EQ(runs.size(), 2u);
}

TEST(ViewContent, BoxGrowsByDrawnShapesOnly) {
  ViewBoxAccumulator box;
  EXPECT_TRUE(box.empty());
  EXPECT_EQ(box.box_or({7, 8}).min, (PlanePoint{7, 8}));
  box.extend(SheetCircle{{10, 10}, 2});
  box.extend(SheetLine{{0, 0}, {std::nan(""), 3}});
  const ViewBox b = box.box_or({});
  EXPECT_EQ(b.min, (PlanePoint{0, 0}));
  EXPECT_EQ(b.max, (PlanePoint{12, 12}));
  ViewBoxAccumulator arc;
  arc.extend(SheetArc{{0, 0}, 10, 0, 90});
  EXPECT_NEAR(arc.box_or({}).max.y, 10, 1e-12);
  EXPECT_NEAR(arc.box_or({}).min.x, 0, 1e-12);
}

TEST(ViewContent, HatchLinesShareOneGridAcrossViews) {
  const std::vector<std::vector<PlanePoint>> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const auto lines = hatch_lines(square);
  ASSERT_FALSE(lines.empty());
  for (const SheetLine& l : lines) {
    // 45° lines on levels v = (y − x)/√2 that are multiples of 2.5.
    EXPECT_NEAR(l.b.y - l.a.y, l.b.x - l.a.x, 1e-9);
    const double v = (l.a.y - l.a.x) / std::sqrt(2.0);
    EXPECT_NEAR(v / 2.5, std::round(v / 2.5), 1e-9);
  }
  // The same square moved along by 3.3 mm: its lines lie on the same levels.
  const std::vector<std::vector<PlanePoint>> moved = {{{3.3, 0}, {13.3, 0}, {13.3, 10}, {3.3, 10}}};
  for (const SheetLine& l : hatch_lines(moved)) {
    const double v = (l.a.y - l.a.x) / std::sqrt(2.0);
    EXPECT_NEAR(v / 2.5, std::round(v / 2.5), 1e-9);
  }
  // A hole in the square (even–odd) splits the lines that cross it.
  const std::vector<std::vector<PlanePoint>> ring = {square[0], {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
  EXPECT_GT(hatch_lines(ring).size(), lines.size());
}

TEST(ViewContent, HatchingIgnoresNonFinitePoints) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(hatch_lines({{{inf, 0}, {0, inf}, {std::nan(""), 1}}}).empty());
  EXPECT_TRUE(hatch_lines({}).empty());
  const auto lines = hatch_lines({{{0, 0}, {10, 0}, {inf, 5}, {10, 10}, {0, 10}}});
  EXPECT_LE(lines.size(), 8u);  // finishes, with only finite edges crossed
  // A span far beyond any sheet stops at the level bound.
  EXPECT_LE(hatch_lines({{{0, 0}, {1, 0}, {0, 1e9}}}).size(), static_cast<std::size_t>(kMaxHatchLevels));
}

TEST(ViewContent, DisplayOptionsByOrientation) {
  View front;
  front.orientation = ViewOrientation::kFront;
  View iso;
  iso.orientation = ViewOrientation::kIso;
  EXPECT_TRUE(view_display(front).hidden);
  EXPECT_TRUE(view_display(front).centerlines);
  EXPECT_FALSE(view_display(front).tangent);
  EXPECT_FALSE(view_display(iso).hidden);
  EXPECT_TRUE(view_display(iso).tangent);
  iso.show_hidden = true;
  iso.show_tangent = false;
  EXPECT_TRUE(view_display(iso).hidden);
  EXPECT_FALSE(view_display(iso).tangent);
  EXPECT_TRUE(view_display(View{}).hidden);  // no orientation counts as not iso
}

TEST(ViewContent, Captions) {
  View standard;
  EXPECT_EQ(view_caption(standard, "", 1), "");
  standard.scale = Scale{0.5};
  EXPECT_EQ(view_caption(standard, "", 1), "SCALE 1:2");
  EXPECT_EQ(view_caption(standard, "", 0.5), "");
  standard.explode = 1.5;
  EXPECT_EQ(view_caption(standard, "", 1), "EXPLODED VIEW  SCALE 1:2");
  EXPECT_EQ(view_caption(standard, "", 0.5), "EXPLODED VIEW");
  View section;
  section.type = ViewKind::kSection;
  EXPECT_EQ(view_caption(section, "A", 1), "SECTION A-A");
  EXPECT_EQ(view_caption(section, "AB", 1), "SECTION AB-AB");
  View detail;
  detail.type = ViewKind::kDetail;
  detail.scale = Scale{2};
  EXPECT_EQ(view_caption(detail, "B", 1), "DETAIL B (2:1)");
  detail.label = "   ";
  EXPECT_EQ(view_caption(detail, "B", 1), "");
  detail.label = " MY VIEW";
  detail.explode = 2;
  EXPECT_EQ(view_caption(detail, "B", 1), " MY VIEW");
}

TEST(ViewContent, CentreMarksAndCoaxialCentreLines) {
  const std::vector<ViewCircle> circles = {
      {{0, 0}, {}, {}, 5, true, true},
      {{0, 0}, {}, {}, 8, true, true},          // same centre: the larger radius
      {{9, 9}, {}, {}, 1, true, false},         // an arc: no mark
      {{}, {0, 20}, {10, 20}, 3, false, true},  // seen from the side
      {{}, {15, 20}, {30, 20}, 2, false, true}, // coaxial: widens the first
      {{}, {0, 30}, {10, 30}, 2, false, true},  // parallel but off the line
  };
  const CenterFeatures f = collect_center_features(circles);
  ASSERT_EQ(f.centres.size(), 1u);
  EXPECT_EQ(f.centres[0].second, 8);
  ASSERT_EQ(f.axes.size(), 2u);
  EXPECT_EQ(f.axes[0], (std::pair<PlanePoint, PlanePoint>{{0, 20}, {30, 20}}));

  SheetBuilder b;
  draw_center_features(b, f, ViewMapping{{0, 0}, {0, 0}, 2}, std::nullopt);
  ASSERT_EQ(b.items.size(), 4u);
  EXPECT_EQ(b.items[0].shape, (SheetShape{SheetLine{{-19, 0}, {19, 0}}}));  // 8 × 2 + 3
  EXPECT_EQ(b.items[2].shape, (SheetShape{SheetLine{{-3, 40}, {63, 40}}}));
  EXPECT_EQ(b.items[2].layer, SheetLayer::kCenter);

  SheetBuilder detail;
  draw_center_features(detail, f, ViewMapping{{0, 0}, {0, 0}, 1}, std::pair<PlanePoint, double>{{5, 20}, 4});
  ASSERT_EQ(detail.items.size(), 1u);  // the mark lies outside; one axis clipped, not extended
  EXPECT_EQ(detail.items[0].shape, (SheetShape{SheetLine{{1, 20}, {9, 20}}}));
}

}  // namespace
}  // namespace vantorel::core::drawing
