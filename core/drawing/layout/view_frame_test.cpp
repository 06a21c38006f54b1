/*
 * Checks view axes, section planes, cutting-plane marks, detail circles and cosmetic threads
 * against coordinates worked out by hand. The view cases build small documents with the two
 * helpers and let view_frame follow parent ids through them. The drawing cases need no document:
 * they pass a mapping or axes straight in and read the resulting shapes by index, so the order in
 * which shapes are emitted is part of what is tested.
 */
#include "core/drawing/layout/view_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::drawing {
namespace {

View standard(std::string id, std::optional<ViewOrientation> o) {
  View v;
  v.id = std::move(id);
  v.orientation = o;
  return v;
}

// The parent is a plain id that nothing here looks up, which lets the cases below name a missing
// parent or form a loop.
View derived(std::string id, ViewKind kind, std::string parent) {
  View v;
  v.id = std::move(id);
  v.type = kind;
  v.parent = std::move(parent);
  return v;
}

// Near 1 the tolerance forgives a few units in the last place. Near 10, as for the plane origin,
// neighbouring doubles lie further apart than 1e-15, so the match is exact.
void expect_near(const ModelVector& a, const ModelVector& b) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-15) << i;
}

TEST(ViewFrame, StandardOrientations) {
  // Stays empty: a standard view's axes follow from its orientation alone.
  DrawingDocument d;
  const struct {
    ViewOrientation o;
    ModelVector right, up;
  } rows[] = {
      {ViewOrientation::kFront, {1, 0, 0}, {0, 0, 1}},  {ViewOrientation::kTop, {1, 0, 0}, {0, 1, 0}},
      {ViewOrientation::kLeft, {0, -1, 0}, {0, 0, 1}},  {ViewOrientation::kBottom, {1, 0, 0}, {0, -1, 0}},
      {ViewOrientation::kBack, {-1, 0, 0}, {0, 0, 1}},  {ViewOrientation::kRight, {0, 1, 0}, {0, 0, 1}},
  };
  for (const auto& row : rows) {
    const auto f = view_frame(d, standard("v", row.o));
    ASSERT_TRUE(f);
    expect_near(f->right, row.right);
    expect_near(f->up, row.up);
  }
  const auto iso = view_frame(d, standard("v", ViewOrientation::kIso));
  const double s2 = 1 / std::sqrt(2.0), s6 = 1 / std::sqrt(6.0);
  expect_near(iso->right, {s2, s2, 0});
  expect_near(iso->up, {-s6, s6, 2 * s6});
  EXPECT_FALSE(view_frame(d, standard("v", std::nullopt)));
}

TEST(ViewFrame, SectionsAndDetailsFollowTheirParents) {
  DrawingDocument d;
  View section = derived("s", ViewKind::kSection, "front");
  section.plane = SectionPlane{{10, 0}, SectionDirection::kVertical, false};
  View flipped = section;
  flipped.id = "s2";
  flipped.plane->flip = true;
  // The checks below address these views by index, so new ones belong at the end.
  d.views = {standard("front", ViewOrientation::kFront), section, flipped, derived("d1", ViewKind::kDetail, "front"),
             derived("d2", ViewKind::kDetail, "d1"), derived("lost", ViewKind::kDetail, "nowhere"),
             derived("a", ViewKind::kDetail, "b"), derived("b", ViewKind::kDetail, "a")};
  auto f = view_frame(d, d.views[1]);
  // The parent's right is +x, so a vertical cut without flip looks along −x; flip reverses it.
  expect_near(f->direction, {-1, 0, 0});
  expect_near(f->right, {0, 1, 0});
  expect_near(f->up, {0, 0, 1});
  expect_near(view_frame(d, d.views[2])->direction, {1, 0, 0});
  expect_near(view_frame(d, d.views[4])->right, {1, 0, 0});  // a detail of a detail of the front view
  EXPECT_FALSE(view_frame(d, d.views[5]));
  EXPECT_FALSE(view_frame(d, d.views[6]));  // parents that loop
  // 10 along the parent's right axis (1, 0, 0).
  expect_near(*section_plane_origin(d, d.views[1]), {10, 0, 0});
  View no_plane = derived("s3", ViewKind::kSection, "front");
  EXPECT_FALSE(view_frame(d, no_plane));
  EXPECT_FALSE(section_plane_origin(d, no_plane));
}

TEST(CuttingPlane, LineEndsArrowsAndLetters) {
  SheetBuilder b;
  const ViewMapping parent{{100, 100}, {0, 0}, 1};
  draw_cutting_plane(b, parent, {-20, -10}, {20, 10}, SectionPlane{{5, 0}, SectionDirection::kVertical, false}, "A");
  // One centre line, then a thick end, arrow shaft, arrow head and letter at both ends: 1 + 2 × 4.
  ASSERT_EQ(b.items.size(), 9u);
  // The bounds −10 to 10 map to 90 to 110, and the line runs 5 mm past them.
  EXPECT_EQ(b.items[0].shape, (SheetShape{SheetLine{{105, 85}, {105, 115}}}));
  EXPECT_EQ(b.items[0].layer, SheetLayer::kCenter);
  EXPECT_EQ(b.items[1].shape, (SheetShape{SheetLine{{105, 85}, {105, 91}}}));
  EXPECT_EQ(b.items[1].layer, SheetLayer::kVisible);
  EXPECT_EQ(b.items[2].shape, (SheetShape{SheetLine{{105, 87}, {97, 87}}}));  // arrows point −x without flip
  EXPECT_EQ(std::get<SheetFill>(b.items[3].shape).pts[0], (PlanePoint{97, 87}));
  // The shaft is 8 mm long, from 105 to 97, and the letter sits 2.5 mm beyond its tip.
  EXPECT_EQ(b.items[4].shape, (SheetShape{SheetText{"A", {94.5, 87}, 5, 0, true, TextAnchor::kMiddle}}));
  SheetBuilder unnamed;
  draw_cutting_plane(unnamed, parent, {-20, -10}, {20, 10}, SectionPlane{{0, 3}, SectionDirection::kHorizontal, true},
                     "");
  EXPECT_EQ(unnamed.items.size(), 7u);
  // The line starts at 80 − 5 = 75 and its arrow stands 2 mm in; flip points it up, 8 mm from y =
  // 103.
  EXPECT_EQ(std::get<SheetFill>(unnamed.items[3].shape).pts[0], (PlanePoint{75 + 2, 103 + 8}));
}

TEST(DetailCircle, ScaledByTheParentWithItsLetter) {
  SheetBuilder b;
  draw_detail_circle(b, ViewMapping{{100, 100}, {0, 0}, 2}, {5, 5}, 10, "B");
  ASSERT_EQ(b.items.size(), 2u);
  EXPECT_EQ(b.items[0].shape, (SheetShape{SheetCircle{{110, 110}, 20}}));
  const auto& t = std::get<SheetText>(b.items[1].shape);
  // The letter lies at 45°, 2 mm outside the scaled radius of 20.
  EXPECT_NEAR(t.p.x, 110 + 22 / std::sqrt(2.0), 1e-12);
  EXPECT_EQ(t.anchor, TextAnchor::kStart);
}

TEST(CosmeticThreads, EndOnSideOnHiddenAndCut) {
  const ViewAxes front{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  CachedThread m10{{0, 0, 0}, {0, 1, 0}, 20, 10, 8.376, false};
  auto shapes = cosmetic_thread_shapes(front, std::nullopt, true, m10);
  ASSERT_EQ(shapes.size(), 1u);
  // An external thread is drawn at its minor radius, 8.376 / 2.
  EXPECT_EQ(shapes[0], (DrawnShape{SheetArc{{0, 0}, 4.188, 90, 270}, SheetLayer::kTangent}));
  m10.axis = {0, -1, 0};  // pointing at the viewer: not drawn
  EXPECT_TRUE(cosmetic_thread_shapes(front, std::nullopt, true, m10).empty());

  m10.axis = {1, 0, 0};  // from the side
  shapes = cosmetic_thread_shapes(front, std::nullopt, false, m10);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0], (DrawnShape{SheetLine{{0, -4.188}, {20, -4.188}}, SheetLayer::kTangent}));
  // The end line spans the major diameter, ±5.
  EXPECT_EQ(shapes[2], (DrawnShape{SheetLine{{20, -5}, {20, 5}}, SheetLayer::kVisible}));

  CachedThread tapped{{0, 0, 0}, {1, 0, 0}, 15, 6, 4.917, true};
  EXPECT_TRUE(cosmetic_thread_shapes(front, std::nullopt, false, tapped).empty());
  shapes = cosmetic_thread_shapes(front, std::nullopt, true, tapped);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].layer, SheetLayer::kHidden);
  EXPECT_EQ(std::get<SheetLine>(shapes[0].shape).a.y, -3);  // internal: at the major diameter
  // Cut by a section through its axis: tangent lines and a visible end line.
  shapes = cosmetic_thread_shapes(front, ModelVector{0, 0, 0}, false, tapped);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].layer, SheetLayer::kTangent);
  EXPECT_EQ(shapes[2].layer, SheetLayer::kVisible);
  EXPECT_TRUE(cosmetic_thread_shapes(front, ModelVector{0, 5, 0}, false, tapped).empty());  // plane misses it
}

}  // namespace
}  // namespace vantorel::core::drawing
