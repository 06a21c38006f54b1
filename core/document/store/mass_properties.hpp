#pragma once
// Mass properties of an open part, assembly or imported model, or of one of its
// bodies: exact bodies through the kernel, imported models from their
// display meshes. Densities come from the bodies' materials only.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/check/measure/mass_report.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Parts are measured from the result current when the call starts, without
// a lock held while the kernel works. An imported model gives one entry for
// all its selected meshes ("all", or the body id), without a material; a
// mesh that does not decode is left out.
base::Result<check::MassPropertiesReport, operation::OpError> mass_properties(
    const ModelStore& store, const std::string& model_id, const std::optional<std::string>& body_id);

}  // namespace vantorel::core::document
