/*
 * Computes the value of each sketch condition together with its partials. `evaluate_residual`
 * visits the record and calls the matching `eval` overload, which picks input duals by position
 * and combines them with dual arithmetic, so the derivatives follow from the same formula as the
 * value. The overloads share a few helpers defined after them for radii, curve-end tangents,
 * curvature and the ellipse frame. Nothing is stored between calls.
 */
#include "core/sketch/solver/residuals.hpp"

#include <cmath>
#include <numbers>

namespace vantorel::core::sketch {
namespace {

using In = std::span<const Dual>;

// Reads positions p and p + 1 without a bounds check, so the record's positions have to fit the
// inputs given.
DualVec2 pt(In in, Pos p) { return {in[p], in[p + 1]}; }

Dual reciprocal_of_square(const Dual& x) { return dual_reciprocal(x * x); }

Dual eval(const InputOffsetResidual& r, In in) { return in[r.p] - r.target; }
Dual eval(const InputDifferenceResidual& r, In in) { return in[r.a] - in[r.b]; }
Dual eval(const MidpointResidual& r, In in) { return 2.0 * in[r.a] - in[r.b] - in[r.c]; }
Dual eval(const EqualRadiusResidual& r, In in) {
  return dual_length(pt(in, r.a) - pt(in, r.c)) - dual_length(pt(in, r.b) - pt(in, r.c));
}
Dual eval(const EqualLengthResidual& r, In in) {
  return dual_length(pt(in, r.a) - pt(in, r.b)) - dual_length(pt(in, r.c) - pt(in, r.d));
}
Dual eval(const EqualSizeResidual& r, In in) { return radius_value(in, r.r1) - radius_value(in, r.r2); }

// Stretches the offset across the major axis by major / minor, which turns the ellipse into a
// circle of the major radius, and then measures the distance to that circle. With centre (0, 0),
// major point (4, 0), minor radius 2 and point (0, 2): u = 0, v = 2, s = 2·4/2 = 4, and 4 − 4 = 0.
Dual eval(const PointOnEllipseResidual& r, In in) {
  const DualVec2 a = pt(in, r.major) - pt(in, r.centre);
  const Dual major = dual_length(a);
  const DualVec2 unit{dual_quotient(a.x, major), dual_quotient(a.y, major)};
  const DualVec2 q = pt(in, r.point) - pt(in, r.centre);
  const Dual u = dual_dot(q, unit);
  const Dual v = dual_cross(unit, q);
  const Dual s = v * major * dual_reciprocal(in[r.minor]);
  return dual_sqrt_guarded(u * u + s * s) - major;
}

Dual eval(const ProjectionResidual& r, In in) {
  const DualVec2 u = pt(in, r.a) - pt(in, r.b);
  return dual_quotient(dual_dot(u, pt(in, r.c) - pt(in, r.d)), dual_length(u));
}

Dual eval(const MidpointLineDistanceResidual& r, In in) {
  const DualVec2 m = (pt(in, r.p1) + pt(in, r.p2)) * 0.5;
  return signed_line_distance(m, pt(in, r.a), pt(in, r.b));
}

Dual eval(const PointDistanceResidual& r, In in) {
  return dual_length(pt(in, r.p) - pt(in, r.q)) - r.target;
}
Dual eval(const AxisDistanceResidual& r, In in) {
  return r.sign * (in[r.a] - in[r.b]) - r.target;
}
// The sign selects the side on which the gap counts as positive. A point 3 from the centre of a
// circle of radius 5 with sign −1 and target 2 gives −(3 − 5) − 2 = 0.
Dual eval(const PointCircleDistanceResidual& r, In in) {
  const Dual l = dual_length(pt(in, r.point) - pt(in, r.centre));
  return r.sign * (l - radius_value(in, r.radius)) - r.target;
}
Dual eval(const PointLineDistanceResidual& r, In in) {
  return r.sign * signed_line_distance(pt(in, r.point), pt(in, r.a), pt(in, r.b)) - r.target;
}
Dual eval(const RadiusValueResidual& r, In in) {
  return r.factor * radius_value(in, r.radius) - r.target;
}

Dual eval(const AngleResidual& r, In in) {
  const Dual theta = dual_angle(pt(in, r.a2) - pt(in, r.a1), pt(in, r.b2) - pt(in, r.b1));
  Dual out = r.k * theta;
  // Only the value slot is replaced. The partials of k·θ stay valid because wrapping shifts the
  // angle by a constant multiple of 2π, while the value has to be the short way round or the
  // solver would be sent almost a full turn.
  out.slots[Dual::kValueSlot] = r.k * wrap_angle(theta.value() - r.target);
  return out;
}

Dual eval(const AxisAlignmentResidual& r, In in) {
  return r.horizontal ? in[r.p2 + 1] - in[r.p1 + 1] : in[r.p2] - in[r.p1];
}
Dual eval(const LineDirectionResidual& r, In in) {
  const DualVec2 u = pt(in, r.u2) - pt(in, r.u1);
  const DualVec2 w = pt(in, r.w2) - pt(in, r.w1);
  // The sine vanishes for parallel directions and the cosine for perpendicular ones. Both are
  // normalised, so the lengths of the lines do not scale the error.
  return r.k * (r.parallel ? normalized_sine(u, w) : normalized_cosine(u, w));
}
Dual eval(const JoinedLineArcTangentResidual& r, In in) {
  // The line touches the arc at the joint when it is perpendicular to the radius there, hence the
  // cosine.
  return r.k * normalized_cosine(pt(in, r.l2) - pt(in, r.l1), pt(in, r.joint) - pt(in, r.centre));
}
Dual eval(const JoinedArcsTangentResidual& r, In in) {
  const DualVec2 j = pt(in, r.joint);
  // Two arcs sharing a joint are tangent when their radii to it lie on one line, hence the sine.
  // It does not tell centres on the same side from centres on opposite sides.
  return r.k * normalized_sine(j - pt(in, r.c1), j - pt(in, r.c2));
}
Dual eval(const LineCircleTangentResidual& r, In in) {
  return r.sign * signed_line_distance(pt(in, r.centre), pt(in, r.a), pt(in, r.b)) -
         radius_value(in, r.radius);
}
Dual eval(const CirclesTangentResidual& r, In in) {
  const Dual d = dual_length(pt(in, r.c2) - pt(in, r.c1));
  const Dual r1 = radius_value(in, r.r1);
  const Dual r2 = radius_value(in, r.r2);
  // Inside contact needs d = |r1 − r2|, and the sign stands in for the absolute value: with r1 =
  // 5, r2 = 2, sign 1 and d = 3 the result is 3 − 3 = 0.
  return r.external ? d - (r1 + r2) : d - r.sign * (r1 - r2);
}
Dual eval(const LineEllipseTangentResidual& r, In in) {
  const EllipseLineFrame f = ellipse_line_distance(in, r.a, r.b, r.centre, r.major, r.minor);
  return r.sign * f.distance - f.major_radius;
}
Dual eval(const PointOnLineResidual& r, In in) {
  return signed_line_distance(pt(in, r.point), pt(in, r.a), pt(in, r.b));
}
Dual eval(const PointOnCircleResidual& r, In in) {
  return dual_length(pt(in, r.point) - pt(in, r.centre)) - radius_value(in, r.radius);
}

Dual eval(const SplineLineTangentResidual& r, In in) {
  return r.k * normalized_sine(end_tangent_vector(r.t, in), pt(in, r.b) - pt(in, r.a));
}
Dual eval(const SplineCircleTangentResidual& r, In in) {
  return r.k * normalized_cosine(end_tangent_vector(r.t, in), pt(in, r.end) - pt(in, r.centre));
}
Dual eval(const SplineEllipseTangentResidual& r, In in) {
  const DualVec2 d = pt(in, r.major) - pt(in, r.centre);
  const Dual a = dual_length(d);
  const Dual inv_a = dual_reciprocal(a);
  const DualVec2 u = d * inv_a;
  const DualVec2 n{-u.y, u.x};
  const DualVec2 q = pt(in, r.end) - pt(in, r.centre);
  const Dual s = dual_dot(q, u);
  const Dual h = dual_dot(q, n);
  // The gradient of the ellipse equation at the curve end, which points along the normal: each
  // offset is divided by the square of its own semi-axis. With semi-axes 4 and 2 and the end at
  // the top, s = 0 and h = 2 give 0.5·n, so a tangent along the major axis has cosine 0.
  const DualVec2 normal =
      u * (s * reciprocal_of_square(a)) + n * (h * reciprocal_of_square(in[r.minor]));
  return r.k * normalized_cosine(end_tangent_vector(r.t, in), normal);
}
Dual eval(const SplineTangentResidual& r, In in) {
  return r.k * normalized_sine(end_tangent_vector(r.t1, in), end_tangent_vector(r.t2, in));
}
Dual eval(const SplineLineCurvatureResidual& r, In in) {
  // Curvature is one over a length, so it takes k² to make a length of it. The circle version
  // below multiplies by the radius first and needs only one k.
  return (r.k * r.k) * end_curvature_value(r.c, in);
}
Dual eval(const SplineCircleCurvatureResidual& r, In in) {
  return r.k * (radius_value(in, r.radius) * end_curvature_value(r.c, in) - r.sign);
}
Dual eval(const SplineCurvatureResidual& r, In in) {
  return (r.k * r.k) * (end_curvature_value(r.c1, in) - r.sign * end_curvature_value(r.c2, in));
}
Dual eval(const PinResidual& r, In in) { return in[0] - r.target; }

}  // namespace

Dual evaluate_residual(const Residual& residual, std::span<const Dual> in) {
  // A kind added to the variant needs its own `eval` overload, or this visit does not compile.
  return std::visit([&](const auto& r) { return eval(r, in); }, residual);
}

Dual radius_value(std::span<const Dual> in, const RadiusPositions& r) {
  if (r.form == RadiusPositions::Form::kValue) return in[r.value];
  return dual_length(pt(in, r.rim) - pt(in, r.centre));
}

DualVec2 end_tangent_vector(const TangentPositions& t, std::span<const Dual> in) {
  if (t.points) return pt(in, t.b) - pt(in, t.a);
  return pt(in, t.a);
}

// Plane curvature, cross(C', C'') / |C'|³, with its sign. For P0 (0, 0), P1 (1, 0), P2 (1, 1), b =
// s = 2 and q = r = 1: C' = (2, 0), C'' = (−2, 2), the cross product is 4 and the curvature 4/8 =
// 0.5.
Dual end_curvature_value(const CurvaturePositions& c, std::span<const Dual> in) {
  const DualVec2 p0 = pt(in, c.p0);
  const DualVec2 p1 = pt(in, c.p1);
  const DualVec2 p2 = pt(in, c.p2);
  const DualVec2 first = (p1 - p0) * c.b;
  const DualVec2 second = ((p2 - p1) * c.q - (p1 - p0) * c.r) * c.s;
  const Dual speed = dual_length(first);
  return dual_quotient(dual_cross(first, second), speed * speed * speed);
}

EllipseLineFrame ellipse_line_distance(std::span<const Dual> in, Pos a, Pos b, Pos centre,
                                       Pos major, Pos minor) {
  const DualVec2 c = pt(in, centre);
  const DualVec2 d = pt(in, major) - c;
  const Dual radius = dual_length(d);
  const DualVec2 u = d * dual_reciprocal(radius);
  const Dual ratio = radius * dual_reciprocal(in[minor]);
  // Takes a point into axes centred on the ellipse, x along the major axis, with y stretched by
  // major / minor. Lines stay lines under this map, so tangency to the ellipse becomes tangency to
  // a circle. With semi-axes 4 and 2, the line y = 2 maps to y = 4, which is exactly the major
  // radius away.
  const auto map = [&](const DualVec2& p) {
    const DualVec2 q = p - c;
    return DualVec2{dual_dot(q, u), ratio * dual_cross(u, q)};
  };
  const DualVec2 origin{Dual::constant(0.0), Dual::constant(0.0)};
  return {signed_line_distance(origin, map(pt(in, a)), map(pt(in, b))), radius};
}

// The result lies between −π and π. For 6.2 the quotient is about 0.987 and rounds to 1, giving
// about −0.083; an input of exactly π gives −π.
double wrap_angle(double x) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  return x - kTwoPi * std::round(x / kTwoPi);
}

}  // namespace vantorel::core::sketch
