#pragma once
// The batching with the proxy builder given, so that tests can make one stop.
#include <functional>

#include "kernel/adapter/queries/batches.hpp"

namespace vantorel::kernel::adapter {

using ProxyBuilder = std::function<std::optional<SeparationProxy>(
    const topology::Solid*, const std::optional<CancelToken>&)>;

api::BodyGroups batch_with(std::span<const ShapeHandle> bodies, const ProxyBuilder& build);

}  // namespace vantorel::kernel::adapter
