#pragma once
// The damped least-squares (Levenberg–Marquardt) iteration of the mate
// solver and its restarts.
//
// Notation: r the residual rows, cost = Σ r², J the Jacobian, A = JᵀJ,
// g = Jᵀr, λ the damping; each try solves (A + λ·I)·δ = −g by Cholesky,
// takes out of δ every motion of one component that no counted row feels
// (A's block of that component is numerically zero along it and a finite
// move changes no row), and takes the step δ when it lowers the cost. A run converges when every
// counted row is within 1e-10·L, and is satisfied when every counted row is
// within 1e-6·L; with a drag and `strict` off the drag rows are not counted
// and the run only ends by stagnation, by the iteration limit or when no
// try improves.
//
// Between damped runs the thread's cancel token is polled: a cancelled
// operation unwinds with kernel::Cancelled.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/assembly/solver/mate_problem.hpp"

namespace vantorel::core::assembly::solver {

SolveOutcome levenberg_marquardt(const MateProblem& problem, const std::vector<Pose>& start,
                                 const ActiveMask& mask, const DragTerm& drag, bool strict);

// A run from `start`; when it is not satisfied, up to three restarts from
// the start turned by fixed small rotations, each pulled gently toward the
// start placements and then polished without the pull.
SolveOutcome solve_with_restarts(const MateProblem& problem, const std::vector<Pose>& start,
                                 const ActiveMask& mask);

// Solves (A + λ·I)·x = b for the symmetric n×n matrix A (row-major) by
// Cholesky factorisation; none when a pivot is not positive and finite.
std::optional<std::vector<double>> solve_damped(const std::vector<double>& a, std::size_t n, double lambda,
                                                const std::vector<double>& b);

}  // namespace vantorel::core::assembly::solver
