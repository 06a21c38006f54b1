#pragma once
// Bringing the section curves of a skin to one degree and one knot vector,
// so that their control points can be paired column by column. Curves are
// homogeneous B-splines (x·w, y·w, z·w, w); all four coordinates are treated
// alike and weights are never divided out. Every knot vector is mapped onto
// [0, 1] first; knots within 1e-6 count as one knot, and a knot within
// 1e-12 of 1 is the end of the range.
//
// Degrees are raised with geometry::raise_degree (a chain of raised Bézier
// pieces, no knot removal). A degenerate knot range (1e-6 or shorter) or a
// knot index running past a vector while merging is a fault of the caller
// and stops the operation; curves built by the section builders always
// span [0, 1].
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/geometry_error.hpp"

namespace vantorel::kernel::adapter::loft {

using SectionCurve = geometry::BsplineCurve<core::Vector4>;

// The knot vector mapped onto [0, 1]: k·(1/d) − first/d with d the range.
void normalize_knots(SectionCurve& curve);

// Normalises both knot vectors and inserts knots into each until both carry
// the union of their knots, each value with the larger of its two
// multiplicities; shapes unchanged. Knots that agree within 1e-6 are kept
// as each curve has them; both curves must have the same degree.
void synchronize_knots(SectionCurve& a, SectionCurve& b);

// In place: every curve raised to the highest degree of the list, its knots
// mapped onto [0, 1], then merged with every other curve's, so that all
// curves have the same degree and knot count and knot i of each lies within
// 1e-6 of knot i of the first. EmptyControlPoints for an empty list (which
// is left as it is); a single curve is only normalised.
geometry::GeometryResult<void> make_curves_compatible(std::vector<SectionCurve>& curves);

}  // namespace vantorel::kernel::adapter::loft
