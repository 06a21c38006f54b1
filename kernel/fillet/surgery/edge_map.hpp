#pragma once
// The record of edges a chain fillet has replaced, faces rebuilt through it,
// and the cut of a seam edge where a fillet's contact line ends on it.
//
// The fillet never edits shared topology in place: a shortened or replaced
// edge is entered in an EdgeMap under the identity of the edge it stands
// for, oriented as that edge was when entered, and faces are rebuilt with
// the current version of every edge. An edge and its inverse share one
// entry; asking with the inverse gives the replacement inverted.
#include <unordered_map>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

class EdgeMap {
 public:
  // Creates or overwrites the entry of `replaced`; `orientation` is the flag
  // the replaced edge had, `replacement` is oriented like it.
  void insert(EdgeId replaced, bool orientation, Edge replacement);
  // The current version of the edge: its replacement, inverted when asked
  // with the other orientation; the edge itself without an entry.
  Edge current_edge(const Edge& edge) const;
  bool empty() const noexcept { return entries_.empty(); }

 private:
  struct Entry {
    bool orientation;
    Edge replacement;
  };
  std::unordered_map<EdgeId, Entry> entries_;
};

// The face with every edge of every wire replaced by its current version,
// in stored order, a new surface handle holding a copy of the surface,
// stable id 0 and the face's flag.
Face rebuild_face_with_edge_map(const Face& face, const EdgeMap& map);

// Cuts the seam edge (its current version) at the point nearest to
// `contact` and enters the part away from `end` (the vertex where the
// chain ends on the seam) as the seam's current version. The new vertex on
// the seam is returned. Fails with FilletError::GeometryFailed "project
// contact point onto seam" when the contact point has no nearest parameter,
// or "cut seam edge at contact point" when the new vertex cannot be placed
// on the stored curve at least 1e-6 inside its range; the map is then
// unchanged, and with MT_FILLET_DEBUG in the environment the second failure
// writes one line "debug cut_seam: ..." to standard error.
base::Result<Vertex, FilletError> cut_seam_edge_at_contact(const Edge& seam, const Vertex& end,
                                                           const Point3& contact, EdgeMap& map);

}  // namespace vantorel::kernel::fillet
