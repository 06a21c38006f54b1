#pragma once
// The ends of an edge use in an index-table shell: a use walks its edge from
// the front vertex to the back one when its orientation is true, the other
// way round otherwise.
#include <cstddef>

#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

inline std::size_t start_of(const topology::CompressedShell& s, topology::CompressedEdgeIndex u) {
  const auto& v = s.edges[u.index].vertices;
  return u.orientation ? v.first : v.second;
}
inline std::size_t end_of(const topology::CompressedShell& s, topology::CompressedEdgeIndex u) {
  const auto& v = s.edges[u.index].vertices;
  return u.orientation ? v.second : v.first;
}

}  // namespace vantorel::kernel::healing
