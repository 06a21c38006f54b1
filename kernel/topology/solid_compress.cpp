#include "kernel/topology/solid_compress.hpp"

namespace vantorel::kernel::topology {

CompressedSolid compress_solid(const Solid& solid) {
  CompressedSolid out;
  out.boundaries.reserve(solid.boundaries().size());
  for (const Shell& shell : solid.boundaries()) out.boundaries.push_back(compress_shell(shell.faces));
  out.id_allocator = StableIdAllocator{solid.id_allocator()};
  return out;
}

}  // namespace vantorel::kernel::topology
