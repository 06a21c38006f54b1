#pragma once
// The body a feature acts on, and the kernel's errors as the sentences a
// feature reports. Plane references on faces need both as much as the
// feature evaluators do.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

// The index into `bodies` of the body a feature acts on: the one named by
// `target`, else the last exact body (the last body when none is exact).
// `label` is the caller's word for the operation ("fillet", "a face plane",
// operation "cut").
base::Result<std::size_t, std::string> resolve_target_body(const RegenContext& context,
                                                           const std::optional<std::string>& target,
                                                           std::string_view label);

// The message, then " (<hint>)" when the error carries one.
std::string kernel_error_text(const kernel::api::KernelError& error);

}  // namespace vantorel::core::regen
