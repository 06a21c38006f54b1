/*
 * Turns a solid into index tables and back one shell at a time, so an edge or vertex shared by two
 * shells comes back as two separate ones.
 */
#include "kernel/topology/solid_compress.hpp"

#include <utility>

namespace vantorel::kernel::topology {

CompressedSolid compress_solid(const Solid& solid) {
  CompressedSolid out;
  out.boundaries.reserve(solid.boundaries().size());
  for (const Shell& shell : solid.boundaries()) out.boundaries.push_back(compress_shell(shell.faces));
  out.id_allocator = StableIdAllocator{solid.id_allocator()};
  if (!solid.attributes().empty()) out.attributes = solid.attributes();
  return out;
}

base::Result<Solid, TopologyError> CompressedSolid::to_solid() && {
  std::vector<Shell> shells;
  shells.reserve(boundaries.size());
  for (CompressedShell& record : boundaries) {
    // Each record is consumed as its shell is built. A failure returns at once, dropping the
    // shells already made and leaving the records up to this one spent.
    auto shell = std::move(record).to_shell();
    if (!shell) return base::Err(shell.error());
    shells.push_back(std::move(shell).value());
  }
  boundaries.clear();
  Solid solid = Solid::new_unchecked(std::move(shells));
  solid.set_id_allocator(id_allocator ? id_allocator->next : 1);
  if (attributes) solid.set_attributes(std::move(*attributes));
  return solid;
}

}  // namespace vantorel::kernel::topology
