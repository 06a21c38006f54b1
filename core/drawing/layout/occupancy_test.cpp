/*
 * Pins the occupancy boxes to exact numbers: the strict overlap rule, the order and extent of the
 * seeded boxes, and the margins around texts, captions and balloons. Expected boxes are compared
 * with ==, so a changed margin or seed order shows up here.
 */
#include "core/drawing/layout/occupancy.hpp"

#include <gtest/gtest.h>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

TEST(Occupancy, TouchingBoxesDoNotOverlap) {
  const OccupiedBox b{0, 0, 10, 10};
  // The half width 1.5 reaches back to x = 9.5, inside the box.
  EXPECT_TRUE(box_overlaps(b, {11, 5}, 1.5, 1));
  EXPECT_FALSE(box_overlaps(b, {11, 5}, 1, 1));  // touches x = 10
  EXPECT_FALSE(box_overlaps(b, {5, -2}, 1, 2));  // touches y = 0
  EXPECT_TRUE(box_overlaps(b, {5, 5}, 0, 0));
  EXPECT_TRUE(point_is_free({}, {5, 5}, 3));
  // The square runs from 17.5 to 20.5 and meets only the second box, so the search must go past
  // the first.
  EXPECT_FALSE(point_is_free({b, {20, 20, 30, 30}}, {19, 19}, 1.5));
  // From 10.1 to 19.9, the square just fits between both boxes.
  EXPECT_TRUE(point_is_free({b, {20, 20, 30, 30}}, {15, 15}, 4.9));
}

TEST(Occupancy, SeedHoldsViewsMarginsAndTitleBlockInOrder) {
  OccupiedList list;
  SheetView v;
  v.min = {100, 120};
  v.max = {200, 180};
  seed_occupied(list, {v}, 420, 297);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0], (OccupiedBox{100, 120, 200, 180}));
  EXPECT_EQ(list[1], (OccupiedBox{-100000, -100000, 11, 100000}));
  EXPECT_EQ(list[2], (OccupiedBox{409, -100000, 100000, 100000}));
  EXPECT_EQ(list[3], (OccupiedBox{-100000, -100000, 100000, 11}));
  EXPECT_EQ(list[4], (OccupiedBox{-100000, 286, 100000, 100000}));
  // 420 − 192 = 228 and 420 − 10 = 410.
  EXPECT_EQ(list[5], (OccupiedBox{228, 10, 410, 52}));
}

TEST(Occupancy, DimensionTextBoxIsTallFrom45Degrees) {
  const OccupiedBox wide{50 - 10 - 1, 30 - 1.5, 50 + 10 + 1, 35};
  const OccupiedBox tall{45, 30 - 10 - 1, 51.5, 30 + 10 + 1};
  EXPECT_EQ(dimension_text_box({50, 30}, 0, 20), wide);
  EXPECT_EQ(dimension_text_box({50, 30}, 30, 20), wide);
  EXPECT_EQ(dimension_text_box({50, 30}, 90, 20), tall);
  EXPECT_EQ(dimension_text_box({50, 30}, -90, 20), tall);
  // Exactly 45° already counts as tall, since the wide case tests for less than 45.
  EXPECT_EQ(dimension_text_box({50, 30}, 45, 20), tall);
}

TEST(Occupancy, LabelBandUnderTheViewAndBalloonBox) {
  SheetView v;
  v.min = {100, 120};
  v.max = {200, 180};
  EXPECT_FALSE(view_label_box(v));
  v.label = "SECTION A-A";
  const double w = text_width("SECTION A-A", 3.5);
  // The band runs from 120 − 8 to 120 − 2.5, centred on x = 150.
  EXPECT_EQ(view_label_box(v), (OccupiedBox{150 - w / 2 - 1, 112, 150 + w / 2 + 1, 117.5}));
  EXPECT_EQ(balloon_box({10, 20}, 4.5), (OccupiedBox{5, 15, 15, 25}));
}

}  // namespace
}  // namespace vantorel::core::drawing
