/*
 * Describes each end of a spline or conic as an end point, a direction and, where possible,
 * curvature data, all in terms of the system's inputs, and appends the equations that join such an
 * end to other geometry. push_curve_end_equations drives this: it takes both ends from
 * curve_end_frames, keeps the one nearer to the other reference, refuses it if it lacks what the
 * mode needs, and then branches on the reference's kind. Another curve is handed to
 * push_curve_curve, which picks that curve's end in turn. Ends and signs are chosen from the
 * current variable values and do not change afterwards.
 */
#include "core/sketch/solver/curve_ends.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/sketch/curves/spline.hpp"

namespace vantorel::core::sketch {
namespace {

using base::Err;

std::string curvature_error(std::string_view id) {
  return "curvature needs a non-rational control-point spline of degree \xe2\x89\xa5 2 with at "
         "least 3 points ('" +
         std::string(id) + "')";
}

std::string handle_error(std::string_view id, std::string_view handle) {
  return "spline '" + std::string(id) + "' needs a tangent handle (" + std::string(handle) +
         ") at that end for tangent constraints";
}

double distance(double ax, double ay, double bx, double by) {
  return std::hypot(ax - bx, ay - by);
}

// Returns where the direction sits among the inputs. The flag is true for a difference of two
// points, which takes four inputs, and false for a handle vector, which takes two; the final 0
// then only fills the place of the second point.
TangentPositions push_end_tangent_inputs(EquationInputs& inputs, const CurveEnd& end) {
  if (const auto* v = std::get_if<TangentVector>(&end.tangent))
    return {false, push_input_point(inputs, v->vector), 0};
  const auto& p = std::get<TangentFromPoints>(end.tangent);
  const Pos a = push_input_point(inputs, p.from);
  const Pos b = push_input_point(inputs, p.to);
  return {true, a, b};
}

// Pushes P0, P1 and P2 in that order, six inputs in all. The four factors are copied as constants
// because they depend on the degree and knots, not on the variables.
CurvaturePositions push_end_curvature_inputs(EquationInputs& inputs, const EndCurvature& c) {
  CurvaturePositions out;
  out.p0 = push_input_point(inputs, c.p0);
  out.p1 = push_input_point(inputs, c.p1);
  out.p2 = push_input_point(inputs, c.p2);
  out.b = c.b;
  out.s = c.s;
  out.r = c.r;
  out.q = c.q;
  return out;
}

// P1 − P0 of a curvature frame, now.
std::pair<double, double> inward_now(const EndCurvature& c, std::span<const double> values) {
  const auto [x0, y0] = point_now(c.p0, values);
  const auto [x1, y1] = point_now(c.p1, values);
  return {x1 - x0, y1 - y0};
}

// Cross product of the inward direction with the vector from the end point to the centre: positive
// when the centre lies to the left of the inward direction, negative to the right, zero when it is
// in line with it.
double end_circle_side_now(const EndCurvature& c, const InputPoint& centre,
                           std::span<const double> values) {
  const auto [x0, y0] = point_now(c.p0, values);
  const auto [dx, dy] = inward_now(c, values);
  const auto [cx, cy] = point_now(centre, values);
  return dx * (cy - y0) - dy * (cx - x0);
}

double end_tangents_dot_now(const EndCurvature& a, const EndCurvature& b,
                            std::span<const double> values) {
  const auto [ax, ay] = inward_now(a, values);
  const auto [bx, by] = inward_now(b, values);
  return ax * bx + ay * by;
}

// Picks the end the constraint is taken to mean; a tie goes to the start. The result refers into
// frames, so the caller must keep that pair alive while using it.
const CurveEnd& nearer_end(const std::pair<CurveEnd, CurveEnd>& frames, const ResolvedRef& other,
                           const SketchSystem& system, std::span<const double> values) {
  const auto [sx, sy] = point_now(frames.first.point, values);
  const auto [ex, ey] = point_now(frames.second.point, values);
  const double ds = distance_to_reference(system, other, sx, sy, values);
  const double de = distance_to_reference(system, other, ex, ey, values);
  return ds <= de ? frames.first : frames.second;  // a NaN selects the end
}

// Joins an already chosen end to another spline or conic. The other curve's end is the one closer
// to that end's point, with a tie going to its start. In curvature mode the caller must have
// checked that end.curvature is set, as it is dereferenced here without a test.
base::Result<void, std::string> push_curve_curve(SketchSystem& system, std::size_t group,
                                                 std::size_t curve, const CurveEnd& end,
                                                 std::size_t other, CurveEndMode mode) {
  const std::span<const double> values = system.variables;
  // Compared by entity index, before the second curve's ends are worked out.
  if (other == curve) return Err(std::string("a curve cannot be tangent to itself"));
  auto frames = curve_end_frames(system, other);
  if (!frames) return Err(frames.error());
  const auto [px, py] = point_now(end.point, values);
  const auto [sx, sy] = point_now(frames->first.point, values);
  const auto [ex, ey] = point_now(frames->second.point, values);
  const CurveEnd& o = distance(sx, sy, px, py) <= distance(ex, ey, px, py) ? frames->first
                                                                            : frames->second;
  const std::string& other_id = system_entity_id(system, other);
  if (o.missing_handle) return Err(handle_error(other_id, *o.missing_handle));
  const double k = system.scale;
  {
    EquationInputs in;
    const TangentPositions t1 = push_end_tangent_inputs(in, end);
    const TangentPositions t2 = push_end_tangent_inputs(in, o);
    push_equation(system, group, in, SplineTangentResidual{t1, t2, k});
  }
  if (mode == CurveEndMode::kTangent) return {};
  if (!o.curvature) return Err(curvature_error(other_id));
  // Both curvatures are measured from the end inward, and reversing the direction of travel flips
  // a curvature's sign. Where the curves continue each other, their inward directions point apart,
  // the dot product is negative, and −1 makes the two comparable. Directions on the same side, or
  // a dot product of zero, give +1.
  const double sign = end_tangents_dot_now(*end.curvature, *o.curvature, values) < 0 ? -1.0 : 1.0;
  EquationInputs in;
  const CurvaturePositions c1 = push_end_curvature_inputs(in, *end.curvature);
  const CurvaturePositions c2 = push_end_curvature_inputs(in, *o.curvature);
  push_equation(system, group, in, SplineCurvatureResidual{c1, c2, sign, k});
  return {};
}

}  // namespace

std::optional<EndCurvature> end_curvature(const std::vector<VarPoint>& points, std::size_t degree,
                                          const std::vector<double>& knots, bool weighted,
                                          bool at_end) {
  const std::size_t n = points.size();
  const std::size_t p = degree;
  // The second derivative needs degree 2 or more, P2 needs a third point, and the formulas hold
  // only without weights. The size test covers the highest knot read below, index p + 2.
  if (p < 2 || n < 3 || weighted || knots.size() < p + 3) return std::nullopt;
  const std::size_t m = knots.size();
  // At the end, the knots are mirrored so that they rise from 0 again and one set of formulas
  // serves both ends. For degree 2 and knots 0, 0, 0, 1, 3, 3, 3 the mirrored values are 0, 0, 0,
  // 2, 3, 3, 3. At the start the knots are used without a shift, since only differences matter.
  const auto k = [&](std::size_t i) { return at_end ? knots[m - 1] - knots[m - 1 - i] : knots[i]; };
  const double d1 = k(p + 1) - k(1);
  const double d2 = k(p + 1) - k(2);
  const double d3 = k(p + 2) - k(2);
  // Each span becomes a divisor. Writing the tests as negations also refuses a NaN knot, which a
  // plain comparison with zero would let through.
  if (!(d1 > 0) || !(d2 > 0) || !(d3 > 0)) return std::nullopt;
  const double pd = static_cast<double>(p);
  EndCurvature c;
  c.p0 = input_point(at_end ? points[n - 1] : points[0]);
  c.p1 = input_point(at_end ? points[n - 2] : points[1]);
  c.p2 = input_point(at_end ? points[n - 3] : points[2]);
  // For a cubic with knots 0, 0, 0, 0, 1, 2, 2, 2, 2 the spans at the start are d1 = 1, d2 = 1 and
  // d3 = 2, giving b = 3, s = 6, r = 1 and q = 0.5.
  c.b = pd / d1;
  c.s = pd * (pd - 1.0) / d2;
  c.r = 1.0 / d1;
  c.q = 1.0 / d3;
  return c;
}

base::Result<std::pair<CurveEnd, CurveEnd>, std::string> curve_end_frames(
    const SketchSystem& system, std::size_t entity) {
  const std::string& id = system_entity_id(system, entity);
  const EntityVariables& vars = system.entity_vars[entity];
  if (const auto* c = std::get_if<ConicVars>(&vars)) {
    const InputPoint start = input_point(c->start);
    const InputPoint end = input_point(c->end);
    const InputPoint control = input_point(c->control);
    // Both tangents run from the end point to the shared control point, so both point inward. No
    // curvature data is given, which is why a conic is refused in curvature mode.
    return std::pair{CurveEnd{start, TangentFromPoints{start, control}, std::nullopt, std::nullopt},
                     CurveEnd{end, TangentFromPoints{end, control}, std::nullopt, std::nullopt}};
  }
  const auto* vs = std::get_if<SplineVars>(&vars);
  const auto* spline = std::get_if<part::SplineEntity>(&system.entities[entity]);
  if (vs == nullptr || spline == nullptr) return Err("'" + id + "' is not a spline or conic");
  if (spline->closed) return Err("spline '" + id + "' is closed: it has no ends to constrain");
  const std::vector<VarPoint>& pts = vs->points;
  const std::size_t n = pts.size();
  const InputPoint first = input_point(pts.front());
  const InputPoint last = input_point(pts.back());
  if (spline->kind == part::SplineKind::kControl) {
    // Without a stated degree the spline is cubic, or of the highest degree its points allow: 2
    // for three points, 1 for two.
    const std::size_t p = spline->degree ? *spline->degree : std::min<std::size_t>(n - 1, 3);
    const std::vector<double> knots =
        spline->knots ? *spline->knots : spline_knot_vector(n, p, false);
    const std::size_t m = knots.size();
    // An end counts as clamped when its p + 1 outermost knots are equal, compared exactly. Only
    // then does the curve pass through its outer control point and leave along the line to the
    // next one, which the frames below rely on. The size test comes first so that the loop stays
    // within the knots.
    bool clamped = m >= 2 * (p + 1);
    for (std::size_t i = 0; clamped && i <= p; ++i)
      clamped = knots[i] == knots[0] && knots[m - 1 - i] == knots[m - 1];
    if (!clamped)
      return Err("spline '" + id + "' has unclamped knots: its ends cannot be constrained");
    // Having weights at all, even equal ones, rules out curvature. Tangency is still offered,
    // since positive weights change the length of the end derivative but not its direction.
    const bool weighted = spline->weights.has_value();
    return std::pair{CurveEnd{first, TangentFromPoints{first, input_point(pts[1])},
                              end_curvature(pts, p, knots, weighted, false), std::nullopt},
                     CurveEnd{last, TangentFromPoints{last, input_point(pts[n - 2])},
                              end_curvature(pts, p, knots, weighted, true), std::nullopt}};
  }
  // A missing handle is recorded on the end rather than reported at once, so a fit spline with one
  // handle can still be constrained at that end.
  const auto fit_end = [](const InputPoint& point, const std::optional<VarPoint>& handle,
                          std::string_view name) {
    if (handle) return CurveEnd{point, TangentVector{input_point(*handle)}, std::nullopt, std::nullopt};
    return CurveEnd{point, TangentVector{point}, std::nullopt, name};
  };
  return std::pair{fit_end(first, vs->start_tangent, "startTangent"),
                   fit_end(last, vs->end_tangent, "endTangent")};
}

double distance_to_reference(const SketchSystem& system, const ResolvedRef& ref, double x, double y,
                             std::span<const double> values) {
  if (const auto* p = std::get_if<PointRef>(&ref)) {
    const auto [px, py] = point_now(p->point, values);
    return distance(x, y, px, py);
  }
  if (const auto* l = std::get_if<LineRef>(&ref)) {
    const auto [ax, ay] = point_now(l->first, values);
    const auto [bx, by] = point_now(l->second, values);
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // The parameter is clamped to 0..1, so the distance is to the segment and not to the infinite
    // line. A line of zero length is measured from its first point.
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return distance(x, y, ax + t * dx, ay + t * dy);
  }
  if (const auto* c = std::get_if<CircleRef>(&ref)) {
    const auto [cx, cy] = point_now(c->centre, values);
    double r = 0.0;
    if (const auto* v = std::get_if<RadiusValue>(&c->radius)) {
      r = input_value(v->input, values);
    } else {
      const auto& b = std::get<RadiusBetween>(c->radius);
      const auto [ox, oy] = point_now(b.centre, values);
      const auto [rx, ry] = point_now(b.rim, values);
      r = distance(ox, oy, rx, ry);
    }
    // No sweep is looked at: an arc is measured as its whole circle.
    return std::fabs(distance(x, y, cx, cy) - r);
  }
  if (const auto* e = std::get_if<EllipseRef>(&ref)) {
    const auto [cx, cy] = point_now(e->centre, values);
    const auto [mx, my] = point_now(e->major, values);
    const double pc = distance(x, y, cx, cy);
    // A rough measure that leaves out the minor radius: the smaller of the distance to the centre
    // and the distance to the circle through the major point. It is enough to rank two ends.
    return std::fmin(pc, std::fabs(pc - distance(mx, my, cx, cy)));
  }
  const auto frames = curve_end_frames(system, std::get<CurveRef>(ref).entity);
  // With both distances infinite, nearer_end settles on the start, and push_curve_curve then
  // reports why the other curve has no ends.
  if (!frames) return std::numeric_limits<double>::infinity();
  const auto [sx, sy] = point_now(frames->first.point, values);
  const auto [ex, ey] = point_now(frames->second.point, values);
  return std::fmin(distance(x, y, sx, sy), distance(x, y, ex, ey));
}

base::Result<void, std::string> push_curve_end_equations(SketchSystem& system, std::size_t group,
                                                         std::size_t curve,
                                                         const ResolvedRef& other,
                                                         CurveEndMode mode) {
  const std::vector<double> values = system.variables;  // the snapshot of "now"
  auto frames = curve_end_frames(system, curve);
  if (!frames) return Err(frames.error());
  const CurveEnd& end = nearer_end(*frames, other, system, values);
  const std::string& id = system_entity_id(system, curve);
  if (end.missing_handle) return Err(handle_error(id, *end.missing_handle));
  // The dereferences of end.curvature further down, and in push_curve_curve, depend on this check.
  if (mode == CurveEndMode::kCurvature && !end.curvature) return Err(curvature_error(id));
  const double k = system.scale;
  const bool curvature = mode == CurveEndMode::kCurvature;

  if (std::holds_alternative<PointRef>(other))
    return Err(std::string("tangent needs a curve, not a point"));
  if (const auto* l = std::get_if<LineRef>(&other)) {
    EquationInputs in;
    const TangentPositions t = push_end_tangent_inputs(in, end);
    const Pos a = push_input_point(in, l->first);
    const Pos b = push_input_point(in, l->second);
    push_equation(system, group, in, SplineLineTangentResidual{t, a, b, k});
    // A line has no curvature of its own, so this equation takes only the spline's six inputs and
    // none from the line.
    if (curvature) {
      EquationInputs cin;
      const CurvaturePositions c = push_end_curvature_inputs(cin, *end.curvature);
      push_equation(system, group, cin, SplineLineCurvatureResidual{c, k});
    }
    return {};
  }
  if (const auto* c = std::get_if<CircleRef>(&other)) {
    EquationInputs in;
    const TangentPositions t = push_end_tangent_inputs(in, end);
    const Pos e = push_input_point(in, end.point);
    const Pos centre = push_input_point(in, c->centre);
    // The radius is not among the inputs, so this equation concerns the direction at the end
    // relative to the centre and does not hold the end on the circle.
    push_equation(system, group, in, SplineCircleTangentResidual{t, e, centre, k});
    if (curvature) {
      // Records which side of the inward direction the centre is on now, since the radius alone
      // carries no side. A centre exactly in line gives +1.
      const double sign = end_circle_side_now(*end.curvature, c->centre, values) < 0 ? -1.0 : 1.0;
      EquationInputs cin;
      const CurvaturePositions cp = push_end_curvature_inputs(cin, *end.curvature);
      // The input order is fixed: six for the curvature frame, two for the centre, then the
      // radius.
      push_input_point(cin, c->centre);
      const RadiusPositions r = push_radius_inputs(cin, c->radius);
      push_equation(system, group, cin, SplineCircleCurvatureResidual{cp, r, sign, k});
    }
    return {};
  }
  if (const auto* el = std::get_if<EllipseRef>(&other)) {
    if (curvature) return Err(std::string("curvature with an ellipse is not supported (use tangent)"));
    EquationInputs in;
    const TangentPositions t = push_end_tangent_inputs(in, end);
    const Pos e = push_input_point(in, end.point);
    const Pos centre = push_input_point(in, el->centre);
    const Pos major = push_input_point(in, el->major);
    // The minor radius is a single input, unlike the major point, which takes two.
    const Pos minor = in.push(el->minor);
    push_equation(system, group, in, SplineEllipseTangentResidual{t, e, centre, major, minor, k});
    return {};
  }
  // CurveRef is the one kind left at this point.
  return push_curve_curve(system, group, curve, end, std::get<CurveRef>(other).entity, mode);
}

}  // namespace vantorel::core::sketch
