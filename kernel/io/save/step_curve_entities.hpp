#pragma once
// The block of STEP instances that an exported edge's curve becomes, and the
// blocks of the parameter-space curves that pcurves carry.
//
// A block gets its first id a and uses exactly a … a + n − 1 with
// n = step_curve_entity_count (uv_entity_count); #a is the curve entity:
//   Line               LINE, its start point, VECTOR and DIRECTION            4 ids
//   BsplineCurve       B_SPLINE_CURVE_WITH_KNOTS and its control points      n + 1
//   NurbsCurve         the rational complex instance and its points divided by
//                      their weights                                        n + 1
//   ParameterCurve     PCURVE, the surface's block, DEFINITIONAL_REPRESENTATION,
//                      its 2-D context and the UvCurve's block
//   IntersectionCurve  INTERSECTION_CURVE naming the boundary pcurves where
//                      present and the surfaces otherwise, then the leader's
//                      block, the present pcurves' blocks and both surfaces'
//                      blocks (always both)
// UvCurves: Line (4 ids), POLYLINE and its vertices (m + 1), a placed conic
// as CIRCLE (column lengths equal within 1e-6) or ELLIPSE, HYPERBOLA or
// PARABOLA (focal distance B²/A) with an AXIS2_PLACEMENT_2D (4 ids; its range
// and orientation are not written), B-spline kinds as above.
//
// A refused block leaves `out` as it was and returns its sentence (the
// refusals of step_text.hpp and of the surface blocks inside).
#include <cstdint>
#include <string>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/io/save/step_text.hpp"

namespace vantorel::kernel::io {

StepWriteResult write_step_curve(const geometry::Curve& curve, std::uint64_t first_id,
                                 std::string& out);
StepWriteResult write_step_uv_curve(const geometry::UvCurve& curve, std::uint64_t first_id,
                                    std::string& out);

std::uint64_t step_curve_entity_count(const geometry::Curve& curve);
std::uint64_t uv_entity_count(const geometry::UvCurve& curve);

}  // namespace vantorel::kernel::io
