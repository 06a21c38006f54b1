#pragma once
// Geometric constraints as equations, and the small appenders that the
// constraint and dimension builders share.
//
// Where a relation has several solutions (side of a line, inside or outside a
// circle, internal or external tangency, which curve end) the choice is made
// here once, from the geometry as it is now, and the solver never switches it.
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/part/sketch/constraints.hpp"
#include "core/sketch/solver/references.hpp"

namespace vantorel::core::sketch {

using BuildResult = base::Result<void, std::string>;

// The kind's name as documents spell it: "coincident", "point_on_line", ...
std::string_view constraint_kind_name(part::ConstraintKind kind);

BuildResult push_constraint_equations(SketchSystem& system, std::size_t group,
                                      part::ConstraintKind kind,
                                      std::span<const std::string> refs);

// Two equations, Q.x − P.x and Q.y − P.y.
void push_coincident_points(SketchSystem& system, std::size_t group, const InputPoint& p,
                            const InputPoint& q);
// s · (signed distance of the point from the line) − d, s keeping the side
// the point is on now (+1 on the line).
void add_point_line_distance_equation(SketchSystem& system, std::size_t group,
                                      const InputPoint& point, const InputPoint& a,
                                      const InputPoint& b, double value);
void add_point_on_line_equation(SketchSystem& system, std::size_t group, const InputPoint& point,
                                const InputPoint& a, const InputPoint& b);
void add_point_on_circle_equation(SketchSystem& system, std::size_t group,
                                  const InputPoint& point, const InputPoint& centre,
                                  const CircleRadius& radius);
// Inputs point, centre, major point, minor radius (seven).
void add_point_on_ellipse_equation(SketchSystem& system, std::size_t group,
                                   const InputPoint& point, const InputPoint& centre,
                                   const InputPoint& major, const EquationInput& minor);

}  // namespace vantorel::core::sketch
