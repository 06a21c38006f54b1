#pragma once
// The frame every adapter operation on bodies runs in, in this order:
//   1. admission: each body handle becomes the exact solid it holds, or the
//      first refusal is the answer (kernel/adapter/bodies/kernel_shape.hpp);
//   2. the operation's own input checks, before any geometric work;
//   3. the work, on the calling thread, under the guard (guard.hpp), which
//      asks whether the operation was cancelled before it looks at what
//      the work produced or how it unwound.
// Operations that serve mesh-only bodies answer those before they enter
// the frame. An operation this kernel does not have yet answers with
// unsupported_operation.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"

namespace vantorel::kernel::adapter {

// "<label>: not supported by this kernel yet", no advice, kind Unsupported.
KernelError unsupported_operation(std::string_view label);

// Input checks that find nothing to refuse.
inline std::optional<KernelError> no_refusal() { return std::nullopt; }

// `check()` gives the refusal of the operation's arguments or none;
// `work(solids)` runs on the admitted solids, in the order of `bodies`.
template <class Work, class Arg>
using FramedAnswer = typename guard_detail::AsKernelResult<
    std::remove_cvref_t<std::invoke_result_t<Work&, const Arg&>>>::type;

template <std::size_t N, class Check, class Work>
auto framed_on_solids(std::string_view label, const std::array<const ShapeHandle*, N>& bodies,
                      Check&& check, Work&& work)
    -> FramedAnswer<Work, std::array<const topology::Solid*, N>> {
  std::array<const topology::Solid*, N> solids{};
  for (std::size_t k = 0; k < N; ++k) {
    auto solid = solid_from_shape(*bodies[k]);
    if (!solid.has_value()) return base::Err(std::move(solid.error()));
    solids[k] = solid.value();
  }
  if (std::optional<KernelError> refusal = check()) return base::Err(std::move(*refusal));
  return guarded(label, [&] { return work(solids); });
}

// The same for one body; `work(solid)`.
template <class Check, class Work>
auto framed_on_solid(std::string_view label, const ShapeHandle& body, Check&& check, Work&& work)
    -> FramedAnswer<Work, topology::Solid> {
  return framed_on_solids<1>(label, {&body}, std::forward<Check>(check),
                             [&](const std::array<const topology::Solid*, 1>& solids) {
                               return work(*solids[0]);
                             });
}

}  // namespace vantorel::kernel::adapter
