/*
 * Three passes fill the shared BlendTables, and their order matters. The run-outs go first and
 * claim their edges in trimmed_edges; the re-making pass then skips whatever is claimed there and
 * moves the remaining unblended edges at each corner; the run-out curves are filed last. A failure
 * returns at once and leaves the entries written so far in the tables.
 */
#include "kernel/adapter/blends/trimmed_edges.hpp"

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

using Status = base::Result<void, BlendError>;

Status apply_run_out_trims(BlendTables& tables) {
  for (const auto& [corner, run_out] : tables.run_outs) {
    if (!run_out.end_vertex) {
      tables.dropped_edges.insert(run_out.end_edge);
      // Marked as trimmed as well as dropped, so that the re-making pass builds no replacement for
      // it.
      tables.trimmed_edges.insert(run_out.end_edge);
    }
    for (const auto& [id, shortened] : run_out.shortened_edges) {
      // A refused insert means the edge is already claimed, by another run-out or as this
      // run-out's own dropped end edge.
      if (!tables.trimmed_edges.insert(id).second)
        return base::Err(failed_blend_error("internal: an edge is trimmed by two run-outs"));
      put(tables.replaced_edges, id, shortened);
    }
  }
  return {};
}

// Every unblended edge at a corner re-made between its moved ends, both ends
// settled at once so that an edge between two corners is handled once.
Status remake_neighbouring_edges(const BlendContext& context, BlendTables& tables) {
  const double tol10 = blend_tolerances(context.model_size).tol10;
  for (const auto& [id, corner] : tables.vertex_corners) {
    for (const Edge& x : entry(context.vertex_edges, id)) {
      if (tables.blend_index_of_edge.count(x.id()) != 0) continue;
      if (!tables.trimmed_edges.insert(x.id()).second) continue;
      // The replacement runs the way the edge's curve does.
      const Vertex& a = x.vertices().first;
      const Vertex& b = x.vertices().second;
      // An end that does not move keeps the old vertex itself, not a copy at the same point.
      const Vertex new_a = moved_edge_end(tables, context.edge_faces, a, x).value_or(a);
      const Vertex new_b = moved_edge_end(tables, context.edge_faces, b, x).value_or(b);
      if (!edge_is_straight(x))
        return base::Err(blend_unsupported_failure("an edge trimmed by a blend is not straight"));
      const Vector3 before = b.point() - a.point();
      const Vector3 after = new_b.point() - new_a.point();
      // For parallel edges this is the new length times the old, negative once the ends have
      // passed each other: an edge 1 long trimmed by 1.5 gives −0.5 · 1. The negated test also
      // refuses a NaN.
      if (!(core::dot(after, before) >= tol10))
        return base::Err(failed_blend_error("the size is too large for a neighbouring edge"));
      put(tables.replaced_edges, x.id(), line_edge(new_a, new_b));
    }
  }
  return {};
}

Status file_run_out_curves(BlendTables& tables) {
  for (const auto& [corner, run_out] : tables.run_outs) {
    for (const FaceEdge& fe : run_out.edges) {
      if (!tables.run_out_curves.emplace(VertexFace{fe.corner, fe.face}, fe.edge).second)
        return base::Err(failed_blend_error("internal: two run-out curves on one face corner"));
    }
  }
  return {};
}

}  // namespace

base::Result<void, BlendError> trim_neighbouring_edges(const BlendContext& context,
                                                       BlendTables& tables) {
  if (Status s = apply_run_out_trims(tables); !s.has_value()) return s;
  if (Status s = remake_neighbouring_edges(context, tables); !s.has_value()) return s;
  return file_run_out_curves(tables);
}

}  // namespace vantorel::kernel::adapter::blend
