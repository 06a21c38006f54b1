/*
 * Finds an open assembly by id and builds its bill of materials from the document's components and
 * the component states of the latest regeneration, passing a failed lookup straight back.
 */
#include "core/document/store/assembly_bom.hpp"

#include <mutex>
#include <shared_mutex>

namespace vantorel::core::document {

base::Result<assembly::BillOfMaterials, operation::OpError> assembly_bom(const ModelStore& store,
                                                                        const std::string& model_id,
                                                                        std::optional<double> density,
                                                                        assembly::BomStructure structure) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(std::move(found).error());
  // Declared before the lock, so the lock is released while this pointer still keeps the assembly
  // and its mutex alive.
  const std::shared_ptr<OpenAssembly> open = std::move(found).value();
  std::shared_lock lock(open->state_lock);
  const std::vector<assembly::regen::ComponentState> none;
  // Binds without copying the states; the empty list stands in when no result exists yet.
  const auto& entries = open->result ? open->result->components : none;
  return assembly::bill_of_materials(open->document.components, entries, density, structure);
}

}  // namespace vantorel::core::document
