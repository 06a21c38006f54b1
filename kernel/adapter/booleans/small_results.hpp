#pragma once
// Results too small for the crossing search to hold. Where a boolean's
// crossing curve has no closed form it stays a curve searched point by point
// on both surfaces, which the search holds to 1e-6 mm whatever the body's
// size: a ball of radius 0.001 bored by a cylinder of radius 0.0005 came out
// valid but 1e-5 to 1.2e-4 of its volume low. A result whose vertices lie
// within kSmallResultSize (the box's diagonal) and that keeps such a curve
// is measured at its own
// size and kSmallResultScale times larger; where the two volumes part by
// more than kSmallResultAgreement of it, the curves are not held and the
// boolean is refused:
//   "boolean <label>: the result is <d> mm across, too small for its curved
//   crossings to be held exactly (they are held to 1e-6 mm); results from
//   0.01 mm across are"
#include <optional>
#include <string_view>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"

namespace vantorel::kernel::adapter {

inline constexpr double kSmallResultSize = 0.01;
inline constexpr double kSmallResultScale = 1000.0;
inline constexpr double kSmallResultAgreement = 1e-9;

// The refusal above, or none.
std::optional<KernelError> small_result_refusal(const api::ShapeHandle& result,
                                                std::string_view label);

}  // namespace vantorel::kernel::adapter
