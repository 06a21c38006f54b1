#pragma once
// The ends of splines and conics in terms of the system's inputs, and the
// tangency and curvature equations that join one end to other geometry.
//
// A tangent constrains only the direction at the end (either sense); a
// curvature constraint adds the signed end curvature κ = cross(C', C'') /
// |C'|³, with C' and C'' the derivatives of the clamped B-spline at the end,
// traversed from the end inward.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.hpp"
#include "core/sketch/solver/references.hpp"

namespace vantorel::core::sketch {

// The direction `to − from`, or a handle vector whose coordinates are inputs.
struct TangentFromPoints { InputPoint from; InputPoint to; };
struct TangentVector { InputPoint vector; };
using EndTangent = std::variant<TangentFromPoints, TangentVector>;

// P0 the end point, P1 and P2 its inner neighbours; C' = B·(P1 − P0),
// C'' = S·(Q·(P2 − P1) − R·(P1 − P0)).
struct EndCurvature {
  InputPoint p0;
  InputPoint p1;
  InputPoint p2;
  double b = 0.0;
  double s = 0.0;
  double r = 0.0;
  double q = 0.0;
};

struct CurveEnd {
  InputPoint point;
  EndTangent tangent;
  std::optional<EndCurvature> curvature;
  // "startTangent" or "endTangent" where a fit spline lacks that handle;
  // the tangent is then a placeholder.
  std::optional<std::string_view> missing_handle;
};

// Start and end of a spline or conic, or why it has no usable ends.
base::Result<std::pair<CurveEnd, CurveEnd>, std::string> curve_end_frames(
    const SketchSystem& system, std::size_t entity);

// The end curvature of a non-rational control spline of degree >= 2 with at
// least 3 points, at its start (`at_end` false) or end.
std::optional<EndCurvature> end_curvature(const std::vector<VarPoint>& points, std::size_t degree,
                                          const std::vector<double>& knots, bool weighted,
                                          bool at_end);

// Distance from (x, y) to a resolved reference at `values`; only used to
// choose which curve end a constraint means. A curve whose ends cannot be
// had is infinitely far.
double distance_to_reference(const SketchSystem& system, const ResolvedRef& ref, double x, double y,
                             std::span<const double> values);

enum class CurveEndMode { kTangent, kCurvature };

base::Result<void, std::string> push_curve_end_equations(SketchSystem& system, std::size_t group,
                                                         std::size_t curve,
                                                         const ResolvedRef& other,
                                                         CurveEndMode mode);

}  // namespace vantorel::core::sketch
