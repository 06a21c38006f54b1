/*
 * Deletes selected faces from a solid by trying ever wider remedies until one gives a body. First
 * it drops the loops that the removed faces leave open, as for a hole or boss; then it lets the
 * neighbouring faces heal the gap; last it adds regions cut off by the selection and tries
 * dropping loops again. An attempt that fails changes nothing in the input, since each works on
 * shells of its own. The face numbers of the whole body, taken from one incidence table, tie the
 * steps together.
 */
#include "kernel/adapter/edits/delete_faces.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/disjoint_sets.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/edits/edit_faces.hpp"
#include "kernel/adapter/edits/face_edit_rebuild.hpp"

namespace vantorel::kernel::adapter {

namespace {

constexpr std::string_view kOperationLabel = "delete faces";
constexpr std::string_view kRebuildLabel = "delete";
constexpr std::string_view kDeleteAdvice =
    "select every face of a hole, boss or pocket, or only fillet/chamfer strips whose "
    "neighbouring faces are planes, cylinders or cones";

// Marks requests turned down before any rebuild is tried: no face selected, or all of them.
KernelError refused(std::string message) {
  return {std::move(message), std::nullopt, KernelErrorKind::Refused};
}

// "[3, 7, 12]".
std::string bracketed(const std::vector<std::uint32_t>& ids) {
  std::string text = "[";
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(ids[k]);
  }
  return text + "]";
}

// A body without a box counts as size 1, and the lower limit of 0.001 keeps the result above zero.
double model_size(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = with_edgeless_shells(shells_bounding_box(shells), shells);
  if (!box) return 1.0;
  return std::max(box->diagonal(), 0.001);
}

// Per face that stays and loses loops: the positions of the lost loops.
using DroppedLoops = std::map<std::uint32_t, std::set<std::size_t>>;

// Every loop of every face that stays either keeps all its edges or meets
// removed faces along all of them; none when some loop is mixed.
std::optional<DroppedLoops> loops_to_drop(const EdgeFaceIncidence& incidence,
                                          const FaceIndexSet& removed) {
  // A cylindrical hole's rim is a whole loop of the face around it, so removing the wall drops
  // that loop. Removing a chamfer touches just one of the four edges of the face beside it, which
  // is a mixed loop and ends the search with no result.
  DroppedLoops dropped;
  const auto touches = [&](const topology::Edge& edge) {
    const std::optional<std::uint32_t> index = incidence.index_of(edge);
    // An edge missing from the incidence table counts as untouched.
    if (!index) return false;
    const std::vector<std::uint32_t>& faces = incidence.edge_faces[*index];
    return std::any_of(faces.begin(), faces.end(),
                       [&](std::uint32_t f) { return removed.contains(f); });
  };
  for (std::uint32_t f = 0; f < incidence.faces.size(); ++f) {
    if (removed.contains(f)) continue;
    std::size_t position = 0;
    for (topology::WireEdgeIter<topology::Curve> iter : incidence.faces[f].boundary_iters()) {
      std::size_t edges = 0, touching = 0;
      while (std::optional<topology::Edge> e = iter.next()) {
        ++edges;
        touching += touches(*e);
      }
      if (touching > 0 && touching < edges) return std::nullopt;
      // Positions count loops in iteration order, and without_loops uses them as indices into
      // boundaries(), so the two orders have to agree.
      if (touching > 0) dropped[f].insert(position);
      ++position;
    }
  }
  return dropped;
}

// The face without the dropped loops, on its own copy of the surface.
topology::Face without_loops(const topology::Face& face, const std::set<std::size_t>& dropped) {
  std::vector<topology::Wire> kept;
  for (std::size_t k = 0; k < face.boundaries().size(); ++k)
    if (!dropped.contains(k)) kept.push_back(face.boundaries()[k]);
  topology::Face rebuilt = topology::Face::new_unchecked(
      std::move(kept), topology::Shared<geometry::Surface>(face.surface()));
  // The new face starts with the default orientation, so a turned face must be turned again.
  if (!face.orientation()) rebuilt.invert();
  return rebuilt;
}

// The body number of each shell's first face (0 for a shell without faces).
std::vector<std::uint32_t> first_face_numbers(const EdgeFaceIncidence& incidence,
                                              std::size_t shell_count) {
  // close_openings adds a face's place within its shell to these numbers, which relies on the
  // faces of a shell being numbered in one run. The 0 for an empty shell is never used, as there
  // is no face to add to it.
  std::vector<std::uint32_t> first(shell_count, 0);
  std::vector<bool> seen(shell_count, false);
  for (std::uint32_t f = 0; f < incidence.face_locations.size(); ++f) {
    const std::uint64_t s = incidence.face_locations[f].first;
    if (s < shell_count && !seen[s]) {
      seen[s] = true;
      first[s] = f;
    }
  }
  return first;
}

KernelResult<api::DeleteFacesResult> delete_on_solid(const topology::Solid& solid,
                                                     std::span<const std::uint32_t> face_ids) {
  const std::span<const topology::Shell> shells = solid.boundaries();
  const double h = model_size(shells);
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  const std::size_t n = incidence.faces.size();
  // The edits' check names the first id beyond the faces; its grouping by
  // shell is not needed here.
  if (auto grouping = group_faces_by_shell(incidence, face_ids); !grouping.has_value())
    return base::Err(std::move(grouping.error()));
  // The set removes duplicates, so the comparison below counts distinct faces: ids 0, 0, 1, 2, 3,
  // 4 on a cube are five faces, and one stays.
  const FaceIndexSet selected(face_ids.begin(), face_ids.end());
  if (selected.size() >= n)
    return base::Err(refused("delete: cannot remove every face of the body"));

  if (std::optional<api::ShapeHandle> body = close_openings(shells, incidence, selected))
    return api::DeleteFacesResult{sorted_face_ids(selected), std::move(*body), false};
  KernelResult<api::ShapeHandle> healed = heal_after_delete(shells, incidence, selected, h);
  if (healed.has_value())
    return api::DeleteFacesResult{sorted_face_ids(selected), std::move(healed.value()), true};
  // Kept for the final message, since the attempt below gives no reason when it fails.
  const KernelError heal_error = std::move(healed.error());
  const FaceIndexSet completed = complete_enclosed_regions(incidence, selected);
  // Without added faces this would repeat the first attempt. On success the completed list is
  // returned, so the caller sees which faces went beyond the selection.
  if (completed.size() > selected.size() && completed.size() < n) {
    if (std::optional<api::ShapeHandle> body = close_openings(shells, incidence, completed))
      return api::DeleteFacesResult{sorted_face_ids(completed), std::move(*body), false};
  }
  KernelError failure = KernelError::invalid("cannot delete and heal face(s) " +
                                             bracketed(sorted_face_ids(selected)) + ": " +
                                             heal_error.message);
  return base::Err(failure.with_message(kDeleteAdvice));
}

}  // namespace

// Every failure, even one from finish_rebuilt_solid, becomes an empty result, so that the caller
// can go on to the next remedy.
std::optional<api::ShapeHandle> close_openings(std::span<const topology::Shell> shells,
                                               const EdgeFaceIncidence& incidence,
                                               const FaceIndexSet& removed) {
  const std::optional<DroppedLoops> dropped = loops_to_drop(incidence, removed);
  // An empty map means that no remaining face borders a removed one, so there is no opening to
  // close.
  if (!dropped || dropped->empty()) return std::nullopt;
  const std::vector<std::uint32_t> first = first_face_numbers(incidence, shells.size());
  std::vector<topology::Shell> rebuilt;
  rebuilt.reserve(shells.size());
  for (std::size_t s = 0; s < shells.size(); ++s) {
    topology::Shell shell;
    for (std::size_t i = 0; i < shells[s].faces.size(); ++i) {
      const auto f = static_cast<std::uint32_t>(first[s] + i);
      const topology::Face& face = shells[s].faces[i];
      if (removed.contains(f)) continue;
      const auto lost = dropped->find(f);
      shell.faces.push_back(lost == dropped->end() ? face : without_loops(face, lost->second));
    }
    // A shell that loses all its faces, or had none, ends the attempt instead of being left out of
    // the body.
    if (shell.faces.empty()) return std::nullopt;
    rebuilt.push_back(std::move(shell));
  }
  KernelResult<api::ShapeHandle> body = finish_rebuilt_solid(kRebuildLabel, std::move(rebuilt));
  if (!body.has_value()) return std::nullopt;
  return std::move(body.value());
}

// Treats the selected faces as walls and finds the connected regions between them. In each shell
// the selection touches, the region with the most faces stays and the others are added. For a box
// with a pocket of four walls and a floor, selecting the walls leaves regions of 6 and 1 faces, so
// the floor is added.
FaceIndexSet complete_enclosed_regions(const EdgeFaceIncidence& incidence,
                                       const FaceIndexSet& selected) {
  const std::size_t n = incidence.faces.size();
  // Every root is its region's lowest face.
  base::DisjointSets<std::uint32_t> regions(n);
  for (const std::vector<std::uint32_t>& faces : incidence.edge_faces) {
    // Only an edge with exactly two faces connects them; open edges and those with three or more
    // faces do not.
    if (faces.size() != 2) continue;
    if (selected.contains(faces[0]) || selected.contains(faces[1])) continue;
    regions.unite(faces[0], faces[1]);
  }
  std::set<std::uint64_t> touched_shells;
  for (std::uint32_t f : selected) touched_shells.insert(incidence.face_locations.at(f).first);
  FaceIndexSet completed = selected;
  for (std::uint64_t s : touched_shells) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> by_root;
    for (std::uint32_t f = 0; f < n; ++f)
      if (incidence.face_locations[f].first == s && !selected.contains(f))
        by_root[regions.find(f)].push_back(f);
    // A single region means nothing is cut off. With none at all, the shell is wholly selected,
    // and begin() below could not be dereferenced.
    if (by_root.size() < 2) continue;
    // Roots ascend, so the first of equally large regions has the lower root.
    auto kept = by_root.begin();
    // The strict comparison keeps the earlier region on a tie, which makes the choice repeatable.
    for (auto it = by_root.begin(); it != by_root.end(); ++it)
      if (it->second.size() > kept->second.size()) kept = it;
    for (auto it = by_root.begin(); it != by_root.end(); ++it)
      if (it != kept) completed.insert(it->second.begin(), it->second.end());
  }
  return completed;
}

std::vector<std::uint32_t> sorted_face_ids(const FaceIndexSet& set) {
  std::vector<std::uint32_t> ids(set.begin(), set.end());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// An unusable body is reported before an empty selection, and only then does the guarded work
// start.
KernelResult<api::DeleteFacesResult> delete_faces_operation(const api::ShapeHandle& body,
                                                            std::span<const std::uint32_t> face_ids) {
  KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid.has_value()) return base::Err(std::move(solid.error()));
  if (face_ids.empty()) return base::Err(refused("delete: no faces selected"));
  const topology::Solid& exact = *solid.value();
  return guarded(kOperationLabel, [&] { return delete_on_solid(exact, face_ids); });
}

}  // namespace vantorel::kernel::adapter
