/*
 * Feeds hand-built parametric profiles to profile_curves and checks the loops or refusal texts
 * that come back. The shared evaluator kLiterals turns numbers into values and refuses text, so
 * evaluation errors can be provoked at will. Accepted loops are checked by their start, segment
 * count and end points, or by loop_area, which measures the enclosed area independently of how the
 * loop was built. Refusals are compared as whole strings, so wording, field names, joint positions
 * and the profile index are all pinned.
 */
#include "core/sketch/regions/profile_loops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vantorel::core::sketch {
namespace {

using part::Expr;

// Numbers are themselves; a text is refused as an unknown parameter.
const ProfileValueFn kLiterals = [](const Expr& e) -> base::Result<double, std::string> {
  if (e.is_number()) return e.number();
  // Carries no field name or profile index: profile_curves has to put both in front, as the
  // "center[1]: " and "cornerRadius: " cases check.
  return base::Err("unknown parameter `" + e.text() + "`");
};

// The exact signed area of a loop: the shoelace sum of the chords plus the
// circular segment of each arc.
double loop_area(const RegionLoop& loop) {
  if (const auto* c = std::get_if<RegionLoop::Circle>(&loop.kind)) return std::numbers::pi * c->radius * c->radius;
  const auto& chain = std::get<RegionLoop::Chain>(loop.kind);
  double area = 0.0;
  Point2 a = chain.start;
  for (const PathSegment& s : chain.segments) {
    const Point2 b = s.end();
    // Half the cross product is the signed triangle from the origin to this chord. Single terms
    // depend on where the origin lies; only the sum over a chain that returns to its start is the
    // area.
    area += (a.x * b.y - b.x * a.y) / 2;
    if (const auto* arc = std::get_if<PathSegment::Arc>(&s.kind)) {
      const Point2 m = arc->through;
      // Four times the signed area of triangle a, m, b, and the divisor of the circumcentre (ux,
      // uy) below; the arc's three points must not lie on one line.
      const double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
      const double ux = ((a.x * a.x + a.y * a.y) * (m.y - b.y) + (m.x * m.x + m.y * m.y) * (b.y - a.y) +
                         (b.x * b.x + b.y * b.y) * (a.y - m.y)) / d;
      const double uy = ((a.x * a.x + a.y * a.y) * (b.x - m.x) + (m.x * m.x + m.y * m.y) * (a.x - b.x) +
                         (b.x * b.x + b.y * b.y) * (m.x - a.x)) / d;
      const double r = std::hypot(a.x - ux, a.y - uy);
      const auto turn = [&](Point2 p, Point2 q) {
        const double px = p.x - ux, py = p.y - uy, qx = q.x - ux, qy = q.y - uy;
        return std::atan2(px * qy - py * qx, px * qx + py * qy);
      };
      // Measured in two parts because atan2 gives at most half a turn: going straight from a to b
      // would mistake an arc longer than a semicircle for its shorter complement. From (10, 0)
      // through (15, 5) to (10, 10) the centre is (10, 5), both turns are +90 degrees, and the
      // sweep is pi.
      const double sweep = turn(a, m) + turn(m, b);  // signed, counter-clockwise positive
      // Adds the sliver between chord and arc, negative for a clockwise arc. For r = 5 and a sweep
      // of pi it is 12.5 * pi, half the disc.
      area += r * r / 2 * (sweep - std::sin(sweep));
    }
    a = b;
  }
  return area;
}

// With neither center nor corner set, the rectangle is centred on the origin; without a radius its
// corners stay sharp.
part::RectProfile rect(double w, double h, std::optional<Expr> radius = std::nullopt) {
  part::RectProfile r;
  r.width = w;
  r.height = h;
  r.corner_radius = std::move(radius);
  return r;
}

TEST(ProfileCurves, RectangleCornersAndRoundedSides) {
  auto plain = profile_curves(rect(20, 10), 0, kLiterals);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  const auto& chain = std::get<RegionLoop::Chain>(plain.value().kind);
  EXPECT_EQ(chain.start, (Point2{-10, -5}));
  ASSERT_EQ(chain.segments.size(), 4u);
  EXPECT_EQ(chain.segments[0].end(), (Point2{10, -5}));
  EXPECT_EQ(chain.segments[2].end(), (Point2{-10, 5}));
  // The last side is an explicit segment back to the start, which loop_area relies on, as it adds
  // no closing chord itself.
  EXPECT_EQ(chain.segments[3].end(), (Point2{-10, -5}));

  // The limit is half the shorter side, 5. A radius over it by rounding noise is taken as 5, so
  // the loop starts at x = -10 + 5; 5.001 is refused further down.
  auto rounded = profile_curves(rect(20, 10, Expr(5.0000000000001)), 0, kLiterals);
  ASSERT_TRUE(rounded.has_value()) << rounded.error();
  const auto& r = std::get<RegionLoop::Chain>(rounded.value().kind);
  EXPECT_EQ(r.start, (Point2{-5, -5}));
  // The upright sides have length 10 - 2 * 5 = 0 and must be dropped, leaving two arcs in a row at
  // either end instead of eight segments.
  ASSERT_EQ(r.segments.size(), 6u);  // line, arc, arc, line, arc, arc
  EXPECT_TRUE(std::holds_alternative<PathSegment::Arc>(r.segments[1].kind));
  EXPECT_TRUE(std::holds_alternative<PathSegment::Arc>(r.segments[2].kind));
  EXPECT_TRUE(std::holds_alternative<PathSegment::Line>(r.segments[3].kind));
}

TEST(ProfileCurves, RoundedRectangleAreaLosesTheCornerSquares) {
  struct Case {
    double w, h, r;
  };
  // The second case loses its short sides and the third loses all four, leaving a circle's area:
  // 100 - (4 - pi) * 25 = 25 * pi.
  const Case cases[] = {{40, 20, 5}, {20, 10, 5}, {10, 10, 5}, {30, 12, 0.5}};
  for (const Case& c : cases) {
    part::RectProfile p = rect(c.w, c.h, Expr(c.r));
    p.corner = part::ExprPoint2{Expr(3), Expr(-7)};
    auto loop = profile_curves(p, 0, kLiterals);
    ASSERT_TRUE(loop.has_value()) << loop.error();
    // A rounded corner swaps an r by r square for a quarter disc, so four of them remove (4 - pi)
    // * r * r: about 21.46 from 800 for the first case.
    EXPECT_NEAR(loop_area(loop.value()), c.w * c.h - (4 - std::numbers::pi) * c.r * c.r, 1e-9) << c.w << " " << c.r;
  }
}

TEST(ProfileCurves, CirclePolygonSlotAndPath) {
  part::CircleProfile circle;
  circle.diameter = Expr(10);
  auto c = profile_curves(circle, 0, kLiterals);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(std::get<RegionLoop::Circle>(c.value().kind).radius, 5.0);

  part::PolygonProfile hexagon;
  hexagon.center = {Expr(1), Expr(1)};
  // Close enough to a whole number to count as 6; 6.1 is refused.
  hexagon.sides = 6.0000000001;
  hexagon.radius = 2;
  // Rotation is in degrees and places the first vertex: 2 units from (1, 1) at 90 degrees is (1,
  // 3).
  hexagon.rotation = Expr(90);
  auto h = profile_curves(hexagon, 0, kLiterals);
  ASSERT_TRUE(h.has_value()) << h.error();
  const auto& hc = std::get<RegionLoop::Chain>(h.value().kind);
  EXPECT_NEAR(hc.start.x, 1.0, 1e-12);
  EXPECT_NEAR(hc.start.y, 3.0, 1e-12);
  EXPECT_EQ(hc.segments.size(), 6u);
  EXPECT_NEAR(loop_area(h.value()), 1.5 * std::sqrt(3.0) * 4, 1e-9);

  part::SlotProfile slot;
  // With no straight part the two end caps meet, and a full circle of half the width is expected
  // rather than a chain.
  slot.length = 0;
  slot.width = 4;
  auto round = profile_curves(slot, 0, kLiterals);
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(std::get<RegionLoop::Circle>(round.value().kind).radius, 2.0);
  slot.length = 10;
  slot.angle = Expr(30);
  auto long_slot = profile_curves(slot, 0, kLiterals);
  ASSERT_TRUE(long_slot.has_value());
  // Length runs between the cap centres: a 10 by 4 rectangle plus two half discs of radius 2. The
  // angle leaves the area unchanged.
  EXPECT_NEAR(loop_area(long_slot.value()), 40 + std::numbers::pi * 4, 1e-9);

  part::PathProfile path;
  path.start = {Expr(0), Expr(0)};
  path.segments = {part::ExprPoint2{Expr(10), Expr(0)}, part::ArcSegment{{Expr(15), Expr(5)}, {Expr(10), Expr(10)}},
                   part::ExprPoint2{Expr(0), Expr(0)}};
  auto closed = profile_curves(path, 0, kLiterals);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(std::get<RegionLoop::Chain>(closed.value().kind).segments.size(), 3u);
  // The path now stops 0.5 short of its start, so a fourth segment, the closing line, is added;
  // the path that ended on its start got none.
  path.segments.back() = part::ExprPoint2{Expr(0), Expr(0.5)};
  auto gap = profile_curves(path, 0, kLiterals);
  ASSERT_TRUE(gap.has_value());
  const auto& gs = std::get<RegionLoop::Chain>(gap.value().kind).segments;
  ASSERT_EQ(gs.size(), 4u);
  EXPECT_EQ(gs.back().end(), (Point2{0, 0}));
}

// A path whose outline turns straight back where two segments meet (a fin
// of no thickness) is refused naming the joint, as the same outline drawn
// as sketch entities is; sharp turns that do not fold, and tangent
// continuations, still close.
TEST(ProfileCurves, APathThatFoldsBackOnItselfIsRefusedNamingTheJoint) {
  using Segment = part::PathSegment;
  const auto to = [](double x, double y) { return Segment{part::ExprPoint2{Expr(x), Expr(y)}}; };
  const auto arc = [](double mx, double my, double x, double y) {
    return Segment{part::ArcSegment{{Expr(mx), Expr(my)}, {Expr(x), Expr(y)}}};
  };
  const std::string tail =
      "; an outline that folds back on itself is not one region (check the points that drive it)";
  struct Case {
    const char* what;
    std::vector<Segment> segments;  // from (0, 0)
    std::string refusal;            // empty: the path closes into a loop
  };
  // Folding is judged by direction at the joint, not by the end points. The arc through (5, 5)
  // leaves (10, 0) heading left, against the line that arrived heading right, while the one
  // through (15, 5) leaves heading right and passes. The spike's return to (39.9, 4) is about one
  // degree off straight back, which is enough to be accepted.
  const Case cases[] = {
      {"a fin up from the strip's corner",
       {to(40, 0), to(40, 10), to(40, 4), to(0, 4)},
       "profile 2: the profile folds back on itself at (40, 10): segments[2] runs back along "
       "segments[1]" +
           tail},
      {"the closing line back down a fin",
       {to(10, 0), to(10, 5), to(0, 5), to(0, 10)},
       "profile 2: the profile folds back on itself at (0, 10): the closing line runs back along "
       "segments[3]" +
           tail},
      {"at the start, closed by hand",
       {to(10, 0), to(10, 5), to(20, 5), to(20, 0), to(0, 0)},
       "profile 2: the profile folds back on itself at (0, 0): segments[0] runs back along "
       "segments[4]" +
           tail},
      {"an arc turned back along its line",
       {to(10, 0), arc(5, 5, 10, 10)},
       "profile 2: the profile folds back on itself at (10, 0): segments[1] runs back along "
       "segments[0]" +
           tail},
      {"a line turned back along its arc",
       {arc(5, -5, 10, 0), to(10, -5)},
       "profile 2: the profile folds back on itself at (10, 0): segments[1] runs back along "
       "segments[0]" +
           tail},
      {"a sharp spike that does not fold", {to(40, 0), to(40, 10), to(39.9, 4), to(0, 4)}, ""},
      {"a tangent arc that carries on", {to(10, 0), arc(15, 5, 10, 10), to(0, 10)}, ""},
      {"the strip without its fin", {to(40, 0), to(40, 4), to(0, 4)}, ""},
  };
  for (const Case& c : cases) {
    part::PathProfile path;
    path.start = {Expr(0), Expr(0)};
    path.segments = c.segments;
    auto loop = profile_curves(path, 2, kLiterals);
    if (c.refusal.empty()) {
      EXPECT_TRUE(loop.has_value()) << c.what << ": " << (loop ? "" : loop.error());
    } else {
      ASSERT_FALSE(loop.has_value()) << c.what;
      EXPECT_EQ(loop.error(), c.refusal) << c.what;
    }
  }
}

TEST(ProfileCurves, RefusesWithTheProfileIndex) {
  part::CircleProfile both;
  // The two values agree, yet giving both is still refused.
  both.radius = Expr(5);
  both.diameter = Expr(10);
  part::CircleProfile none;
  part::CircleProfile negative;
  // The diameter is halved before the range check, so the message reports a radius of -2.
  negative.diameter = Expr(-4);
  part::CircleProfile named;
  named.center = {Expr(0), Expr("w")};
  named.radius = Expr(1);
  part::RectProfile both_places = rect(4, 4);
  both_places.center = part::ExprPoint2{Expr(0), Expr(0)};
  both_places.corner = part::ExprPoint2{Expr(0), Expr(0)};
  part::PolygonProfile polygon;
  polygon.radius = 1;
  part::SlotProfile slot;
  slot.length = -1;
  slot.width = 2;
  part::PathProfile empty_path;
  part::PathProfile bad_path;
  bad_path.segments = {part::ArcSegment{{Expr(1), Expr(1)}, {Expr("q"), Expr(0)}}};
  struct Case {
    part::Profile profile;
    const char* message;
  };
  // Copies a polygon whose radius is valid, so the side count is the only thing to refuse.
  const auto sides = [&](double s) {
    part::PolygonProfile p = polygon;
    p.sides = s;
    return part::Profile{p};
  };
  // Where two fields are bad, the first one checked is named: NaN width wins over height -1. NaN
  // must fail the "> 0" test too, although it compares false with everything.
  const Case cases[] = {
      {rect(0, 4), "profile 3: width must be > 0 (got 0)"},
      {rect(std::nan(""), -1), "profile 3: width must be > 0 (got NaN)"},
      {rect(4, -2), "profile 3: height must be > 0 (got -2)"},
      {both_places, "profile 3: give either center or corner, not both"},
      {rect(20, 10, Expr(5.001)), "profile 3: cornerRadius must be between 0 and 5 (got 5.001)"},
      {rect(20, 10, Expr(-1)), "profile 3: cornerRadius must be between 0 and 5 (got -1)"},
      {rect(20, 10, Expr("r")), "profile 3: cornerRadius: unknown parameter `r`"},
      {none, "profile 3: circle needs a radius or diameter"},
      {both, "profile 3: give either radius or diameter, not both"},
      {negative, "profile 3: radius must be > 0 (got -2)"},
      {named, "profile 3: center[1]: unknown parameter `w`"},
      {sides(6.1), "profile 3: sides must be a whole number from 3 to 1000 (got 6.1)"},
      {sides(2), "profile 3: sides must be a whole number from 3 to 1000 (got 2)"},
      {sides(1001), "profile 3: sides must be a whole number from 3 to 1000 (got 1001)"},
      {slot, "profile 3: length must be >= 0 (got -1)"},
      {empty_path, "profile 3: path has no segments"},
      {bad_path, "profile 3: segments[0].arc.to[0]: unknown parameter `q`"},
  };
  for (const Case& c : cases) {
    auto loop = profile_curves(c.profile, 3, kLiterals);
    // Stops here on an unexpected success, since the next line reads an error that would not
    // exist.
    ASSERT_FALSE(loop.has_value()) << c.message;
    EXPECT_EQ(loop.error(), c.message);
  }
}

}  // namespace
}  // namespace vantorel::core::sketch
