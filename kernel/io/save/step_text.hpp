#pragma once
// The text of the small recurring instances of an exported STEP file
// (ISO 10303-21): reals, lists, points, directions, vectors and B-spline
// surfaces. Every writer appends complete text to a std::string.
//
// Reals: a non-zero real below 0.01 in magnitude in scientific form with ten
// fractional digits and an upper-case E ("1.2500000000E-3"); every other
// real as its shortest round-trip decimal with at least one fractional digit
// ("1.0", "123.456", "-0.0"), from 1e16 on in magnitude the exponent form of
// the ISO 10303-21 real syntax ("1.0E16", "-1.5E20"). The spelling itself lives
// in save/step_values.hpp, shared with every other writer of the export.
//
// A STEP file has no spelling for NaN or infinity, a direction of length
// zero means nothing to its reader, and entity ids end at 2^64 − 1: a block
// whose ids would wrap around is refused. The writers that take coordinates,
// lengths, knots or weights therefore refuse such values with a sentence
// (StepWriteResult) and leave `out` exactly as it was: a refused export
// never leaves half an instance or an error text in the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::io {

using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;

// The refusal of an export step: a sentence for the user.
using StepWriteResult = base::Result<void, std::string>;

// The text of one real (NaN, inf and -inf spelled so; see the writers).
std::string step_real(double x);
// Appends step_real(x); no check.
void write_step_real(double x, std::string& out);

// "(r0, r1, …)" with each real as step_real; refuses non-finite reals.
StepWriteResult write_real_list(std::span<const double> reals, std::string& out);
// "(" the lists separated by ", " ")"; refuses non-finite reals.
StepWriteResult write_real_rows(std::span<const std::vector<double>> rows, std::string& out);
// "(n0, n1, …)" in decimal.
void write_count_list(std::span<const std::size_t> counts, std::string& out);
// "(#a, #a+1, …, #b)"; "()" when a > b.
void write_id_range(std::uint64_t first, std::uint64_t last, std::string& out);
// "(#a, #a+k, …)" up to b at most; "()" when a > b. A step of 0 counts as 1.
void write_id_step_range(std::uint64_t first, std::uint64_t last, std::uint64_t step,
                         std::string& out);
// "(" each run by write_id_range, separated by ", " ")".
void write_id_range_rows(std::span<const std::pair<std::uint64_t, std::uint64_t>> runs,
                         std::string& out);

// "#<id> = CARTESIAN_POINT('', (<coordinates>));\n".
StepWriteResult write_cartesian_point(const Point2& point, std::uint64_t id, std::string& out);
StepWriteResult write_cartesian_point(const Point3& point, std::uint64_t id, std::string& out);
// One point instance per point, numbered first_id, first_id + 1, …
StepWriteResult write_cartesian_points(std::span<const Point2> points, std::uint64_t first_id,
                                       std::string& out);
StepWriteResult write_cartesian_points(std::span<const Point3> points, std::uint64_t first_id,
                                       std::string& out);
// "#<id> = DIRECTION('', (<components>));\n"; refuses the zero direction.
StepWriteResult write_direction(const Vector2& direction, std::uint64_t id, std::string& out);
StepWriteResult write_direction(const Vector3& direction, std::uint64_t id, std::string& out);
// "#<id> = VECTOR('', #<id+1>, <|v|>);\n" and the DIRECTION #<id+1> of v/|v|;
// refuses a vector of length zero and one whose length exceeds the largest
// double. Tiny and huge finite vectors keep their length (scaled norm).
StepWriteResult write_vector(const Vector2& vector, std::uint64_t id, std::string& out);
StepWriteResult write_vector(const Vector3& vector, std::uint64_t id, std::string& out);

// B_SPLINE_SURFACE_WITH_KNOTS #n and the control points from #n+1, row by
// row. Knots and multiplicities come from runs of equal knots; a knot that
// is not finite is refused. Refuses a grid without rows, rows of unequal
// length and knot vectors too short for their rows with the geometry
// error's text.
StepWriteResult write_bspline_surface(std::uint64_t first_id,
                                      const geometry::BsplineSurface<Point3>& surface,
                                      std::string& out);
// The rational complex instance #n (weights one list per row) and the
// control points divided by their weights from #n+1; the same refusals.
StepWriteResult write_rational_bspline_surface(std::uint64_t first_id,
                                               const geometry::NurbsSurface& surface,
                                               std::string& out);

}  // namespace vantorel::kernel::io
