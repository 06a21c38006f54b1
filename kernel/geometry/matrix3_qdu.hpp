#pragma once
// The 3 × 3 form of the placement decomposition M = q·d·u (Gram–Schmidt on
// the columns c0, c1, c2 in order): the placements of conics in a parameter
// plane are Matrix3s, and their divisions carry a tolerance across them.
#include <optional>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

struct QduDecomposition3 {
  core::Matrix3 q;  // orthonormal columns
  core::Matrix3 d;  // diagonal: the orthogonalised column lengths
  core::Matrix3 u;  // unit upper triangular
};

// Nothing when a squared orthogonalised column length is ≤ 0 (a NaN length
// is not ≤ 0: such a matrix decomposes into NaN entries).
std::optional<QduDecomposition3> decompose_qdu(const core::Matrix3& m);

}  // namespace vantorel::kernel::geometry
