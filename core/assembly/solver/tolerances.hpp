#pragma once
// Tolerances and limits of the mate solver. L is the problem's length scale
// (mm, the assembly's size): every tolerance on a residual row is relative
// to it, because rows are millimetres and L-scaled direction differences.
#include <cstddef>

namespace vantorel::core::assembly::solver {

// Rotation vectors shorter than this (radians) use the first-order rotation
// I + [w]×: α this small is below the rounding of cos α near 1, so Rodrigues
// would only divide by a vanishing α.
inline constexpr double kFirstOrderRotation = 1e-14;

// Lengths at or below this are taken as no direction when a unit vector is
// built (unit vectors have 1, rounding of unit inputs is near 1e-16).
inline constexpr double kNoDirection = 1e-12;

// Finite-difference step of the Jacobian, × L: small against any motion a
// mate asks for, large against the rounding of coordinates of size L.
inline constexpr double kDifferenceStep = 1e-6;

// A damped run has converged when every counted row is within this × L:
// tighter than acceptance, so that a run stops early only when exact.
inline constexpr double kConvergedResidual = 1e-10;

// A solve holds when every counted row is within this × L (a micrometre on
// an assembly a metre across).
inline constexpr double kSatisfiedResidual = 1e-6;

// Damping: the first λ is this × the largest diagonal entry D of JᵀJ, the
// smallest λ this × D, the largest this × D; accepted steps shrink λ by the
// factor, rejected tries grow it by the other.
inline constexpr double kFirstDamping = 1e-8;
inline constexpr double kMinDamping = 1e-12;
inline constexpr double kMaxDamping = 1e20;
inline constexpr double kDampingShrink = 0.2;
inline constexpr double kDampingGrowth = 10.0;
// D below this (all-zero Jacobian) is taken as this, so λ stays positive.
inline constexpr double kMinDiagonal = 1e-300;

// A run stops after this many Jacobians, and one iteration after this many
// rejected tries.
inline constexpr int kMaxIterations = 200;
inline constexpr int kMaxTries = 40;

// Stagnation: an accepted step that gains at most this share of the cost.
inline constexpr double kStagnation = 1e-15;

// Restarts pull toward the start placements with hold targets of this
// weight: enough to keep a turned component near its start, small against
// the mates' rows.
inline constexpr double kHoldWeight = 0.001;

// Drags: the strict run's weight, and the weaker pull of the run that goes
// as far as the mates permit before the mates are polished again.
inline constexpr double kDragWeight = 1.0;
inline constexpr double kSoftDragWeight = 0.05;

// The conflict search: at most this many cycles of this many candidates.
inline constexpr int kConflictCycles = 8;
inline constexpr std::size_t kConflictCandidates = 24;

// Redundancy: Jacobian rows at or below this length are numerically zero;
// a row left with at most this length after orthogonalisation (of unit
// rows) adds nothing new.
inline constexpr double kZeroRow = 1e-12;
inline constexpr double kIndependentRow = 1e-6;

// A motion of one component is free in a damped step when its block of JᵀJ
// has at most this × D (the largest diagonal entry) along it: finite
// differences of rows that do not feel the motion are rounding, near 1e-10
// of a row's scale, so their squares lie near 1e-20; any row that does feel
// it, even the restarts' weak pull (1e-6), lies far above.
inline constexpr double kFreeDirection = 1e-12;
// Such a motion is tried over this × L (a tenth of a millimetre on an
// assembly of 100 mm): far enough for a row held at second order to move
// by 1e-7·L, well above the rounding of rows that never feel it.
inline constexpr double kFreeProbe = 1e-3;

// Jacobi eigenvalues of the 6×6 free-motion matrices: at most this many
// sweeps, stop when the off-diagonal squares sum below the first number,
// skip entries below the second; an eigenvalue above the last counts as a
// free motion (eigenvalues are 0 or 1 up to rounding).
inline constexpr int kJacobiSweeps = 50;
inline constexpr double kJacobiOffDiagonal = 1e-22;
inline constexpr double kJacobiSkip = 1e-300;
inline constexpr double kFreeMotion = 0.001;

// Mate values: a distance below this (mm) is a coincidence (three rows in
// place of one length row, whose derivative vanishes at 0); a sine of the
// angle below this means parallel or anti-parallel directions.
inline constexpr double kZeroDistance = 1e-9;
inline constexpr double kZeroSine = 1e-9;

// Angles about an axis u are measured against a direction p ⟂ u built
// from X, or from Y when |u.x| reaches this (u nearly along X would leave
// u × X too short to normalise well).
inline constexpr double kHelperAxisSwitch = 0.9;

// A rack travel per pinion revolution at or below this (mm) is no travel.
inline constexpr double kMinRackTravel = 1e-9;

// Cam normals: a triangle cross product at or below this length has no
// normal and takes +Z.
inline constexpr double kDegenerateTriangle = 1e-12;

// A triangle whose cross product is at most this long has no plane to drop
// a foot on (near points then measure to its sides): only exact degeneracy,
// since mesh triangles of any real size are far above it.
inline constexpr double kFlatTriangle = 1e-300;

}  // namespace vantorel::core::assembly::solver
