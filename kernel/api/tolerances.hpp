#pragma once
// The tolerances of the geometry helpers the kernel interface owns (skins,
// sweeps, lofts). Lengths are model units (mm).
namespace vantorel::kernel::api {

// A closed sweep must bring its frame back to the start within this share of
// the path's scale, per entry of the transform.
inline constexpr double kClosedSweepShare = 1e-6;

// A helical sweep refuses a profile that comes nearer its axis than this
// share of the helix radius.
inline constexpr double kAxisClearanceShare = 1e-6;

// A biarc fits a piece of a loop when within this share of the loop's length,
// and never less than the absolute floor (model units).
inline constexpr double kBiarcFitShare = 1e-6;
inline constexpr double kMinBiarcFit = 1e-7;

// A piece spanning less than this fraction of its loop is not split further.
inline constexpr double kShortestPiece = 1e-6;

}  // namespace vantorel::kernel::api
