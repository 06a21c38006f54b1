#pragma once
// The machinery that approximates the offset of a curved surface by a bicubic
// B-spline surface: the knot lines where the base surface (the surface before
// the offset) is only C¹ and those where its normal jumps (creases), the
// sample parameters of each direction, the tensor-product interpolation of a
// grid of exact offset points, the deviation of a fit from the exact offset
// between the samples, and the refinement of the samples where it strays.
// Everything runs on the calling thread and keeps no state between calls.
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {

// The samples of one parameter direction, increasing, from the low to the
// high end of the working range. A break marks an interior sample at a C¹
// knot of the base surface, where the fit may bend; the ends never break.
struct SampleList {
  std::vector<double> parameters;
  std::vector<bool> breaks;

  friend bool operator==(const SampleList&, const SampleList&) = default;
};

enum class ParameterDirection { U, V };

// The interior distinct knots (runs within 1e-6 as one, the run's last knot)
// at which a B-spline of this degree is at most C¹: multiplicity + 1 ≥ degree.
std::vector<double> low_continuity_knots(const geometry::KnotVec& knots, std::size_t degree);

// The knots of `knots` (one direction's low-continuity knots, in order) across
// which the unit normal turns: the normals at t ∓ step (du for u, dv for v) at
// nine evenly spaced positions of the other direction's range disagree (dot
// product below 0.9999999999) at some position where both are defined.
std::vector<double> crease_knots(const geometry::Surface& surface, std::span<const double> knots,
                                 ParameterDirection direction,
                                 std::pair<double, double> other_range, double du, double dv);

// The samples of [a, b]: segments cut at the knots that lie clear of the ends
// and of each other (by (b − a)·1e-6), one segment cut into 8 pieces, more
// segments into 4 each; the break flag on each interior segment end.
SampleList initial_offset_samples(double a, double b, std::span<const double> knots);

// One direction's cubic interpolation: its knot vector and the LU factors of
// its collocation matrix (row order, n × n, unit lower part below the
// diagonal; `permutation[i]` the original row now at i).
struct InterpolationBasis {
  geometry::KnotVec knots;
  std::vector<double> lu;
  std::vector<std::size_t> permutation;
  std::size_t n = 0;
};

// The interpolation in a given spline space: the basis of `degree` on
// `knots` collocated at `samples`, one per basis function; the same texts as
// below.
base::Result<InterpolationBasis, std::string> spline_interpolation_basis(
    geometry::KnotVec knots, std::size_t degree, std::span<const double> samples);

// Cubic knots averaged over three samples inside each segment, a triple knot
// at every break (C⁰ there), four end knots; "offset fit: <text>" when the
// basis cannot be evaluated, "offset fit: singular interpolation matrix" for a
// pivot below kBasisPivotFloor.
base::Result<InterpolationBasis, std::string> cubic_interpolation_basis(const SampleList& samples);

// The n control points whose curve passes through the n points at the samples.
std::vector<core::Point3> solve_interpolation(const InterpolationBasis& basis,
                                              std::span<const core::Point3> points);

// The bicubic surface through grid[i][j] at (u_i, v_j): the u systems column
// by column, then the v systems row by row. Errors: the basis texts, then the
// B-spline surface check's GeometryError text.
base::Result<geometry::BsplineSurface<core::Point3>, std::string> fit_offset_surface(
    const SampleList& u, const SampleList& v, const std::vector<std::vector<core::Point3>>& grid);

// What the deviation of a fit is measured against, with the running maximum
// and the exact offset point where it was found.
struct DeviationContext {
  const geometry::Surface& base;
  double sign;      // +1 when the face's outward normal is the surface normal
  double distance;  // along −sign·N
  const geometry::BsplineSurface<core::Point3>& fit;
  const SampleList& u;
  const SampleList& v;
  std::span<const double> u_creases;
  std::span<const double> v_creases;
  double du;
  double dv;
  double max_deviation = 0.0;
  core::Point3 worst;
};

// The distance of the fit from the exact offset S − sign·distance·N at (u, v),
// only along N in a cell next to a crease; 0 where N is undefined. A value
// above the running maximum replaces it and records the exact point.
double offset_deviation(DeviationContext& context, double u, double v);

// The intervals to refine after one fit.
struct IntervalFlags {
  std::vector<bool> u;
  std::vector<bool> v;
};

// The three deviation passes of one iteration (a cancellation checkpoint
// before each interval of each pass): a u interval whose midpoints stray by
// more than half the tolerance over the v samples, the same for v, then
// both intervals of a cell whose centre strays by more than the tolerance
// when neither is flagged yet.
IntervalFlags deviation_interval_flags(DeviationContext& context, double fit_tolerance);

// Inserts the midpoint of each flagged interval (the widest ones first when
// the 257-sample cap allows fewer); false when nothing was added.
bool refine_samples(SampleList& samples, const std::vector<bool>& flagged);

}  // namespace vantorel::kernel::adapter
