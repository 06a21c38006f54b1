/*
 * Carries one edge fillet from lookup to commit. The edge-to-face map picks the two faces, and the
 * geometry step returns cut copies of them plus a fillet face whose first wire steers the rest:
 * edges 0 and 2 are the contact edges on faces 0 and 1, edges 1 and 3 the end edges at the start
 * and end of the filleted edge. The neighbours of the contact edges then bound the rebuild of the
 * end faces. The shell is written only after the last error return.
 */
#include "kernel/fillet/surgery/single_edge_fillet.hpp"

#include <optional>
#include <string>
#include <utility>

#include "base/checked.hpp"
#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/fillet/geometry/curve_distance.hpp"
#include "kernel/fillet/selection/selection_queries.hpp"
#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/fillet/surgery/edge_fillet.hpp"

namespace vantorel::kernel::fillet {

namespace {

using Outcome = base::Result<void, FilletError>;

bool fillet_debug() { return base::env_present("MT_FILLET_DEBUG"); }

// The first edge of the face's walk with that identity.
Edge walked_edge(const Face& face, EdgeId id) {
  // The walk cannot be stopped early, so the guard keeps the first match. value() throws if the
  // face lacks the edge; the caller passes a face that the map lists for it.
  std::optional<Edge> found;
  face.for_each_walked_edge([&](const Edge& e) {
    if (!found && e.id() == id) found = e;
  });
  return found.value();
}

void trace_failure(EdgeId edge, const Edge& e0, const Face& face0, const Face& face1,
                   const FilletError& error) {
  const FilletCurve curve = oriented_curve(e0);
  const double drift_a = max_distance_to_surface(curve, oriented_surface(face0));
  const double drift_b = max_distance_to_surface(curve, oriented_surface(face1));
  base::trace_line("debug fillet edge " + edge_id_text(edge) + ": drift_a=" +
                   base::fixed_number(drift_a, 3) + ", drift_b=" + base::fixed_number(drift_b, 3) +
                   ", error=" + error.to_string());
}

// The index stays valid because the face list is not touched until the commit; the copy may be
// replaced by the first rebuild.
struct EndFace {
  std::size_t index;
  Face copy;
};

std::optional<EndFace> end_face_at(const std::vector<Face>& faces, std::size_t f0, std::size_t f1,
                                   const Vertex& v, const EdgeFaceMap& map) {
  const std::optional<std::size_t> index = find_side_face(faces, f0, f1, v, map);
  if (!index) return std::nullopt;
  return EndFace{*index, base::checked_at(faces, *index)};
}

}  // namespace

Outcome fillet_single_edge(Shell& shell, EdgeId edge, std::size_t face,
                           const FilletParams& params) {
  std::vector<Face>& faces = shell.faces;
  const EdgeFaceMap map = edge_face_map(faces);
  const auto entry = map.find(edge);
  if (entry == map.end()) return base::Err(FilletError(FilletError::EdgeNotFound{}));
  const std::vector<std::size_t>& users = entry->second;
  if (users.size() != 2) {
    if (fillet_debug())
      base::trace_line("debug fillet edge " + edge_id_text(edge) + ": skipped non-manifold candidate (" +
                       std::to_string(users.size()) + " faces).");
    return Outcome::ok();
  }
  // For users {1, 2}, a preferred face 2 gives f0 = 2 and f1 = 1, while 5 gives f0 = 1 and f1 = 2.
  const std::size_t f0 = face == users[0] || face == users[1] ? face : users[0];
  const std::size_t f1 = f0 == users[0] ? users[1] : users[0];
  const Face face0 = base::checked_at(faces, f0);
  const Face face1 = base::checked_at(faces, f1);

  // Start and end follow face 0's walk, and the pairing of end edges with end vertices below
  // relies on that.
  const Edge e0 = walked_edge(face0, edge);
  const Vertex v_start = e0.front(), v_end = e0.back();
  std::optional<EndFace> end_a = end_face_at(faces, f0, f1, v_start, map);
  std::optional<EndFace> end_b = end_face_at(faces, f0, f1, v_end, map);

  // The second attempt overwrites the first, so when both fail the error reported is the second
  // one's.
  auto geometry = fillet_edge_between_faces(face0, face1, edge, params, false);
  if (!geometry) geometry = fillet_edge_between_faces(face0, face1, edge, params, true);
  const auto fail = [&](const FilletError& error) {
    if (fillet_debug()) trace_failure(edge, e0, face0, face1, error);
    return Outcome(base::Err(error));
  };
  if (!geometry) return fail(geometry.error());
  const EdgeFillet& made = geometry.value();

  const Wire& fillet_wire = made.fillet.boundaries().at(0);
  const auto around0 = find_adjacent_edges(made.face0, fillet_wire.at(0).id());
  if (!around0) return fail(FilletError::geometry_failed("find adjacent edge in new_face0"));
  const auto around1 = find_adjacent_edges(made.face1, fillet_wire.at(2).id());
  if (!around1) return fail(FilletError::geometry_failed("find adjacent edge in new_face1"));
  // Face 1 walks its contact edge against face 0. At the start vertex the boundary therefore comes
  // in by before0 and leaves by after1; at the end vertex it comes in by before1 and leaves by
  // after0.
  const auto& [before0, after0] = *around0;
  const auto& [before1, after1] = *around1;

  // End faces that cannot take the end edge keep their old boundary. One
  // face at both ends takes the second end edge into the first rebuild, so
  // that neither end edge is lost.
  std::optional<Face> rebuilt_a, rebuilt_b;
  if (end_a) rebuilt_a = cut_side_face(end_a->copy, fillet_wire.at(1), v_start.id(), before0, after1);
  if (end_b && end_a && end_b->index == end_a->index && rebuilt_a) end_b->copy = *rebuilt_a;
  if (end_b) rebuilt_b = cut_side_face(end_b->copy, fillet_wire.at(3), v_end.id(), before1, after0);

  faces[f0] = made.face0;
  faces[f1] = made.face1;
  // If one face sits at both ends, the second write replaces the first and already contains its
  // end edge. If only the second rebuild failed, the first one stays.
  if (rebuilt_a) faces[end_a->index] = std::move(*rebuilt_a);
  if (rebuilt_b) faces[end_b->index] = std::move(*rebuilt_b);
  faces.push_back(made.fillet);
  return Outcome::ok();
}

}  // namespace vantorel::kernel::fillet
