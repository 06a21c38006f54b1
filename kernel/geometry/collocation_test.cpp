#include "kernel/geometry/collocation.hpp"

#include <gtest/gtest.h>

#include <optional>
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
    Rows rows = c.rows;
    const std::optional<std::vector<double>> x = gaussian_elimination(rows, c.n);
    ASSERT_EQ(x.has_value(), c.solution.has_value());
    if (!x) continue;
    ASSERT_EQ(x->size(), c.solution->size());
    for (std::size_t i = 0; i < x->size(); ++i) EXPECT_NEAR((*x)[i], (*c.solution)[i], 1e-15);
  }
}

TEST(GaussianElimination, ClearsAboveAndBelowTheDiagonal) {
  const Rows system = {{1, 2, 0, 7}, {0, 1, 3, 8}, {2, 0, 1, 9}};
  Rows rows = system;
  const std::optional<std::vector<double>> x = gaussian_elimination(rows, 3);
  ASSERT_TRUE(x.has_value());
  for (const std::vector<double>& row : system)
    EXPECT_NEAR(row[0] * (*x)[0] + row[1] * (*x)[1] + row[2] * (*x)[2], row[3], 1e-12);
}

TEST(CollocationMatrix, RowsAreDenseBasisValues) {
  const std::vector<double> params = {0, 0.5, 1};
  const auto rows = collocation_matrix(KnotVec::bezier_knots(2), 2, params);
  EXPECT_EQ(rows.value(), (Rows{{1, 0, 0}, {0.25, 0.5, 0.25}, {0, 0, 1}}));
  EXPECT_EQ(collocation_matrix(KnotVec::from_vec({0, 1}), 2, params).error(),
            GeometryError::TooLargeDegree(2, 2));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
