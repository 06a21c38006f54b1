#pragma once
// Limits of the distance search, each with what it is relative to.
#include <cstddef>

namespace vantorel::core::check {

// Primitives per hierarchy leaf: a few exact pair tests beat another level
// of box tests.
inline constexpr std::size_t kLeafPrimitives = 4;
// Ranges up to this size are ordered by insertion sort.
inline constexpr std::size_t kInsertionSortLimit = 20;
// Squared lengths at or below this (mm², far below any modelled length) are
// degenerate directions.
inline constexpr double kDegenerateSquared = 1e-300;
// Segments count as parallel when the determinant is at most this fraction
// of the product of their squared lengths.
inline constexpr double kParallelFraction = 1e-18;
// A plane crossing counts as inside a triangle up to this fraction of the
// squared normal length, so crossings on a shared edge are not missed.
inline constexpr double kInsideTriangleSlack = 1e-14;

}  // namespace vantorel::core::check
