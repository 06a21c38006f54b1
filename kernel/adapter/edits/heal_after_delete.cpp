/*
 * Deletes faces from shells and closes the gaps by merging vertices and pairing up the edges on
 * either side of a strip. Each removed face first gets a plan: collapse to a point, or close as a
 * strip in one or two possible ways. The plans are then turned into one edit per affected shell
 * and handed to the rebuild. If a strip can be read two ways, a failed rebuild is followed by a
 * second with the alternatives. A face that fits no plan stops the whole operation before anything
 * is rebuilt.
 */
#include "kernel/adapter/edits/heal_after_delete.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/edits/face_edit_rebuild.hpp"

namespace vantorel::kernel::adapter {

namespace {

constexpr std::string_view kRebuildLabel = "delete";
// Rail lengths are sums of chords over this many segments, so a curved rail measures slightly
// short. They serve to rank two readings of a strip, not as exact lengths.
constexpr std::size_t kRailSegments = 8;

using EdgeLoops = std::vector<std::vector<topology::Edge>>;

// When `candidates` is present it holds at least one entry, because plan_face returns an error
// instead of an empty list. edits_for_variant relies on this when it computes size() - 1.
struct DeletedFacePlan {
  std::uint32_t face = 0;
  // None for a face enclosed by removed faces; else one or two ways, the
  // preferred one first.
  std::optional<std::vector<BlendStripCandidate>> candidates;
};

// Holds references only, so the incidence, classes and both sets must outlive it. Faces in
// `points` collapse to a point even where they border faces that stay.
struct PlanInputs {
  const EdgeFaceIncidence& incidence;
  const std::vector<EdgeClass>& classes;
  const FaceIndexSet& removed;
  const FaceIndexSet& points;
};

// Keeps the walking order within each loop, which strip_candidates needs: in a loop of four,
// opposite sides are two positions apart.
EdgeLoops walked_loops(const topology::Face& face) {
  EdgeLoops loops;
  for (topology::WireEdgeIter<topology::Curve> iter : face.boundary_iters()) {
    loops.emplace_back();
    while (std::optional<topology::Edge> e = iter.next()) loops.back().push_back(std::move(*e));
  }
  return loops;
}

// The first face other than `face` that uses the edge.
std::optional<std::uint32_t> neighbour_of(const EdgeFaceIncidence& incidence,
                                          const topology::Edge& edge, std::uint32_t face) {
  // None covers two cases: an edge the incidence does not know, and an edge that no other face
  // uses.
  const std::optional<std::uint32_t> index = incidence.index_of(edge);
  if (!index) return std::nullopt;
  for (std::uint32_t f : incidence.edge_faces[*index])
    if (f != face) return f;
  return std::nullopt;
}

// Tangent rails (a fillet) or sharp rails of one convexity (a chamfer);
// never one of each.
bool rails_match(const PlanInputs& in, const topology::Edge& a, const topology::Edge& b) {
  const bool smooth_a = edge_is_smooth(in.incidence, in.classes, a);
  const bool smooth_b = edge_is_smooth(in.incidence, in.classes, b);
  if (smooth_a && smooth_b) return true;
  if (smooth_a != smooth_b) return false;
  const std::uint8_t convexity = edge_convexity(in.incidence, in.classes, a);
  // Two unclassified edges would compare equal, so that value has to be ruled out before the
  // convexities are compared.
  return convexity != kNotClassified &&
         convexity == edge_convexity(in.incidence, in.classes, b);
}

// Both rails lead to distinct faces that stay.
bool rails_usable(const PlanInputs& in, std::uint32_t w, const topology::Edge& a,
                  const topology::Edge& b, std::optional<std::uint32_t> u,
                  std::optional<std::uint32_t> v) {
  if (!u || !v || *u == w || *v == w) return false;
  if (in.removed.contains(*u) || in.removed.contains(*v)) return false;
  // Closing a strip joins two different faces along two different edges, so one face on both
  // sides, or one edge serving as both rails, is refused.
  if (*u == *v || a.id() == b.id()) return false;
  return rails_match(in, a, b);
}

std::vector<BlendStripCandidate> strip_candidates(const PlanInputs& in, std::uint32_t w,
                                                  const std::vector<topology::Edge>& loop) {
  std::vector<BlendStripCandidate> accepted;
  // The loop must have four edges. Position 0 takes sides 0 and 2 as rails with ends 1 and 3;
  // position 1 takes sides 1 and 3 with ends 2 and 0.
  for (std::size_t pos = 0; pos < 2; ++pos) {
    BlendStripCandidate c{loop[pos], loop[pos + 2], {loop[pos + 1], loop[(pos + 3) % 4]}};
    const std::optional<std::uint32_t> u = neighbour_of(in.incidence, c.rail_a, w);
    const std::optional<std::uint32_t> v = neighbour_of(in.incidence, c.rail_b, w);
    if (!rails_usable(in, w, c.rail_a, c.rail_b, u, v)) continue;
    // An end edge may not lead back to a rail's face unless that face goes
    // too: the strip would then wrap round its own neighbour.
    const bool ends_clear = std::all_of(c.end_edges.begin(), c.end_edges.end(), [&](auto& e) {
      // Both `u` and `v` hold values here, since rails_usable refuses an empty one. An end edge
      // with no neighbour passes.
      const std::optional<std::uint32_t> n = neighbour_of(in.incidence, e, w);
      return !n || in.removed.contains(*n) || (*n != *u && *n != *v);
    });
    if (ends_clear) accepted.push_back(std::move(c));
  }
  if (accepted.size() == 2) {
    const StripScore first = strip_candidate_score(in.incidence, in.classes, accepted[0]);
    const StripScore second = strip_candidate_score(in.incidence, in.classes, accepted[1]);
    // A reading that is smooth all round wins; otherwise the longer rails do. With equal
    // smoothness and rail lengths of 2 and 10, the second reading moves to the front. A full tie
    // keeps the loop order.
    const bool second_first = (second.all_smooth && !first.all_smooth) ||
                              (second.all_smooth == first.all_smooth &&
                               first.rail_length < second.rail_length);
    if (second_first) std::swap(accepted[0], accepted[1]);
  }
  return accepted;
}

KernelError not_a_strip(std::uint32_t w, std::size_t loops, std::size_t edges) {
  std::string message = "face " + std::to_string(w) + " is not a blend strip or a feature face (" +
                        std::to_string(loops) + " loop(s), " + std::to_string(edges) +
                        " edge(s)); select fillets/chamfers (4-sided strips), or every face of "
                        "a hole, boss or pocket";
  return KernelError::invalid(std::move(message));
}

base::Result<DeletedFacePlan, KernelError> plan_face(const PlanInputs& in, std::uint32_t w) {
  const EdgeLoops loops = walked_loops(in.incidence.faces.at(w));
  DeletedFacePlan plan{w, std::nullopt};
  bool reaches_out = false;
  std::size_t edge_count = 0;
  for (const auto& loop : loops) {
    edge_count += loop.size();
    for (const topology::Edge& e : loop) {
      const std::optional<std::uint32_t> n = neighbour_of(in.incidence, e, w);
      // One edge shared with a face that stays is enough. Edges without a neighbour do not count.
      reaches_out = reaches_out || (n && !in.removed.contains(*n));
    }
  }
  // A plan without candidates means collapse to a point. This comes before the strip tests, so an
  // enclosed face may have any number of loops and edges.
  if (!reaches_out || in.points.contains(w)) return plan;
  std::vector<BlendStripCandidate> accepted;
  if (loops.size() == 1 && edge_count == 4) {
    accepted = strip_candidates(in, w, loops[0]);
  } else if (loops.size() == 2 && loops[0].size() == 1 && loops[1].size() == 1) {
    // Two loops of one closed edge each form a ring-shaped strip, such as a fillet round a
    // circular rim. The loops are the rails and there are no end edges to collapse.
    BlendStripCandidate c{loops[0][0], loops[1][0], {}};
    if (rails_usable(in, w, c.rail_a, c.rail_b, neighbour_of(in.incidence, c.rail_a, w),
                     neighbour_of(in.incidence, c.rail_b, w)))
      accepted.push_back(std::move(c));
  }
  if (accepted.empty()) return base::Err(not_a_strip(w, loops.size(), edge_count));
  plan.candidates = std::move(accepted);
  return plan;
}

// The start vertex of every edge of the face as it is walked, all loops in
// turn: merging each with the next makes the whole face one point.
std::vector<topology::Vertex> walked_start_vertices(const topology::Face& face) {
  std::vector<topology::Vertex> starts;
  face.for_each_walked_edge([&](const topology::Edge& e) { starts.push_back(e.front()); });
  return starts;
}

ShellEdits edits_for_variant(std::span<const topology::Shell> shells,
                             const EdgeFaceIncidence& incidence,
                             const std::vector<DeletedFacePlan>& plans, std::size_t variant) {
  ShellEdits edits;
  for (const DeletedFacePlan& plan : plans) {
    // Face numbers run across all shells, while an edit marks faces by their position within one
    // shell.
    const auto [shell, local] = incidence.face_locations.at(plan.face);
    auto [it, created] = edits.try_emplace(static_cast<std::size_t>(shell));
    // The removal flags are sized when a shell is first met; later faces of that shell add to the
    // same edit.
    if (created) it->second = ShellEdit::for_faces(shells[shell].faces.size());
    ShellEdit& edit = it->second;
    edit.removed.at(local) = true;
    if (plan.candidates) {
      const auto& candidates = *plan.candidates;
      // A face with a single reading uses it in both passes: for variant 1 and one candidate,
      // min(1, 0) = 0.
      const BlendStripCandidate& c = candidates[std::min(variant, candidates.size() - 1)];
      // Merging the two ends of an end edge shrinks it to a point, so the rails meet there.
      for (const topology::Edge& e : c.end_edges) edit.merge_vertices.emplace_back(e.front(), e.back());
      edit.rail_pairs.push_back(
          RailPair{c.rail_a, c.rail_b, c.rail_a.orientation() != c.rail_b.orientation()});
    } else {
      const std::vector<topology::Vertex> starts =
          walked_start_vertices(incidence.faces[plan.face]);
      // Starts A, B, C, D give the merges A-B, B-C and C-D, which chain all four together. Writing
      // the bound as k + 1 keeps an empty list from wrapping the unsigned size.
      for (std::size_t k = 0; k + 1 < starts.size(); ++k)
        edit.merge_vertices.emplace_back(starts[k], starts[k + 1]);
    }
  }
  return edits;
}

double polyline_length(const std::vector<core::Point3>& points) {
  double length = 0.0;
  // Fewer than two points give a length of zero.
  for (std::size_t k = 0; k + 1 < points.size(); ++k)
    length += core::magnitude(points[k + 1] - points[k]);
  return length;
}

}  // namespace

StripScore strip_candidate_score(const EdgeFaceIncidence& incidence,
                                 const std::vector<EdgeClass>& classes,
                                 const BlendStripCandidate& candidate) {
  StripScore score;
  score.all_smooth = edge_is_smooth(incidence, classes, candidate.rail_a) &&
                     edge_is_smooth(incidence, classes, candidate.rail_b);
  for (const topology::Edge& e : candidate.end_edges) {
    if (!incidence.index_of(e)) break;
    score.all_smooth = score.all_smooth && edge_is_smooth(incidence, classes, e);
  }
  score.rail_length = polyline_length(sample_edge_points(candidate.rail_a, kRailSegments)) +
                      polyline_length(sample_edge_points(candidate.rail_b, kRailSegments));
  return score;
}

KernelResult<api::ShapeHandle> heal_after_delete(std::span<const topology::Shell> shells,
                                                 const EdgeFaceIncidence& incidence,
                                                 const FaceIndexSet& removed, double model_size,
                                                 const FaceIndexSet& points) {
  const std::vector<EdgeClass> classes = classify_edges(incidence);
  std::vector<std::uint32_t> order(removed.begin(), removed.end());
  // Sorting makes the order of merges and rail pairs, and the face named in an error, independent
  // of how the set iterates.
  std::sort(order.begin(), order.end());
  const PlanInputs inputs{incidence, classes, removed, points};
  std::vector<DeletedFacePlan> plans;
  plans.reserve(order.size());
  for (std::uint32_t w : order) {
    base::Result<DeletedFacePlan, KernelError> plan = plan_face(inputs, w);
    // The first face without a plan ends the call, so a selection is never deleted in part.
    if (!plan.has_value()) return base::Err(std::move(plan.error()));
    plans.push_back(std::move(plan.value()));
  }
  const bool two_ways = std::any_of(plans.begin(), plans.end(), [](const DeletedFacePlan& p) {
    return p.candidates && p.candidates->size() == 2;
  });
  // The second pass switches every two-way strip at once instead of trying mixtures: three such
  // strips give two rebuilds, not eight.
  const std::size_t variants = two_ways ? 2 : 1;
  std::optional<KernelError> last;
  for (std::size_t k = 0; k < variants; ++k) {
    KernelResult<api::ShapeHandle> body =
        rebuild_edited_shells(shells, incidence.face_locations,
                              edits_for_variant(shells, incidence, plans, k), model_size,
                              kRebuildLabel);
    // The first successful body is returned, so the preferred readings win whenever they rebuild.
    if (body.has_value()) return body;
    last = std::move(body.error());
  }
  // `last` is set by now, because at least one pass runs and each failure stores its error. After
  // two failures the caller sees the second one's error.
  return base::Err(std::move(*last));
}

}  // namespace vantorel::kernel::adapter
