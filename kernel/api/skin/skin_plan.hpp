#pragma once
// What a loft, sweep, drafted extrusion or boundary surface hands to the
// skinning: stations of loops placed by their transforms, where smooth
// stretches break, the stations' positions along the skin, and whether the
// skin closes. Also the cubic Hermite spline that parametrises sections and
// guides.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/skin/segments.hpp"

namespace vantorel::kernel::api::skin {

// A stretch of a sweep that carries its first section along a circular arc
// of the path, from the arc's start (at angle 0 of `arc`) through its whole
// angle: turning with it about the arc's axis (the stretch is the section
// revolved, a surface of revolution per segment), or moved parallel to
// itself (each segment's curve translated along the arc, exactly a rational
// surface). Its end station is that section so carried.
struct SkinArcStretch {
  ArcFrame arc;
  bool turning = true;
};

// The outer loop first, then the holes. `transform` is row-major:
// R00 R01 R02 t0, R10 R11 R12 t1, R20 R21 R22 t2, 0 0 0 1; a loop point p is
// placed at R·p + t. The skinning reads it in this order. `along_arc`, on a
// break station, says how the stretch from the previous break arrives here;
// the stations between the two then only sample it.
struct SkinStation {
  std::vector<Loop> loops;
  std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::optional<SkinArcStretch> along_arc;
};

struct SkinPlan {
  std::vector<SkinStation> stations;
  std::vector<bool> breaks;    // one per station: ends one smooth stretch
  std::vector<double> params;  // one per station, increasing
  bool closed = false;         // the last station joins back to the first
};

// At least two stations with a break and a position each, every station with
// the loop structure of the first, breaks at both ends, increasing positions.
base::Result<void, std::string> check_skin_plan(const SkinPlan& plan);

// A cubic Hermite interpolant through (xs[i], ys[i]) with slopes[i]; xs
// ascending, at least two points.
struct SectionSpline {
  std::vector<double> xs, ys, slopes;
};

// Slopes and second derivatives of the cubic spline through the points:
// natural ends unless an end slope is given. Fewer than two points or
// mismatched lists are a caller's fault and stop the operation.
std::pair<std::vector<double>, std::vector<double>> interpolate_section_values(
    const std::vector<double>& xs, const std::vector<double>& ys,
    std::optional<double> start_slope = std::nullopt,
    std::optional<double> end_slope = std::nullopt);

// (value, derivative) at x clamped into the abscissae; descending or NaN
// ends stop the operation.
std::pair<double, double> evaluate_section_spline(const SectionSpline& spline, double x);

}  // namespace vantorel::kernel::api::skin
