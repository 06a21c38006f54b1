/*
 * Runs offset edits on small sketches and compares the resulting curves and constraints with
 * values worked out by hand. An edit is built by one helper and applied either through run_batch,
 * which yields a batch, or directly to a SketchEditor. In both, the source curves keep the first
 * places in entities and the new ones follow, so fixed indexes pick out the results. Closed chains
 * and capped strips are also solved into regions to show that they join up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/testing/edit_test_support.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;
using part::ConstraintKind;

// Fills Offset by position, so the arguments must follow the order in which its fields are
// declared. A {} passed for side gives an empty optional, the same as leaving it out.
SketchEdit offset(std::vector<std::string> ids, double d, std::optional<EditVector> side = std::nullopt,
                  bool both = false, OffsetCap cap = OffsetCap::kArc, bool base = false) {
  return {SketchEdit::Offset{std::move(ids), d, side, both, cap, base}};
}

TEST(OffsetEdit, RectangleGrowsOutwardWithSharpCorners) {
  part::Sketch sketch;
  // Selected out of order and running clockwise: still one closed chain, still outwards.
  sketch.entities = {fx::line("l1", {0, 0}, {0, 20}), fx::line("l2", {40, 20}, {40, 0}), fx::line("l3", {0, 20}, {40, 20}),
                     fx::line("l4", {40, 0}, {0, 0})};
  const SketchEditBatch batch = testing::run_batch(sketch, {offset({"l1", "l2", "l3", "l4"}, 5, {}, false, OffsetCap::kArc, true)});
  ASSERT_EQ(batch.created.size(), 4u);
  // Entities 0 to 3 are the sources and 4 to 7 their offsets. The rectangle's centre is (20, 10),
  // so growing 40 x 20 by 5 on every side puts corners 20 + 5 = 25 and 10 + 5 = 15 away from it.
  for (std::size_t i = 4; i < 8; ++i) {
    const auto& l = std::get<part::LineEntity>(batch.entities[i]);
    for (const auto& p : {l.start, l.end}) {
      EXPECT_NEAR(std::fabs(p[0] - 20), 25, 1e-9);
      EXPECT_NEAR(std::fabs(p[1] - 10), 15, 1e-9);
    }
    EXPECT_FALSE(l.construction);
    EXPECT_TRUE(std::get<part::LineEntity>(batch.entities[i - 4]).construction);
  }
  ASSERT_EQ(batch.constraints.size(), 4u);
  for (const auto& c : batch.constraints) EXPECT_EQ(c.type, ConstraintKind::kCoincident);
  SketchEditBatch only_new = batch;
  // The construction originals go first, leaving the new outline alone to form the loop: 50 x 30 =
  // 1500.
  only_new.entities.erase(only_new.entities.begin(), only_new.entities.begin() + 4);
  const SketchRegions regions = testing::solved_regions(only_new);
  ASSERT_EQ(regions.loops.size(), 1u);
  EXPECT_NEAR(std::fabs(testing::polygon_area(regions.loops[0])), 1500, 1e-6);
}

TEST(OffsetEdit, SpikeGetsAnArcJoinAndInsideCornersAreCut) {
  // l2 folds back almost onto l1. A sharp corner on the outside would lie 0.5 / sin(a / 2), about
  // 28.6, from the tip, so an arc of radius 0.5 around the tip joins the two lines instead. It
  // stands between them in creation order, at index 3.
  const double a = 2 * 0.017453292519943295;
  SketchEditor spike({fx::line("l1", {-10, 0}, {0, 0}), fx::line("l2", {0, 0}, {-10 * std::cos(a), 10 * std::sin(a)})}, {}, {});
  // The outside of the spike is to the right of l1's direction.
  ASSERT_TRUE(spike.apply(offset({"l1", "l2"}, -0.5)).has_value());
  ASSERT_EQ(spike.created.size(), 3u);
  const auto& join = std::get<part::ArcEntity>(spike.entities[3]);
  EXPECT_NEAR(join.center[0], 0, 1e-12);
  EXPECT_NEAR(std::hypot(join.start[0], join.start[1]), 0.5, 1e-9);
  EXPECT_EQ(spike.constraints.size(), 2u);

  SketchEditor corner({fx::line("l1", {0, 0}, {10, 0}), fx::line("l2", {10, 0}, {10, 10})}, {}, {});
  ASSERT_TRUE(corner.apply(offset({"l1", "l2"}, 1)).has_value());  // to the left: inside the corner
  ASSERT_EQ(corner.created.size(), 2u);
  const auto& first = std::get<part::LineEntity>(corner.entities[2]);
  // The offsets run along y = 1 and x = 9, so the first line is cut back from x = 10 to where they
  // meet.
  EXPECT_NEAR(first.end[0], 9, 1e-9);
  EXPECT_NEAR(first.end[1], 1, 1e-9);
}

TEST(OffsetEdit, SidesCirclesAndCaps) {
  SketchEditor line({fx::line("l1", {0, 0}, {10, 0})}, {}, {});
  ASSERT_TRUE(line.apply(offset({"l1"}, 5)).has_value());
  // Without a side, a positive distance goes to the left of the line's direction, here +y. A side
  // below the line turns that to -y, and a negative distance then flips it back. Each call offsets
  // the same l1 and appends one more line.
  EXPECT_EQ(std::get<part::LineEntity>(line.entities[1]).start, (part::SketchPoint{0, 5}));
  ASSERT_TRUE(line.apply(offset({"l1"}, 5, EditVector{3, -4})).has_value());
  EXPECT_EQ(std::get<part::LineEntity>(line.entities[2]).start, (part::SketchPoint{0, -5}));
  ASSERT_TRUE(line.apply(offset({"l1"}, -5, EditVector{3, -4})).has_value());
  EXPECT_EQ(std::get<part::LineEntity>(line.entities[3]).start, (part::SketchPoint{0, 5}));

  SketchEditor circle({fx::circle("c1", {0, 0}, 10)}, {}, {});
  ASSERT_TRUE(circle.apply(offset({"c1"}, 2, {}, true)).has_value());
  // With both sides asked for, the larger circle comes first: 10 + 2, then 10 - 2.
  EXPECT_NEAR(std::get<part::CircleEntity>(circle.entities[1]).radius, 12, 1e-12);
  EXPECT_NEAR(std::get<part::CircleEntity>(circle.entities[2]).radius, 8, 1e-12);
  EXPECT_TRUE(circle.constraints.empty());

  for (OffsetCap cap : {OffsetCap::kLine, OffsetCap::kArc, OffsetCap::kNone}) {
    part::Sketch open;
    open.entities = {fx::line("l1", {0, 0}, {10, 0}), fx::line("l2", {10, 0}, {10, 10})};
    const SketchEditBatch batch = testing::run_batch(open, {offset({"l1", "l2"}, 1, {}, true, cap)});
    // Two lines on either side make four curves with one joint per side. Each cap adds a curve and
    // two joints, so with caps there are 6 curves and 6 coincidences, which is one closed ring.
    const std::size_t caps = cap == OffsetCap::kNone ? 0 : 2;
    EXPECT_EQ(batch.created.size(), 4u + caps);
    EXPECT_EQ(batch.constraints.size(), 2u + 2 * caps);
    if (cap != OffsetCap::kNone) {
      const SketchRegions regions = testing::solved_regions(batch);
      EXPECT_EQ(regions.loops.size(), 1u);
    }
  }
}

TEST(OffsetEdit, Refusals) {
  SketchEditor editor({fx::circle("c1", {0, 0}, 1), fx::point("p1", {0, 0})}, {}, {});
  struct Case {
    SketchEdit edit;
    const char* message;
  };
  // The order of the checks shows here: an infinite distance is reported even though nothing is
  // selected, and the empty selection comes up once the distance is acceptable. Shrinking a circle
  // of radius 1 by exactly 1 is refused too, since no radius would be left.
  const Case cases[] = {
      {offset({"c1"}, 0), "offset distance must be non-zero"},
      {offset({}, std::numeric_limits<double>::infinity()), "offset distance must be non-zero"},
      {offset({}, 1), "select entities to offset"},
      {offset({"c1"}, -1), "the offset is larger than the arc radius"},
      {offset({"c1", "p1"}, 1), "'p1' is a point; pick a curve"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one edit from affecting the next.
    SketchEditor copy = editor;
    EXPECT_EQ(copy.apply(c.edit).error(), c.message);
  }
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
