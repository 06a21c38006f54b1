/*
 * Checks a selection without touching the shell, then works through groups of edges that rewrite
 * the shell's faces one group after another. Before the first change it records each edge's last
 * position and its curve, because filleting one group can take the ids of later edges out of the
 * face map. Each group therefore resolves its edges again against the current faces, by id first
 * and by recorded curve second, and goes to the single-edge or the chain routine. A copy of the
 * faces from the group's start lets a failed edge-by-edge retry undo its work.
 */
#include "kernel/fillet/entry/fillet_entry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/checked.hpp"
#include "base/env.hpp"
#include "base/trace.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/chain/chain_driver.hpp"
#include "kernel/fillet/entry/edge_grouping.hpp"
#include "kernel/fillet/entry/length_check.hpp"
#include "kernel/fillet/selection/selection_queries.hpp"
#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/fillet/surgery/single_edge_fillet.hpp"

namespace vantorel::kernel::fillet {

namespace {

using Outcome = base::Result<void, FilletError>;

Outcome refuse(FilletError error) { return base::Err(std::move(error)); }

// Without the variable the id list is never built, though the caller has already paid for the text
// in `rest`.
void trace(const std::vector<EdgeId>& group, const std::string& rest) {
  if (!base::env_present("MT_FILLET_DEBUG")) return;
  std::string list = "[";
  for (std::size_t i = 0; i < group.size(); ++i)
    list += (i ? ", " : "") + edge_id_text(group[i]);
  base::trace_line("debug fillet chain " + list + "]: " + rest);
}

// Swaps only the radius, so per-edge radii can be handed on as one constant for a lone edge or in
// a chain's own order.
FilletParams with_radius(const FilletParams& params, RadiusSpec radius) {
  return FilletParams{params.profile, std::move(radius), params.section_count};
}

// ---- phase A: the selection

Outcome check_faces_per_edge(std::span<const EdgeId> edges, const EdgeFaceMap& map) {
  for (const EdgeId e : edges) {
    const auto it = map.find(e);
    // The first bad entry in selection order decides the error, and the face count goes with it:
    // an edge on an open border reports 1. An empty selection passes.
    if (it == map.end()) return refuse(FilletError::EdgeNotFound{});
    if (it->second.size() != 2) return refuse(FilletError::NonManifoldEdge{it->second.size()});
  }
  return Outcome::ok();
}

Outcome check_corners(std::span<const Face> faces, const EdgeIdSet& selected) {
  // Shared by all the walks, since an edge lies on two faces. A corner of a box's selected top
  // loop ends two edges and passes; counted once per face it would reach four and be refused.
  EdgeIdSet seen;
  VertexUseCounts counts;
  for (const Face& face : faces)
    for (WireWalk walk : face.boundary_iters()) count_selected_edge_ends(walk, selected, seen, counts);
  for (const auto& [vertex, count] : counts)
    if (count > 2) return refuse(FilletError::VertexBlend{});
  return Outcome::ok();
}

// The radius each selected position is checked against.
base::Result<std::vector<double>, FilletError> checked_radii(const RadiusSpec& radius,
                                                             std::size_t n) {
  if (const auto* per_edge = std::get_if<RadiusSpec::PerEdge>(&radius.kind)) {
    // Compared with the entries, not the distinct edges: an edge listed twice needs two radii.
    if (per_edge->radii.size() != n)
      return base::Err(FilletError(FilletError::RadiusCountMismatch{per_edge->radii.size(), n}));
    return per_edge->radii;
  }
  if (const auto* constant = std::get_if<RadiusSpec::Constant>(&radius.kind))
    return std::vector<double>(n, constant->radius);
  const RadiusFunction& law = std::get<RadiusSpec::Variable>(radius.kind).law;
  // The law is sampled at 33 even steps from 0 to 1, both ends included, and NaN samples are
  // dropped. For 0.5 + t the largest is 1.5, at k = 32.
  double largest = -std::numeric_limits<double>::infinity();
  for (int k = 0; k <= 32; ++k) {
    const double r = law(k / 32.0);
    if (!std::isnan(r)) largest = std::max(largest, r);
  }
  return std::vector<double>(n, largest);
}

// ---- phase C: the groups

struct Selection {
  // A reference, so the caller's parameters must outlive this object; it lives only within one
  // call of fillet_edges.
  const FilletParams& params;
  std::unordered_map<EdgeId, std::size_t> index;  // the last position of each edge
  // Taken before the first group runs: what an edge is searched by once its id no longer serves.
  RecordedCurves curves;

  // The parameters for one selected edge filleted alone.
  FilletParams single(EdgeId selected) const {
    // A constant or variable radius passes unchanged. Per-edge radii shrink to the one at the
    // edge's last position: an edge listed twice with 0.25 and 0.5 has index 1 and gets 0.5.
    const auto* per_edge = std::get_if<RadiusSpec::PerEdge>(&params.radius.kind);
    if (!per_edge) return params;
    return with_radius(params, RadiusSpec{RadiusSpec::Constant{
                                   base::checked_at(per_edge->radii, index.at(selected))}});
  }
};

// `selected` stays the key to the recorded curves and radii, while `current` is the id to look up
// in the faces as they are now. The two are equal when the edge kept its id.
struct Resolved {
  EdgeId selected;
  EdgeId current;
};

// `map` must describe the shell as it is now. Pairs keep the group's order, but edges that cannot
// be found are left out, so the result may be shorter than the group or empty.
std::vector<Resolved> resolve_group(const Shell& shell, const FilletGroup& group,
                                    const Selection& selection, const EdgeFaceMap& map) {
  std::vector<Resolved> pairs;
  EdgeIdSet resolved;
  for (const EdgeId e : group.edges) {
    cancel_checkpoint();
    std::optional<EdgeId> current;
    const auto it = map.find(e);
    // An id already claimed by an earlier pair is not taken again; it goes to the search by curve,
    // which receives the same set.
    if (it != map.end() && it->second.size() == 2 && !resolved.contains(e))
      current = e;
    else
      current = relocate_edge(shell.faces, selection.curves.at(e), resolved);
    if (!current) {
      trace(group.edges, "unresolved edge " + edge_id_text(e) + ", skipping.");
      continue;
    }
    resolved.insert(*current);
    pairs.push_back({e, *current});
  }
  return pairs;
}

// Failures of building the chain, after which its edges may still work one at a time. An error not
// listed here ends the whole call.
bool is_fallback_error(const FilletError& error) {
  return error.is<FilletError::WireNotContinuous>() || error.is<FilletError::SharedFaceNotFound>() ||
         error.is<FilletError::AdjacentFacesNotFound>() ||
         error.is<FilletError::FilletSurfaceFailed>() || error.is<FilletError::GeometryFailed>();
}

// Edge by edge from the shell as the chain left it; a failure restores the
// group's starting faces.
Outcome fillet_group_edge_by_edge(Shell& shell, const FilletGroup& group,
                                  const std::vector<Resolved>& pairs, const Selection& selection,
                                  const std::vector<Face>& snapshot) {
  std::unordered_map<EdgeId, EdgeId> current_of;
  for (const Resolved& p : pairs) current_of.emplace(p.selected, p.current);
  EdgeIdSet done;
  for (const EdgeId e : group.edges) {
    // Rebuilt for each edge, because filleting the one before changes the faces and an older map
    // would no longer match them.
    const EdgeFaceMap map = edge_face_map(shell.faces);
    const auto mapped = current_of.find(e);
    // An edge that resolve_group dropped has no pair and is tried under its selected id.
    const EdgeId c = mapped == current_of.end() ? e : mapped->second;
    std::optional<EdgeId> edge;
    const auto it = map.find(c);
    if (it != map.end() && it->second.size() == 2 && !done.contains(c))
      edge = c;
    else
      edge = relocate_edge(shell.faces, selection.curves.at(e), done);
    if (!edge) {
      // One edge that cannot be found gives up the whole group, including edges this loop has
      // already filleted, and still counts as success.
      shell.faces = snapshot;
      return Outcome::ok();
    }
    done.insert(*edge);
    const Outcome r = fillet_single_edge(shell, *edge, group.face, selection.single(e));
    if (r) continue;
    // Only a geometry failure is absorbed by restoring the group; any other error goes to the
    // caller.
    if (!r.error().is<FilletError::GeometryFailed>()) return r;
    shell.faces = snapshot;
    return Outcome::ok();
  }
  return Outcome::ok();
}

Outcome fillet_group(Shell& shell, const FilletGroup& group, const Selection& selection) {
  // Throws when the call is cancelled. The group has changed nothing yet, so the shell holds just
  // the work of the groups before it.
  cancel_checkpoint();
  // Must come before the chain attempt, which can rebuild faces before it fails.
  const std::vector<Face> snapshot = copy_faces(shell.faces);
  const EdgeFaceMap map = edge_face_map(shell.faces);
  const std::vector<Resolved> pairs = resolve_group(shell, group, selection, map);
  if (pairs.empty()) return Outcome::ok();

  const EdgeId seed = pairs.front().current;
  const auto seed_faces = map.find(seed);
  if (seed_faces == map.end()) {
    trace(group.edges, "missing seed edge " + edge_id_text(seed) + ", skipping.");
    return Outcome::ok();
  }
  const std::vector<std::size_t>& users = seed_faces->second;
  // resolve_group tests the number of faces only for ids it keeps, so a seed found by its curve is
  // tested here.
  if (users.size() != 2) {
    trace(group.edges, "skipped non-manifold seed edge " + edge_id_text(seed) + " (" +
                           std::to_string(users.size()) + " faces).");
    return Outcome::ok();
  }
  // Earlier groups may have changed the faces, so the group's face need not border the seed any
  // more. With group.face 3 and users 1 and 6, face 1 is used.
  const std::size_t working = group.face == users[0] || group.face == users[1] ? group.face : users[0];

  // Counts selected edges, not resolved ones: a group of three with one edge found still takes the
  // chain path.
  if (group.edges.size() == 1) {
    const Outcome r = fillet_single_edge(shell, seed, working, selection.single(group.edges[0]));
    if (!r && r.error().is<FilletError::GeometryFailed>()) return Outcome::ok();
    return r;
  }

  EdgeIdSet resolved;
  for (const Resolved& p : pairs) resolved.insert(p.current);
  const std::optional<Chain> chain =
      build_chain_wire(base::checked_at(shell.faces, working), resolved, resolved.size());
  if (!chain) {
    trace(group.edges, "failed to construct wire, skipping.");
    return Outcome::ok();
  }
  FilletParams chain_params = selection.params;
  if (const auto* per_edge = std::get_if<RadiusSpec::PerEdge>(&selection.params.radius.kind)) {
    // Leads from a chain edge's current id back to the selected one, whose index gives the radius.
    // An edge selected at position 2 and since relocated still uses radii[2].
    std::unordered_map<EdgeId, EdgeId> selected_of;
    for (const Resolved& p : pairs) selected_of.emplace(p.current, p.selected);
    auto radii = chain_edge_radii(*chain, selected_of, selection.index, per_edge->radii);
    if (!radii) return base::Err(radii.error());
    chain_params = with_radius(selection.params, RadiusSpec{RadiusSpec::PerEdge{radii.value()}});
  }
  const Outcome r = fillet_chain(shell, *chain, chain_params);
  if (r || !is_fallback_error(r.error())) return r;
  trace(group.edges, "wire fillet failed (" + r.error().to_string() + "), falling back per edge.");
  return fillet_group_edge_by_edge(shell, group, pairs, selection, snapshot);
}

}  // namespace

Outcome fillet_edges(Shell& shell, std::span<const EdgeId> edges, const FilletParams& params) {
  const EdgeFaceMap map = edge_face_map(shell.faces);
  if (Outcome r = check_faces_per_edge(edges, map); !r) return r;
  // Duplicates collapse here, so grouping sees an edge once, while radii and edge records go by
  // entry.
  const EdgeIdSet selected(edges.begin(), edges.end());
  if (Outcome r = check_corners(shell.faces, selected); !r) return r;
  // The count must be settled before the length check, which reads one radius for each record.
  const auto radii = checked_radii(params.radius, edges.size());
  if (!radii) return base::Err(radii.error());
  const std::optional<std::vector<Edge>> records = find_edge_records(shell.faces, edges);
  if (!records) return refuse(FilletError::EdgeNotFound{});
  if (Outcome r = check_fillet_edge_lengths(*records, radii.value()); !r) return r;

  const std::vector<FilletGroup> groups = group_fillet_edges(shell.faces, selected);
  Selection selection{params, {}, {}};
  // Later entries overwrite earlier ones, which makes the last position win.
  for (std::size_t i = 0; i < edges.size(); ++i) selection.index.insert_or_assign(edges[i], i);
  std::optional<RecordedCurves> curves = record_edge_curves(shell.faces, edges);
  if (!curves) return refuse(FilletError::EdgeNotFound{});
  selection.curves = std::move(*curves);

  // The groups were formed on the untouched shell but run on one that earlier groups have changed,
  // so none may rely on the map built above.
  for (const FilletGroup& group : groups)
    if (Outcome r = fillet_group(shell, group, selection); !r) return r;
  return Outcome::ok();
}

}  // namespace vantorel::kernel::fillet
