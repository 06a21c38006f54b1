#pragma once
// The measure entry: one entity, or the relation between two, of the open
// models. Exact where both entities come from the kernel's exact model,
// approximate (and saying so) where a display tessellation is involved.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/check/measure/measurement.hpp"
#include "core/document/store/entity_resolution.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// `model_id` is the request's model, the default for entities that name
// none. Resolution errors come back unchanged; a crash after resolution is
// "measurement crashed: <text>" (panic). Changes nothing.
base::Result<check::Measurement, operation::OpError> measure(const ModelStore& store, const std::string& model_id,
                                                             const EntityRef& a, const std::optional<EntityRef>& b);

}  // namespace vantorel::core::document
