#pragma once
// The boundary of a neighbouring face rewritten for its blends: blended
// edges replaced by the blend's contact edge on that face, trimmed edges by
// their replacements, dropped edges left out. Consecutive items need not
// meet; the construction closes the gaps from the old ends kept here.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

struct RebuiltEdge {
  Edge edge;         // as the face runs it
  Vertex old_start;  // the old edge's ends as the face ran it
  Vertex old_end;
};

// Some boundary edge of the face is blended, replaced or dropped.
bool face_touches_blends(const Face& face,
                         const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge,
                         const std::unordered_map<EdgeId, Edge>& replaced_edges,
                         const std::unordered_set<EdgeId>& dropped_edges);

// One item per kept edge of the wire (stored order, own flags) of face f.
std::vector<RebuiltEdge> rebuilt_boundary_edges(const Wire& wire, std::uint64_t f,
                                                const BlendTables& tables);

}  // namespace vantorel::kernel::adapter::blend
