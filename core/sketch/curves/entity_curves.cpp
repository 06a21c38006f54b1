/*
 * Turns stored sketch entities into parametric curves by visiting the entity variant, with
 * separate builders for the closed outlines of the two slot kinds. Angles are taken from stored
 * points with atan2 and then normalised to a counter-clockwise sweep. Degenerate ellipses, conics
 * and slots come back as error texts, while an entity that has no single curve succeeds with an
 * empty optional. A further function estimates the sketch's size from the entities' stored points
 * without building any curve.
 */
#include "core/sketch/curves/entity_curves.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <limits>

#include "base/number_text.hpp"
#include "core/sketch/curves/spline.hpp"

namespace vantorel::core::sketch {

namespace {

using base::Err;
using part::SketchPoint;
using CurveOutcome = base::Result<std::optional<Curve2d>, std::string>;

constexpr double kPi = 3.141592653589793;
// An arc sweep at or below this (radians) is a full turn.
constexpr double kFullTurnSweep = 1e-12;
// An arc slot within 1e-9 rad of a full turn is a full ring.
constexpr double kAlmostFullTurn = 6.283185306179586;
// Relative length below which a slot is a circle.
constexpr double kSlotCircle = 1e-12;

Point2 pt(const SketchPoint& p) { return {p[0], p[1]}; }
double angle_of(Point2 v) { return std::atan2(v.y, v.x); }
Point2 minus(const SketchPoint& a, const SketchPoint& b) { return {a[0] - b[0], a[1] - b[1]}; }

// Counter-clockwise sweep from a0 to a1, above 0 and at most a full turn. From 170° to -170° the
// difference is -340°, which fmod leaves negative, so a turn is added and 20° results. Equal
// angles mean a full turn, never an empty arc.
double normalised_sweep(double a0, double a1) {
  double s = std::fmod(a1 - a0, kFullTurn);
  if (s < 0.0) s += kFullTurn;
  return s <= kFullTurnSweep ? kFullTurn : s;
}

// An ellipse checked by ellipse_frame, with the unit axis and major radius that ellipse_angle
// needs to place points on it.
struct EllipseFrame {
  double major_radius;
  Point2 unit_major;
  Curve2d::Ellipse ellipse;
};

// The major axis is stored as a point, so its vector is taken from the centre; the minor axis is
// that direction turned 90° counter-clockwise. Centre (1, 1), major point (1, 4) and minor radius
// 2 give the axes (0, 3) and (-2, 0).
base::Result<EllipseFrame, std::string> ellipse_frame(const SketchPoint& center,
                                                      const SketchPoint& major, double minor) {
  const Point2 m = minus(major, center);
  const double r = std::hypot(m.x, m.y);
  // The negated comparison also catches NaN, and a zero radius must stop here because it is
  // divided by below.
  if (!(r > 0.0) || !std::isfinite(r)) return Err(std::string("ellipse major radius must be > 0"));
  if (!(minor > 0.0) || !std::isfinite(minor)) {
    return Err("ellipse minor radius must be > 0 (got " + base::plain_number(minor) + ")");
  }
  const Point2 u{m.x / r, m.y / r};
  return EllipseFrame{r, u, {0.0, kFullTurn, pt(center), m, {minor * -u.y, minor * u.x}}};
}

// Gives the ellipse parameter, not the polar angle: each component is divided by its own radius
// before atan2. The point need not lie on the ellipse; with radii 4 along x and 1 along y, (0, 5)
// gives atan2(5, 0) = 90°.
double ellipse_angle(const EllipseFrame& f, double minor, const SketchPoint& center,
                     const SketchPoint& p) {
  const Point2 d = minus(p, center);
  const double along = d.x * f.unit_major.x + d.y * f.unit_major.y;
  const double across = d.x * -f.unit_major.y + d.y * f.unit_major.x;
  return std::atan2(across / minor, along / f.major_radius);
}

// std::visit needs an overload that accepts each entity type, so a new type in the variant has to
// be given a case here.
struct CurveOf {
  CurveOutcome operator()(const part::PointEntity&) const { return std::optional<Curve2d>{}; }
  CurveOutcome operator()(const part::LineEntity& e) const {
    return std::optional<Curve2d>{Curve2d{Curve2d::Line{pt(e.start), pt(e.end)}}};
  }
  // The radius comes from the start point alone and the end point supplies only a direction: start
  // (2, 0) and end (0, 5) about the origin make a quarter circle of radius 2.
  CurveOutcome operator()(const part::ArcEntity& e) const {
    const Point2 s = minus(e.start, e.center);
    const double a0 = angle_of(s);
    const double a1 = angle_of(minus(e.end, e.center));
    return std::optional<Curve2d>{Curve2d{
        Curve2d::Arc{std::hypot(s.x, s.y), a0, normalised_sweep(a0, a1), pt(e.center)}}};
  }
  CurveOutcome operator()(const part::CircleEntity& e) const {
    return std::optional<Curve2d>{Curve2d{Curve2d::Arc{e.radius, 0.0, kFullTurn, pt(e.center)}}};
  }
  CurveOutcome operator()(const part::SplineEntity& e) const {
    auto c = spline_entity_curve(e);
    if (!c) return Err(std::move(c).error());
    return std::optional<Curve2d>{std::move(*c)};
  }
  CurveOutcome operator()(const part::EllipseEntity& e) const {
    auto f = ellipse_frame(e.center, e.major, e.minor_radius);
    if (!f) return Err(std::move(f).error());
    return std::optional<Curve2d>{Curve2d{f->ellipse}};
  }
  CurveOutcome operator()(const part::EllipticalArcEntity& e) const {
    auto f = ellipse_frame(e.center, e.major, e.minor_radius);
    if (!f) return Err(std::move(f).error());
    Curve2d::Ellipse el = f->ellipse;
    // The start must be set first, as the sweep on the next line is measured from it.
    el.start = ellipse_angle(*f, e.minor_radius, e.center, e.start);
    el.sweep = normalised_sweep(el.start, ellipse_angle(*f, e.minor_radius, e.center, e.end));
    return std::optional<Curve2d>{Curve2d{el}};
  }
  CurveOutcome operator()(const part::SlotEntity&) const { return std::optional<Curve2d>{}; }
  CurveOutcome operator()(const part::ArcSlotEntity&) const { return std::optional<Curve2d>{}; }
  CurveOutcome operator()(const part::TextEntity&) const { return std::optional<Curve2d>{}; }
  CurveOutcome operator()(const part::ConicEntity& e) const {
    // The open range keeps the weight below finite and positive; NaN fails the test as well.
    if (!(e.rho > 0.0 && e.rho < 1.0)) {
      return Err("conic rho must be between 0 and 1 (got " + base::plain_number(e.rho) + ")");
    }
    // Weight of the middle control point when both ends weigh 1: rho 0.5 gives 1, a parabola, and
    // rho 0.75 gives 3, a hyperbola. The segment stores homogeneous points, so the control
    // coordinates are multiplied by it.
    const double w = e.rho / (1.0 - e.rho);
    BezierSegment seg{{e.start[0], e.start[1], 1.0},
                      {w * e.control[0], w * e.control[1], w},
                      {e.end[0], e.end[1], 1.0}};
    return std::optional<Curve2d>{Curve2d{Curve2d::Bezier{{std::move(seg)}}}};
  }
};

base::Result<std::vector<Curve2d>, std::string> straight_slot(const part::SlotEntity& e) {
  if (!(e.width > 0.0) || !std::isfinite(e.width)) {
    return Err("slot '" + e.id + "': width must be > 0");
  }
  const double h = e.width / 2.0;
  const Point2 d = minus(e.end, e.start);
  const double len = std::hypot(d.x, d.y);
  // Coincident ends leave two half caps that form one circle. Returning here also keeps the
  // division by len below away from zero.
  if (len <= (1.0 + h) * kSlotCircle) {
    return std::vector<Curve2d>{Curve2d{Curve2d::Arc{h, 0.0, kFullTurn, pt(e.start)}}};
  }
  const Point2 g{d.x / len, d.y / len};
  const double alpha = std::atan2(g.y, g.x);
  // Unit normals to the right and left of the direction from start to end.
  const Point2 nr{g.y, -g.x};
  const Point2 nl{-g.y, g.x};
  const Point2 s = pt(e.start);
  const Point2 en = pt(e.end);
  // Each piece ends where the next begins. For (0,0) to (10,0) with width 2: along y = -1 to the
  // right, around (10, 0) from -90° to 90°, back along y = 1, then around (0, 0) from 90° to 270°.
  return std::vector<Curve2d>{
      Curve2d{Curve2d::Line{{s.x + h * nr.x, s.y + h * nr.y}, {en.x + h * nr.x, en.y + h * nr.y}}},
      Curve2d{Curve2d::Arc{h, alpha - kPi / 2.0, kPi, en}},
      Curve2d{Curve2d::Line{{en.x + h * nl.x, en.y + h * nl.y}, {s.x + h * nl.x, s.y + h * nl.y}}},
      Curve2d{Curve2d::Arc{h, alpha + kPi / 2.0, kPi, s}},
  };
}

base::Result<std::vector<Curve2d>, std::string> arc_slot(const part::ArcSlotEntity& e) {
  if (!(e.width > 0.0) || !std::isfinite(e.width)) {
    return Err("arc slot '" + e.id + "': width must be > 0");
  }
  const double h = e.width / 2.0;
  const Point2 sr = minus(e.start, e.center);
  const double r = std::hypot(sr.x, sr.y);
  // At h = r the inner arc would shrink to a point, and beyond that its radius would be negative.
  if (h >= r) {
    return Err("arc slot '" + e.id + "': the centre-line radius (" + base::plain_number(r) +
               ") must be larger than half the width (" + base::plain_number(h) + ")");
  }
  const double a0 = angle_of(sr);
  // Repeats the wrapping of normalised_sweep but not its last step, because coincident ends are an
  // error for an arc slot rather than a full turn.
  double g = std::fmod(angle_of(minus(e.end, e.center)) - a0, kFullTurn);
  if (g < 0.0) g += kFullTurn;
  if (g <= kFullTurnSweep) return Err("arc slot '" + e.id + "': start and end coincide");
  // Must happen before a1 is formed, so that the arcs and the end cap agree on the sweep.
  if (g > kAlmostFullTurn) g = kFullTurn;
  const double a1 = a0 + g;
  const Point2 c = pt(e.center);
  // The cap sits on the centre-line radius set by the start point; the stored end point gives only
  // the angle.
  const Point2 end_cap{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
  // Outer arc forward, cap, inner arc backward with a negative sweep, cap. For centre (0,0), start
  // (10,0), end (0,10) and width 2 the corners are (11,0), (0,11), (0,9) and (9,0).
  return std::vector<Curve2d>{
      Curve2d{Curve2d::Arc{r + h, a0, g, c}},
      Curve2d{Curve2d::Arc{h, a1, kPi, end_cap}},
      Curve2d{Curve2d::Arc{r - h, a1, -g, c}},
      Curve2d{Curve2d::Arc{h, a0 + kPi, kPi, pt(e.start)}},
  };
}

// Starts inverted, minimum above maximum, so the first finite value sets both limits and an axis
// that received none can still be recognised. The axes are independent: a point with a NaN y still
// widens x.
struct Box {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  void add_x(double x) {
    if (!std::isfinite(x)) return;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
  }
  void add_y(double y) {
    if (!std::isfinite(y)) return;
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  void add(const SketchPoint& p) {
    add_x(p[0]);
    add_y(p[1]);
  }
  // Centre ± r in both axes.
  void add_square(const SketchPoint& c, double r) {
    // Two opposite corners are enough to set all four limits.
    for (double s : {-1.0, 1.0}) add({c[0] + s * r, c[1] + s * r});
  }
};

}  // namespace

CurveOutcome sketch_entity_curve(const part::SketchEntity& entity) {
  return std::visit(CurveOf{}, entity);
}

base::Result<std::vector<Curve2d>, std::string> slot_outline_curves(
    const part::SketchEntity& entity) {
  if (const auto* s = std::get_if<part::SlotEntity>(&entity)) return straight_slot(*s);
  if (const auto* a = std::get_if<part::ArcSlotEntity>(&entity)) return arc_slot(*a);
  return Err(std::string("not a slot"));
}

// Measures stored points, not the drawn curve: a half circle about the origin from (1, 0) to (-1,
// 0) counts as 2 wide and 0 high, and a slot's width is not included.
double curves_bounding_box(const std::vector<part::SketchEntity>& entities) {
  Box box;
  for (const part::SketchEntity& entity : entities) {
    std::visit(
        [&box](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          // The chain has no final else, so an entity type without a branch compiles and adds
          // nothing to the box.
          if constexpr (std::is_same_v<T, part::PointEntity>) {
            box.add(e.at);
          } else if constexpr (std::is_same_v<T, part::LineEntity> ||
                               std::is_same_v<T, part::SlotEntity>) {
            box.add(e.start);
            box.add(e.end);
          } else if constexpr (std::is_same_v<T, part::ArcEntity> ||
                               std::is_same_v<T, part::ArcSlotEntity>) {
            box.add(e.center);
            box.add(e.start);
            box.add(e.end);
          } else if constexpr (std::is_same_v<T, part::CircleEntity>) {
            box.add_square(e.center, e.radius);
          } else if constexpr (std::is_same_v<T, part::SplineEntity>) {
            for (const SketchPoint& p : e.points) box.add(p);
          } else if constexpr (std::is_same_v<T, part::EllipseEntity> ||
                               std::is_same_v<T, part::EllipticalArcEntity>) {
            const Point2 m = minus(e.major, e.center);
            // The major radius is used in both directions, whatever way the ellipse is turned.
            box.add_square(e.center, std::hypot(m.x, m.y));
          } else if constexpr (std::is_same_v<T, part::TextEntity>) {
            box.add(e.at);
            // Text counts as a square with sides of its height; the string's length plays no part.
            box.add({e.at[0] + e.height, e.at[1] + e.height});
          } else if constexpr (std::is_same_v<T, part::ConicEntity>) {
            box.add(e.start);
            box.add(e.end);
            box.add(e.control);
          }
        },
        entity);
  }
  if (!(box.min_x <= box.max_x) || !(box.min_y <= box.max_y)) {
    // An axis without a finite coordinate contributes nothing.
    if (!(box.min_x <= box.max_x) && !(box.min_y <= box.max_y)) return 0.0;
    // Only one axis has values here, so its extent alone stands for the diagonal; hypot over the
    // other's infinite limits would give infinity.
    if (!(box.min_x <= box.max_x)) return box.max_y - box.min_y;
    return box.max_x - box.min_x;
  }
  return std::hypot(box.max_x - box.min_x, box.max_y - box.min_y);
}

}  // namespace vantorel::core::sketch
