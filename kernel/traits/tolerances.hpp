#pragma once
// The tolerances of curve and surface division.
namespace vantorel::kernel::traits {

// The smallest chord tolerance a division accepts (model units): the point
// tolerance of the geometry, which no finer division could honour.
inline constexpr double kMinDivisionTolerance = 1e-6;

// A knot within this of a division's end parameter is that end (parameter
// units): the knot tolerance of the geometry.
inline constexpr double kEndKnotTolerance = 1e-6;

}  // namespace vantorel::kernel::traits
