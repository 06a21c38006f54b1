#pragma once
// The tolerances of the import floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// The meshing tolerance, in model units, of the mesh each imported STEP
// body carries.
inline constexpr double kMeshTolerance = 0.05;

// An imported edge's curve needs no trimming when its ends lie on its
// vertices within this share of their distance from the origin (plus one):
// a tenth of kRelativeLength, about the rounding of a file's coordinates.
inline constexpr double kVertexOnCurveShare = 1e-7;
// A vertex farther than this share from its nearest curve point is not on
// the curve, and the curve is kept as it is rather than trimmed to it: ten
// times kRelativeLength, as trimming to a point that far would move the
// edge itself.
inline constexpr double kVertexReachShare = 1e-5;
// The nearest-point search on a curve has settled when a Newton step moves
// the parameter by at most this share of its magnitude (at least one): a few
// roundings of a double.
inline constexpr double kSettledParameterShare = 1e-15;

}  // namespace vantorel::kernel::adapter
