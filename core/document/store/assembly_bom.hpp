#pragma once
// The bill of materials of an open assembly, built under the assembly's
// read lock so that the document and its latest regeneration belong
// together; edits of that assembly wait until it is built.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// The errors of ModelStore::find_assembly, unchanged; once found it cannot
// fail. An assembly that never regenerated has no rows.
base::Result<assembly::BillOfMaterials, operation::OpError> assembly_bom(
    const ModelStore& store, const std::string& model_id, std::optional<double> density,
    assembly::BomStructure structure);

}  // namespace vantorel::core::document
