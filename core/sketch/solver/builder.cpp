/*
 * Turns a sketch into the variables, equation groups and equations of one SketchSystem.
 * EntityLayout first checks the entities and appends their coordinates and sizes to the variable
 * array while growing a bounding box. The box and the dimension values then give the system's
 * scale, after which the geometry's own equations, the constraints and the dimensions are added in
 * that order. Equations refer to variables by index and never add new ones. Where a dimension
 * allows several solutions, the current variable values decide which side or direction is kept, so
 * entities must be laid out before relations are built. The first failure ends the build with a
 * message naming the entity or relation.
 */
#include "core/sketch/solver/builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/number_text.hpp"
#include "core/sketch/curves/spline.hpp"
#include "core/sketch/solver/constraints.hpp"
#include "core/sketch/solver/references.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace vantorel::core::sketch {
namespace {

using base::Err;
using base::plain_number;
using part::DimensionKind;
using part::SketchPoint;

using Text = base::Result<void, std::string>;

// Starts inverted, with the minima at +infinity and the maxima at -infinity, so the first point
// sets all four limits. fmin and fmax return the other operand when one is NaN, so a NaN
// coordinate leaves the limits as they were.
struct Box {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  void add(double x, double y) {
    min_x = std::fmin(min_x, x);
    max_x = std::fmax(max_x, x);
    min_y = std::fmin(min_y, y);
    max_y = std::fmax(max_y, y);
  }
  // Adds the square of half side r around p, which bounds a circle of that radius. For p = (3, 4)
  // and r = 2 the corners added are (1, 2) and (5, 6); with r = 0 both are p itself.
  void add(const SketchPoint& p, double r = 0.0) {
    add(p[0] - r, p[1] - r);
    add(p[0] + r, p[1] + r);
  }
  // 0 when nothing contributed.
  double diagonal() const {
    // An untouched box is still inverted, and the subtraction below would give an infinite
    // diagonal and with it an infinite scale. The negated form also catches NaN limits.
    if (!(min_x <= max_x) || !(min_y <= max_y)) return 0.0;
    return std::hypot(max_x - min_x, max_y - min_y);
  }
};

// Accepts 1 to 64 ASCII letters, digits, '_' or '-'. The three reserved names are compared
// exactly, case included, so "Origin" is accepted while "origin" is not.
bool valid_entity_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  if (id == "origin" || id == "x_axis" || id == "y_axis") return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  });
}

// Whether a UTF-8 text holds nothing but Unicode white space.
bool blank(std::string_view text) {
  // An empty text never enters the loop and counts as blank.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xE3 is below 0xF0, so 3 bytes. The clamp on the
    // next line keeps the reads inside the text when its last sequence is cut short.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    len = std::min(len, text.size() - i);
    // Keeps the payload bits of the lead byte; the loop then appends six bits from each following
    // byte. For E3 80 80 the lead leaves 3, and two shifts by six give 0x3000, the ideographic
    // space.
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    const bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
                       c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
                       c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    if (!space) return false;
  }
  return true;
}

double distance(const SketchPoint& a, const SketchPoint& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

using LayoutResult = base::Result<EntityVariables, std::string>;
using PointResult = base::Result<VarPoint, std::string>;

// Lays out each entity's variables in creation order, every point checked
// finite, and grows the sketch's box.
struct EntityLayout {
  // Both references are to objects owned by build_sketch_system, which must outlive this visitor.
  // Variables are handed out as indices, not pointers, so they stay valid when the array
  // reallocates.
  std::vector<double>& vars;
  Box& box;

  // x and y take two neighbouring slots: with 6 variables present, the point becomes {6, 7}. The
  // finite check comes before the first push, so a refused point leaves no half-written pair.
  PointResult point(const SketchPoint& p) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
      return Err("coordinates must be finite numbers (got [" + base::debug_number(p[0]) + ", " +
                 base::debug_number(p[1]) + "])");
    const VarPoint v{vars.size(), vars.size() + 1};
    vars.push_back(p[0]);
    vars.push_back(p[1]);
    return v;
  }
  // Appends without a check, so callers test the value first.
  std::size_t scalar(double value) {
    vars.push_back(value);
    return vars.size() - 1;
  }
  // The points in order, or the first point's failure.
  template <std::size_t N>
  base::Result<std::array<VarPoint, N>, std::string> points(const std::array<SketchPoint, N>& ps) {
    std::array<VarPoint, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      auto p = point(ps[i]);
      if (!p) return Err(p.error());
      out[i] = *p;
    }
    return out;
  }

  LayoutResult operator()(const part::PointEntity& e) {
    auto p = points<1>({e.at});
    if (!p) return Err(p.error());
    box.add(e.at);
    return EntityVariables{PointVars{(*p)[0]}};
  }
  LayoutResult operator()(const part::LineEntity& e) {
    auto p = points<2>({e.start, e.end});
    if (!p) return Err(p.error());
    box.add(e.start);
    box.add(e.end);
    return EntityVariables{LineVars{(*p)[0], (*p)[1]}};
  }
  LayoutResult operator()(const part::ArcEntity& e) {
    auto p = points<3>({e.center, e.start, e.end});
    if (!p) return Err(p.error());
    // Bounds the whole circle through the start point, however short the arc is. The end point is
    // not used, since its distance from the centre may still differ before the solve.
    box.add(e.center, distance(e.start, e.center));
    return EntityVariables{ArcVars{(*p)[0], (*p)[1], (*p)[2]}};
  }
  LayoutResult operator()(const part::CircleEntity& e) {
    // Written as !(radius > 0) so that NaN fails too; isfinite then refuses infinity. The other
    // size checks in this struct follow the same pattern.
    if (!(e.radius > 0) || !std::isfinite(e.radius))
      return Err("radius must be > 0 (got " + plain_number(e.radius) + ")");
    auto p = points<1>({e.center});
    if (!p) return Err(p.error());
    const std::size_t r = scalar(e.radius);
    box.add(e.center, e.radius);
    return EntityVariables{CircleVars{(*p)[0], r}};
  }
  LayoutResult operator()(const part::SplineEntity& e) {
    // The curve is built only to find out whether the spline is valid; its shape is not used, and
    // a failure is reported before any variable is added.
    auto curve = spline_entity_curve(e);
    if (!curve) return Err(curve.error());
    SplineVars v;
    for (const SketchPoint& p : e.points) {
      auto q = point(p);
      if (!q) return Err(q.error());
      v.points.push_back(*q);
      box.add(p);
    }
    // A tangent gets variables only if it is given, so the number of variables varies between
    // splines with equal point counts. Tangents do not grow the box and so have no part in the
    // scale.
    if (e.start_tangent) {
      auto q = point(*e.start_tangent);
      if (!q) return Err(q.error());
      v.start_tangent = *q;
    }
    if (e.end_tangent) {
      auto q = point(*e.end_tangent);
      if (!q) return Err(q.error());
      v.end_tangent = *q;
    }
    return EntityVariables{std::move(v)};
  }
  // The major radius is not stored but measured from the centre to the `major` point: centre (1,
  // 1) and major (4, 5) give 5. It is returned so that callers can grow the box with it.
  // Coincident points give 0 and are refused.
  static base::Result<double, std::string> ellipse_checks(const SketchPoint& centre,
                                                          const SketchPoint& major, double minor) {
    const double a = distance(major, centre);
    if (!(a > 0) || !std::isfinite(a)) return Err(std::string("ellipse major radius must be > 0"));
    if (!(minor > 0) || !std::isfinite(minor))
      return Err("ellipse minor radius must be > 0 (got " + plain_number(minor) + ")");
    return a;
  }
  LayoutResult operator()(const part::EllipseEntity& e) {
    auto a = ellipse_checks(e.center, e.major, e.minor_radius);
    if (!a) return Err(a.error());
    auto p = points<2>({e.center, e.major});
    if (!p) return Err(p.error());
    const std::size_t b = scalar(e.minor_radius);
    box.add(e.center, *a);
    return EntityVariables{EllipseVars{(*p)[0], (*p)[1], b}};
  }
  LayoutResult operator()(const part::EllipticalArcEntity& e) {
    auto a = ellipse_checks(e.center, e.major, e.minor_radius);
    if (!a) return Err(a.error());
    auto p = points<2>({e.center, e.major});
    if (!p) return Err(p.error());
    const std::size_t b = scalar(e.minor_radius);
    // The minor radius was pushed before these points, so the variables run centre, major, minor
    // radius, start, end: nine in all, with the radius at offset 4.
    auto q = points<2>({e.start, e.end});
    if (!q) return Err(q.error());
    box.add(e.center, *a);
    return EntityVariables{EllipticalArcVars{(*p)[0], (*p)[1], b, (*q)[0], (*q)[1]}};
  }
  static Text width_check(double w) {
    if (!(w > 0) || !std::isfinite(w)) return Err("width must be > 0 (got " + plain_number(w) + ")");
    return {};
  }
  LayoutResult operator()(const part::SlotEntity& e) {
    if (auto ok = width_check(e.width); !ok) return Err(ok.error());
    auto p = points<2>({e.start, e.end});
    if (!p) return Err(p.error());
    const std::size_t w = scalar(e.width);
    // The rounded ends reach half the width beyond the end points, so boxes of that half side
    // around both ends cover the whole slot.
    box.add(e.start, e.width / 2);
    box.add(e.end, e.width / 2);
    return EntityVariables{SlotVars{(*p)[0], (*p)[1], w}};
  }
  LayoutResult operator()(const part::ArcSlotEntity& e) {
    if (auto ok = width_check(e.width); !ok) return Err(ok.error());
    auto p = points<3>({e.center, e.start, e.end});
    if (!p) return Err(p.error());
    const std::size_t w = scalar(e.width);
    // The start point lies on the slot's centre line, so the outer edge is half a width further
    // out: a centre line radius of 10 and a width of 4 give 12. As for arcs, the full circle is
    // bounded.
    box.add(e.center, e.width / 2 + distance(e.start, e.center));
    return EntityVariables{ArcSlotVars{(*p)[0], (*p)[1], (*p)[2], w}};
  }
  // Only the anchor point becomes variables; height and contents stay fixed during a solve. The
  // outlines are made to report bad text early and to supply the width for the box.
  LayoutResult operator()(const part::TextEntity& e) {
    if (blank(e.text)) return Err(std::string("text is empty"));
    auto outlines = text_entity_outlines(e);
    if (!outlines) return Err(outlines.error());
    auto p = points<1>({e.at});
    if (!p) return Err(p.error());
    box.add(e.at, std::fmax(e.height, outlines->width));
    return EntityVariables{TextVars{(*p)[0]}};
  }
  LayoutResult operator()(const part::ConicEntity& e) {
    // The bounds are strict and NaN fails as well. rho itself is not a variable, so no equation
    // can change it.
    if (!(e.rho > 0 && e.rho < 1))
      return Err("rho must be between 0 and 1 (got " + plain_number(e.rho) + ")");
    auto p = points<3>({e.start, e.end, e.control});
    if (!p) return Err(p.error());
    box.add(e.start);
    box.add(e.end);
    // For rho between 0 and 1 the curve stays inside the triangle of its ends and control point,
    // so these three points bound it.
    box.add(e.control);
    return EntityVariables{ConicVars{(*p)[0], (*p)[1], (*p)[2]}};
  }
};

bool projected(const part::SketchEntity& e) {
  return std::visit(
      [](const auto& x) {
        // Entity types without a `projected` member take the false branch at compile time, so the
        // visitor works for the whole variant without listing types.
        if constexpr (requires { x.projected; }) {
          return x.projected.has_value();
        } else {
          return false;
        }
      },
      e);
}

// Returns the index that equations use to name their group. Auxiliary groups hold equations that
// come from the geometry itself; constraints and dimensions pass false.
std::size_t add_group(SketchSystem& system, std::string name, bool auxiliary) {
  system.groups.push_back(EquationGroup{std::move(name), auxiliary});
  return system.groups.size() - 1;
}

// Needs entity_vars and entities filled in the same order, since k indexes both. Changes to the
// number of groups or equations here belong in expected_system_size too.
void push_entity_equations(SketchSystem& system, std::size_t k) {
  const std::string& id = system_entity_id(system, k);
  const EntityVariables& vars = system.entity_vars[k];
  // Centre, start and end are six free variables, but an arc has only five degrees of freedom. One
  // equation keeps start and end equally far from the centre; no radius variable is needed.
  const auto equal_radius = [&](const VarPoint& c, const VarPoint& s, const VarPoint& e) {
    const std::size_t g = add_group(system, "arc '" + id + "'", true);
    EquationInputs in;
    const Pos pc = push_input_point(in, input_point(c));
    const Pos ps = push_input_point(in, input_point(s));
    const Pos pe = push_input_point(in, input_point(e));
    push_equation(system, g, in, EqualRadiusResidual{ps, pc, pe});
  };
  if (const auto* a = std::get_if<ArcVars>(&vars)) equal_radius(a->center, a->start, a->end);
  if (const auto* a = std::get_if<ArcSlotVars>(&vars)) equal_radius(a->center, a->start, a->end);
  // The start and end points are variables of their own, so each needs an equation to hold it on
  // the ellipse. Both share one group.
  if (const auto* a = std::get_if<EllipticalArcVars>(&vars)) {
    const std::size_t g = add_group(system, "elliptical arc '" + id + "'", true);
    const EquationInput minor = EquationInput::variable(a->minor_radius);
    for (const VarPoint& p : {a->start, a->end})
      add_point_on_ellipse_equation(system, g, input_point(p), input_point(a->center),
                                    input_point(a->major), minor);
  }
  // Projected geometry is held in place with one equation per listed variable, whose target is the
  // variable's value at build time. This comes in addition to an arc's own equation.
  if (projected(system.entities[k])) {
    const std::size_t g = add_group(system, "projected '" + id + "'", true);
    for (std::size_t v : entity_variable_listing(vars)) {
      EquationInputs in;
      const Pos p = in.push(EquationInput::variable(v));
      push_equation(system, g, in, InputOffsetResidual{p, system.variables[v]});
    }
  }
}

// The groups and equations the system will hold: those the geometry adds
// (as push_entity_equations does), and a group and about one equation for
// each constraint and dimension. Reserved at once, so that a large
// drawing's equations are not held twice while their array grows.
struct SystemSize {
  // Used for reserving only, so a wrong count costs a reallocation or some memory and never
  // changes the system. One plain arc with two constraints and a dimension gives 4 groups and 4
  // equations.
  std::size_t groups = 0;
  std::size_t equations = 0;
};
SystemSize expected_system_size(const SketchSystem& system, const part::Sketch& sketch) {
  const std::size_t relations = sketch.constraints.size() + sketch.dimensions.size();
  SystemSize size{relations, relations};
  for (std::size_t k = 0; k < system.entity_vars.size(); ++k) {
    const EntityVariables& vars = system.entity_vars[k];
    if (std::holds_alternative<ArcVars>(vars) || std::holds_alternative<ArcSlotVars>(vars)) {
      size.groups += 1;
      size.equations += 1;
    } else if (std::holds_alternative<EllipticalArcVars>(vars)) {
      size.groups += 1;
      size.equations += 2;
    }
    if (projected(system.entities[k])) {
      size.groups += 1;
      size.equations += entity_variable_listing(vars).size();
    }
  }
  return size;
}

// Evaluates the value and checks its range by kind, before a reference is resolved. Distances may
// be 0, as for coincident points, and angles may be 0 or negative. The negated comparisons make
// NaN fail where a range applies.
base::Result<double, std::string> dimension_value(const part::SketchDimension& d,
                                                  const DimensionValueFn& value_of) {
  auto v = value_of(d.value);
  if (!v) return Err(v.error());
  const double x = *v;
  switch (d.type) {
    case DimensionKind::kDistance:
    case DimensionKind::kHorizontalDistance:
    case DimensionKind::kVerticalDistance:
      if (!(x >= 0)) return Err("value must be >= 0 (got " + plain_number(x) + ")");
      break;
    case DimensionKind::kAngle:
      break;
    // Lengths, radii, diameters and widths end up here: a size of 0 would collapse the entity, so
    // it is refused.
    default:
      if (!(x > 0)) return Err("value must be > 0 (got " + plain_number(x) + ")");
  }
  return x;
}

std::string quoted(std::string_view t) { return "'" + std::string(t) + "'"; }

// Picks the equation by what the two references resolve to. Mixed pairs may come in either order.
// Reads refs[0] and refs[1] unchecked, relying on the count check in dimension_equations.
Text distance_equations(SketchSystem& system, std::size_t g, const part::SketchDimension& dim,
                        double d) {
  auto a = resolve_ref(system, dim.refs[0]);
  if (!a) return Err(a.error());
  auto b = resolve_ref(system, dim.refs[1]);
  if (!b) return Err(b.error());
  // These point into a and b, so both results must stay alive to the end of the function. At most
  // one pointer per reference is set.
  const auto* pa = std::get_if<PointRef>(&*a);
  const auto* pb = std::get_if<PointRef>(&*b);
  const auto* la = std::get_if<LineRef>(&*a);
  const auto* lb = std::get_if<LineRef>(&*b);
  const auto* ca = std::get_if<CircleRef>(&*a);
  const auto* cb = std::get_if<CircleRef>(&*b);
  if (pa && pb) {
    EquationInputs in;
    const Pos p = push_input_point(in, pa->point);
    const Pos q = push_input_point(in, pb->point);
    push_equation(system, g, in, PointDistanceResidual{q, p, d});
  } else if ((pa && lb) || (la && pb)) {
    const InputPoint& point = pa ? pa->point : pb->point;
    const LineRef& line = la ? *la : *lb;
    add_point_line_distance_equation(system, g, point, line.first, line.second, d);
  } else if (la && lb) {
    // Measures from the second line's first point to the first line. No equation for direction is
    // added, so the lines stay parallel only if something else in the sketch holds them so.
    add_point_line_distance_equation(system, g, lb->first, la->first, la->second, d);
  } else if ((pa && cb) || (ca && pb)) {
    const InputPoint& point = pa ? pa->point : pb->point;
    const CircleRef& circle = ca ? *ca : *cb;
    EquationInputs in;
    const Pos p = push_input_point(in, point);
    const Pos c = push_input_point(in, circle.centre);
    const RadiusPositions r = push_radius_inputs(in, circle.radius);
    // Evaluated with sign +1 and target 0, the residual yields the signed gap at the current
    // values. Its sign is then frozen into the equation, so the point keeps to the side of the
    // circle where it is drawn; a gap of exactly 0 takes +1.
    const double gap =
        evaluate_now(in, PointCircleDistanceResidual{p, c, r, 1.0, 0.0}, system.variables);
    push_equation(system, g, in, PointCircleDistanceResidual{p, c, r, gap < 0 ? -1.0 : 1.0, d});
  } else {
    return Err(std::string(
        "distance needs two points, a point and a line, two parallel lines, or a point and a "
        "circle"));
  }
  return {};
}

// One function serves both axes: `horizontal` selects the x inputs, otherwise y. The other
// coordinate does not enter the equation.
Text axis_distance_equation(SketchSystem& system, std::size_t g, const part::SketchDimension& dim,
                            double d, bool horizontal) {
  auto a = resolve_point_ref(system, dim.refs[0]);
  if (!a) return Err(a.error());
  auto b = resolve_point_ref(system, dim.refs[1]);
  if (!b) return Err(b.error());
  EquationInputs in;
  const Pos pa = in.push(horizontal ? a->x : a->y);
  const Pos pb = in.push(horizontal ? b->x : b->y);
  const double ca = input_value(in[pa], system.variables);
  const double cb = input_value(in[pb], system.variables);
  // The sign makes sign × (b − a) non-negative at the current values, so the unsigned dimension
  // keeps the points in their drawn order. With a at 7 and b at 2 it is −1, and −1 × −5 = 5. Equal
  // coordinates take +1.
  push_equation(system, g, in, AxisDistanceResidual{pb, pa, ca > cb ? -1.0 : 1.0, d});
  return {};
}

// The candidate of a, −a, π − a, −(π − a) nearest the angle now; the
// earlier one on a tie.
double angle_target(double theta, double degrees) {
  // A dimension gives no direction of turn and does not say which of the two angles between
  // crossing lines is meant, hence four candidates. For 60 degrees and theta = −2.0 they are
  // ±1.047 and ±2.094; the gap to −2.094 is about 0.094, the smallest, so that one is kept.
  const double a = degrees * std::numbers::pi / 180.0;
  const double candidates[] = {a, -a, std::numbers::pi - a, -(std::numbers::pi - a)};
  double best = candidates[0];
  double best_gap = std::fabs(wrap_angle(theta - best));
  for (double c : candidates) {
    const double gap = std::fabs(wrap_angle(theta - c));
    if (gap < best_gap) {
      best = c;
      best_gap = gap;
    }
  }
  return best;
}

Text angle_equation(SketchSystem& system, std::size_t g, const part::SketchDimension& dim,
                    double d) {
  auto a = resolve_line_ref(system, dim.refs[0]);
  if (!a) return Err(a.error());
  auto b = resolve_line_ref(system, dim.refs[1]);
  if (!b) return Err(b.error());
  EquationInputs in;
  const Pos a1 = push_input_point(in, a->first);
  const Pos a2 = push_input_point(in, a->second);
  const Pos b1 = push_input_point(in, b->first);
  const Pos b2 = push_input_point(in, b->second);
  // Reads a point's current value as duals without derivatives, since only the number is wanted
  // here. Taking p + 1 as y relies on push_input_point placing a point's two inputs next to each
  // other.
  const auto now = [&](Pos p) {
    return DualVec2{Dual::constant(input_value(in[p], system.variables)),
                    Dual::constant(input_value(in[p + 1], system.variables))};
  };
  // Lines are directed from first to second point, so reversing one turns theta by half a turn;
  // angle_target absorbs this by offering the supplementary angles.
  const double theta = dual_angle(now(a2) - now(a1), now(b2) - now(b1)).value();
  // Copies system.scale into the residual, so the scale must be final before angle dimensions are
  // built.
  push_equation(system, g, in,
                AngleResidual{a1, a2, b1, b2, angle_target(theta, d), system.scale});
  return {};
}

// `factor` multiplies the radius before it is compared with d: 1 for a radius, 2 for a diameter,
// so a diameter of 10 asks for a radius of 5.
Text radius_equation(SketchSystem& system, std::size_t g, const std::string& r0, double factor,
                     double d) {
  auto ref = resolve_ref(system, r0);
  if (!ref) return Err(ref.error());
  // Tested before the circle check so that an ellipse gets a message naming the dimensions that
  // fit it, not the general refusal.
  if (std::holds_alternative<EllipseRef>(*ref))
    return Err(std::string("use major_radius / minor_radius for an ellipse"));
  const auto* c = std::get_if<CircleRef>(&*ref);
  if (c == nullptr) return Err(quoted(r0) + " is not a circle or arc");
  EquationInputs in;
  const RadiusPositions r = push_radius_inputs(in, c->radius);
  push_equation(system, g, in, RadiusValueResidual{r, factor, d});
  return {};
}

Text ellipse_radius_equation(SketchSystem& system, std::size_t g, const std::string& r0, bool major,
                             double d) {
  auto ref = resolve_ref(system, r0);
  if (!ref) return Err(ref.error());
  const auto* e = std::get_if<EllipseRef>(&*ref);
  if (e == nullptr) return Err(quoted(r0) + " is not an ellipse or elliptical arc");
  EquationInputs in;
  // The major radius has no variable of its own, so the distance from centre to major point is
  // constrained. The minor radius is a single input and can be set directly.
  if (major) {
    const Pos c = push_input_point(in, e->centre);
    const Pos m = push_input_point(in, e->major);
    push_equation(system, g, in, PointDistanceResidual{m, c, d});
  } else {
    const Pos b = in.push(e->minor);
    push_equation(system, g, in, InputOffsetResidual{b, d});
  }
  return {};
}

Text dimension_equations(SketchSystem& system, std::size_t g, const part::SketchDimension& dim,
                         double d) {
  const bool two = dim.type == DimensionKind::kDistance ||
                   dim.type == DimensionKind::kHorizontalDistance ||
                   dim.type == DimensionKind::kVerticalDistance || dim.type == DimensionKind::kAngle;
  // The count is checked before refs is indexed here or in the functions called below, which do
  // not check it again.
  const std::size_t need = two ? 2 : 1;
  if (dim.refs.size() != need)
    return Err("needs " + std::to_string(need) + " refs, got " + std::to_string(dim.refs.size()));
  const std::string& r0 = dim.refs[0];
  switch (dim.type) {
    case DimensionKind::kDistance: return distance_equations(system, g, dim, d);
    case DimensionKind::kHorizontalDistance: return axis_distance_equation(system, g, dim, d, true);
    case DimensionKind::kVerticalDistance: return axis_distance_equation(system, g, dim, d, false);
    case DimensionKind::kAngle: return angle_equation(system, g, dim, d);
    // A length is the distance between the line's two ends, so it uses the same residual as a
    // point-to-point distance.
    case DimensionKind::kLength: {
      auto line = resolve_line_ref(system, r0);
      if (!line) return Err(line.error());
      EquationInputs in;
      const Pos p = push_input_point(in, line->first);
      const Pos q = push_input_point(in, line->second);
      push_equation(system, g, in, PointDistanceResidual{q, p, d});
      return {};
    }
    case DimensionKind::kRadius: return radius_equation(system, g, r0, 1.0, d);
    case DimensionKind::kDiameter: return radius_equation(system, g, r0, 2.0, d);
    case DimensionKind::kMajorRadius: return ellipse_radius_equation(system, g, r0, true, d);
    case DimensionKind::kMinorRadius: return ellipse_radius_equation(system, g, r0, false, d);
    case DimensionKind::kWidth: {
      // The width is a variable only for slots and arc slots; other references give no index and
      // are refused.
      const auto w = slot_width_variable(system, r0);
      if (!w) return Err(quoted(r0) + " is not a slot or arc slot");
      EquationInputs in;
      const Pos p = in.push(EquationInput::variable(*w));
      push_equation(system, g, in, InputOffsetResidual{p, d});
      return {};
    }
  }
  return {};
}

}  // namespace

// For sketches without parameters: plain numbers pass through, while other expressions fail with
// their text in the message.
DimensionValueFn literal_dimension_values() {
  return [](const part::Expr& e) -> base::Result<double, std::string> {
    if (e.is_number()) return e.number();
    return Err("cannot evaluate '" + e.text() + "': no parameters given");
  };
}

// The map is moved into the returned function, which therefore does not depend on the caller's
// copy. An expression that is not a number is looked up whole as one name and no arithmetic is
// done: " width " finds "width", but "width / 2" does not.
DimensionValueFn parameter_values(ParameterValues values) {
  return [values = std::move(values)](const part::Expr& e) -> base::Result<double, std::string> {
    if (e.is_number()) return e.number();
    std::string_view name = e.text();
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && space(name.front())) name.remove_prefix(1);
    while (!name.empty() && space(name.back())) name.remove_suffix(1);
    const auto it = values.find(name);
    if (it == values.end()) return Err("unknown parameter '" + e.text() + "'");
    return it->second;
  };
}

// An empty id counts as none. Positions start at 0, so the third constraint without an id is
// called constraints[2].
std::string relation_name(const std::optional<std::string>& id, std::string_view list,
                          std::size_t position) {
  if (id && !id->empty()) return "'" + *id + "'";
  return std::string(list) + "[" + std::to_string(position) + "]";
}

// The numbered steps depend on each other: layout gives the values and the box, these give the
// scale, and equations read both. On failure only the message is returned, never a partly built
// system.
base::Result<SketchSystem, std::string> build_sketch_system(const part::Sketch& sketch,
                                                            const DimensionValueFn& value_of) {
  SketchSystem system;
  Box box;
  EntityLayout layout{system.variables, box};
  system.entity_vars.reserve(sketch.entities.size());
  // One flag per entity, in sketch order, for ids that are repeated. They are checked inside the
  // loop, so errors come out in entity order, with an invalid id reported ahead of a duplicate.
  std::vector<bool> repeats = system.entity_index.assign(sketch.entities);
  // 1. Entities and their variables.
  for (std::size_t k = 0; k < sketch.entities.size(); ++k) {
    const part::SketchEntity& entity = sketch.entities[k];
    const std::string& id = part::entity_id(entity);
    if (!valid_entity_id(id))
      return Err("invalid sketch entity id '" + id +
                 "' (use letters, digits, '_' or '-'; not origin/x_axis/y_axis)");
    if (repeats[k]) return Err("duplicate sketch entity id '" + id + "'");
    auto vars = std::visit(layout, entity);
    if (!vars) return Err("entity '" + id + "': " + vars.error());
    system.entity_vars.push_back(std::move(*vars));
  }
  // Swapping with an empty vector releases the flags' memory at once, which clear() would not do,
  // before the equation arrays are reserved.
  std::vector<bool>().swap(repeats);
  // 2. Equations add no variables after this.
  system.geometry_variable_count = system.variables.size();
  // Must precede step 5, which reads system.entities to find projected geometry.
  system.entities = sketch.entities;
  // 3. Dimension values; 4. the scale.
  std::vector<double> values;
  // At least 1, so an empty sketch does not get a scale of 0. Dimension values can raise it: a box
  // diagonal of 50 with a distance of 200 gives 200.
  double scale = std::fmax(1.0, box.diagonal());
  for (std::size_t i = 0; i < sketch.dimensions.size(); ++i) {
    const part::SketchDimension& dim = sketch.dimensions[i];
    auto v = dimension_value(dim, value_of);
    if (!v) return Err("dimension " + relation_name(dim.id, "dimensions", i) + ": " + v.error());
    // Each dimension adds exactly one value, reference dimensions included, so values[i] belongs
    // to dimension i in step 7.
    values.push_back(*v);
    // Angles are left out because they are in degrees, not lengths; one of 170 would otherwise
    // inflate the scale of a small sketch.
    if (dim.type != DimensionKind::kAngle) scale = std::fmax(scale, std::fabs(*v));
  }
  system.scale = scale;
  // 5. The geometry's own equations.
  const SystemSize size = expected_system_size(system, sketch);
  system.groups.reserve(size.groups);
  system.equations.reserve(size.equations);
  for (std::size_t k = 0; k < system.entity_vars.size(); ++k) push_entity_equations(system, k);
  // 6. Constraints.
  for (std::size_t i = 0; i < sketch.constraints.size(); ++i) {
    const part::SketchConstraint& c = sketch.constraints[i];
    const std::string name = relation_name(c.id, "constraints", i);
    // The group is created before the equations, which need its index. Constraint groups follow
    // the auxiliary ones and keep the sketch's order, with dimension groups after them.
    const std::size_t g = add_group(system, name, false);
    auto ok = push_constraint_equations(system, g, c.type, c.refs);
    if (!ok)
      return Err("constraint " + name + " (" + std::string(constraint_kind_name(c.type)) + "): " +
                 ok.error());
  }
  // 7. Dimensions; a reference dimension has a group and no equation.
  for (std::size_t i = 0; i < sketch.dimensions.size(); ++i) {
    const part::SketchDimension& dim = sketch.dimensions[i];
    const std::string name = relation_name(dim.id, "dimensions", i);
    const std::size_t g = add_group(system, name, false);
    // Skipping here comes after add_group, so groups still line up one to one with the dimensions.
    // The references of such a dimension are not resolved, so a bad one raises no error here.
    if (dim.reference) continue;
    auto ok = dimension_equations(system, g, dim, values[i]);
    if (!ok) return Err("dimension " + name + ": " + ok.error());
  }
  return system;
}

}  // namespace vantorel::core::sketch
