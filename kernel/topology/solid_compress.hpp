#pragma once
// The index-table form of a whole solid: one CompressedShell per shell (see
// compressed_shell.hpp for the numbering by first use and the deep copies)
// and the solid's stable-id allocator and attribute tables. Compression only reads the solid; it
// hands out no ids and cannot fail.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

struct StableIdAllocator {
  std::uint64_t next = 1;  // the next stable id the solid hands out
  friend bool operator==(const StableIdAllocator&, const StableIdAllocator&) = default;
};

struct CompressedSolid {
  std::vector<CompressedShell> boundaries;  // in the solid's shell order
  // Always present in a record made by compress_solid; a body text written
  // before allocators existed may lack it.
  std::optional<StableIdAllocator> id_allocator;
  // Present only when some table has an entry.
  OptionalAttributes attributes{};

  // New topology, shell by shell in order (CompressedShell::to_shell); the
  // first shell that fails decides the error. The solid takes the record's
  // next id (1 without an allocator) and attributes (empty without), and is
  // neither validated nor reoriented.
  base::Result<Solid, TopologyError> to_solid() &&;
};

CompressedSolid compress_solid(const Solid& solid);

}  // namespace vantorel::kernel::topology
