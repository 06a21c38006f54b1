#pragma once
// The residual functions of sketch equations, one parameter record per kind.
//
// A residual reads its equation's input duals by position: `in[p]` is input
// p. A point is two consecutive positions, x at p and y at p + 1, and is
// stored by its first position. Records hold positions, targets, signs and
// the sketch scale `k` (angle-type residuals are multiplied by it, curvature
// residuals by k or k², so every residual is a length in millimetres); they
// are plain values, and evaluating one allocates nothing. A residual is zero
// when its condition holds.
#include <cstdint>
#include <span>
#include <variant>

#include "core/sketch/solver/dual.hpp"

namespace vantorel::core::sketch {

using Pos = std::uint8_t;

// Where a circle's radius sits among an equation's inputs.
struct RadiusPositions {
  enum class Form : std::uint8_t { kValue, kBetween };
  Form form = Form::kValue;
  Pos value = 0;   // kValue: the radius input
  Pos centre = 0;  // kBetween: the radius is |rim − centre|
  Pos rim = 0;

  static RadiusPositions of_value(Pos p) { return {Form::kValue, p, 0, 0}; }
  static RadiusPositions between(Pos c, Pos r) { return {Form::kBetween, 0, c, r}; }
};

// A curve end's tangent: a handle vector (x at `a`, y at a + 1) or the
// difference of two points (`b` − `a`).
struct TangentPositions {
  bool points = false;
  Pos a = 0;
  Pos b = 0;
};

// The three control points nearest a spline end and the factors of its
// first and second derivative there: C' = B·(P1 − P0),
// C'' = S·(Q·(P2 − P1) − R·(P1 − P0)).
struct CurvaturePositions {
  Pos p0 = 0;
  Pos p1 = 0;
  Pos p2 = 0;
  double b = 0.0;
  double s = 0.0;
  double r = 0.0;
  double q = 0.0;
};

// Point, segment, midpoint and ellipse family.
struct InputOffsetResidual { Pos p; double target; };                   // in[p] − t
struct InputDifferenceResidual { Pos a; Pos b; };                       // in[a] − in[b]
struct MidpointResidual { Pos a; Pos b; Pos c; };                       // 2in[a] − in[b] − in[c]
struct EqualRadiusResidual { Pos a; Pos c; Pos b; };                    // |A−C| − |B−C|
struct EqualLengthResidual { Pos a; Pos b; Pos c; Pos d; };             // |A−B| − |C−D|
struct EqualSizeResidual { RadiusPositions r1; RadiusPositions r2; };   // r1 − r2
struct PointOnEllipseResidual { Pos centre; Pos major; Pos point; Pos minor; };
struct ProjectionResidual { Pos a; Pos b; Pos c; Pos d; };              // (A−B)·(C−D)/|A−B|
struct MidpointLineDistanceResidual { Pos p1; Pos p2; Pos a; Pos b; };

// Distance, angle, tangency and incidence family.
struct PointDistanceResidual { Pos p; Pos q; double target; };          // |P−Q| − d
struct AxisDistanceResidual { Pos a; Pos b; double sign; double target; };  // s(in[a]−in[b]) − d
struct PointCircleDistanceResidual { Pos point; Pos centre; RadiusPositions radius; double sign; double target; };
struct PointLineDistanceResidual { Pos point; Pos a; Pos b; double sign; double target; };
struct RadiusValueResidual { RadiusPositions radius; double factor; double target; };
struct AngleResidual { Pos a1; Pos a2; Pos b1; Pos b2; double target; double k; };
struct AxisAlignmentResidual { Pos p1; Pos p2; bool horizontal; };
struct LineDirectionResidual { Pos u1; Pos u2; Pos w1; Pos w2; double k; bool parallel; };
struct JoinedLineArcTangentResidual { Pos joint; Pos centre; Pos l1; Pos l2; double k; };
struct JoinedArcsTangentResidual { Pos joint; Pos c1; Pos c2; double k; };
struct LineCircleTangentResidual { Pos a; Pos b; Pos centre; RadiusPositions radius; double sign; };
struct CirclesTangentResidual { Pos c1; RadiusPositions r1; Pos c2; RadiusPositions r2; double sign; bool external; };
struct LineEllipseTangentResidual { Pos a; Pos b; Pos centre; Pos major; Pos minor; double sign; };
struct PointOnLineResidual { Pos point; Pos a; Pos b; };
struct PointOnCircleResidual { Pos point; Pos centre; RadiusPositions radius; };

// Curve ends.
struct SplineLineTangentResidual { TangentPositions t; Pos a; Pos b; double k; };
struct SplineCircleTangentResidual { TangentPositions t; Pos end; Pos centre; double k; };
struct SplineEllipseTangentResidual { TangentPositions t; Pos end; Pos centre; Pos major; Pos minor; double k; };
struct SplineTangentResidual { TangentPositions t1; TangentPositions t2; double k; };
struct SplineLineCurvatureResidual { CurvaturePositions c; double k; };
struct SplineCircleCurvatureResidual { CurvaturePositions c; RadiusPositions radius; double sign; double k; };
struct SplineCurvatureResidual { CurvaturePositions c1; CurvaturePositions c2; double sign; double k; };

// The driver's drag pin: in[0] − target.
struct PinResidual { double target; };

using Residual = std::variant<
    InputOffsetResidual, InputDifferenceResidual, MidpointResidual, EqualRadiusResidual,
    EqualLengthResidual, EqualSizeResidual, PointOnEllipseResidual, ProjectionResidual,
    MidpointLineDistanceResidual, PointDistanceResidual, AxisDistanceResidual,
    PointCircleDistanceResidual, PointLineDistanceResidual, RadiusValueResidual, AngleResidual,
    AxisAlignmentResidual, LineDirectionResidual, JoinedLineArcTangentResidual,
    JoinedArcsTangentResidual, LineCircleTangentResidual, CirclesTangentResidual,
    LineEllipseTangentResidual, PointOnLineResidual, PointOnCircleResidual,
    SplineLineTangentResidual, SplineCircleTangentResidual, SplineEllipseTangentResidual,
    SplineTangentResidual, SplineLineCurvatureResidual, SplineCircleCurvatureResidual,
    SplineCurvatureResidual, PinResidual>;

// The residual and its partials at the given input duals.
Dual evaluate_residual(const Residual& residual, std::span<const Dual> in);

// Shared pieces, also evaluated at build time on zero-slot duals.
Dual radius_value(std::span<const Dual> in, const RadiusPositions& r);
DualVec2 end_tangent_vector(const TangentPositions& t, std::span<const Dual> in);
Dual end_curvature_value(const CurvaturePositions& c, std::span<const Dual> in);
// The signed distance of the origin from the mapped line in the frame where
// the ellipse is the circle of its major radius; and that radius.
struct EllipseLineFrame {
  Dual distance;
  Dual major_radius;
};
EllipseLineFrame ellipse_line_distance(std::span<const Dual> in, Pos a, Pos b, Pos centre,
                                       Pos major, Pos minor);

// w(x) = x − 2π·round(x / 2π), rounding half away from zero.
double wrap_angle(double x);

}  // namespace vantorel::core::sketch
