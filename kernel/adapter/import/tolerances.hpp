#pragma once
// The tolerances of the import floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// The meshing tolerance, in model units, of the mesh each imported STEP
// body carries.
inline constexpr double kMeshTolerance = 0.05;

}  // namespace vantorel::kernel::adapter
