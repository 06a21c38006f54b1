/*
 * Checks cut finding, trimming and extending on small sketches whose crossings can be worked out
 * by hand. One test calls find_cuts directly; the others send edits through run_batch, or through
 * SketchEditor::apply where a refusal or the editor's own state is of interest. They compare the
 * resulting ends, the exact list of constraints and the notes, so the order in which an edit adds
 * its relations is part of what is pinned. Several batches are also passed to solved_regions, to
 * show that the edited sketch still solves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/cut_points.hpp"
#include "core/sketch/edit/testing/edit_test_support.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;
using part::ConstraintKind;
using testing::constraint;

// The line is 50 long, so t · 50 is the x of a cut. The circle gives 10 ± 2, and the slot's round
// caps reach 1 beyond its centres, to 29 and 41. l2 and l3 both cross at 20, where only l2 is
// reported, and the point lying on the line cuts nothing.
TEST(FindCuts, OrderedAlongTheCurveOneCutPerPlace) {
  part::SlotEntity slot;
  slot.id = "sl1";
  slot.start = {30, 0};
  slot.end = {40, 0};
  slot.width = 2;
  const SketchEditor editor({fx::line("l1", {0, 0}, {50, 0}), fx::circle("c1", {10, 0}, 2), fx::line("l2", {20, -1}, {20, 1}),
                             fx::line("l3", {20, -2}, {20, 2}), fx::point("p1", {25, 0}), slot},
                            {}, {});
  const std::vector<SketchCut> cuts = find_cuts(editor, "l1", Curve2d{Curve2d::Line{{0, 0}, {50, 0}}});
  // Must stop the test on failure, because the loop below indexes arrays of five.
  ASSERT_EQ(cuts.size(), 5u);
  const char* cutters[] = {"c1", "c1", "l2", "sl1", "sl1"};
  const double at[] = {8, 12, 20, 29, 41};
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    EXPECT_EQ(cuts[i].cutter, cutters[i]) << i;
    EXPECT_NEAR(cuts[i].t * 50, at[i], 1e-9) << i;
  }
}

// Each line crosses the circle twice, at x = ±4 by the 3-4-5 triangle, so there are four cuts. The
// pick lies on the seam at angle 0, so one neighbour has to be found by wrapping: the cuts either
// side of it are (4, 3) and (4, -3).
TEST(TrimEdit, CircleCrossedByTwoLinesBecomesAnArcTiedToThem) {
  part::Sketch sketch;
  sketch.entities = {fx::circle("c1", {0, 0}, 5), fx::line("l1", {-10, 3}, {10, 3}), fx::line("l2", {-10, -3}, {10, -3})};
  const SketchEditBatch batch = testing::run_batch(sketch, {{SketchEdit::Trim{"c1", {5, 0}}}});
  const auto& arc = std::get<part::ArcEntity>(batch.entities[0]);
  EXPECT_EQ(arc.id, "c1");
  // The part through the picked point goes: the arc runs over the top from (4, 3) round to (4, -3).
  EXPECT_NEAR(arc.start[0], 4, 1e-9);
  EXPECT_NEAR(arc.start[1], 3, 1e-9);
  EXPECT_NEAR(arc.end[0], 4, 1e-9);
  EXPECT_NEAR(arc.end[1], -3, 1e-9);
  // The start is tied first, hence k1 for l1 and k2 for l2.
  EXPECT_EQ(batch.constraints, (std::vector<part::SketchConstraint>{
                                   constraint("k1", ConstraintKind::kCoincident, {"c1.start", "l1"}),
                                   constraint("k2", ConstraintKind::kCoincident, {"c1.end", "l2"})}));
  SketchSolveResult solve;
  testing::solved_regions(batch, &solve);
}

// The pick lies half a unit off the line and projects to its middle. The cuts are at 1/3 and 2/3;
// l4 touches only the far end and does not count as a cutter.
TEST(TrimEdit, MiddleOfAHorizontalLineLeavesTwoPieces) {
  part::Sketch sketch;
  sketch.entities = {fx::line("l1", {0, 0}, {30, 0}), fx::line("l2", {10, -5}, {10, 5}), fx::line("l3", {20, -5}, {20, 5}),
                     fx::line("l4", {30, 0}, {30, 10})};
  sketch.constraints = {constraint("k1", ConstraintKind::kHorizontal, {"l1"}),
                        constraint("k2", ConstraintKind::kCoincident, {"l1.end", "l4.start"})};
  const SketchEditBatch batch = testing::run_batch(sketch, {{SketchEdit::Trim{"l1", {15, 0.5}}}});
  EXPECT_EQ(batch.created, (std::vector<std::string>{"l5"}));
  EXPECT_NEAR(std::get<part::LineEntity>(batch.entities[0]).end[0], 10, 1e-9);
  // The new piece is appended after the four original entities, hence index 4.
  EXPECT_NEAR(std::get<part::LineEntity>(batch.entities[4]).start[0], 20, 1e-9);
  // k2 keeps its id but now names the end of l5, as that piece took over the old far end. The
  // copied horizontal relation comes next, then the two ties, the one for l1 first.
  EXPECT_EQ(batch.constraints, (std::vector<part::SketchConstraint>{
                                   constraint("k1", ConstraintKind::kHorizontal, {"l1"}),
                                   constraint("k2", ConstraintKind::kCoincident, {"l5.end", "l4.start"}),
                                   constraint("k3", ConstraintKind::kHorizontal, {"l5"}),
                                   constraint("k4", ConstraintKind::kCoincident, {"l1.end", "l2"}),
                                   constraint("k5", ConstraintKind::kCoincident, {"l5.start", "l3"})}));
  testing::solved_regions(batch);
}

// A rectangle W × H with a circle of radius r centred on its right side:
// trimming the side inside the circle and the circle inside the rectangle, in
// either order, leaves the rectangle and the circle's outer half as one
// region (the circle meets the trimmed side's new ends, which count as cuts).
TEST(TrimEdit, SideAndCircleTrimmedInEitherOrderLeaveTheSameProfile) {
  struct Case {
    double w, h, cy, r;
  };
  // In each row the circle stays clear of the corners, so it crosses the right side and no other:
  // 15 ± 10 lies within 0 to 30, 22 ± 7.5 within 0 to 40 and 10 ± 4 within 0 to 50.
  const Case cases[] = {{60, 30, 15, 10}, {80, 40, 22, 7.5}, {25, 50, 10, 4}};
  const double pi = 3.141592653589793;
  for (const Case& c : cases) {
    for (const bool side_first : {true, false}) {
      part::Sketch sketch;
      sketch.entities = {fx::line("t1", {0, 0}, {c.w, 0}), fx::line("t2", {c.w, 0}, {c.w, c.h}),
                         fx::line("t3", {c.w, c.h}, {0, c.h}), fx::line("t4", {0, c.h}, {0, 0}),
                         fx::circle("bump", {c.w, c.cy}, c.r)};
      sketch.constraints = {constraint("k1", ConstraintKind::kCoincident, {"t1.end", "t2.start"}),
                            constraint("k2", ConstraintKind::kCoincident, {"t2.end", "t3.start"}),
                            constraint("k3", ConstraintKind::kCoincident, {"t3.end", "t4.start"}),
                            constraint("k4", ConstraintKind::kCoincident, {"t4.end", "t1.start"})};
      // Picks the side at the circle's centre, between the two crossings. The circle is picked at
      // its leftmost point, which lies inside the rectangle.
      const SketchEdit side{SketchEdit::Trim{"t2", {c.w, c.cy}}};
      const SketchEdit bump{SketchEdit::Trim{"bump", {c.w - c.r, c.cy}}};
      const SketchEditBatch batch = testing::run_batch(
          sketch, side_first ? std::vector{side, bump} : std::vector{bump, side});
      const std::string order = side_first ? "side first" : "circle first";
      // Trimming an entity without cuts deletes it and leaves a note, so an empty list shows that
      // the second trim still found its cutters after the first.
      EXPECT_TRUE(batch.notes.empty())
          << order << ": " << (batch.notes.empty() ? "" : batch.notes.front());
      const SketchRegions regions = testing::solved_regions(batch);
      ASSERT_EQ(regions.loops.size(), 1u) << order << " " << c.w << " × " << c.h;
      // The sign of the area depends on which way the loop runs, so only its size is compared. The
      // first row gives 60 · 30 + π · 100 / 2, about 1957.08.
      EXPECT_NEAR(std::fabs(testing::polygon_area(regions.loops[0])),
                  c.w * c.h + pi * c.r * c.r / 2, 1e-6)
          << order << " " << c.w << " × " << c.h;
    }
  }
}

TEST(TrimEdit, UncutEntitiesGoAndClosedCurvesNeedTwoCuts) {
  SketchEditor lone({fx::line("l1", {0, 0}, {10, 0}), fx::line("l2", {10, 0}, {10, 5})},
                    {constraint("k1", ConstraintKind::kCoincident, {"l1.end", "l2.start"})}, {});
  ASSERT_TRUE(lone.apply({SketchEdit::Trim{"l1", {5, 0}}}).has_value());  // the only crossing is at its end
  EXPECT_EQ(lone.entities.size(), 1u);
  // k1 named an end of the deleted line, so it has to go along with it.
  EXPECT_TRUE(lone.constraints.empty());
  EXPECT_EQ(lone.notes, (std::vector<std::string>{"'l1' had no intersections and was deleted"}));
  // One crossing, away from the circle's seam at angle 0.
  SketchEditor once({fx::circle("c1", {0, 0}, 5), fx::line("l1", {0, 0}, {0, 10})}, {}, {});
  // The line starts at the centre and leaves through (0, 5) only, so there is one cut and no
  // second end for an arc.
  EXPECT_EQ(once.apply({SketchEdit::Trim{"c1", {-5, 0}}}).error(), "'c1' is closed: trimming needs two intersections");
}

// The pick (4, 1) is √2 from the end and √17 from the start, so the end moves. Its path meets c1
// at 17 and 23 and c2 at 37 and 43; the nearest wins.
TEST(ExtendEdit, ReachesTheFirstEntityAndTiesTheEnd) {
  part::Sketch sketch;
  sketch.entities = {fx::line("l1", {0, 0}, {5, 0}), fx::circle("c1", {20, 0}, 3), fx::circle("c2", {40, 0}, 3)};
  sketch.dimensions = {testing::dimension("d1", part::DimensionKind::kLength, {"l1"}, 5)};
  const SketchEditBatch batch = testing::run_batch(sketch, {{SketchEdit::Extend{"l1", {4, 1}}}});
  EXPECT_NEAR(std::get<part::LineEntity>(batch.entities[0]).end[0], 17, 1e-9);
  EXPECT_EQ(batch.constraints, (std::vector<part::SketchConstraint>{
                                   constraint("k1", ConstraintKind::kCoincident, {"l1.end", "c1"})}));
  // The line grows from 5 to 17, so the length dimension of 5 can no longer hold and is removed
  // with a note.
  EXPECT_EQ(batch.notes, (std::vector<std::string>{"extend: removed d1"}));
  testing::solved_regions(batch);

  // The rest of the arc's circle stays within 5 of the origin, far from c1, so the probe finds
  // nothing.
  SketchEditor editor({fx::arc("a1", {0, 0}, {5, 0}, {0, 5}), fx::circle("c1", {50, 50}, 1)}, {}, {});
  EXPECT_EQ(editor.apply({SketchEdit::Extend{"a1", {0, 5}}}).error(),
            "'a1' does not reach any other entity when extended");
  EXPECT_EQ(editor.apply({SketchEdit::Extend{"c1", {0, 5}}}).error(),
            "only lines and arcs can be extended ('c1' is a circle)");
  // The probe runs counter-clockwise from 90° through the remaining 270°. It meets the line at
  // about 216.9°, which is (-4, -3), before 323.1°, which is (4, -3).
  SketchEditor arc({fx::arc("a1", {0, 0}, {5, 0}, {0, 5}), fx::line("l1", {-10, -3}, {10, -3})}, {}, {});
  ASSERT_TRUE(arc.apply({SketchEdit::Extend{"a1", {0, 5}}}).has_value());
  const auto& a = std::get<part::ArcEntity>(arc.entities[0]);
  EXPECT_NEAR(a.end[0], -4, 1e-9);
  EXPECT_NEAR(a.end[1], -3, 1e-9);
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
