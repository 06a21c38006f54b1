/*
 * Turns a geometric constraint, given as a kind and a list of reference texts, into equations
 * pushed onto a sketch system under one group. The entry point checks the number of refs, then
 * hands over to a builder for that kind, which resolves the texts, gathers the inputs and pushes
 * residuals that address those inputs by position. Nothing is solved here. Where a condition has
 * several branches, such as the side of a line or inner against outer tangency, the branch is
 * picked from the current variable values and stored in the residual, so the variables must hold
 * their starting values before a constraint is built. Bad references come back as error text.
 */
#include "core/sketch/solver/constraints.hpp"

#include <array>
#include <cmath>

#include "core/sketch/solver/curve_ends.hpp"

namespace vantorel::core::sketch {
namespace {

using base::Err;
using part::ConstraintKind;

// Indexed by the numeric value of the kind, so the order must follow the enumerators, just like
// the table of required ref counts in push_constraint_equations.
constexpr std::string_view kKindNames[] = {
    "coincident", "horizontal", "vertical", "parallel",   "perpendicular",
    "tangent",    "equal",      "midpoint", "concentric", "fix",
    "symmetric",  "point_on_line", "point_on_circle", "curvature",
};

// The inputs as zero-slot duals at the current values, for build-time choices.
struct Now {
  std::array<Dual, kMaxEquationInputs> duals{};
  std::size_t n = 0;
  // Takes a snapshot: a later change to the variables does not reach these duals. Build it after
  // the last input has been pushed, since the count is fixed here.
  Now(const EquationInputs& inputs, std::span<const double> values) : n(inputs.size()) {
    for (std::size_t i = 0; i < n; ++i) duals[i] = Dual::constant(input_value(inputs[i], values));
  }
  // The span points into this object, so it must not outlive it.
  std::span<const Dual> in() const { return {duals.data(), n}; }
  // Relies on a point's y sitting directly after its x in the input list; p is the position of x.
  DualVec2 pt(Pos p) const { return {duals[p], duals[p + 1]}; }
};

// Zero counts as positive, so a centre lying exactly on a line still gets a definite side rather
// than a factor of 0 that would cancel the distance term.
double sign_of(double v) { return v < 0 ? -1.0 : 1.0; }

std::string quoted(std::string_view t) { return "'" + std::string(t) + "'"; }

// With need 2 and got 1 the text reads "needs at least 2 refs, got 1", or "needs 2 refs, got 1"
// when the count is exact.
BuildResult count_error(std::size_t need, std::size_t got, bool at_least) {
  return Err(std::string(at_least ? "needs at least " : "needs ") + std::to_string(need) +
             " refs, got " + std::to_string(got));
}

// Narrows a general reference to a circle or arc. The result is copied out because the resolved
// reference is local to this call.
base::Result<CircleRef, std::string> resolve_circle_ref(const SketchSystem& system,
                                                        std::string_view text) {
  auto ref = resolve_ref(system, text);
  if (!ref) return Err(ref.error());
  if (const auto* c = std::get_if<CircleRef>(&*ref)) return *c;
  return Err(quoted(text) + " is not a circle or arc");
}

// Returns a pointer into r, or null when r is not a point. The pointer is valid only while r
// lives, so callers keep the resolved reference in a named variable.
const InputPoint* as_point(const ResolvedRef& r) {
  const auto* p = std::get_if<PointRef>(&r);
  return p ? &p->point : nullptr;
}

// Ties each later ref to the first one, not to its neighbour. With three points this gives two
// pairs and four equations; tying the second to the third as well would add redundant ones. If the
// first ref is a line or circle, the others must all be points. An error at a later ref returns
// without withdrawing equations already pushed for earlier ones.
BuildResult coincident(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  auto r0 = resolve_ref(system, refs[0]);
  if (!r0) return Err(r0.error());
  for (std::size_t i = 1; i < refs.size(); ++i) {
    auto ri = resolve_ref(system, refs[i]);
    if (!ri) return Err(ri.error());
    const InputPoint* p0 = as_point(*r0);
    const InputPoint* pi = as_point(*ri);
    if (p0 != nullptr && pi != nullptr) {
      push_coincident_points(system, group, *p0, *pi);
      continue;
    }
    if (p0 == nullptr && pi == nullptr)
      return Err(std::string("coincident needs points (or a point and a line/circle)"));
    // Exactly one of the two is a point by now, so the refs may come in either order.
    const InputPoint& point = p0 != nullptr ? *p0 : *pi;
    const ResolvedRef& other = p0 != nullptr ? *ri : *r0;
    if (const auto* l = std::get_if<LineRef>(&other)) {
      add_point_on_line_equation(system, group, point, l->first, l->second);
    } else if (const auto* c = std::get_if<CircleRef>(&other)) {
      add_point_on_circle_equation(system, group, point, c->centre, c->radius);
    } else if (const auto* e = std::get_if<EllipseRef>(&other)) {
      add_point_on_ellipse_equation(system, group, point, e->centre, e->major, e->minor);
    } else {
      return Err(std::string(
          "a point on a spline or conic is not supported; make end points coincident "
          "('<id>.start' / '<id>.end')"));
    }
  }
  return {};
}

void push_axis(SketchSystem& system, std::size_t group, const InputPoint& p1, const InputPoint& p2,
               bool horizontal) {
  EquationInputs in;
  const Pos a = push_input_point(in, p1);
  const Pos b = push_input_point(in, p2);
  push_equation(system, group, in, AxisAlignmentResidual{a, b, horizontal});
}

// The first ref decides the mode. A point means exactly two points, aligned with one equation;
// otherwise each ref must be a segment and gets an equation of its own, so one constraint can
// level several lines without relating them to each other.
BuildResult axis(SketchSystem& system, std::size_t group, std::span<const std::string> refs,
                 bool horizontal) {
  auto r0 = resolve_ref(system, refs[0]);
  if (!r0) return Err(r0.error());
  if (std::holds_alternative<PointRef>(*r0)) {
    // The general count check lets one or more refs through because a single line is enough; a
    // point needs a partner, hence this second check.
    if (refs.size() != 2) return count_error(2, refs.size(), false);
    auto p1 = resolve_point_ref(system, refs[0]);
    if (!p1) return Err(p1.error());
    auto p2 = resolve_point_ref(system, refs[1]);
    if (!p2) return Err(p2.error());
    push_axis(system, group, *p1, *p2, horizontal);
    return {};
  }
  // Each reference a segment: a line, or an ellipse's centre-to-major axis.
  for (const std::string& text : refs) {
    auto segment = resolve_line_ref(system, text);
    if (!segment) return Err(segment.error());
    push_axis(system, group, segment->first, segment->second, horizontal);
  }
  return {};
}

// Compares each later line with the first. With perpendicular and three refs, the second and third
// are both square to the first and so end up parallel to each other.
BuildResult direction(SketchSystem& system, std::size_t group, std::span<const std::string> refs,
                      bool parallel) {
  auto r0 = resolve_line_ref(system, refs[0]);
  if (!r0) return Err(r0.error());
  for (std::size_t i = 1; i < refs.size(); ++i) {
    auto ri = resolve_line_ref(system, refs[i]);
    if (!ri) return Err(ri.error());
    EquationInputs in;
    const Pos u1 = push_input_point(in, r0->first);
    const Pos u2 = push_input_point(in, r0->second);
    const Pos w1 = push_input_point(in, ri->first);
    const Pos w2 = push_input_point(in, ri->second);
    push_equation(system, group, in, LineDirectionResidual{u1, u2, w1, w2, system.scale, parallel});
  }
  return {};
}

// Sizes are matched against the first ref, one later ref at a time. Lines and circles take one
// equation per pair; ellipses take two, one for the centre-to-major length and one for the minor
// input. A slot pair gets a further equation for its widths.
BuildResult equal(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  const std::string message =
      "equal needs lines (equal length), circles/arcs (equal radius), ellipses or slots";
  auto r0 = resolve_ref(system, refs[0]);
  if (!r0) return Err(r0.error());
  if (std::holds_alternative<PointRef>(*r0) || std::holds_alternative<CurveRef>(*r0))
    return Err(message);
  for (std::size_t i = 1; i < refs.size(); ++i) {
    auto ri = resolve_ref(system, refs[i]);
    if (!ri) return Err(ri.error());
    // Both refs must hold the same variant alternative. This is what makes the std::get calls
    // below valid for the second ref, since they throw on a mismatch.
    if (ri->index() != r0->index()) return Err(message);
    if (const auto* l0 = std::get_if<LineRef>(&*r0)) {
      const auto& li = std::get<LineRef>(*ri);
      EquationInputs in;
      const Pos a = push_input_point(in, l0->first);
      const Pos b = push_input_point(in, l0->second);
      const Pos c = push_input_point(in, li.first);
      const Pos d = push_input_point(in, li.second);
      push_equation(system, group, in, EqualLengthResidual{a, b, c, d});
    } else if (const auto* c0 = std::get_if<CircleRef>(&*r0)) {
      EquationInputs in;
      const RadiusPositions a = push_radius_inputs(in, c0->radius);
      const RadiusPositions b = push_radius_inputs(in, std::get<CircleRef>(*ri).radius);
      push_equation(system, group, in, EqualSizeResidual{a, b});
    } else {
      // Points and curves were turned away before the loop, so an ellipse is what remains here. A
      // new alternative in ResolvedRef would need its own branch or an early rejection.
      const auto& e0 = std::get<EllipseRef>(*r0);
      const auto& ei = std::get<EllipseRef>(*ri);
      EquationInputs in;
      const Pos a = push_input_point(in, e0.centre);
      const Pos b = push_input_point(in, e0.major);
      const Pos c = push_input_point(in, ei.centre);
      const Pos d = push_input_point(in, ei.major);
      push_equation(system, group, in, EqualLengthResidual{a, b, c, d});
      EquationInputs minor;
      const Pos m0 = minor.push(e0.minor);
      const Pos mi = minor.push(ei.minor);
      push_equation(system, group, minor, InputDifferenceResidual{m0, mi});
    }
    // Runs after whichever branch matched above, as an addition to it. A pair in which just one
    // side has a width variable gets no width equation.
    const auto w0 = slot_width_variable(system, refs[0]);
    const auto wi = slot_width_variable(system, refs[i]);
    if (w0 && wi) {
      EquationInputs in;
      const Pos a = in.push(EquationInput::variable(*w0));
      const Pos b = in.push(EquationInput::variable(*wi));
      push_equation(system, group, in, InputDifferenceResidual{a, b});
    }
  }
  return {};
}

// Accepts the point and the line in either order. Two points leave line null and two lines leave m
// null, so both cases end in the same error.
BuildResult midpoint(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  auto r1 = resolve_ref(system, refs[0]);
  if (!r1) return Err(r1.error());
  auto r2 = resolve_ref(system, refs[1]);
  if (!r2) return Err(r2.error());
  const InputPoint* m = as_point(*r1) ? as_point(*r1) : as_point(*r2);
  const LineRef* line = std::get_if<LineRef>(as_point(*r1) ? &*r2 : &*r1);
  if (m == nullptr || line == nullptr) return Err(std::string("midpoint needs a point and a line"));
  // One scalar equation per axis: the x coordinates of the point and both line ends first, then
  // the y coordinates.
  for (int axis = 0; axis < 2; ++axis) {
    const auto coord = [axis](const InputPoint& p) { return axis == 0 ? p.x : p.y; };
    EquationInputs in;
    const Pos a = in.push(coord(*m));
    const Pos b = in.push(coord(line->first));
    const Pos c = in.push(coord(line->second));
    push_equation(system, group, in, MidpointResidual{a, b, c});
  }
  return {};
}

// Reduces each ref to a centre point and makes the later centres coincide with the first, two
// equations per pair. A plain point is accepted too and stands for its own centre.
BuildResult concentric(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  const auto centre_of = [&](std::string_view text) -> base::Result<InputPoint, std::string> {
    auto r = resolve_ref(system, text);
    if (!r) return Err(r.error());
    if (const auto* c = std::get_if<CircleRef>(&*r)) return c->centre;
    if (const auto* e = std::get_if<EllipseRef>(&*r)) return e->centre;
    if (const auto* p = std::get_if<PointRef>(&*r)) return p->point;
    return Err(quoted(text) +
               " is not a circle, arc or ellipse; concentric needs circles/arcs/ellipses");
  };
  auto c0 = centre_of(refs[0]);
  if (!c0) return Err(c0.error());
  for (std::size_t i = 1; i < refs.size(); ++i) {
    auto ci = centre_of(refs[i]);
    if (!ci) return Err(ci.error());
    push_coincident_points(system, group, *c0, *ci);
  }
  return {};
}

// Pins things where they are now, so the new equations start out satisfied. A bare entity name
// pins each variable listed for that entity; anything else is treated as a point and pins its x
// and y.
BuildResult fix(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  for (const std::string& text : refs) {
    // A dot marks a reference to part of an entity, such as an end point, so the entity lookup is
    // skipped and the text goes to the point branch below.
    const auto it = text.find('.') == std::string::npos ? system.entity_index.find(text)
                                                        : system.entity_index.end();
    if (it != system.entity_index.end()) {
      for (std::size_t v : entity_variable_listing(system.entity_vars[it->second])) {
        EquationInputs in;
        const Pos p = in.push(EquationInput::variable(v));
        // The target is the value at build time: a variable at 2.5 gets the target 2.5, and later
        // edits to the variable do not move it.
        push_equation(system, group, in, InputOffsetResidual{p, system.variables[v]});
      }
      continue;
    }
    auto p = resolve_point_ref(system, text);
    if (!p) return Err(p.error());
    const auto [x0, y0] = point_now(*p, system.variables);
    push_coincident_points(system, group, *p,
                           InputPoint{EquationInput::fixed(x0), EquationInput::fixed(y0)});
  }
  return {};
}

// Expects two points and then the mirror line. Mirror symmetry takes two conditions: the midpoint
// of the pair lies on the line, and the segment joining the pair has no component along it. Both
// equations share one input list, so the positions a to d mean the same in each.
BuildResult symmetric(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  auto p1 = resolve_point_ref(system, refs[0]);
  if (!p1) return Err(p1.error());
  auto p2 = resolve_point_ref(system, refs[1]);
  if (!p2) return Err(p2.error());
  auto line = resolve_line_ref(system, refs[2]);
  if (!line) return Err(line.error());
  EquationInputs in;
  const Pos a = push_input_point(in, *p1);
  const Pos b = push_input_point(in, *p2);
  const Pos c = push_input_point(in, line->first);
  const Pos d = push_input_point(in, line->second);
  push_equation(system, group, in, MidpointLineDistanceResidual{a, b, c, d});
  push_equation(system, group, in, ProjectionResidual{d, c, b, a});
  return {};
}

BuildResult point_on_line(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  auto p = resolve_point_ref(system, refs[0]);
  if (!p) return Err(p.error());
  auto line = resolve_line_ref(system, refs[1]);
  if (!line) return Err(line.error());
  add_point_on_line_equation(system, group, *p, line->first, line->second);
  return {};
}

// Also accepts an ellipse, which has to be tested first because resolve_circle_ref rejects it. A
// failed first lookup is not returned at once; the second lookup meets the same text and reports
// the error.
BuildResult point_on_circle(SketchSystem& system, std::size_t group,
                            std::span<const std::string> refs) {
  auto p = resolve_point_ref(system, refs[0]);
  if (!p) return Err(p.error());
  auto r = resolve_ref(system, refs[1]);
  if (r) {
    if (const auto* e = std::get_if<EllipseRef>(&*r)) {
      add_point_on_ellipse_equation(system, group, *p, e->centre, e->major, e->minor);
      return {};
    }
  }
  auto c = resolve_circle_ref(system, refs[1]);
  if (!c) return Err(c.error());
  add_point_on_circle_equation(system, group, *p, c->centre, c->radius);
  return {};
}

// One ref must be a curve. When both are, the first supplies the entity and the second is passed
// on as its partner, so the order of the refs decides the roles.
BuildResult curvature(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  auto r1 = resolve_ref(system, refs[0]);
  if (!r1) return Err(r1.error());
  auto r2 = resolve_ref(system, refs[1]);
  if (!r2) return Err(r2.error());
  if (const auto* c = std::get_if<CurveRef>(&*r1))
    return push_curve_end_equations(system, group, c->entity, *r2, CurveEndMode::kCurvature);
  if (const auto* c = std::get_if<CurveRef>(&*r2))
    return push_curve_end_equations(system, group, c->entity, *r1, CurveEndMode::kCurvature);
  return Err(std::string("curvature needs a spline and a line, arc or spline"));
}

// The end points of a line or an arc entity.
std::optional<std::array<VarPoint, 2>> end_points(const EntityVariables& v) {
  if (const auto* l = std::get_if<LineVars>(&v)) return std::array{l->start, l->end};
  if (const auto* a = std::get_if<ArcVars>(&v)) return std::array{a->start, a->end};
  return std::nullopt;
}

// An arc and a line or arc that share an end point now: the radius at the
// joint is perpendicular to the line, or the joint and both centres are
// collinear. False when the pair is no joint.
bool push_joint_tangency(SketchSystem& system, std::size_t group, const EntityVariables& arc_vars,
                         const EntityVariables& other) {
  const auto* arc = std::get_if<ArcVars>(&arc_vars);
  const auto other_ends = end_points(other);
  if (arc == nullptr || !other_ends) return false;
  // The limit grows with the sketch and is inclusive. It tests present positions, so ends that
  // merely lie close together count as a joint even if no constraint joins them.
  const double limit = system.scale * kJointFactor;
  const auto& v = system.variables;
  const auto near = [&](const VarPoint& a, const VarPoint& b) {
    return std::hypot(v[a.x] - v[b.x], v[a.y] - v[b.y]) <= limit;
  };
  std::optional<VarPoint> joint;
  for (const VarPoint& mine : {arc->start, arc->end}) {
    for (const VarPoint& theirs : *other_ends) {
      // The first match wins, trying the arc's start before its end. The arc's own end point is
      // stored, not the partner's, so the radius is measured from a point of this arc.
      if (!joint && near(mine, theirs)) joint = mine;
    }
  }
  if (!joint) return false;
  EquationInputs in;
  const Pos j = push_input_point(in, input_point(*joint));
  const Pos c = push_input_point(in, input_point(arc->center));
  if (const auto* line = std::get_if<LineVars>(&other)) {
    const Pos l1 = push_input_point(in, input_point(line->start));
    const Pos l2 = push_input_point(in, input_point(line->end));
    push_equation(system, group, in, JoinedLineArcTangentResidual{j, c, l1, l2, system.scale});
  } else {
    const Pos c2 = push_input_point(in, input_point(std::get<ArcVars>(other).center));
    push_equation(system, group, in, JoinedArcsTangentResidual{j, c, c2, system.scale});
  }
  return true;
}

// The centre's present side of the line is stored as a sign, since a circle can touch a line from
// either side. If the signed distance is −3 now, the sign is −1. The inputs must be pushed before
// the snapshot is taken.
void push_line_circle(SketchSystem& system, std::size_t group, const LineRef& line,
                      const CircleRef& circle) {
  EquationInputs in;
  const Pos a = push_input_point(in, line.first);
  const Pos b = push_input_point(in, line.second);
  const Pos c = push_input_point(in, circle.centre);
  const RadiusPositions r = push_radius_inputs(in, circle.radius);
  const Now now(in, system.variables);
  const double side = signed_line_distance(now.pt(c), now.pt(a), now.pt(b)).value();
  push_equation(system, group, in, LineCircleTangentResidual{a, b, c, r, sign_of(side)});
}

// Circles can touch from outside, at centre distance a + b, or from inside, at |a − b|. The nearer
// of the two at the current values is chosen and kept.
void push_circle_circle(SketchSystem& system, std::size_t group, const CircleRef& c1,
                        const CircleRef& c2) {
  EquationInputs in;
  const Pos p1 = push_input_point(in, c1.centre);
  const RadiusPositions r1 = push_radius_inputs(in, c1.radius);
  const Pos p2 = push_input_point(in, c2.centre);
  const RadiusPositions r2 = push_radius_inputs(in, c2.radius);
  const Now now(in, system.variables);
  const double d = dual_length(now.pt(p1) - now.pt(p2)).value();
  const double a = radius_value(now.in(), r1).value();
  const double b = radius_value(now.in(), r2).value();
  // For radii 5 and 2 at distance 6.5 the inner gap is 3.5 and the outer gap 0.5, so the contact
  // is external; at distance 3.2 the gaps are 0.2 and 3.8, so it is internal. A tie goes to
  // external.
  const bool external = std::fabs(d - std::fabs(a - b)) >= std::fabs(d - (a + b));
  // Records which radius is larger now, with equal radii counting as +1, so the difference can be
  // used without an absolute value.
  const double sign = a >= b ? 1.0 : -1.0;
  push_equation(system, group, in, CirclesTangentResidual{p1, r1, p2, r2, sign, external});
}

// Stores the present side of the line as push_line_circle does, but takes the signed distance from
// the ellipse helper, which needs the major point and minor input as well.
void push_ellipse_line(SketchSystem& system, std::size_t group, const LineRef& line,
                       const EllipseRef& e) {
  EquationInputs in;
  const Pos a = push_input_point(in, line.first);
  const Pos b = push_input_point(in, line.second);
  const Pos c = push_input_point(in, e.centre);
  const Pos m = push_input_point(in, e.major);
  const Pos minor = in.push(e.minor);
  const Now now(in, system.variables);
  const double side = ellipse_line_distance(now.in(), a, b, c, m, minor).distance.value();
  push_equation(system, group, in, LineEllipseTangentResidual{a, b, c, m, minor, sign_of(side)});
}

// Tries a shared end point first and falls back to tangency between the whole shapes. The order
// matters: an arc and line that meet would also match the line and circle case below, which does
// not know about the joint.
BuildResult tangent(SketchSystem& system, std::size_t group, std::span<const std::string> refs) {
  const auto e1 = system.entity_index.find(refs[0]);
  const auto e2 = system.entity_index.find(refs[1]);
  if (e1 != system.entity_index.end() && e2 != system.entity_index.end()) {
    const EntityVariables& v1 = system.entity_vars[e1->second];
    const EntityVariables& v2 = system.entity_vars[e2->second];
    if (push_joint_tangency(system, group, v1, v2)) return {};
    // The joint helper needs the arc as its first entity, so a line followed by an arc is tried
    // again with the two swapped.
    if (std::holds_alternative<ArcVars>(v2) && push_joint_tangency(system, group, v2, v1)) return {};
  }
  auto r1 = resolve_ref(system, refs[0]);
  if (!r1) return Err(r1.error());
  auto r2 = resolve_ref(system, refs[1]);
  if (!r2) return Err(r2.error());
  const auto* l1 = std::get_if<LineRef>(&*r1);
  const auto* l2 = std::get_if<LineRef>(&*r2);
  const auto* c1 = std::get_if<CircleRef>(&*r1);
  const auto* c2 = std::get_if<CircleRef>(&*r2);
  const auto* el1 = std::get_if<EllipseRef>(&*r1);
  const auto* el2 = std::get_if<EllipseRef>(&*r2);
  // Pairs without a curve are matched first, in either order. Two lines, two ellipses, or a circle
  // with an ellipse match no branch and end in the error.
  if (c1 && l2) {
    push_line_circle(system, group, *l2, *c1);
  } else if (l1 && c2) {
    push_line_circle(system, group, *l1, *c2);
  } else if (c1 && c2) {
    push_circle_circle(system, group, *c1, *c2);
  } else if (l1 && el2) {
    push_ellipse_line(system, group, *l1, *el2);
  } else if (el1 && l2) {
    push_ellipse_line(system, group, *l2, *el1);
  } else if (const auto* k1 = std::get_if<CurveRef>(&*r1)) {
    return push_curve_end_equations(system, group, k1->entity, *r2, CurveEndMode::kTangent);
  } else if (const auto* k2 = std::get_if<CurveRef>(&*r2)) {
    return push_curve_end_equations(system, group, k2->entity, *r1, CurveEndMode::kTangent);
  } else {
    return Err(std::string(
        "tangent needs a line and a circle/arc/ellipse, two circles/arcs, or a spline/conic end "
        "and a line, arc, ellipse or spline"));
  }
  return {};
}

}  // namespace

// Expects one of the declared enumerators, as the value is used directly as an index.
std::string_view constraint_kind_name(part::ConstraintKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

// Adds two equations, one per axis. The literal positions 1 and 0 are q's and p's coordinate in
// push order, so swapping the pushes would flip the operands. Either point may be made of fixed
// inputs, which is how a point gets pinned.
void push_coincident_points(SketchSystem& system, std::size_t group, const InputPoint& p,
                            const InputPoint& q) {
  for (int axis = 0; axis < 2; ++axis) {
    EquationInputs in;
    in.push(axis == 0 ? p.x : p.y);
    in.push(axis == 0 ? q.x : q.y);
    push_equation(system, group, in, InputDifferenceResidual{1, 0});
  }
}

// The requested value carries no side, so the side the point is on now is stored with it: a point
// at signed distance −4 with value 10 gets sign −1 and value 10. A point exactly on the line gets
// +1.
void add_point_line_distance_equation(SketchSystem& system, std::size_t group,
                                      const InputPoint& point, const InputPoint& a,
                                      const InputPoint& b, double value) {
  EquationInputs in;
  const Pos p = push_input_point(in, point);
  const Pos pa = push_input_point(in, a);
  const Pos pb = push_input_point(in, b);
  const Now now(in, system.variables);
  const double side = signed_line_distance(now.pt(p), now.pt(pa), now.pt(pb)).value();
  push_equation(system, group, in, PointLineDistanceResidual{p, pa, pb, sign_of(side), value});
}

// No side has to be chosen here, unlike for a distance, because the target distance is zero and
// both sides meet there.
void add_point_on_line_equation(SketchSystem& system, std::size_t group, const InputPoint& point,
                                const InputPoint& a, const InputPoint& b) {
  EquationInputs in;
  const Pos p = push_input_point(in, point);
  const Pos pa = push_input_point(in, a);
  const Pos pb = push_input_point(in, b);
  push_equation(system, group, in, PointOnLineResidual{p, pa, pb});
}

// The radius goes in through positions of its own, so the equation refers to the circle's radius
// inputs and not to a number read at build time.
void add_point_on_circle_equation(SketchSystem& system, std::size_t group,
                                  const InputPoint& point, const InputPoint& centre,
                                  const CircleRadius& radius) {
  EquationInputs in;
  const Pos p = push_input_point(in, point);
  const Pos c = push_input_point(in, centre);
  const RadiusPositions r = push_radius_inputs(in, radius);
  push_equation(system, group, in, PointOnCircleResidual{p, c, r});
}

void add_point_on_ellipse_equation(SketchSystem& system, std::size_t group,
                                   const InputPoint& point, const InputPoint& centre,
                                   const InputPoint& major, const EquationInput& minor) {
  EquationInputs in;
  const Pos p = push_input_point(in, point);
  const Pos c = push_input_point(in, centre);
  const Pos m = push_input_point(in, major);
  const Pos b = in.push(minor);
  // The residual takes its positions as centre, major, point, minor, while the push order starts
  // with the point. With two inputs per point the positions are p = 0, c = 2, m = 4, b = 6, so the
  // residual receives {2, 4, 0, 6}.
  push_equation(system, group, in, PointOnEllipseResidual{c, m, p, b});
}

// The builders index refs without checking its size, so the count check here must come before the
// dispatch. A new kind needs an entry in the count table, a name in kKindNames and a case in the
// switch, the first two at the enumerator's position.
BuildResult push_constraint_equations(SketchSystem& system, std::size_t group,
                                      part::ConstraintKind kind,
                                      std::span<const std::string> refs) {
  struct Need {
    std::size_t count;
    bool at_least;
  };
  // In the order of the kinds.
  static constexpr Need kNeeds[] = {
      {2, true}, {1, true},  {1, true},  {2, true},  {2, true}, {2, false}, {2, true},
      {2, false}, {2, true}, {1, true},  {3, false}, {2, false}, {2, false}, {2, false},
  };
  const Need need = kNeeds[static_cast<std::size_t>(kind)];
  // Symmetric needs exactly 3, so 2 refs give "needs 3 refs, got 2"; coincident needs at least 2,
  // so 5 refs pass.
  if (need.at_least ? refs.size() < need.count : refs.size() != need.count)
    return count_error(need.count, refs.size(), need.at_least);
  switch (kind) {
    case ConstraintKind::kCoincident: return coincident(system, group, refs);
    case ConstraintKind::kHorizontal: return axis(system, group, refs, true);
    case ConstraintKind::kVertical: return axis(system, group, refs, false);
    case ConstraintKind::kParallel: return direction(system, group, refs, true);
    case ConstraintKind::kPerpendicular: return direction(system, group, refs, false);
    case ConstraintKind::kTangent: return tangent(system, group, refs);
    case ConstraintKind::kEqual: return equal(system, group, refs);
    case ConstraintKind::kMidpoint: return midpoint(system, group, refs);
    case ConstraintKind::kConcentric: return concentric(system, group, refs);
    case ConstraintKind::kFix: return fix(system, group, refs);
    case ConstraintKind::kSymmetric: return symmetric(system, group, refs);
    case ConstraintKind::kPointOnLine: return point_on_line(system, group, refs);
    case ConstraintKind::kPointOnCircle: return point_on_circle(system, group, refs);
    case ConstraintKind::kCurvature: return curvature(system, group, refs);
  }
  return {};
}

}  // namespace vantorel::core::sketch
