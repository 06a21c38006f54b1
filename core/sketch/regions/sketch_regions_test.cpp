#include "core/sketch/regions/sketch_regions.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/sketch/curves/testing/entity_fixtures.hpp"

namespace vantorel::core::sketch {
namespace {

using fixtures::arc;
using fixtures::circle;
using fixtures::line;
using Entities = std::vector<part::SketchEntity>;
using part::SketchPoint;

constexpr double kPi = 3.141592653589793;

SketchRegions regions(const Entities& entities, bool exact = false) {
  auto r = build_sketch_regions(entities, exact);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? *r : SketchRegions{};
}

// The area a chain encloses, with each arc's circular segment added exactly.
double exact_area(const RegionLoop& loop) {
  if (const auto* c = std::get_if<RegionLoop::Circle>(&loop.kind)) {
    return kPi * c->radius * c->radius;
  }
  const auto& chain = std::get<RegionLoop::Chain>(loop.kind);
  double area = 0.0;
  Point2 cur = chain.start;
  for (const PathSegment& s : chain.segments) {
    const Point2 to = s.end();
    area += 0.5 * (cur.x * to.y - to.x * cur.y);
    if (const auto* a = std::get_if<PathSegment::Arc>(&s.kind)) {
      const Point2 m = a->through;
      const double d = 2 * (cur.x * (m.y - to.y) + m.x * (to.y - cur.y) + to.x * (cur.y - m.y));
      const double c2 = cur.x * cur.x + cur.y * cur.y;
      const double m2 = m.x * m.x + m.y * m.y;
      const double e2 = to.x * to.x + to.y * to.y;
      const Point2 z{(c2 * (m.y - to.y) + m2 * (to.y - cur.y) + e2 * (cur.y - m.y)) / d,
                     (c2 * (to.x - m.x) + m2 * (cur.x - to.x) + e2 * (m.x - cur.x)) / d};
      const double r = std::hypot(cur.x - z.x, cur.y - z.y);
      const double chord = std::hypot(to.x - cur.x, to.y - cur.y);
      double theta = 2 * std::asin(std::min(1.0, chord / (2 * r)));
      // The through point on the far side of the centre makes the major arc.
      const double side_m = (to.x - cur.x) * (m.y - cur.y) - (to.y - cur.y) * (m.x - cur.x);
      const double side_z = (to.x - cur.x) * (z.y - cur.y) - (to.y - cur.y) * (z.x - cur.x);
      if (side_m * side_z > 0) theta = 2 * kPi - theta;
      const double segment = 0.5 * r * r * (theta - std::sin(theta));
      area += side_m > 0 ? -segment : segment;  // bulging right of the chord: counter-clockwise
    }
    cur = to;
  }
  return area;
}

Entities square(double x0, double y0, double side, const std::string& prefix) {
  const double x1 = x0 + side;
  const double y1 = y0 + side;
  // Drawn in mixed directions.
  return {line(prefix + "1", {x0, y0}, {x1, y0}), line(prefix + "2", {x1, y1}, {x1, y0}),
          line(prefix + "3", {x1, y1}, {x0, y1}), line(prefix + "4", {x0, 0 + y0}, {x0, y1})};
}

Entities join(Entities a, const Entities& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SketchRegions, EmptyPointOnlyAndConstructionSketchesGiveNothing) {
  auto construction = line("c", {0, 0}, {1, 0});
  construction.construction = true;
  for (const Entities& e : {Entities{}, Entities{fixtures::point("p", {1, 1}), construction}}) {
    const SketchRegions r = regions(e);
    EXPECT_TRUE(r.loops.empty());
    EXPECT_TRUE(r.open_entity_ids.empty());
  }
}

TEST(SketchRegions, FourLinesInAnyDirectionCloseCounterClockwise) {
  const SketchRegions r = regions(square(0, 0, 10, "l"));
  ASSERT_EQ(r.loops.size(), 1u);
  const auto& chain = std::get<RegionLoop::Chain>(r.loops[0].kind);
  EXPECT_EQ(chain.segments.size(), 4u);
  for (const PathSegment& s : chain.segments) {
    EXPECT_TRUE(std::holds_alternative<PathSegment::Line>(s.kind));
  }
  EXPECT_DOUBLE_EQ(exact_area(r.loops[0]), 100.0);
  EXPECT_TRUE(r.open_entity_ids.empty());
}

TEST(SketchRegions, CornersCloseWithinTheToleranceAndStayOpenBeyondIt) {
  // S is about 141 mm here, so the point tolerance is about 1.4e-4 mm.
  Entities near = square(0, 0, 100, "l");
  std::get<part::LineEntity>(near[0]).start = {0.0001, 0.0};
  EXPECT_EQ(regions(near).loops.size(), 1u);
  // Across the origin the merged ends fall into neighbouring grid cells.
  Entities across = square(-50, -50, 100, "l");
  std::get<part::LineEntity>(across[0]).start = {-50.00007, -50.00007};
  std::get<part::LineEntity>(across[2]).end = {-49.9999, 50.00003};
  EXPECT_EQ(regions(across).loops.size(), 1u);
  Entities gap = square(0, 0, 100, "l");
  std::get<part::LineEntity>(gap[0]).start = {0.001, 0.0};
  const SketchRegions open = regions(gap);
  EXPECT_TRUE(open.loops.empty());
  EXPECT_EQ(open.open_entity_ids, (std::vector<std::string>{"l1", "l2", "l3", "l4"}));
}

// A w × h outline (o1 … o4) with a rectangle (r1 … r4, r1 its bottom) or a U
// (r2 … r4) from x0 to x1, d high, standing on its bottom edge.
Entities outline_with_notch(double w, double h, double x0, double x1, double d, bool u) {
  Entities e = {line("o1", {0, 0}, {w, 0}), line("o2", {w, 0}, {w, h}), line("o3", {w, h}, {0, h}),
                line("o4", {0, h}, {0, 0})};
  if (!u) e.push_back(line("r1", {x0, 0}, {x1, 0}));
  for (const part::LineEntity& l :
       {line("r2", {x1, 0}, {x1, d}), line("r3", {x1, d}, {x0, d}), line("r4", {x0, d}, {x0, 0})})
    e.push_back(l);
  return e;
}

TEST(SketchRegions, InnerEdgesAndTouchingLinesKeepTheOutline) {
  struct Case {
    const char* name;
    Entities entities;
    std::size_t loops;
    double area;
    std::vector<std::string> open;
    std::vector<std::string> inner;
  };
  const Case cases[] = {
      {"diagonal", join(square(0, 0, 10, "l"), {line("d", {0, 0}, {10, 10})}), 1, 100, {}, {"d"}},
      {"middle line", join(square(0, 0, 10, "l"), {line("m", {5, 0}, {5, 10})}), 1, 100, {}, {"m"}},
      {"spur", join(square(0, 0, 10, "l"), {line("s", {10, 5}, {15, 5})}), 1, 100, {"s"}, {}},
      {"shared side",
       join(square(0, 0, 10, "a"), square(10, 0, 10, "b")),
       1,
       200,
       {},
       {"a2", "b4"}},
      {"shared corner", join(square(0, 0, 10, "a"), square(10, 10, 10, "b")), 2, 100, {}, {}},
      // Of two sides drawn over each other, one closes the outline and the other is named.
      {"doubled side",
       join(square(0, 0, 10, "l"), {line("x", {0, 0}, {10, 0})}),
       1,
       100,
       {},
       {"l1"}},
      {"overlap", join(square(0, 0, 10, "l"), {line("x", {-5, 0}, {5, 0})}), 1, 100, {"x"}, {}},
      {"cross", {line("a", {0, 0}, {2, 2}), line("b", {0, 2}, {2, 0})}, 0, 0, {"a", "b"}, {}},
      // A notch drawn on the outline's edge is no outline of its own: named, never silently gone.
      {"rectangle on the bottom edge",
       outline_with_notch(60, 30, 20, 40, 10, false),
       1,
       1800,
       {},
       {"r2", "r3", "r4"}},
      {"U on the bottom edge",
       outline_with_notch(60, 30, 20, 40, 10, true),
       1,
       1800,
       {},
       {"r2", "r3", "r4"}},
      {"U at a corner, inch-sized",
       outline_with_notch(2.5, 1, 0, 0.5, 0.25, true),
       1,
       2.5,
       {},
       {"r2", "r3", "r4"}},
      {"U 1000 times larger",
       outline_with_notch(6e4, 3e4, 2e4, 4e4, 1e4, true),
       1,
       1.8e9,
       {},
       {"r2", "r3", "r4"}},
  };
  for (const Case& c : cases) {
    const SketchRegions r = regions(c.entities);
    ASSERT_EQ(r.loops.size(), c.loops) << c.name;
    for (const RegionLoop& loop : r.loops)
      EXPECT_NEAR(exact_area(loop), c.area, 1e-9 * std::max(1.0, c.area)) << c.name;
    EXPECT_EQ(r.open_entity_ids, c.open) << c.name;
    EXPECT_EQ(r.inner_entity_ids, c.inner) << c.name;
  }
}

// Curves hanging off a closed outline, or lying apart, are left out
// without changing the loop the outline makes: its segments (arcs and
// lines, tilted) are the same as drawn alone, and only the hanging curves
// are named open.
TEST(SketchRegions, OpenCurvesPrunedAwayLeaveTheLoopsAsDrawnAlone) {
  struct Case {
    double half_length;
    double radius;
    double tilt;
  };
  const Case cases[] = {{5, 2, 0.0}, {0.8, 3.5, 0.3}, {40, 0.25, 1.1}, {7, 7, 2.9}};
  for (const Case& c : cases) {
    const auto at = [&](double u, double v) {
      return part::SketchPoint{u * std::cos(c.tilt) - v * std::sin(c.tilt), u * std::sin(c.tilt) + v * std::cos(c.tilt)};
    };
    const double h = c.half_length;
    const double r = c.radius;
    const Entities outline = {line("b", at(-h, -r), at(h, -r)), arc("e", at(h, 0), at(h, -r), at(h, r)),
                              line("t", at(h, r), at(-h, r)), arc("w", at(-h, 0), at(-h, r), at(-h, -r))};
    const Entities hanging = {line("spur", at(h, -r), at(h + 3 * r, -2 * r)),
                              arc("hook", at(-h - r, r), at(-h, r), at(-h - 2 * r, r)),
                              line("apart", at(0, 5 * r), at(h, 6 * r))};
    const SketchRegions alone = regions(outline);
    const SketchRegions with = regions(join(outline, hanging));
    ASSERT_EQ(alone.loops.size(), 1u) << c.tilt;
    EXPECT_EQ(with.loops, alone.loops) << c.tilt;
    const double area = 4 * h * r + kPi * r * r;
    EXPECT_NEAR(exact_area(with.loops[0]), area, 1e-8 * area) << c.tilt;  // a tilted arc's area to ~1e-9
    EXPECT_EQ(with.open_entity_ids, (std::vector<std::string>{"spur", "hook", "apart"})) << c.tilt;
  }
}

TEST(SketchRegions, ObroundSlotAndRoundedRectangleEncloseTheirExactArea) {
  const Entities obround{line("l1", {0, 0}, {10, 0}), arc("a1", {10, 2}, {10, 0}, {10, 4}),
                         line("l2", {10, 4}, {0, 4}), arc("a2", {0, 2}, {0, 4}, {0, 0})};
  part::SlotEntity slot;
  slot.id = "s";
  slot.start = {0, 0};
  slot.end = {10, 0};
  slot.width = 4;
  const double r = 1.5;
  const Entities rounded{
      line("b", {r, 0}, {20 - r, 0}),   arc("c1", {20 - r, r}, {20 - r, 0}, {20, r}),
      line("rt", {20, r}, {20, 8 - r}), arc("c2", {20 - r, 8 - r}, {20, 8 - r}, {20 - r, 8}),
      line("t", {20 - r, 8}, {r, 8}),   arc("c3", {r, 8 - r}, {r, 8}, {0, 8 - r}),
      line("lf", {0, 8 - r}, {0, r}),   arc("c4", {r, r}, {0, r}, {r, 0})};
  struct Case {
    Entities entities;
    double area;
  };
  const Case cases[] = {{obround, 40 + 4 * kPi},
                        {{slot}, 40 + 4 * kPi},
                        {rounded, 160 - (4 - kPi) * r * r}};
  for (const Case& c : cases) {
    const SketchRegions s = regions(c.entities);
    ASSERT_EQ(s.loops.size(), 1u);
    EXPECT_NEAR(exact_area(s.loops[0]), c.area, 1e-9);
    EXPECT_TRUE(s.open_entity_ids.empty());
  }
}

TEST(SketchRegions, ClosedEntitiesComeFirstAndDoNotConnectToLines) {
  const Entities e = join(square(0, 0, 10, "l"),
                          {circle("c", {20, 5}, 2), line("t", {22, 5}, {30, 5})});
  const SketchRegions r = regions(e);
  ASSERT_EQ(r.loops.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<RegionLoop::Circle>(r.loops[0].kind));
  EXPECT_EQ(r.open_entity_ids, std::vector<std::string>{"t"});
}

TEST(SketchRegions, ExactModeKeepsCubicSplinePieces) {
  part::SplineEntity spline;
  spline.id = "s";
  spline.closed = true;
  spline.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (bool exact : {false, true}) {
    const SketchRegions r = regions({spline}, exact);
    ASSERT_EQ(r.loops.size(), 1u);
    const auto& chain = std::get<RegionLoop::Chain>(r.loops[0].kind);
    bool cubic = false;
    for (const PathSegment& s : chain.segments) {
      cubic = cubic || std::holds_alternative<PathSegment::Cubic>(s.kind);
    }
    EXPECT_EQ(cubic, exact);
    if (exact) {
      EXPECT_EQ(chain.segments.size(), 4u);
    }
  }
}

TEST(SketchRegions, TextContoursAreLoopsAndATextWithoutThemFormsNone) {
  part::TextEntity o;
  o.id = "t";
  o.text = "O";
  o.height = 10;
  EXPECT_EQ(regions({o}).loops.size(), 2u);
  o.text = "  \t";
  const SketchRegions blank = regions({o});
  EXPECT_TRUE(blank.loops.empty());
  EXPECT_TRUE(blank.open_entity_ids.empty());
}

TEST(SketchRegions, RefusesDegenerateEntitiesNamingThem) {
  part::EllipseEntity ellipse;
  ellipse.id = "e";
  ellipse.center = {0, 0};
  ellipse.major = {0, 0};
  part::EllipticalArcEntity earc;
  earc.id = "ea";
  earc.major = {1, 0};
  earc.minor_radius = -1;
  part::TextEntity text;
  text.id = "t";
  part::ConicEntity conic;
  conic.id = "k";
  conic.rho = 0.5;
  struct Case {
    Entities entities;
    std::string error;
  };
  const Case cases[] = {
      {{line("l", {1, 1}, {1, 1})}, "line 'l' has zero length"},
      {{arc("a", {0, 0}, {1, 0}, {1, 0})}, "arc 'a' is degenerate (zero radius or start = end)"},
      {{circle("c", {0, 0}, 0)}, "circle 'c' has zero radius"},
      {{ellipse}, "ellipse major radius must be > 0"},
      {{earc}, "elliptical_arc 'ea': ellipse minor radius must be > 0 (got -1)"},
      {{text}, "text 't': text height must be > 0 (got 0)"},
      {{conic}, "conic 'k' has zero length"},
      {{square(0, 0, 1, "l")[0], circle("c", {0, 0}, 0), line("z", {2, 2}, {2, 2})},
       "circle 'c' has zero radius"},
  };
  for (const Case& c : cases) {
    auto r = build_sketch_regions(c.entities, false);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

// An L of legs 60 and width cw, its inner corner rounded by a tangent arc of
// radius 10; `shift` moves the inner vertical leg left of the outer one, as a
// solve that ran the inner line backwards leaves it.
Entities rounded_l(double cw, double shift = 0) {
  const double r = 10, x = cw - shift;
  return {line("l1", {0, 0}, {60, 0}),       line("l2", {60, 0}, {60, cw}),
          line("l3", {60, cw}, {x + r, cw}), arc("a1", {x + r, cw + r}, {x, cw + r}, {x + r, cw}),
          line("l4", {x, cw + r}, {x, 60}),  line("l5", {x, 60}, {0, 60}),
          line("l6", {0, 60}, {0, 0})};
}

TEST(SketchRegions, AnOutlineThatCrossesItselfIsRefusedWithTheCrossing) {
  // Widths that keep the outline simple: one region of the exact area.
  for (const double cw : {45.0, 30.0, 15.0, 5.0}) {
    const SketchRegions r = regions(rounded_l(cw));
    ASSERT_EQ(r.loops.size(), 1u) << cw;
    EXPECT_NEAR(exact_area(r.loops[0]), 3600 - (60 - cw) * (60 - cw) + 100 - 25 * kPi, 1e-6) << cw;
  }
  struct Case {
    Entities entities;
    std::string at;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      // The inner leg 10 left of the outer one: the fillet crosses the outer leg.
      {rounded_l(5, 10), "(0, 6.3)", {"'a1'", "'l6'"}},
      {rounded_l(8, 12), "(0, 10)", {"'a1'", "'l6'"}},
      // A bow tie of four joined lines, its lobes unequal.
      {{line("b1", {0, 0}, {10, 10}), line("b2", {10, 10}, {10, 0}), line("b3", {10, 0}, {0, 20}),
        line("b4", {0, 20}, {0, 0})},
       "(6.7, 6.7)",
       {"'b1'", "'b3'"}},
  };
  for (const Case& c : cases) {
    auto r = build_sketch_regions(c.entities, false);
    ASSERT_FALSE(r.has_value()) << c.at;
    EXPECT_NE(r.error().find("the profile crosses itself near " + c.at + ": "), std::string::npos)
        << r.error();
    for (const std::string& name : c.named)
      EXPECT_NE(r.error().find(name), std::string::npos) << r.error();
  }
}

// An L filleted at its corner, scaled by k and moved by (dx, dy): the vertical
// leg, the fillet arc (radius 2k) and the horizontal leg running on to x_end.
Entities filleted_l(double k, double dx, double dy, double x_end, double y_end = 0) {
  const auto p = [&](double x, double y) { return SketchPoint{dx + k * x, dy + k * y}; };
  return {line("l1", p(0, 10), p(0, 2)), arc("a1", p(2, 2), p(0, 2), p(2, 0)),
          line("l2", p(2, 0), p(x_end, y_end))};
}

// An L outline 60 high whose inner corner at (20, 20) is filleted R10 and
// whose right leg stands at x = right: left of the fillet's end (30, 20) the
// leg's top line runs back along the arc.
Entities l_with_right_leg(double right) {
  return {line("l1", {0, 0}, {right, 0}),    line("l2", {right, 0}, {right, 20}),
          line("l3", {right, 20}, {30, 20}), arc("a1", {30, 30}, {20, 30}, {30, 20}),
          line("l4", {20, 30}, {20, 60}),    line("l5", {20, 60}, {0, 60}),
          line("l6", {0, 60}, {0, 0})};
}

TEST(SketchRegions, AnOutlineThatFoldsBackIsRefusedWithTheJoint) {
  struct Case {
    const char* name;
    Entities entities;
    std::string at;  // empty: not folded
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"open L, leg back over the arc's end", filleted_l(1, 0, 0, 1), "(2, 0)", {"'l2'", "'a1'"}},
      {"the same, large and away from the origin",
       filleted_l(250, -400, 75, 1.9),
       "(100, 75)",
       {"'l2'", "'a1'"}},
      {"the same, small", filleted_l(0.01, 3, -1, -5), "(3.02, -1)", {"'l2'", "'a1'"}},
      // The right leg moved left of the fillet's end: the closed outline folds there.
      {"closed L, leg moved past the fillet", l_with_right_leg(25), "(30, 20)", {"'l3'", "'a1'"}},
      {"two lines, the second back along the first",
       {line("a", {0, 0}, {10, 0}), line("b", {10, 0}, {4, 0}), line("c", {4, 0}, {0, 6}),
        line("d", {0, 6}, {0, 0})},
       "(10, 0)",
       {"'a'", "'b'"}},
      {"open L, leg on past the arc", filleted_l(1, 0, 0, 30), "", {}},
      {"open L, leg back at a thousandth of a radian", filleted_l(1, 0, 0, 1, 0.001), "", {}},
      {"closed L, leg beside the fillet", l_with_right_leg(45), "", {}},
  };
  for (const Case& c : cases) {
    auto r = build_sketch_regions(c.entities, false);
    if (c.at.empty()) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error());
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_NE(r.error().find("the profile folds back on itself at " + c.at + ": "),
              std::string::npos)
        << c.name << ": " << r.error();
    for (const std::string& name : c.named)
      EXPECT_NE(r.error().find(name), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST(RegionLoop, PolygonsOfCirclesAndChains) {
  const RegionLoop circle_loop{RegionLoop::Circle{{0, 0}, 1}};
  EXPECT_EQ(circle_loop.polygon().size(), 64u);
  const RegionLoop half{RegionLoop::Chain{
      {1, 0}, {{PathSegment::Arc{{0, 1}, {-1, 0}}}, {PathSegment::Line{{1, 0}}}}}};
  const std::vector<Point2> p = half.polygon();
  EXPECT_EQ(p.size(), 25u);  // start, 24 arc points; the closing point is dropped
  EXPECT_NEAR(p[12].y, 1.0, 1e-12);
}

}  // namespace
}  // namespace vantorel::core::sketch
