/*
 * Checks the solver against small systems with known answers, against the residual of a 3×3
 * system, and against itself, since a recorded elimination must reproduce the augmented solve in
 * every bit. That last comparison takes its matrices from collocation_matrix on clamped cubic
 * knots, so both parts of the interface meet there. The matrix rows and the error for an excessive
 * degree are then tested on their own.
 */
#include "kernel/geometry/collocation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

using Rows = std::vector<std::vector<double>>;

TEST(GaussianElimination, SolvesWithoutRowExchanges) {
  struct Case {
    Rows rows;
    std::size_t n;
    std::optional<std::vector<double>> solution;
  };
  const Case cases[] = {
      {{{2, 1, 3}, {1, 3, 5}}, 2, std::vector<double>{0.8, 1.4}},
      {{{4, 2}}, 1, std::vector<double>{0.5}},
      // Needs a row exchange: the zero pivot is skipped and stays on the diagonal.
      {{{0, 1, 1}, {1, 0, 2}}, 2, std::nullopt},
      {{{2, 1}, {1, 3}}, 2, std::nullopt},
      // Rows shorter than the first are refused, never read past their end.
      {{{2, 1, 3}, {1, 3}}, 2, std::nullopt},
      {{{2, 1, 3}}, 2, std::nullopt},
      {{}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // The solver uses up its rows and the cases are const, so it gets a copy.
    Rows rows = c.rows;
    const std::optional<std::vector<double>> x = gaussian_elimination(rows, c.n);
    ASSERT_EQ(x.has_value(), c.solution.has_value());
    if (!x) continue;
    ASSERT_EQ(x->size(), c.solution->size());
    for (std::size_t i = 0; i < x->size(); ++i) EXPECT_NEAR((*x)[i], (*c.solution)[i], 1e-15);
  }
}

TEST(GaussianElimination, ClearsAboveAndBelowTheDiagonal) {
  // Both passes have work here. Clearing column 0 turns the last row into (0, −4, 1), filling an
  // entry that was zero, and clearing column 1 turns it into (0, 0, 13); the 2 and the 3 above the
  // diagonal remain for the backward pass.
  const Rows system = {{1, 2, 0, 7}, {0, 1, 3, 8}, {2, 0, 1, 9}};
  Rows rows = system;
  const std::optional<std::vector<double>> x = gaussian_elimination(rows, 3);
  ASSERT_TRUE(x.has_value());
  for (const std::vector<double>& row : system)
    EXPECT_NEAR(row[0] * (*x)[0] + row[1] * (*x)[1] + row[2] * (*x)[2], row[3], 1e-12);
}

// One recorded elimination solves every right-hand side exactly as the
// augmented elimination does, bit for bit: cubic collocation systems with
// even and uneven parameters, and a dense one whose skipped zero pivot
// leaves a zero on the diagonal (no solution either way).
TEST(RecordedElimination, SolvesEachRightHandSideAsTheAugmentedEliminationDoes) {
  // Four copies of each end parameter surround the averages of three neighbouring parameters. For
  // 17 parameters that is 4 + 13 + 4 = 21 knots, hence 21 − 3 − 1 = 17 cubic basis functions and a
  // square matrix.
  const auto averaged = [](const std::vector<double>& t) {
    std::vector<double> knots(4, t.front());
    for (std::size_t i = 1; i + 3 < t.size(); ++i) knots.push_back((t[i] + t[i + 1] + t[i + 2]) / 3);
    knots.insert(knots.end(), 4, t.back());
    return knots;
  };
  std::vector<double> even, uneven;
  for (int i = 0; i <= 16; ++i) {
    even.push_back(i / 16.0);
    // Runs from −1 to 2, with the parameters crowded towards −1 by the power.
    uneven.push_back(std::pow(i / 16.0, 1.7) * 3 - 1);
  }
  for (const std::vector<double>& t : {even, uneven}) {
    const Rows matrix = collocation_matrix(KnotVec::from_vec(averaged(t)), 3, t).value();
    const std::optional<RecordedElimination> recorded = RecordedElimination::record(matrix, t.size());
    ASSERT_TRUE(recorded.has_value());
    // Only the right-hand sides depend on k; the single recorded elimination serves all four
    // rounds.
    for (int k = 0; k < 4; ++k) {
      std::vector<double> rhs;
      std::vector<core::Point3> points;
      for (std::size_t i = 0; i < t.size(); ++i) {
        const double x = std::sin(3.0 * t[i] + k) * (1 + k * t[i]);
        rhs.push_back(x);
        points.emplace_back(x, -2 * x + t[i], std::exp(t[i] * k));
      }
      std::vector<std::vector<double>> by_coordinate(3);
      for (std::size_t c = 0; c < 3; ++c) {
        // Each coordinate needs a fresh copy of the matrix, because the augmented solve takes one
        // right-hand side and consumes its rows.
        Rows augmented = matrix;
        for (std::size_t i = 0; i < t.size(); ++i) augmented[i].push_back(points[i][c]);
        by_coordinate[c] = gaussian_elimination(augmented, t.size()).value();
      }
      Rows augmented = matrix;
      for (std::size_t i = 0; i < t.size(); ++i) augmented[i].push_back(rhs[i]);
      const std::vector<double> expected = gaussian_elimination(augmented, t.size()).value();
      recorded->solve(std::span<double>(rhs));
      recorded->solve(std::span<core::Point3>(points));
      for (std::size_t i = 0; i < t.size(); ++i) {
        // Comparing bytes is stricter than ==, which would accept 0 for −0.
        EXPECT_EQ(std::memcmp(&rhs[i], &expected[i], sizeof(double)), 0) << i;
        for (std::size_t c = 0; c < 3; ++c)
          EXPECT_EQ(std::memcmp(&points[i][c], &by_coordinate[c][i], sizeof(double)), 0) << i;
      }
    }
  }
  // In the first system the zero pivot is skipped and stays on the diagonal; in the second the
  // short row is refused before any elimination.
  EXPECT_FALSE(RecordedElimination::record({{0, 1}, {1, 0}}, 2).has_value());
  EXPECT_FALSE(RecordedElimination::record({{1, 2}, {3}}, 2).has_value());
}

TEST(CollocationMatrix, RowsAreDenseBasisValues) {
  const std::vector<double> params = {0, 0.5, 1};
  const auto rows = collocation_matrix(KnotVec::bezier_knots(2), 2, params);
  // At 0.5 the quadratic values are 0.25, 2·0.5·0.5 = 0.5 and 0.25, all exact in binary, so plain
  // equality is enough.
  EXPECT_EQ(rows.value(), (Rows{{1, 0, 0}, {0.25, 0.5, 0.25}, {0, 0, 1}}));
  // Two knots are too few for degree 2, so the first parameter already fails and its error becomes
  // the whole result.
  EXPECT_EQ(collocation_matrix(KnotVec::from_vec({0, 1}), 2, params).error(),
            GeometryError::TooLargeDegree(2, 2));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
