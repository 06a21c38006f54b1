/*
 * Assembles the final face list and accepts it only if it forms a closed shell. Input faces that
 * no blend touches are copied; the others go through rebuilt_face, which rebuilds wire by wire,
 * and close_gap supplies the curve wherever two new edges stop meeting. Faces are identified by
 * their index in the input shell, the same index that keys the contact edges, run-out curves and
 * corner records, so those tables must be complete before this stage. The first error ends the
 * work and is passed up.
 */
#include "kernel/adapter/blends/shell_closure.hpp"

#include <string_view>
#include <utility>

#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/blends/rebuilt_boundaries.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

using EdgeResult = base::Result<void, BlendError>;

EdgeResult failed(const char* message) { return base::Err(failed_blend_error(message)); }

// Turns the edge to start at the given vertex before appending it, and passes on the error if the
// edge cannot be turned so.
EdgeResult append_starting_at(std::vector<Edge>& wire, const Edge& edge, const Vertex& at) {
  auto turned = edge_starting_at(edge, at);
  if (!turned.has_value()) return base::Err(std::move(turned).error());
  wire.push_back(std::move(turned).value());
  return {};
}

// Closes the gap after `item` (ending at e) on face f at its old corner.
EdgeResult close_gap(const BlendTables& tables, std::uint64_t f, const RebuiltEdge& item,
                     const RebuiltEdge& next, const Vertex& e, std::vector<Edge>& wire) {
  const Vertex& w = item.old_end;
  const Edge* run_out = nullptr;
  // Tries both old corners, because dropped edges may lie between the two items. If edge 2–3 was
  // dropped between 1–2 and 3–4, the gap runs from old vertex 2 to 3 and the curve may be filed
  // under either.
  if (auto it = tables.run_out_curves.find(VertexFace{w.id(), f}); it != tables.run_out_curves.end())
    run_out = &it->second;
  else if (auto it2 = tables.run_out_curves.find(VertexFace{next.old_start.id(), f});
           it2 != tables.run_out_curves.end())
    run_out = &it2->second;
  if (run_out != nullptr) return append_starting_at(wire, *run_out, e);

  const VertexCorner* corner = tables.vertex_corners.find(w.id());
  if (corner != nullptr && corner->kind == CornerKind::kPatch) {
    // For a patch corner p0 is the index into corner_patches; ring.faces and ring.face_edges run
    // in parallel, so k found in one selects the curve in the other.
    const BlendCorner& ring = at(tables.corner_patches, corner->p0);
    std::size_t k = 0;
    while (k < ring.faces.size() && ring.faces[k] != f) ++k;
    if (k == ring.faces.size()) return failed("internal: face not at its corner");
    const std::vector<Edge>& curve = at(ring.face_edges, k);
    if (curve.empty()) return failed("internal: missing spring curve");
    // The curve may be stored in either direction, so it is appended as it is or reversed,
    // whichever starts at e. Whether its far end meets the next edge is left to the check in
    // rebuilt_wire.
    if (curve.front().front().id() == e.id()) {
      wire.insert(wire.end(), curve.begin(), curve.end());
    } else if (curve.back().back().id() == e.id()) {
      append_inverse_path(wire, curve);
    } else {
      return failed("internal: spring curve does not connect");
    }
    return {};
  }
  if (corner != nullptr && corner->kind == CornerKind::kRunOut)
    return failed("internal: run-out on an unexpected face");
  if (corner == nullptr || corner->kind != CornerKind::kEndFace)
    return failed("internal: face boundary gap at a blend corner");
  // For an end-face corner p0 is the blend and p1 the one face that receives its end cap; a gap on
  // another face means the records disagree.
  if (corner->p1 != f) return failed("internal: blend end on an unexpected face");
  return append_starting_at(wire, entry(tables.end_caps, BlendVertex{corner->p0, w.id()}), e);
}

base::Result<Wire, BlendError> rebuilt_wire(const BlendTables& tables, const Wire& old,
                                            std::uint64_t f) {
  const std::vector<RebuiltEdge> items = rebuilt_boundary_edges(old, f, tables);
  std::vector<Edge> wire;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const RebuiltEdge& item = items[k];
    // The last item wraps round to the first, so the closing gap is treated like the others. An
    // empty list never enters the loop, so there is no modulo by zero.
    const RebuiltEdge& next = items[(k + 1) % items.size()];
    wire.push_back(item.edge);
    const Vertex e = item.edge.back();
    // Compares identity, not position: two distinct vertices at the same point still count as a
    // gap.
    if (e.id() == next.edge.front().id()) continue;
    if (EdgeResult closed = close_gap(tables, f, item, next, e, wire); !closed.has_value())
      return base::Err(std::move(closed).error());
  }
  // A wire left without edges would make a face with an empty boundary: it
  // counts as not closed.
  const bool closed = !wire.empty() && wire.back().back().id() == wire.front().front().id();
  // Catches what close_gap does not check, such as a run-out curve that starts at the right vertex
  // but stops short of the next edge.
  if (!edges_are_continuous(std::span<const Edge>(wire)) || !closed)
    return base::Err(failed_blend_error("internal: rebuilt face boundary is not closed"));
  return Wire(std::move(wire));
}

base::Result<Face, BlendError> rebuilt_face(const BlendTables& tables, const Face& old,
                                            std::uint64_t f) {
  std::vector<Wire> wires;
  wires.reserve(old.boundaries().size());
  for (const Wire& w : old.boundaries()) {
    auto wire = rebuilt_wire(tables, w, f);
    if (!wire.has_value()) return base::Err(std::move(wire).error());
    wires.push_back(std::move(wire).value());
  }
  // Copies the surface so that the rebuilt face has a handle of its own and does not share the
  // input face's surface.
  geometry::Surface surface =
      old.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); });
  Face face =
      Face::new_unchecked(std::move(wires), topology::Shared<geometry::Surface>(std::move(surface)));
  // The wires were rebuilt in stored order, so the face's orientation flag is carried over
  // separately.
  if (!old.orientation()) face.invert();
  // The rebuilt face is still the same face of the body.
  face.set_stable_id(old.stable_id());
  return face;
}

}  // namespace

base::Result<BlendResult, BlendError> close_blended_shell(const BlendContext& context,
                                                           const BlendTables& tables,
                                                           std::vector<Face> blend_faces) {
  // New faces go first and input faces follow in shell order, which keeps the result's order
  // repeatable. A box with one fillet gives one strip and six input faces, seven in all.
  BlendResult result{std::move(blend_faces), {}};
  result.faces.insert(result.faces.end(), tables.ball_corner_faces.begin(),
                      tables.ball_corner_faces.end());
  for (const BlendCorner& corner : tables.corner_patches)
    result.faces.insert(result.faces.end(), corner.patch_faces.begin(), corner.patch_faces.end());

  for (std::uint64_t f = 0; f < context.faces.size(); ++f) {
    const Face& face = context.faces[f];
    if (!face_touches_blends(face, tables.blend_index_of_edge, tables.replaced_edges,
                             tables.dropped_edges)) {
      // The copy shares its surface handle with the input face.
      result.faces.push_back(face);
      continue;
    }
    auto rebuilt = rebuilt_face(tables, face, f);
    if (!rebuilt.has_value()) return base::Err(std::move(rebuilt).error());
    result.faces.push_back(std::move(rebuilt).value());
  }

  if (context.curvature_continuous && !tables.corner_patches.empty())
    result.notices.push_back(std::to_string(tables.corner_patches.size()) +
                             " corner patch(es) where blends meet are tangent-continuous (G1), "
                             "not curvature-continuous");

  // Each wire is closed by now, but neighbouring faces may still use different edges along a
  // common border. For example, a patch curve can close one face while the strip still ends on its
  // end cap, leaving two edges used once each.
  const topology::ShellCondition condition = topology::shell_condition_of_faces(result.faces);
  if (condition != topology::ShellCondition::Closed)
    return base::Err(failed_blend_error("the blended shell is not closed (" +
                                        std::string(topology::debug_name(condition)) + ")"));
  return result;
}

}  // namespace vantorel::kernel::adapter::blend
