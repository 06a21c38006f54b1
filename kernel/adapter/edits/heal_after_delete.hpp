#pragma once
// The second way of deleting faces: faces that cannot go by dropping whole
// boundary loops (fillet and chamfer strips, the band between two closed
// edges) go by extending the faces on either side until they meet.
//
// Terms, for a removed face w walked as its face sees it:
//   D           the set of removed faces
//   neighbour   of an edge of w: the first other face using the edge
//   rails       two edges of w whose neighbours u ≠ v stay and are extended
//               until they meet; the new edge there replaces w
//   end edges   the other two edges of a four-sided strip; each collapses to
//               a point (its two vertices merge)
//   enclosed    a face of D none of whose edges has a neighbour outside D;
//               all its vertices merge into one
// A four-sided strip offers two ways of choosing its rails (edges 0 and 2,
// or 1 and 3); when both qualify the better is tried first and the other
// when the rebuild refuses it.
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Face numbers as the incidence gives them.
using FaceIndexSet = std::unordered_set<std::uint32_t>;

// One way of removing a face. Edges are taken as the face walks them.
struct BlendStripCandidate {
  topology::Edge rail_a;
  topology::Edge rail_b;
  std::vector<topology::Edge> end_edges;  // empty for a band between two closed edges
};

struct StripScore {
  // Both rails and every end edge are smooth.
  bool all_smooth = false;
  // The two rails' lengths, each measured along 9 points of its curve.
  double rail_length = 0.0;
};

StripScore strip_candidate_score(const EdgeFaceIncidence& incidence,
                                 const std::vector<EdgeClass>& classes,
                                 const BlendStripCandidate& candidate);

// The body with the faces of `removed` deleted and their neighbours
// extended, or the refusal: "face <w> is not a blend strip or a feature face
// (<L> loop(s), <E> edge(s)); select fillets/chamfers (4-sided strips), or
// every face of a hole, boss or pocket" (kind Invalid) for the first face
// that has no way of going, else the rebuild's error of the last way tried.
// `model_size` is the body's diagonal. The input shells are not changed.
// The faces of `points` (within `removed`) close up into one point as an
// enclosed face does, though they reach out to a face that stays: a corner
// patch between rounds that go, met by a face at an edge that shrinks to
// the corner once the rounds are gone.
KernelResult<api::ShapeHandle> heal_after_delete(std::span<const topology::Shell> shells,
                                                 const EdgeFaceIncidence& incidence,
                                                 const FaceIndexSet& removed, double model_size,
                                                 const FaceIndexSet& points = {});

}  // namespace vantorel::kernel::adapter
