#pragma once
// Mass properties of an open assembly: every body of every visible
// component, measured in its own frame (exactly when the kernel can, else
// from its display mesh) and moved to where the assembly places it, with
// the material that applies to that body of that component.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/check/measure/mass_report.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Entries "<component>/<body>"; a body id selects one entry or, naming a
// component, all its bodies. "no body '<body>' in assembly '<model>'"
// (not_found) when it selects nothing, "the assembly has no components"
// (bad_request) when there is nothing to measure.
base::Result<check::MassPropertiesReport, operation::OpError> assembly_mass_properties(
    const ModelStore& store, const OpenAssembly& assembly, const std::string& model_id,
    const std::optional<std::string>& body_id);

}  // namespace vantorel::core::document
