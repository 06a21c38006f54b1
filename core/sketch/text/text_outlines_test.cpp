/*
 * Checks text_entity_outlines against the real built-in faces, and ContourCollector on its own.
 * Several tests set the height to the face's cap height, which makes the scale 1, so that widths
 * in millimetres read as font units. The helpers build an entity, unwrap the result and measure
 * curves by signed area and bounding box. The expected widths belong to the bundled fonts, so
 * exchanging a font file means measuring them again.
 */
#include "core/sketch/text/text_outlines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/sketch/text/contour_collector.hpp"

namespace vantorel::core::sketch {
namespace {

// Sans Regular's cap height: at this height one font unit is one millimetre.
constexpr double kSansCap = 1433.0;
// The same for the mono face: at this height its advances read directly in font units.
constexpr double kMonoCap = 714.0;

part::TextEntity text_entity(std::string text, double height = kSansCap) {
  part::TextEntity e;
  e.id = "t1";
  e.text = std::move(text);
  e.height = height;
  return e;
}

// On an error this records a failure and returns an empty result, so the calling test goes on
// without reading a missing value.
TextOutlines outlines(const part::TextEntity& e) {
  auto r = text_entity_outlines(e);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? *r : TextOutlines{};
}

// Shoelace sum over the sampled points, positive for a counter-clockwise curve: the unit square
// from (0, 0) by way of (1, 0) sums to 2 and gives 1. The index wraps round to include the edge
// from the last sample to the first.
double signed_area(const Curve2d& c) {
  const std::vector<CurveSample> s = c.tessellate(0.01);
  double a = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Point2 p = s[i].point;
    const Point2 q = s[(i + 1) % s.size()].point;
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2.0;
}

Box2 box_of(const std::vector<Curve2d>& curves) {
  // Starts inside out so that the first curve's box replaces every side; an empty list returns
  // this box unchanged.
  Box2 box{1e300, 1e300, -1e300, -1e300};
  for (const Curve2d& c : curves) {
    const Box2 b = c.bounding_box();
    box = {std::min(box.min_x, b.min_x), std::min(box.min_y, b.min_y),
           std::max(box.max_x, b.max_x), std::max(box.max_y, b.max_y)};
  }
  return box;
}

TEST(TextOutlines, SpacesAdvanceWithoutCurvesAndSpacingFollowsEveryGlyph) {
  TextOutlines plain = outlines(text_entity("  "));
  EXPECT_TRUE(plain.curves.empty());
  // Two spaces of 512 units each.
  EXPECT_DOUBLE_EQ(plain.width, 1024.0);
  part::TextEntity spaced = text_entity("  ");
  spaced.spacing = 10.0;
  // 1024 plus 2 × 10: the spacing follows the last character as well.
  EXPECT_DOUBLE_EQ(outlines(spaced).width, 1044.0);
  EXPECT_DOUBLE_EQ(outlines(text_entity("")).width, 0.0);
}

TEST(TextOutlines, CapitalHIsItsAdvanceWideAndTheHeightTall) {
  TextOutlines h = outlines(text_entity("H"));
  EXPECT_DOUBLE_EQ(h.width, 1527.0);
  ASSERT_FALSE(h.curves.empty());
  const Box2 box = box_of(h.curves);
  // The H stands on the baseline and reaches exactly the cap height, which ties the outline's
  // scale to the entity's height.
  EXPECT_NEAR(box.min_y, 0.0, 1e-9);
  EXPECT_NEAR(box.max_y, kSansCap, 1e-9);

  // Scaled to 10 mm the letter is 10 mm tall; aligned right it ends before `at`.
  part::TextEntity small = text_entity("H", 10.0);
  small.align = part::TextAlign::kRight;
  small.at = {5.0, 0.0};
  TextOutlines right = outlines(small);
  const Box2 rb = box_of(right.curves);
  EXPECT_NEAR(rb.max_y - rb.min_y, 10.0, 1e-9);
  // The bounds are strict because the H leaves some blank room on both sides within its advance.
  EXPECT_LT(rb.max_x, 5.0);
  EXPECT_GT(rb.min_x, 5.0 - right.width);
}

TEST(TextOutlines, MissingCharactersAreListedOnceAndTakeHalfAnEm) {
  part::TextEntity tabs = text_entity("\tx\t");
  tabs.spacing = 10.0;
  TextOutlines t = outlines(tabs);
  EXPECT_EQ(t.missing, std::vector<char32_t>{U'\t'});
  const double x_advance = outlines(text_entity("x")).width;
  // Each tab takes 1000 units, half of a 2000-unit em, without spacing; only the x adds the 10.
  EXPECT_DOUBLE_EQ(t.width, 2000.0 + x_advance + 10.0);

  // Mono lacks a tab too; outside the basic plane every face lacks all.
  part::TextEntity mono = text_entity("\t\U0001F600", kMonoCap);
  mono.font = part::TextFont::kMono;
  TextOutlines m = outlines(mono);
  EXPECT_EQ(m.missing, (std::vector<char32_t>{U'\t', U'\U0001F600'}));
  // Two missing characters of 500 units each. The second lies above U+FFFF, so it is refused
  // before the character map is asked.
  EXPECT_DOUBLE_EQ(m.width, 1000.0);
}

TEST(TextOutlines, MonoAdvancesAreAllEqual) {
  for (bool bold : {false, true}) {
    part::TextEntity e = text_entity("iW.", kMonoCap);
    e.font = part::TextFont::kMono;
    e.bold = bold;
    // Three characters of 600 units each, in the regular and the bold face alike.
    EXPECT_DOUBLE_EQ(outlines(e).width, 1800.0);
  }
}

TEST(TextOutlines, LetterOHasAnOuterClockwiseAndAnInnerCounterClockwiseContour) {
  // Runs through the faces in the order of their indices: 0 to 3 are sans, odd ones are bold, and
  // 2 and 3 are italic.
  for (int face = 0; face < 6; ++face) {
    part::TextEntity e = text_entity("O", 10.0);
    e.font = face < 4 ? part::TextFont::kSans : part::TextFont::kMono;
    e.bold = face % 2 == 1;
    e.italic = face == 2 || face == 3;
    TextOutlines o = outlines(e);
    ASSERT_EQ(o.curves.size(), 2u) << "face " << face;
    const double a0 = signed_area(o.curves[0]);
    const double a1 = signed_area(o.curves[1]);
    // Looks at the smaller and the larger area, so the test does not depend on which contour the
    // font stores first.
    EXPECT_LT(std::min(a0, a1), 0.0);
    EXPECT_GT(std::max(a0, a1), 0.0);
    EXPECT_GT(std::fabs(a0 < 0 ? a0 : a1), std::fabs(a0 < 0 ? a1 : a0));  // outer is larger
  }
}

TEST(TextOutlines, EveryCurveIsClosedWithoutZeroLengthLines) {
  TextOutlines o = outlines(text_entity("Vantorel 0123 &@ ĄŁ", 5.0));
  // The text has sixteen visible characters with at least one contour each, so fewer than 16
  // curves means that something was not drawn.
  ASSERT_GT(o.curves.size(), 15u);
  for (const Curve2d& c : o.curves) {
    const auto& chain = std::get<Curve2d::Bezier>(c.kind);
    // Exact equality holds because both ends come from the same font-unit point through the same
    // arithmetic.
    EXPECT_EQ(chain.segments.front().front(), chain.segments.back().back());
    for (const BezierSegment& s : chain.segments) {
      ASSERT_GE(s.size(), 2u);
      // Two control points make a straight line, the one kind of segment the collector drops when
      // its ends coincide.
      if (s.size() == 2) {
        EXPECT_NE(s[0], s[1]);
      }
    }
  }
}

TEST(TextOutlines, RotationAlignmentAndSyntheticSlantPlaceTheOutline) {
  part::TextEntity up = text_entity("H", 10.0);
  // At 90 degrees a point (p, q) lands at (1 - q, 2 + p): the baseline goes to x = 1 and the top
  // of the 10 mm letter to x = -9.
  up.angle = 90.0;
  up.at = {1.0, 2.0};
  const Box2 b = box_of(outlines(up).curves);
  EXPECT_NEAR(b.max_x, 1.0, 1e-9);  // the letter's top points to -x
  EXPECT_NEAR(b.min_x, -9.0, 1e-9);
  EXPECT_GT(b.min_y, 2.0 - 1e-9);

  part::TextEntity straight = text_entity("l", kMonoCap);
  straight.font = part::TextFont::kMono;
  part::TextEntity slanted = straight;
  slanted.italic = true;
  // Points above the baseline move in +x in proportion to their height.
  const TextOutlines s0 = outlines(straight);
  const TextOutlines s1 = outlines(slanted);
  // Both texts use the same mono face, so their curves, segments and points match one to one and
  // can be compared in pairs.
  ASSERT_EQ(s0.curves.size(), s1.curves.size());
  for (std::size_t i = 0; i < s0.curves.size(); ++i) {
    const auto& a = std::get<Curve2d::Bezier>(s0.curves[i].kind).segments;
    const auto& b = std::get<Curve2d::Bezier>(s1.curves[i].kind).segments;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t j = 0; j < a.size(); ++j) {
      for (std::size_t k = 0; k < a[j].size(); ++k) {
        // With scale 1, no rotation and `at` left at its default, the slant is the only difference
        // between the two.
        EXPECT_NEAR(b[j][k].wx, a[j][k].wx + 0.21255656 * a[j][k].wy, 1e-9);
        EXPECT_EQ(b[j][k].wy, a[j][k].wy);
      }
    }
  }

  part::TextEntity centred = text_entity("HH", 10.0);
  centred.align = part::TextAlign::kCenter;
  centred.spacing = 2.0;
  TextOutlines c = outlines(centred);
  part::TextEntity left = centred;
  left.align = part::TextAlign::kLeft;
  const Box2 cb = box_of(c.curves);
  const Box2 lb = box_of(outlines(left).curves);
  // Centring shifts the text by half its whole width, including the 2 mm after the second H.
  EXPECT_NEAR(cb.min_x, lb.min_x - 0.5 * c.width, 1e-9);
}

TEST(TextOutlines, RefusesBadEntitiesWithOneSentence) {
  struct Case {
    part::TextEntity entity;
    std::string error;
  };
  // Edits a copy of an entity that would be accepted, so each case is refused for its one change.
  auto with = [](auto edit) {
    part::TextEntity e = text_entity("A");
    edit(e);
    return e;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::string long_text;
  // The euro sign takes three bytes, which the substr(3) below relies on to remove exactly one
  // character.
  for (int i = 0; i < 2001; ++i) long_text += "€";
  const Case cases[] = {
      {with([](auto& e) { e.height = 0.0; }), "text height must be > 0 (got 0)"},
      {with([](auto& e) { e.height = -2.5; }), "text height must be > 0 (got -2.5)"},
      {with([&](auto& e) { e.height = nan; }), "text height must be > 0 (got NaN)"},
      {with([&](auto& e) { e.height = inf; }), "text height must be > 0 (got inf)"},
      {with([&](auto& e) { e.angle = inf; }), "text position, angle and spacing must be finite"},
      {with([&](auto& e) { e.spacing = nan; }), "text position, angle and spacing must be finite"},
      {with([&](auto& e) { e.at[1] = nan; }), "text position, angle and spacing must be finite"},
      {with([&](auto& e) { e.text = long_text; }), "text is limited to 2000 characters"},
      {with([](auto& e) { e.text = "a\nb"; }), "text is a single line (no line breaks)"},
  };
  for (const Case& c : cases) {
    auto r = text_entity_outlines(c.entity);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // With one sign removed the text has 2000 characters, the largest number allowed.
  EXPECT_TRUE(text_entity_outlines(with([&](auto& e) { e.text = long_text.substr(3); })));
  // Only a line feed counts as a line break; a carriage return is accepted.
  EXPECT_TRUE(text_entity_outlines(with([](auto& e) { e.text = "a\rb"; })));
}

TEST(TextOutlines, EightThreadsAtOnceSeeTheSameOutlines) {
  part::TextEntity e = text_entity("Concurrent glyphs 42", 3.0);
  // Sized before the threads start, so each can write its own element without a lock and no
  // element moves.
  std::vector<TextOutlines> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // `i` is captured by value because the loop changes it while earlier threads are running.
    threads.emplace_back([&, i] {
      part::TextEntity mine = e;
      // Alternating fonts puts four threads on each of two faces, so they compete for the same
      // lock and stored glyphs.
      mine.font = i % 2 ? part::TextFont::kMono : part::TextFont::kSans;
      results[i] = *text_entity_outlines(mine);
    });
  }
  for (std::thread& t : threads) t.join();
  // Results 0 and 1 are the sans and mono references; each later one is compared with that of its
  // own font.
  for (std::size_t i = 2; i < results.size(); ++i) {
    EXPECT_EQ(results[i].curves, results[i % 2].curves);
    EXPECT_EQ(results[i].width, results[i % 2].width);
  }
}

TEST(ContourCollector, ClosesEveryContourAndSkipsRepeatedPoints) {
  ContourCollector c;
  c.move_to(0, 0);
  c.line_to(0, 0);  // no segment
  c.line_to(10, 0);
  c.quad_to(10, 10, 0, 10);
  c.move_to(5, 5);  // closes the first with a line back to (0, 0)
  c.move_to(6, 6);  // a contour that is only a move gives nothing
  c.line_to(7, 6);
  c.line_to(6, 6);  // already back at the start: no closing line
  c.close();
  ASSERT_EQ(c.contours.size(), 2u);
  // The line, the curve and the closing line added by move_to; the repeated first point adds
  // nothing.
  EXPECT_EQ(c.contours[0].size(), 3u);
  EXPECT_EQ(c.contours[0].back(), (BezierSegment{{0, 10, 1}, {0, 0, 1}}));
  // One line out and one back. Closing adds no third, as the pen is already at the start.
  EXPECT_EQ(c.contours[1].size(), 2u);
}

TEST(TextOutlines, LicencesShipWithTheFaces) {
  // Looks for words of both font families, since the text is joined from two licences.
  const std::string licences = builtin_font_licences();
  EXPECT_NE(licences.find("lato"), std::string::npos);
  EXPECT_NE(licences.find("OFL-1.1"), std::string::npos);
  EXPECT_NE(licences.find("Noto"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::core::sketch
