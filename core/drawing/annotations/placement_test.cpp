#include "core/drawing/annotations/placement.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

const std::vector<FixtureEdge> kEdges = {
    {"b0:e1", 0, {0, 0}, {10, 0}, {}, {}},
    {"b0:e2", 1, {5, 0}, {5, 0}, PlanePoint{0, 0}, 5.0},
    {"b0:e3", 0, {0, 0}, {0, 4}, {}, {}},
};

TEST(AnnotationAnchor, PointsOnSegmentsCirclesAndSuffixedPoints) {
  const ViewMapping identity{{0, 0}, {0, 0}, 1};
  EXPECT_EQ(annotation_anchor(kEdges, identity, "b0:e1", 0.25).value(), (Anchor{{2.5, 0}, {1, 0}}));
  EXPECT_EQ(annotation_anchor(kEdges, identity, "b0:e1", 0.75).value(), (Anchor{{7.5, 0}, {1, 0}}));
  const Anchor on_circle = annotation_anchor(kEdges, identity, "b0:e2", 0.75).value();
  EXPECT_DOUBLE_EQ(on_circle.point.x, 5 * 0.7071067811865476);
  EXPECT_EQ(on_circle.direction, (PlanePoint{-0.7071067811865476, 0.7071067811865476}));
  EXPECT_EQ(annotation_anchor(kEdges, identity, "b0:e3.start", 0.5).value(), (Anchor{{0, 0}, {0, 1}}));
  // A view at scale 2 placed at (100, 50) around view point (5, 0).
  const ViewMapping placed{{100, 50}, {5, 0}, 2};
  EXPECT_EQ(annotation_anchor(kEdges, placed, "b0:e1", 0.5).value(), (Anchor{{100, 50}, {1, 0}}));
  EXPECT_EQ(annotation_anchor(kEdges, placed, "b0:e9", 0.5).error(), "no projected edge 'b0:e9' in this view");
}

TEST(PlaceAnnotationLabel, WalksOutOfTheViewThenTakesTheFirstFreeCandidate) {
  const ViewBox view{{0, 0}, {100, 50}};
  // Anchor on the top edge, edge running +x: outward is +y.
  const Anchor top{{50, 50}, {1, 0}};
  OccupiedList occupied;
  const PlanePoint first = place_annotation_label(view, top, 12, 4.5, 4.5, occupied);
  EXPECT_EQ(first, (PlanePoint{50, 62}));  // p0 already outside the grown box
  ASSERT_EQ(occupied.size(), 1u);
  EXPECT_EQ(occupied[0], (OccupiedBox{45.5, 57.5, 54.5, 66.5}));
  // The second label on the same spot avoids the first: 8 along the edge
  // (scores 64, 73) still overlaps it, 9 away (score 81) only touches it.
  const PlanePoint second = place_annotation_label(view, top, 12, 4.5, 4.5, occupied);
  EXPECT_EQ(second, (PlanePoint{50, 71}));
  EXPECT_EQ(occupied.size(), 2u);

  // Anchor inside the view: the walk steps out by 2 mm until it leaves the
  // box grown by 2.
  OccupiedList empty;
  const Anchor inner{{50, 10}, {1, 0}};  // below the middle: outward is −y
  EXPECT_EQ(place_annotation_label(view, inner, 5, 1, 1, empty), (PlanePoint{50, -3}));
}

TEST(PlaceAnnotationLabel, StaysAtTheFirstStepInsideAHugeView) {
  const ViewBox view{{-1000, -1000}, {1000, 1000}};
  OccupiedList occupied;
  EXPECT_EQ(place_annotation_label(view, Anchor{{0, 100}, {1, 0}}, 12, 1, 1, occupied), (PlanePoint{0, 112}));
}

TEST(PlaceAnnotationLabel, FallsBackToTheBaseWhenEverythingIsTaken) {
  const ViewBox view{{0, 0}, {10, 10}};
  OccupiedList occupied = {{-1e6, -1e6, 1e6, 1e6}};
  EXPECT_EQ(place_annotation_label(view, Anchor{{5, 10}, {1, 0}}, 12, 1, 1, occupied), (PlanePoint{5, 22}));
  EXPECT_EQ(occupied.size(), 2u);
}

TEST(NearestBoxMidpoint, PrefersLeftThenStrictlyNearerSides) {
  const OccupiedBox b{0, 0, 10, 4};
  EXPECT_EQ(nearest_box_midpoint(b, {-5, 2}), (PlanePoint{0, 2}));
  EXPECT_EQ(nearest_box_midpoint(b, {20, 2}), (PlanePoint{10, 2}));
  EXPECT_EQ(nearest_box_midpoint(b, {5, -9}), (PlanePoint{5, 0}));
  EXPECT_EQ(nearest_box_midpoint(b, {5, 19}), (PlanePoint{5, 4}));
  EXPECT_EQ(nearest_box_midpoint(b, {5, 2}), (PlanePoint{5, 0}));  // bottom strictly nearer than left
}

TEST(EmitItemGroup, MovesShapesWithTheBuilderTags) {
  SheetBuilder builder;
  builder.current_annotation = "n4";
  builder.current_view = "v2";
  std::vector<DrawnShape> group = {{SheetLine{}, SheetLayer::kDim}, {SheetCircle{}, SheetLayer::kText}};
  emit_item_group(builder, group);
  EXPECT_TRUE(group.empty());
  ASSERT_EQ(builder.items.size(), 2u);
  EXPECT_EQ(builder.items[1].layer, SheetLayer::kText);
  EXPECT_EQ(builder.items[1].ann, "n4");
  EXPECT_EQ(builder.items[1].view, "v2");
  EXPECT_FALSE(builder.items[1].ref);
}

}  // namespace
}  // namespace vantorel::core::drawing
