#include "core/sketch/solver/sparse_rank.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::sketch {
namespace {

// A row from dense coefficients, scaled to unit norm.
RankRow unit_row(std::vector<double> coefficients) {
  double n = 0.0;
  for (double c : coefficients) n += c * c;
  RankRow row;
  for (std::size_t i = 0; i < coefficients.size(); ++i)
    if (coefficients[i] != 0.0) row.emplace_back(i, coefficients[i] / std::sqrt(n));
  return row;
}

TEST(SparseRankTest, NamesTheLatestRowOfEachDependencyAndTheDeterminedColumns) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::vector<bool> dependent;
    std::vector<bool> determined;
  };
  const Case cases[] = {
      {"independent", {{1, 0, 0}, {0, 1, 1}}, {false, false}, {true, false, false}},
      {"repeated row", {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {false, false, true}, {true, true, false}},
      // Every pair spans the third; only the last depends on those before it.
      {"sum before its parts", {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, {false, false, true},
       {true, true, false}},
      // A closed loop of differences leaves the common shift free.
      {"loop of differences", {{1, -1, 0}, {0, 1, -1}, {-1, 0, 1}}, {false, false, true},
       {false, false, false}},
      {"loop pinned at the end", {{1, -1, 0}, {0, 1, -1}, {-1, 0, 1}, {0, 0, 1}},
       {false, false, true, false}, {true, true, true}},
      // All independent, the loop opened by a pin: every unknown follows.
      {"chain of differences pinned", {{1, -1, 0}, {0, 1, -1}, {0, 0, 1}}, {false, false, false},
       {true, true, true}},
      // Remainders of 1e-5 and 3e-8 of a unit row: the first still counts,
      // the second lies below the independence test (and, squared, near the
      // rounding of the rows' overlaps).
      {"nearly parallel, independent", {{1, 0, 0}, {1, 1e-5, 0}}, {false, false}, {true, true, false}},
      {"nearly parallel, dependent", {{1, 0, 0}, {1, 3e-8, 0}}, {false, true}, {true, false, false}},
      {"two dependencies", {{1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}},
       {false, false, true, false, true}, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<RankRow> rows;
    for (const auto& r : c.rows) rows.push_back(unit_row(r));
    const RankProfile p = sparse_rank_profile(rows, c.determined.size());
    EXPECT_EQ(p.dependent, c.dependent) << c.name;
    EXPECT_EQ(p.determined, c.determined) << c.name;
    std::size_t dependent = 0;
    for (bool d : c.dependent) dependent += d;
    EXPECT_EQ(p.rank, c.rows.size() - dependent) << c.name;
  }
}

TEST(SparseRankTest, ManyDependenciesStillKeepTheRankAndNameOneRowPerDependency) {
  // 100 copies of x0 = const and one x1 row: 99 dependent rows, beyond the
  // ordered re-pick; any 99 of the copies will do.
  std::vector<RankRow> rows(100, unit_row({1, 0}));
  rows.push_back(unit_row({0, 1}));
  const RankProfile p = sparse_rank_profile(rows, 2);
  EXPECT_EQ(p.rank, 2u);
  std::size_t dependent = 0;
  for (bool d : p.dependent) dependent += d;
  EXPECT_EQ(dependent, 99u);
  EXPECT_FALSE(p.dependent.back());
  EXPECT_EQ(p.determined, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace vantorel::core::sketch
