// The 3 × 3 case of the column Gram–Schmidt in qdu_impl.hpp.
#include "kernel/geometry/matrix3_qdu.hpp"

#include "kernel/geometry/qdu_impl.hpp"

namespace vantorel::kernel::geometry {

std::optional<QduDecomposition3> decompose_qdu(const core::Matrix3& m) {
  return qdu_detail::decompose<QduDecomposition3>(m);
}

}  // namespace vantorel::kernel::geometry
