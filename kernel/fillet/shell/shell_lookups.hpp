#pragma once
// The fillet engine's view of a shell: which faces use an edge, the edges of
// a selection as the shell first meets them, private copies of their curves
// to find them again after earlier fillets replaced them, and shallow copies
// of the face list to restore. Every lookup reads the faces in the shell
// walk (faces in list order, wires in order, edges as walked) and changes
// nothing.
#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"

namespace vantorel::kernel::fillet {

// Edge → the distinct indices of the faces whose boundaries use it, in
// increasing order.
EdgeFaceMap edge_face_map(std::span<const Face> faces);

// For each id, the first edge with that identity in the shell walk (with
// that face's walking orientation); nothing when one id is missing.
std::optional<std::vector<Edge>> find_edge_records(std::span<const Face> faces,
                                                   std::span<const EdgeId> ids);

// For each id, a copy of its curve oriented like the edge as first met;
// nothing when one id is missing.
using RecordedCurves = std::unordered_map<EdgeId, FilletCurve>;
std::optional<RecordedCurves> record_edge_curves(std::span<const Face> faces,
                                                 std::span<const EdgeId> ids);

// The edge that now stands where a recorded curve ran: among the edges of
// the walk not in `leave_out` whose start and end vertex each lie within
// squared distance 1e-12 of one of 25 even samples of the curve, the one
// with the longest 8-step polyline; the first met of equal lengths.
std::optional<EdgeId> relocate_edge(std::span<const Face> faces, const FilletCurve& recorded,
                                    const std::unordered_set<EdgeId>& leave_out);

// New wire lists over the same edges, the same surface handles and flags.
std::vector<Face> copy_faces(std::span<const Face> faces);

}  // namespace vantorel::kernel::fillet
