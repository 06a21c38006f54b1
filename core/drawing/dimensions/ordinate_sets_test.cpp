/*
 * Follows ordinate dimensions from grouping to drawn items: join() feeds measured dimensions into
 * the sets, and draw_ordinate_set turns a set into lines and texts on a SheetBuilder. The mapping
 * leaves coordinates unchanged, so the expected numbers can be worked out directly from the points
 * passed in. The cases cover which dimensions share a set, how crowded labels move, and on which
 * side of the baseline the texts land.
 */
#include "core/drawing/dimensions/ordinate_sets.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

const ViewMapping kIdentity{{0, 0}, {0, 0}, 1};
// With the default gap of 10, the baseline falls at y = 10 for axis x and at x = -10 for axis y.
const ViewBox kBox{{0, 20}, {50, 60}};

Dimension ordinate(std::string id, std::string origin, std::optional<DimensionAxis> axis = std::nullopt,
                   std::optional<Pair> position = std::nullopt, std::optional<std::string> text = std::nullopt) {
  Dimension d;
  d.id = std::move(id);
  d.view = "v1";
  d.kind = DrawingDimensionKind::kOrdinate;
  // The first reference names the origin and is part of the set's key. The second plays no part in
  // the grouping.
  d.refs = {std::move(origin), "b0:e9"};
  d.axis = axis;
  d.position = position;
  d.text = std::move(text);
  return d;
}

ResolvedDimension measured(PlanePoint origin, PlanePoint point, const Dimension& d) {
  ResolvedDimension r;
  r.shape = DimensionShape::kOrdinate;
  r.a = origin;
  r.b = point;
  r.dir = d.axis == DimensionAxis::kY ? PlanePoint{0, 1} : PlanePoint{1, 0};
  r.value = d.axis == DimensionAxis::kY ? point.y - origin.y : point.x - origin.x;
  // The text has to be composed here because join_ordinate_set copies it into the member. Without
  // user text it is the distance from the origin along the axis.
  r.text = compose_dimension_text(d, r.value).value();
  return r;
}

void join(std::vector<OrdinateSet>& sets, const Dimension& d, PlanePoint origin, PlanePoint point) {
  join_ordinate_set(sets, d, measured(origin, point, d), kIdentity);
}

TEST(OrdinateSets, MembersShareASetByViewAxisAndOrigin) {
  std::vector<OrdinateSet> sets;
  // d1, d3 and d4 share one set. d2 differs by its axis and d5 by its origin reference, which
  // makes three sets in order of first appearance.
  join(sets, ordinate("d1", "b0:e1.start"), {0, 30}, {20, 40});
  join(sets, ordinate("d2", "b0:e1.start", DimensionAxis::kY), {0, 30}, {20, 40});
  join(sets, ordinate("d3", "b0:e1.start", std::nullopt, Pair{0, 5}), {0, 30}, {30, 40});
  // Comes after d3 has fixed the baseline at 5, so its 99 must have no effect.
  join(sets, ordinate("d4", "b0:e1.start", std::nullopt, Pair{0, 99}), {0, 30}, {35, 40});
  join(sets, ordinate("d5", "b0:e2"), {5, 30}, {25, 40});
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].members.size(), 3u);
  EXPECT_TRUE(sets[0].baseline_set);
  EXPECT_EQ(sets[0].baseline, 5);  // the first position fixes it
  EXPECT_EQ(sets[1].axis, DimensionAxis::kY);
  EXPECT_EQ(sets[2].origin, (PlanePoint{5, 30}));
  EXPECT_EQ(sets[0].members[1].text, "30");
}

TEST(OrdinateSets, CloseLabelsArePushedApartWithJoggedLeaders) {
  std::vector<OrdinateSet> sets;
  join(sets, ordinate("d0", "o"), {0, 30}, {0, 30});  // the origin itself: its "0" is dropped
  join(sets, ordinate("d1", "o"), {0, 30}, {20, 30});
  // Only 2 mm after d1, less than the 4.5 pitch, so its label moves from 22 to 24.5.
  join(sets, ordinate("d2", "o"), {0, 30}, {22, 30});
  SheetBuilder b;
  draw_ordinate_set(b, sets[0], kBox);
  // Baseline 10 below the view at y = 10; features above it: labels below (σ = −1).
  std::vector<SheetText> texts;
  std::vector<SheetLine> lines;
  // Lines and texts alternate in the builder, so they are split by type here, each kept in drawing
  // order.
  for (const SheetItem& item : b.items) {
    if (const auto* t = std::get_if<SheetText>(&item.shape)) texts.push_back(*t);
    if (const auto* l = std::get_if<SheetLine>(&item.shape)) lines.push_back(*l);
    EXPECT_EQ(item.view, "v1");
  }
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "0");
  // x is position 0 plus 1.75 for half the text height, and y is the baseline 10 plus σ = -1.
  EXPECT_EQ(texts[0].p, (PlanePoint{1.75, 9}));
  EXPECT_EQ(texts[0].rot, 90);
  EXPECT_EQ(texts[0].anchor, TextAnchor::kEnd);
  EXPECT_EQ(texts[2].text, "22");
  EXPECT_EQ(texts[2].p, (PlanePoint{24.5 + 1.75, 9}));
  ASSERT_EQ(lines.size(), 5u);  // straight, straight, three-piece jog
  EXPECT_EQ(lines[0], (SheetLine{{0, 29}, {0, 10}}));
  EXPECT_EQ(lines[2], (SheetLine{{22, 29}, {22, 14}}));
  EXPECT_EQ(lines[3], (SheetLine{{22, 14}, {24.5, 11.5}}));
  EXPECT_EQ(lines[4], (SheetLine{{24.5, 11.5}, {24.5, 10}}));
  EXPECT_FALSE(b.items[0].dim);  // the origin label carries no dimension
  EXPECT_EQ(b.items.back().dim, "d2");
  EXPECT_FALSE(b.current_dimension);
}

TEST(OrdinateSets, OriginMemberWithOwnTextIsKeptAndPushed) {
  std::vector<OrdinateSet> sets;
  // Sits exactly on the origin, but its text is not "0", so it is kept. The origin label stays
  // first and this one is pushed to 4.5.
  join(sets, ordinate("d0", "o", std::nullopt, std::nullopt, "DATUM"), {0, 30}, {0, 30});
  SheetBuilder b;
  draw_ordinate_set(b, sets[0], kBox);
  std::vector<SheetText> texts;
  for (const SheetItem& item : b.items) {
    if (const auto* t = std::get_if<SheetText>(&item.shape)) texts.push_back(*t);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "DATUM");
  EXPECT_EQ(texts[1].p.x, 4.5 + 1.75);
}

TEST(OrdinateSets, YAxisLabelsAreHorizontalAndBaselineAboveFlipsTheSide) {
  std::vector<OrdinateSet> sets;
  join(sets, ordinate("d1", "o", DimensionAxis::kY), {10, 20}, {10, 40});
  SheetBuilder b;
  draw_ordinate_set(b, sets[0], kBox);  // baseline x = −10, features right of it: σ = −1
  // A label's text is added after its leader, so the last item is the text of the last label.
  const auto& t = std::get<SheetText>(b.items.back().shape);
  EXPECT_EQ(t.text, "20");
  EXPECT_EQ(t.rot, 0);
  // x is the baseline -10 plus σ = -1. y is the feature's 40 minus 1.75, which centres the
  // horizontal text on its leader.
  EXPECT_EQ(t.p, (PlanePoint{-11, 38.25}));
  EXPECT_EQ(t.anchor, TextAnchor::kEnd);

  std::vector<OrdinateSet> above;
  // A baseline at 70 lies above the features at 30, so σ is +1 and the text starts at 71, on the
  // far side of the baseline.
  join(above, ordinate("d1", "o", std::nullopt, Pair{0, 70}), {0, 30}, {20, 30});
  SheetBuilder c;
  draw_ordinate_set(c, above[0], kBox);
  const auto& u = std::get<SheetText>(c.items.back().shape);
  EXPECT_EQ(u.anchor, TextAnchor::kStart);
  EXPECT_EQ(u.p.y, 71);
}

}  // namespace
}  // namespace vantorel::core::drawing
