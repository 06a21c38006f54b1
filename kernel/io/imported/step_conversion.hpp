#pragma once
// Conversion of imported (STEP) curves and surfaces into model geometry.
//
// Curves: Line, BsplineCurve and NurbsCurve map exactly; a parameter curve
// keeps its UvCurve and converts its surface; an intersection curve converts
// surface0, surface1 and the leader, in that order; a surface curve with
// fewer than two associated entries becomes its space curve alone, otherwise
// an IntersectionCurve on the surfaces of its first two entries, whose
// boundary i is the matching pcurve on entry i's surface (find_matching_pcurve)
// where there is one, and whose leader is its space curve. Ellipse arcs
// become rational curves; polylines, hyperbolas and parabolas are refused.
// Surfaces: planes map exactly; spheres and tori with finite radii above
// 1e-6 stay analytic; cylinders and cones become a revolved Line about the
// normalised axis; everything else takes its rational form
// (step_rational_forms.hpp) or is refused.
//
// Imported data come from a file, so before anything is converted the whole
// input is checked: every B-spline curve and surface it contains (profiles,
// pcurves and the surfaces of associated geometry included) must have
// control points, more knots than control points, sorted finite knots that
// span a range, a degree below the number of control points and of at most
// kMaxStepDegree, finite positive weights where it is rational, at most
// kMaxStepControlPoints control points and a regular grid; nesting deeper
// than kMaxStepNesting is refused. Planes need three points off one line;
// axes (cylinders, cones, revolutions) a finite location and a non-zero
// direction; extrusions a non-zero direction; placements (conics, spheres,
// tori, cylinders, cones, revolutions) a finite, invertible affine matrix
// (no perspective row, which sends points to infinity). A refused
// input carries its GeometryError where one describes the fault.
//
// The try_ functions return every refusal as a value: a stop met inside the
// conversion itself becomes a refusal carrying the stop's text.
//
// The conversion reads its input only; every result owns all its parts.
#include <cstddef>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

inline constexpr std::size_t kMaxStepDegree = 64;
inline constexpr std::size_t kMaxStepControlPoints = std::size_t{1} << 22;
inline constexpr std::size_t kMaxStepNesting = 64;

inline constexpr const char* kStepCurveNotRepresentable =
    "STEP curve cannot be represented in modeling geometry.";
inline constexpr const char* kStepSurfaceNotRepresentable =
    "STEP surface cannot be represented in modeling geometry.";

// Refusals of degenerate frames and axes, which would convert into geometry
// that cannot be evaluated.
inline constexpr const char* kStepPlaneDegenerate =
    "A STEP plane needs three finite points that do not lie on one line.";
inline constexpr const char* kStepAxisDegenerate =
    "A STEP axis needs a finite location and a finite, non-zero direction.";
inline constexpr const char* kStepLineDegenerate =
    "A STEP cylinder or cone needs a finite generating line of non-zero length.";
inline constexpr const char* kStepExtrusionDegenerate =
    "A STEP extrusion needs a finite, non-zero direction.";
inline constexpr const char* kStepPlacementNotRegular =
    "A STEP placement must be a finite, invertible affine transform.";
// A rational B-spline's weights divide its points: a zero weight sends a
// point to infinity and weights of both signs make the sum vanish between
// control points.
inline constexpr const char* kStepWeightNotPositive =
    "A STEP rational B-spline needs finite, positive weights.";

struct StepConversionError {
  std::string message;
  // Set when malformed B-spline data was refused.
  std::optional<geometry::GeometryError> geometry_error;

  friend bool operator==(const StepConversionError&, const StepConversionError&) = default;
};

template <class T>
using StepConversionResult = base::Result<T, StepConversionError>;

StepConversionResult<geometry::Curve> try_curve_from_step(
    const geometry::step_geometry::Curve& curve);
StepConversionResult<geometry::Surface> try_surface_from_step(
    const geometry::step_geometry::Surface& surface);
// The UvCurve copied unchanged (every kind accepted), the surface converted.
StepConversionResult<geometry::ParameterCurve> try_parameter_curve_from_step(
    const geometry::UvCurve& curve, const geometry::step_geometry::Surface& surface);

// The check that the three conversions run first, on its own: nothing when
// the input is sound.
std::optional<StepConversionError> check_step_curve(const geometry::step_geometry::Curve& curve);
std::optional<StepConversionError> check_step_surface(
    const geometry::step_geometry::Surface& surface);
std::optional<StepConversionError> check_uv_curve(const geometry::UvCurve& curve);

}  // namespace vantorel::kernel::io
