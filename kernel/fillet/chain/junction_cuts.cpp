/*
 * Decides which kind of cut a junction gets and builds those that reuse a fillet's own
 * cross-section; cuts that need a new curve go to end_curve_cut and mitre_cut. cut_junction deals
 * with the ends of an open chain first and then treats what is left as a meeting of two fillets.
 * It reads smoothness from context.smooth, whose flags have to be filled beforehand, and does not
 * compare tangents itself. Cuts into existing edges go through the context's shared cache.
 */
#include "kernel/fillet/chain/junction_cuts.hpp"

#include "base/checked.hpp"
#include "kernel/fillet/chain/corner_curves.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"

namespace vantorel::kernel::fillet {

namespace {

using CutResult = base::Result<JunctionCut, FilletError>;

// parameter_range() holds the u range first and the v range second; v runs along the chain edge
// and u across the fillet, from the shared face to the side face.
double v_start(const NurbsSurface& s) { return s.parameter_range().second.first; }
double v_end(const NurbsSurface& s) { return s.parameter_range().second.second; }
double u_start(const NurbsSurface& s) { return s.parameter_range().first.first; }
double u_end(const NurbsSurface& s) { return s.parameter_range().first.second; }

// A column curve runs along u from row 0 to the last row, so the vertices must be given in that
// order to match its direction.
Edge column_edge(const NurbsSurface& s, std::size_t column, const Vertex& row0,
                 const Vertex& last) {
  return Edge(row0, last, SharedCurve(FilletCurve(s.column_curve(column))));
}

// Smooth, one side face on both sides: both fillets share the next one's
// start cross-section; with `seam`, its side end is cut into the seam
// between the two side faces.
CutResult cross_section_cut(JunctionContext& context, const NurbsSurface& previous,
                            const NurbsSurface& next, const Edge* seam, const Vertex& junction) {
  // Both vertices and the cut edge come from the next fillet alone, so the previous one has to end
  // on this same section for the two to join.
  const double v = v_start(next);
  const Vertex row0_vertex(next.row_curve(0).evaluate(v));
  const Point3 side_point = next.row_curve(next.n_u() - 1).evaluate(v);
  std::optional<Vertex> last_vertex;
  if (seam) {
    auto cut = cut_seam_edge_at_contact(*seam, junction, side_point, context.edge_cut_cache);
    if (!cut) return base::Err(cut.error());
    last_vertex = cut.value();
  } else {
    // With a single side face the contact lies on no edge that needs cutting, so a new vertex is
    // enough.
    last_vertex.emplace(side_point);
  }
  const double p = v_end(previous);
  return JunctionCut{p, p, v, v, row0_vertex, *last_vertex,
                     column_edge(next, 0, row0_vertex, *last_vertex)};
}

// An open chain's end without an end face: the fillet's end column, its
// two ends cut into the shared and side neighbour edges.
CutResult plain_end_cut(JunctionContext& context, const NurbsSurface& s,
                        const ChainEndNeighbours& end, bool front) {
  const double v = front ? v_start(s) : v_end(s);
  auto row0_vertex = cut_seam_edge_at_contact(end.shared_neighbour, end.end_vertex,
                                              s.evaluate(u_start(s), v), context.edge_cut_cache);
  if (!row0_vertex) return base::Err(row0_vertex.error());
  auto last_vertex = cut_seam_edge_at_contact(end.side_neighbour, end.end_vertex,
                                              s.evaluate(u_end(s), v), context.edge_cut_cache);
  if (!last_vertex) return base::Err(last_vertex.error());
  // The column has to be at the same end as v above: column 0 with v_start, the last column with
  // v_end.
  const std::size_t column = front ? 0 : s.n_v() - 1;
  return JunctionCut{v, v, v, v, row0_vertex.value(), last_vertex.value(),
                     column_edge(s, column, row0_vertex.value(), last_vertex.value())};
}

}  // namespace

bool junction_is_smooth(bool closed, std::span<const Edge> edges, double threshold, std::size_t k) {
  const std::size_t n = edges.size();
  if (n == 0 || (!closed && (k == 0 || k >= n))) return false;
  // Adding n before subtracting keeps the unsigned index from wrapping below zero: with n = 4, k =
  // 0 gives edge 3. On a closed chain k = n compares the same two edges as k = 0, so the extra
  // flag repeats the first.
  const Edge& a = edges[(k + n - 1) % n];
  const Edge& b = edges[k % n];
  const double cosine = edge_junction_tangent_cosine(a.curve_handle(), a.orientation(),
                                                     b.curve_handle(), b.orientation());
  return threshold < cosine;
}

CutResult cut_junction(JunctionContext& context, std::size_t l) {
  const std::size_t n = context.n;
  // This has to come before the per-edge lookups below: on an open chain l = n has no edge, and l
  // = 0 would wrap round to the last one. With n = 1 both ends use surface 0.
  if (!context.closed && (l == 0 || l == n)) {
    const bool front = l == 0;
    const NurbsSurface& s = base::checked_at(context.surfaces, front ? 0 : n - 1);
    const ChainEndNeighbours& end = base::checked_at(context.end_records, front ? 0 : 1);
    if (end.end_face) return end_curve_cut(context, s, end);
    return plain_end_cut(context, s, end, front);
  }
  const std::size_t prev = (l + n - 1) % n;
  const NurbsSurface& previous = base::checked_at(context.surfaces, prev);
  const NurbsSurface& next = base::checked_at(context.surfaces, l);
  const Edge& edge = base::checked_at(context.edges, l);
  const bool smooth = base::checked_at(context.smooth, l);
  const std::size_t side = base::checked_at(context.side_faces, l);
  // Tested before the seam is looked up, because a smooth junction within one side face needs no
  // seam.
  if (smooth && base::checked_at(context.side_faces, prev) == side)
    return cross_section_cut(context, previous, next, nullptr, edge.front());
  // The seam is looked up on the next edge's side face, and edge.front() is the junction vertex in
  // each of the cuts.
  auto seam = seam_edge_at_junction(base::checked_at(context.faces, side), edge);
  if (!seam) return base::Err(seam.error());
  if (smooth) return cross_section_cut(context, previous, next, &seam.value(), edge.front());
  return mitre_cut(context, previous, next, seam.value(), edge.front());
}

}  // namespace vantorel::kernel::fillet
