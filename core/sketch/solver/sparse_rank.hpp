#pragma once
// The rank judgement of a large cluster: which of its Jacobian rows depend
// on earlier rows and which unknowns the rows determine, without the dense
// orthonormal basis whose size grows with the square of the cluster.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vantorel::core::sketch {

// One row: (column, partial) pairs with distinct columns, of unit norm.
using RankRow = std::vector<std::pair<std::size_t, double>>;

struct RankProfile {
  std::size_t rank = 0;
  std::vector<bool> dependent;   // per row
  std::vector<bool> determined;  // per column
};

// A row is dependent when it lies in the span of the rows before it (its
// remainder below kIndependenceNorm), as a Gram–Schmidt pass in row order
// would find; when more than kOrderedDependencyLimit rows are dependent, a
// set of that size whose removal keeps the rank is named instead. A column
// is determined when its unit vector's squared projection on the row space
// exceeds kDeterminedProjection.
RankProfile sparse_rank_profile(std::span<const RankRow> rows, std::size_t columns);

// The same judgement from the factor of the rows' overlaps alone; none when
// a row is too close to the independence test for it to settle, or when
// more than kOrderedDependencyLimit rows depend on others.
std::optional<RankProfile> gram_rank_profile(std::span<const RankRow> rows, std::size_t columns);

}  // namespace vantorel::core::sketch
