#pragma once
// Reference texts ("origin", "l1", "l1.start", "s2.p3") resolved against a
// system into geometry made of equation inputs: entity points are variables,
// the origin and the axes constants. The resolvers read the system only.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.hpp"
#include "core/sketch/solver/system.hpp"

namespace vantorel::core::sketch {

struct InputPoint {
  EquationInput x;
  EquationInput y;
};

// An arc's radius is |rim − centre|; a circle's is its radius variable.
struct RadiusBetween { InputPoint centre; InputPoint rim; };
struct RadiusValue { EquationInput input; };
using CircleRadius = std::variant<RadiusBetween, RadiusValue>;

struct PointRef { InputPoint point; };
struct LineRef { InputPoint first; InputPoint second; };
struct CircleRef { InputPoint centre; CircleRadius radius; };
struct EllipseRef { InputPoint centre; InputPoint major; EquationInput minor; };
// A spline or conic named bare: the builders read the entity itself.
struct CurveRef { std::size_t entity = 0; };

using ResolvedRef = std::variant<PointRef, LineRef, CircleRef, EllipseRef, CurveRef>;

using RefResult = base::Result<ResolvedRef, std::string>;

RefResult resolve_ref(const SketchSystem& system, std::string_view text);
base::Result<std::size_t, std::string> find_entity_index(const SketchSystem& system,
                                                         std::string_view id);
base::Result<InputPoint, std::string> resolve_point_ref(const SketchSystem& system,
                                                        std::string_view text);
// A line, or an ellipse's centre-to-major segment.
base::Result<LineRef, std::string> resolve_line_ref(const SketchSystem& system,
                                                    std::string_view text);

// Appends the point's two inputs; returns the position of x (y follows).
Pos push_input_point(EquationInputs& inputs, const InputPoint& point);
// One input for a radius value, four (centre, rim) for a radius between.
RadiusPositions push_radius_inputs(EquationInputs& inputs, const CircleRadius& radius);

// The width variable of a slot or arc slot named bare.
std::optional<std::size_t> slot_width_variable(const SketchSystem& system, std::string_view text);

// A variable point as inputs.
InputPoint input_point(const VarPoint& p);
// The current coordinates of an input point.
std::pair<double, double> point_now(const InputPoint& p, std::span<const double> values);

}  // namespace vantorel::core::sketch
