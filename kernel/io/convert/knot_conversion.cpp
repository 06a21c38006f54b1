/*
 * Turns the spline data of STEP records into knot vectors and control points, and maps
 * parameter-space curves by a matrix. Degrees and control counts pass through the two checks
 * first, since the uniform and quasi-uniform builders allocate from n and d without testing the
 * limits again; the with-knots form bounds its own total. Points are read from records, scaled or
 * not, and can then be joined with weights into homogeneous form. Refusals come back as error
 * values, and the inputs taken by const reference stay unchanged.
 */
#include "kernel/io/convert/knot_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using geometry::KnotVec;

// The most knots a curve of kMaxStepControlPoints points and the highest
// degree can use; a with-knots list expanding past it cannot describe one.
constexpr std::size_t kMaxStepKnots = kMaxStepControlPoints + kMaxStepDegree + 1;

}  // namespace

ConversionResult<std::size_t> checked_degree(std::int64_t degree) {
  if (degree < 0) {
    return base::Err(message_error("STEP B-spline refused: the degree " + std::to_string(degree) +
                                   " is negative."));
  }
  // The sign test above makes this cast lossless; without it −1 would wrap to a huge count and be
  // reported as too large instead of negative.
  if (static_cast<std::uint64_t>(degree) > kMaxStepDegree) {
    return base::Err(message_error("STEP B-spline refused: the degree " + std::to_string(degree) +
                                   " is above " + std::to_string(kMaxStepDegree) + "."));
  }
  return static_cast<std::size_t>(degree);
}

ConversionResult<std::size_t> checked_control_count(std::size_t count) {
  // A count equal to the limit still passes.
  if (count > kMaxStepControlPoints) {
    return base::Err(message_error("STEP B-spline refused: " + std::to_string(count) +
                                   " control points are more than " +
                                   std::to_string(kMaxStepControlPoints) + "."));
  }
  return count;
}

KnotVec step_uniform_knots(std::size_t n, std::size_t d) {
  std::vector<double> values;
  values.reserve(n + d + 1);
  for (std::size_t i = 0; i <= n + d; ++i) {
    // Both operands become doubles before the subtraction, because i − d in unsigned arithmetic
    // would wrap for i < d. With n = 4 and d = 3 the values run from −3 to 4, eight in all.
    values.push_back(static_cast<double>(i) - static_cast<double>(d));
  }
  // Always sorted; the test is the one every knot list passes.
  return geometry::unwrap_or_panic(KnotVec::try_from_vec(std::move(values)));
}

ConversionResult<KnotVec> step_quasi_uniform_knots(std::size_t n, std::size_t d) {
  // Must come before any n − d, which is unsigned and would wrap to an enormous span count.
  if (n < d) {
    return base::Err(message_error("A quasi-uniform B-spline needs more control points than its "
                                   "degree (" +
                                   std::to_string(n) + " control points, degree " +
                                   std::to_string(d) + ")."));
  }
  // The number of spans. It is zero exactly when n = d, and that case gets the message below.
  const double factor = static_cast<double>(n - d);
  if (!(factor > 0.0)) {
    return base::Err(message_error("The scalar " + base::plain_number(factor) + " is not positive."));
  }
  // The knots start on [0, 1] and are stretched so that each span has length 1. For n = 5, d = 2
  // there are 3 spans: the interior knots 1/3 and 2/3 become 1 and 2, and the end knots become 3.
  KnotVec knots = KnotVec::uniform_knot(d, n - d);
  knots.scale_and_shift(factor, 0.0);
  return knots;
}

ConversionResult<KnotVec> knots_from_step(const std::vector<double>& values,
                                          const std::vector<std::int64_t>& multiplicities) {
  // Entries past the shorter list have no partner; surplus multiplicities are neither checked nor
  // counted.
  const std::size_t pairs = std::min(values.size(), multiplicities.size());
  std::vector<std::size_t> counts;
  counts.reserve(pairs);
  std::size_t total = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::int64_t m = multiplicities[i];
    if (m < 0) {
      return base::Err(message_error("STEP B-spline refused: the knot multiplicity " +
                                     std::to_string(m) + " is negative."));
    }
    // Comparing with the remaining room avoids an addition that could overflow on a multiplicity
    // near INT64_MAX. The subtraction cannot wrap, as total never exceeds kMaxStepKnots.
    if (static_cast<std::uint64_t>(m) > kMaxStepKnots - total) {
      return base::Err(message_error("STEP B-spline refused: its knot multiplicities add up to "
                                     "more than " +
                                     std::to_string(kMaxStepKnots) + " knots."));
    }
    total += static_cast<std::size_t>(m);
    // A multiplicity of 0 is accepted and drops its value: 0, 0.5, 1 with 2, 0, 2 expands to 0, 0,
    // 1, 1.
    counts.push_back(static_cast<std::size_t>(m));
  }
  // The order of the values is judged only here, so a list with both a bad multiplicity and
  // decreasing values reports the multiplicity.
  return from_geometry(KnotVec::from_values_and_multiplicities(values, std::move(counts)));
}

KnotVec rescale_tiny_range(KnotVec knots) {
  // front() and back() below need at least one knot.
  if (knots.empty()) return knots;
  const double first = knots.front();
  const double range = knots.back() - first;
  // A zero range is left alone because the map divides by it; a range of exactly kTinyRange is
  // still mapped.
  if (!(std::isfinite(range) && range > 0.0 && range <= kTinyRange)) return knots;
  std::vector<double> values = std::move(knots).as_slice();
  // first and range were copied out before the list was moved from. The end knots land exactly on
  // 0 and 1: 5, 5, 5.0000005, 5.0000005 becomes 0, 0, 1, 1.
  for (double& k : values) k = (k - first) / range;
  // The map keeps the order of a sorted list; sorting again only guards the
  // last rounding.
  return KnotVec::from_vec(std::move(values));
}

std::vector<core::Point3> scaled_points_from_step(const PointRecords& records) {
  std::vector<core::Point3> points;
  points.reserve(records.size());
  // The scale is the one in force on this thread at the time of the call, so the caller's scope
  // must already be open.
  for (const auto& record : records) points.push_back(scaled_location(*record));
  return points;
}

std::vector<std::vector<core::Point3>> scaled_point_grid_from_step(const PointRecordGrid& rows) {
  std::vector<std::vector<core::Point3>> grid;
  grid.reserve(rows.size());
  // An empty row stays as an empty row, keeping row indices aligned with the records.
  for (const auto& row : rows) grid.push_back(scaled_points_from_step(row));
  return grid;
}

std::vector<core::Point2> uv_points_from_step(const PointRecords& records) {
  std::vector<core::Point2> points;
  points.reserve(records.size());
  for (const auto& record : records) points.push_back(xy_of(record->coordinates));
  return points;
}

std::vector<core::Vector4> weighted_control_points(const std::vector<core::Point3>& points,
                                                   const std::vector<double>& weights) {
  const std::size_t n = std::min(points.size(), weights.size());
  std::vector<core::Vector4> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = weights[i];
    // The weight multiplies the coordinates and is also stored last, so dividing by it gives the
    // point back: (1, 2, 3) with weight 2 is stored as (2, 4, 6, 2).
    out.emplace_back(points[i].x * w, points[i].y * w, points[i].z * w, w);
  }
  return out;
}

std::vector<core::Vector3> weighted_uv_points(const std::vector<core::Point2>& points,
                                              const std::vector<double>& weights) {
  const std::size_t n = std::min(points.size(), weights.size());
  std::vector<core::Vector3> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = weights[i];
    out.emplace_back(points[i].x * w, points[i].y * w, w);
  }
  return out;
}

geometry::GeometryResult<std::vector<std::vector<core::Vector4>>> weighted_control_grid(
    const std::vector<std::vector<core::Point3>>& rows,
    const std::vector<std::vector<double>>& weights) {
  const std::size_t n = std::min(rows.size(), weights.size());
  std::vector<std::vector<core::Vector4>> grid;
  grid.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Tested here because weighted_control_points would silently cut the longer row short. Surplus
    // rows, in contrast, are dropped by the min above, and rows are not compared with each other.
    if (rows[i].size() != weights[i].size()) {
      return base::Err(geometry::GeometryError::DifferentLength());
    }
    grid.push_back(weighted_control_points(rows[i], weights[i]));
  }
  return grid;
}

geometry::UvCurve transformed(const geometry::UvCurve& curve, const core::Matrix3& m) {
  using geometry::place_point;
  // The kind of curve is kept: each branch returns the alternative it was given. The final else
  // takes whatever the tests before it leave and needs Vector3 control points.
  return std::visit(
      [&](const auto& c) -> geometry::UvCurve {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, geometry::Line<core::Point2>>) {
          return T{place_point(m, c.p0), place_point(m, c.p1)};
        } else if constexpr (std::is_same_v<T, geometry::Polyline<core::Point2>>) {
          T out;
          out.points.reserve(c.points.size());
          for (const core::Point2& p : c.points) out.points.push_back(place_point(m, p));
          return out;
        } else if constexpr (std::is_same_v<T, geometry::UvConic>) {
          T out = c;
          // Multiplying from the left applies m after the conic's own placement; the copy carries
          // the entity and orientation over.
          out.transform = m * c.transform;
          return out;
        } else if constexpr (std::is_same_v<T, geometry::BsplineCurve<core::Point2>>) {
          std::vector<core::Point2> points;
          points.reserve(c.control_points().size());
          for (const core::Point2& p : c.control_points()) points.push_back(place_point(m, p));
          // Knots and point count are those of c, so the checks skipped here concern nothing that
          // has changed.
          return T::new_unchecked(c.knot_vec(), std::move(points));
        } else {
          std::vector<core::Vector3> points;
          points.reserve(c.control_points().size());
          // The third component takes part, so a translation is multiplied by the weight: (0, 0,
          // 2) moved by (1, 2) becomes (2, 4, 2), which still stands for the point (1, 2).
          for (const core::Vector3& p : c.control_points()) points.push_back(m * p);
          return T::new_unchecked(c.knot_vec(), std::move(points));
        }
      },
      curve.kind);
}

}  // namespace vantorel::kernel::io::convert
