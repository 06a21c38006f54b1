#pragma once
// Tolerances and limits of the sketch solver, each with its derivation.
#include <cstddef>

namespace vantorel::core::sketch {

// Partial-derivative slots of a Dual, so the most inputs one equation takes;
// the largest equation (curvature between two spline ends) has exactly 12.
inline constexpr std::size_t kMaxEquationInputs = 12;

// A length's derivative 0.5/r is taken only above this: far below any
// sketch feature size (mm), and well above the point where 0.5/r overflows.
inline constexpr double kLengthDerivativeFloor = 1e-150;
// A quotient is formed only over a magnitude above this: its reciprocal
// stays finite (1/1e-300 = 1e300 < DBL_MAX).
inline constexpr double kDivisionFloor = 1e-300;

// The solver's single tolerance is the sketch scale (a length >= 1 mm)
// times this: nine digits below the sketch's size, well above the rounding
// noise of residuals built from a dozen operations on that size.
inline constexpr double kToleranceFactor = 1e-9;
// Two curve ends are a joint when they are this many scales apart: coarse
// enough for geometry as saved (digits lost in the text form), fine enough
// never to join distinct ends of a real sketch.
inline constexpr double kJointFactor = 1e-7;

// Damped least squares, per cluster.
inline constexpr int kIterationCap = 200;       // Jacobian builds
inline constexpr int kAttemptCap = 40;          // damped solves per iteration
inline constexpr double kDiagonalFloor = 1e-300;  // D = max(max diag A, floor)
inline constexpr double kInitialDamping = 1e-8;   // λ = D × this at the start
inline constexpr double kDampingFloor = 1e-10;    // λ_min = D × this
inline constexpr double kDampingCeiling = 1e20;   // λ_max = D × this; beyond: stall
inline constexpr double kDampingIncrease = 10.0;
inline constexpr double kDampingDecrease = 0.2;

// Clusters up to this many unknowns are solved with dense m × m matrices
// (512 KiB at the bound), larger ones with a sparse Cholesky factor of the
// normal matrix: each equation couples at most kMaxEquationInputs unknowns,
// so A has at most 144 entries per equation and a sketch's fill stays a few
// entries per unknown.
inline constexpr std::size_t kDenseClusterUnknowns = 256;
// The largest cluster solved at all; beyond it a sketch from outside is
// refused. Even a factor filled in completely (m²/2 entries of 12 bytes)
// stays within 1.5 GiB.
inline constexpr std::size_t kMaxClusterUnknowns = 16384;

// Diagnosis.
inline constexpr double kZeroRowNorm = 1e-12;        // a row below it is dependent
inline constexpr double kIndependenceNorm = 1e-7;    // residual norm after Gram–Schmidt
inline constexpr double kDeterminedProjection = 0.999999;  // squared projection on row space
inline constexpr std::size_t kConflictTrialLimit = 32;
// Clusters up to this many unknowns are judged by dense Gram–Schmidt over
// the rows in their order (basis ≤ 1024 × 1024 doubles, 8 MiB); larger ones
// by a sparse QR of the rows.
inline constexpr std::size_t kDenseDiagnosisUnknowns = 1024;
// Above this many unknowns (the solve's own dense bound) a cluster is first
// judged by the factor of its rows' overlaps, which grows with the rows
// where the dense pass over a ring's rows grows with their square.
inline constexpr std::size_t kGramDiagnosisUnknowns = kDenseClusterUnknowns;
// A sparse QR names the dependent rows in its own column order; when at most
// this many rows depend on others, their left null space (that many dense
// vectors of one entry per row) re-picks them as the dense judgement would,
// each the latest row of a dependency.
inline constexpr std::size_t kOrderedDependencyLimit = 64;
// A large cluster's rows are taken as independent without the QR when every
// pivot of the LDLᵀ of their overlaps J·Jᵀ (a squared remainder norm) is at
// least this: (1000 × kIndependenceNorm)², three digits clear of the QR's own
// test, so rounding in the squared system cannot turn a dependent row into
// an independent one.
inline constexpr double kWellPosedGramPivot = 1e-8;
// A Gram pivot below this in magnitude is the square of a remainder below
// kIndependenceNorm: its row depends on the rows before it. Pivots between
// this and kWellPosedGramPivot are left to the QR.
inline constexpr double kDependentGramPivot = kIndependenceNorm * kIndependenceNorm;
// J·Jᵀ is formed only up to this many entries (48 MiB of values and
// indices); one unknown shared by thousands of rows goes to the QR instead.
inline constexpr std::size_t kGramEntryLimit = std::size_t{1} << 22;

// Drag: the stiffness of a pinned variable, and the floors of the arc and
// circle drags (a radius never collapses to 0, a ray never divides by 0).
inline constexpr double kPinnedWeight = 0.01;
inline constexpr double kDragMinRadius = 1e-6;
inline constexpr double kDragMinRay = 1e-12;

}  // namespace vantorel::core::sketch
