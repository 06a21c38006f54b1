#pragma once
// Ripple places on a face's curvature grid: every row (curvature along the
// row) and then every column is read as a line, split at knot lines and at
// samples that do not count; a run of at least five values that swings up
// and down four times or more by more than h = max(tol, 0.1 · its largest
// |value|) gives one place, at its middle recorded extremum.
#include <optional>
#include <vector>

#include "core/check/surface/spec.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::core::check {

inline constexpr std::size_t kMaxFacePlaces = 16;

struct LineEntry {
  double value;
  Point3 point;
};

// One run's place, appended when the list has room and no place lies within
// `spacing` of it.
void detect_ripple(const std::vector<LineEntry>& line, double tolerance, double spacing, std::vector<Point3>& places);

// Walks rows then columns of an R × C grid (u outer); callers walk only
// grids of at least 3 × 3.
void find_ripples(const kernel::api::FaceAnalysis& face, double tolerance, double spacing,
                  std::vector<Point3>& places);

// A grid sample that counts: present, finite principal curvatures, and a
// parametrisation that does not degenerate there.
bool sample_counts(const kernel::api::GridCurvature& g);
bool curvature_point_counts(const kernel::api::CurvatureSample& s);

}  // namespace vantorel::core::check
