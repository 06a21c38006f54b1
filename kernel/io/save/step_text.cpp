/*
 * Turns reals, id ranges, points, vectors and B-spline surfaces into STEP instance text appended
 * to the caller's string. The 2D and 3D overloads forward to shared templates, and both surface
 * writers first reduce the surface to a SurfaceHeader and then write from it. A refusal met
 * halfway travels up through VANTOREL_STEP_TRY until the enclosing all_or_nothing cuts the string
 * back. Nothing is remembered between calls, so the caller hands out the ids and must leave room
 * for those a writer takes after the first.
 */
#include "kernel/io/save/step_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/number_text.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/io/save/step_text_impl.hpp"
#include "kernel/io/save/step_values.hpp"

namespace vantorel::kernel::io {
namespace {

using step_text_detail::all_or_nothing;
using step_text_detail::check_entity_ids;
using step_text_detail::knot_runs;
using step_text_detail::KnotRuns;
using step_text_detail::write_checked_real;

std::string non_finite_message(double x) { return save::non_finite_refusal(x); }

// Serves CARTESIAN_POINT and DIRECTION, which differ here only in the entity name. The coordinates
// are checked by write_real_list after the "#id = " prefix is already in the text, so the rollback
// is what removes the prefix when a coordinate is refused.
template <class P>
StepWriteResult write_point_instance(std::string_view entity, const P& coordinates,
                                     std::uint64_t id, std::string& out) {
  double values[P::kDim];
  for (std::size_t i = 0; i < P::kDim; ++i) values[i] = coordinates[i];
  VANTOREL_STEP_TRY(check_entity_ids(id, 1));
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    text += '#';
    text += std::to_string(id);
    text += " = ";
    text += entity;
    text += "('', ";
    VANTOREL_STEP_TRY(write_real_list(values, text));
    text += ");\n";
    return {};
  });
}

// The components go out as given, without being scaled to length one. Negative zero compares equal
// to 0.0 and counts as zero, while NaN does not, so a NaN component passes this test and is
// refused later with the non-finite sentence.
template <class V>
StepWriteResult write_direction_of(const V& direction, std::uint64_t id, std::string& out) {
  bool all_zero = true;
  for (std::size_t i = 0; i < V::kDim; ++i) all_zero = all_zero && direction[i] == 0.0;
  if (all_zero) return base::Err(std::string("A direction of length zero cannot be written to a STEP file."));
  return write_point_instance("DIRECTION", direction, id, out);
}

// |v| and v/|v|. Where the sum of squares would overflow (1e200, 1e200, 0)
// or underflow (1e-200, 0, 0) they are computed on v scaled by its largest
// component, so that every finite vector keeps its true length and
// direction; in between the plain quotient is kept.
template <class V>
StepWriteResult write_vector_of(const V& vector, std::uint64_t id, std::string& out) {
  // 1e-150 squared is 1e-300, still above the smallest normal double of about 2.2e-308; shorter
  // lengths would come from squares that have lost digits.
  constexpr double kSmallestPlainLength = 1e-150;  // squares still normal
  double largest = 0.0;
  for (std::size_t i = 0; i < V::kDim; ++i) {
    // Checked before std::max, which would keep the old value when compared with NaN and so lose
    // it.
    if (!std::isfinite(vector[i])) return base::Err(non_finite_message(vector[i]));
    largest = std::max(largest, std::fabs(vector[i]));
  }
  if (largest == 0.0) {
    return base::Err(std::string("A vector of length zero cannot be written to a STEP file."));
  }
  double length = core::magnitude(vector);
  V direction = vector / length;
  // For (1e200, 1e200, 0) the plain length is infinite. Divided by its largest component the
  // vector is (1, 1, 0) with length 1.414…, which gives the true length 1.414…e200 and the
  // direction (0.707…, 0.707…, 0). The direction computed above is unusable in this case and is
  // replaced as well.
  if (!std::isfinite(length) || length < kSmallestPlainLength) {
    const V scaled = vector / largest;
    const double scaled_length = core::magnitude(scaled);
    length = largest * scaled_length;
    direction = scaled / scaled_length;
  }
  // Only a length beyond the largest double (components near it) is left.
  if (!std::isfinite(length)) return base::Err(non_finite_message(length));
  // The VECTOR takes id and its DIRECTION id + 1, so both are checked before id + 1 is formed.
  VANTOREL_STEP_TRY(check_entity_ids(id, 2));
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    text += '#' + std::to_string(id) + " = VECTOR('', #" + std::to_string(id + 1) + ", ";
    write_step_real(length, text);
    text += ");\n";
    return write_direction_of(direction, id + 1, text);
  });
}

// One check covers the whole block, so first_id + i cannot wrap inside the loop. When a later
// point is refused, the points already written are removed too; an empty span succeeds and writes
// nothing.
template <class P>
StepWriteResult write_points(std::span<const P> points, std::uint64_t first_id,
                             std::string& out) {
  VANTOREL_STEP_TRY(check_entity_ids(first_id, points.size()));
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    for (std::size_t i = 0; i < points.size(); ++i) {
      VANTOREL_STEP_TRY(write_cartesian_point(points[i], first_id + i, text));
    }
    return {};
  });
}

// Degrees, knot runs and the row numbering shared by both surface forms.
struct SurfaceHeader {
  std::size_t u_degree = 0;
  std::size_t v_degree = 0;
  // First and last id of each row of control points, both included.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rows;
  KnotRuns u_runs;
  KnotRuns v_runs;
};

// Reads the shape of the grid and the knots but no point values, so it serves polynomial and
// rational surfaces alike. Bad coordinates therefore show up only when the points are written.
template <class P>
base::Result<SurfaceHeader, std::string> surface_header(std::uint64_t first_id,
                                                        const geometry::BsplineSurface<P>& s) {
  using geometry::GeometryError;
  const auto& grid = s.control_points();
  // Must come first, because grid[0] is read below.
  if (grid.empty()) return base::Err(to_string(GeometryError::EmptyControlPoints()));
  for (const auto& row : grid) {
    if (row.size() != grid[0].size()) {
      return base::Err(to_string(GeometryError::IrregularControlPoints()));
    }
  }
  // The u direction runs over the rows and v along a row: 2 rows with 4 knots give u degree 1, and
  // 3 points per row with 6 knots give v degree 2.
  auto u_degree = step_text_detail::degree(s.u_knot_vec().len(), grid.size());
  if (!u_degree) return base::Err(u_degree.error());
  auto v_degree = step_text_detail::degree(s.v_knot_vec().len(), grid[0].size());
  if (!v_degree) return base::Err(v_degree.error());

  std::uint64_t points = 0;
  for (const auto& row : grid) points += row.size();
  // The extra one is the surface instance itself, so a grid of 2 by 3 points needs 7 ids.
  if (auto ids = check_entity_ids(first_id, points + 1); !ids) return base::Err(ids.error());
  auto u_runs = knot_runs(s.u_knot_vec());
  if (!u_runs) return base::Err(u_runs.error());
  auto v_runs = knot_runs(s.v_knot_vec());
  if (!v_runs) return base::Err(v_runs.error());

  SurfaceHeader header;
  header.u_degree = *u_degree;
  header.v_degree = *v_degree;
  header.u_runs = std::move(*u_runs);
  header.v_runs = std::move(*v_runs);
  // This numbering has to match the order in which the surface writers emit the points. With
  // first_id 20, two rows of three give (21, 23) and (24, 26).
  std::uint64_t next = first_id + 1;
  for (const auto& row : grid) {
    // An empty row gives the run (next, next − 1), written "()".
    header.rows.emplace_back(next, next + row.size() - 1);
    next += row.size();
  }
  return header;
}

// "<u mults>, <v mults>, <u knots>, <v knots>, .UNSPECIFIED."
StepWriteResult write_knot_part(const SurfaceHeader& h, std::string& out) {
  write_count_list(h.u_runs.multiplicities, out);
  out += ", ";
  write_count_list(h.v_runs.multiplicities, out);
  out += ", ";
  // This function has no rollback of its own; a refusal after the counts are written depends on
  // the caller's all_or_nothing.
  VANTOREL_STEP_TRY(write_real_list(h.u_runs.values, out));
  out += ", ";
  VANTOREL_STEP_TRY(write_real_list(h.v_runs.values, out));
  out += ", .UNSPECIFIED.";
  return {};
}

// "<u degree>, <v degree>, <rows>, .UNSPECIFIED., .U., .U., .U."
void write_surface_part(const SurfaceHeader& h, std::string& out) {
  out += std::to_string(h.u_degree) + ", " + std::to_string(h.v_degree) + ", ";
  write_id_range_rows(h.rows, out);
  out += ", .UNSPECIFIED., .U., .U., .U.";
}

}  // namespace

namespace step_text_detail {

// Too few knots are refused before the subtraction, which is unsigned and would wrap. One knot
// more than the count gives degree 0 and is accepted.
base::Result<std::size_t, std::string> degree(std::size_t knots, std::size_t count) {
  if (knots <= count) {
    return base::Err(to_string(geometry::GeometryError::TooShortKnotVector(knots, count)));
  }
  return knots - count - 1;
}

StepWriteResult write_checked_real(double x, std::string& out) {
  if (!std::isfinite(x)) return base::Err(non_finite_message(x));
  write_step_real(x, out);
  return {};
}

// Knots {0, 0, 0.5, 1, 1} give the values (0, 0.5, 1) and the multiplicities (2, 1, 2). Both lists
// keep the same length, and the multiplicities add up to the number of knots.
base::Result<KnotRuns, std::string> knot_runs(const geometry::KnotVec& knots) {
  KnotRuns runs;
  for (double k : knots) {
    if (!std::isfinite(k)) return base::Err(non_finite_message(k));
    if (!runs.values.empty() && runs.values.back() == k) {
      ++runs.multiplicities.back();
    } else {
      runs.values.push_back(k);
      runs.multiplicities.push_back(1);
    }
  }
  return runs;
}

// Compares with the largest id minus (count − 1), since first + count − 1 could itself wrap. A
// block of 2 from 2^64 − 2 just fits and a block of 3 does not. A count of 0 is tested first,
// which keeps count − 1 from wrapping.
StepWriteResult check_entity_ids(std::uint64_t first, std::uint64_t count) {
  if (count > 0 && first > std::numeric_limits<std::uint64_t>::max() - (count - 1)) {
    return base::Err("Entity ids from #" + std::to_string(first) + " on for " +
                     std::to_string(count) +
                     " instances pass the largest id a STEP file can number.");
  }
  return {};
}

}  // namespace step_text_detail

std::string step_real(double x) { return save::step_list_real_text(x); }

void write_step_real(double x, std::string& out) { out += step_real(x); }

// All reals are checked before the bracket is opened, so a refusal needs no rollback.
StepWriteResult write_real_list(std::span<const double> reals, std::string& out) {
  for (double x : reals) {
    if (!std::isfinite(x)) return base::Err(non_finite_message(x));
  }
  out += '(';
  for (std::size_t i = 0; i < reals.size(); ++i) {
    if (i > 0) out += ", ";
    write_step_real(reals[i], out);
  }
  out += ')';
  return {};
}

// An earlier row may already be written when a later one is refused, hence the rollback around the
// whole list.
StepWriteResult write_real_rows(std::span<const std::vector<double>> rows, std::string& out) {
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    text += '(';
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) text += ", ";
      VANTOREL_STEP_TRY(write_real_list(rows[i], text));
    }
    text += ')';
    return {};
  });
}

void write_count_list(std::span<const std::size_t> counts, std::string& out) {
  out += '(';
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(counts[i]);
  }
  out += ')';
}

void write_id_range(std::uint64_t first, std::uint64_t last, std::string& out) {
  write_id_step_range(first, last, 1, out);
}

void write_id_step_range(std::uint64_t first, std::uint64_t last, std::uint64_t step,
                         std::string& out) {
  // With a step of 0 the id would never advance and the unsigned test last - id < step could never
  // hold, so the loop would not end.
  if (step == 0) step = 1;
  out += '(';
  if (first <= last) {
    // Compared by the distance left, so that the last step cannot overflow.
    for (std::uint64_t id = first;; id += step) {
      if (id != first) out += ", ";
      out += '#';
      out += std::to_string(id);
      if (last - id < step) break;
    }
  }
  out += ')';
}

void write_id_range_rows(std::span<const std::pair<std::uint64_t, std::uint64_t>> runs,
                         std::string& out) {
  out += '(';
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) out += ", ";
    write_id_range(runs[i].first, runs[i].second, out);
  }
  out += ')';
}

StepWriteResult write_cartesian_point(const Point2& point, std::uint64_t id, std::string& out) {
  return write_point_instance("CARTESIAN_POINT", point, id, out);
}
StepWriteResult write_cartesian_point(const Point3& point, std::uint64_t id, std::string& out) {
  return write_point_instance("CARTESIAN_POINT", point, id, out);
}
StepWriteResult write_cartesian_points(std::span<const Point2> points, std::uint64_t first_id,
                                       std::string& out) {
  return write_points(points, first_id, out);
}
StepWriteResult write_cartesian_points(std::span<const Point3> points, std::uint64_t first_id,
                                       std::string& out) {
  return write_points(points, first_id, out);
}
StepWriteResult write_direction(const Vector2& direction, std::uint64_t id, std::string& out) {
  return write_direction_of(direction, id, out);
}
StepWriteResult write_direction(const Vector3& direction, std::uint64_t id, std::string& out) {
  return write_direction_of(direction, id, out);
}
StepWriteResult write_vector(const Vector2& vector, std::uint64_t id, std::string& out) {
  return write_vector_of(vector, id, out);
}
StepWriteResult write_vector(const Vector3& vector, std::uint64_t id, std::string& out) {
  return write_vector_of(vector, id, out);
}

StepWriteResult write_bspline_surface(std::uint64_t first_id,
                                      const geometry::BsplineSurface<Point3>& surface,
                                      std::string& out) {
  // Built outside all_or_nothing, since it appends nothing and can refuse a malformed surface
  // before any text exists.
  auto header = surface_header(first_id, surface);
  if (!header) return base::Err(header.error());
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    text += '#' + std::to_string(first_id) + " = B_SPLINE_SURFACE_WITH_KNOTS('', ";
    write_surface_part(*header, text);
    text += ", ";
    VANTOREL_STEP_TRY(write_knot_part(*header, text));
    text += ");\n";
    // Advances by the row length exactly as surface_header does, so the ids listed in the surface
    // and the ids of the points agree.
    std::uint64_t id = first_id + 1;
    for (const auto& row : surface.control_points()) {
      VANTOREL_STEP_TRY(write_cartesian_points(std::span<const Point3>(row), id, text));
      id += row.size();
    }
    return {};
  });
}

StepWriteResult write_rational_bspline_surface(std::uint64_t first_id,
                                               const geometry::NurbsSurface& surface,
                                               std::string& out) {
  auto header = surface_header(first_id, surface.non_rationalized());
  if (!header) return base::Err(header.error());
  std::vector<std::vector<double>> weights;
  std::vector<Point3> points;
  for (const auto& row : surface.control_points()) {
    std::vector<double>& row_weights = weights.emplace_back();
    for (const core::Vector4& h : row) {
      // Weights stay grouped by row for the nested list, while the points go into one flat list
      // because their ids run on across rows. The control point (1, 0, 0.5, 0.5) yields the weight
      // 0.5 and the point (2, 0, 1). A zero weight leaves a non-finite coordinate, which the point
      // writer refuses at the end, and the surface text goes with it.
      row_weights.push_back(h.w);
      points.push_back(core::to_point(h));
    }
  }
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    // The partial entities stand in alphabetical order, as ISO 10303-21 requires of a complex
    // instance; the underscore sorts after the letters, so BOUNDED_SURFACE precedes
    // B_SPLINE_SURFACE.
    text += '#' + std::to_string(first_id) + " = (\n    BOUNDED_SURFACE()\n    B_SPLINE_SURFACE(";
    write_surface_part(*header, text);
    text += ")\n    B_SPLINE_SURFACE_WITH_KNOTS(";
    VANTOREL_STEP_TRY(write_knot_part(*header, text));
    text += ")\n    GEOMETRIC_REPRESENTATION_ITEM()\n    RATIONAL_B_SPLINE_SURFACE(";
    VANTOREL_STEP_TRY(write_real_rows(weights, text));
    text += ")\n    REPRESENTATION_ITEM('')\n    SURFACE()\n);\n";
    return write_cartesian_points(points, first_id + 1, text);
  });
}

}  // namespace vantorel::kernel::io
