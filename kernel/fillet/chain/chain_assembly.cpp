/*
 * Turns the surfaces and junction cuts of a chain into topology by editing a face list in place.
 * Contact edges are made first, because the fillet faces and the two edge maps for the
 * neighbouring faces must use the same edges. The maps then replace chain edges in the shared and
 * side faces, end curves fill gaps in the rebuilt wires, and the fillet faces go in last.
 * Consecutive surfaces read the same JunctionCut, so they meet in common vertices and a common cut
 * edge.
 */
#include "kernel/fillet/chain/chain_assembly.hpp"

#include <unordered_set>

#include "base/checked.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"

namespace vantorel::kernel::fillet {

namespace {

// Row `row` of the surface between the two cut parameters; an end within
// 1e-6 of the row's own end stays uncut.
RationalCurve trimmed_row(const NurbsSurface& surface, std::size_t row, double t0, double t1) {
  RationalCurve c = surface.row_curve(row);
  const auto [a, b] = c.parameter_range();
  // For a row over 0 to 1 with t0 = 0.2 and t1 = 0.7, the first cut leaves 0 to 0.7 in c and its
  // returned tail is dropped; the second returns the tail 0.2 to 0.7, which is kept.
  if (t1 < b - kInsideMargin) c.cut(t1);
  if (a + kInsideMargin < t0) c = c.cut(t0);
  return c;
}

std::vector<Edge> contact_edges(const ChainAssembly& chain, bool shared_side) {
  const std::size_t n = chain.edges.size();
  const std::size_t junctions = chain.cuts.size();
  std::vector<Edge> contacts;
  for (std::size_t k = 0; k < n; ++k) {
    const NurbsSurface& s = base::checked_at(chain.surfaces, k);
    const JunctionCut& start = base::checked_at(chain.cuts, k);
    // The modulo wraps only for a closed chain: with 3 edges and 3 cuts, edge 2 ends at cut 0,
    // while the 4 cuts of an open chain give cut 3.
    const JunctionCut& end = base::checked_at(chain.cuts, (k + 1) % junctions);
    const std::size_t row = shared_side ? 0 : s.n_u() - 1;
    const double t0 = shared_side ? start.next_row0_start : start.next_last_start;
    const double t1 = shared_side ? end.prev_row0_end : end.prev_last_end;
    const Vertex& from = shared_side ? start.row0_vertex : start.last_vertex;
    const Vertex& to = shared_side ? end.row0_vertex : end.last_vertex;
    contacts.emplace_back(from, to, SharedCurve(FilletCurve(trimmed_row(s, row, t0, t1))));
  }
  return contacts;
}

// Inserts the end curve into the first gap of the face's wires that its
// two vertices bound; nothing when there is none.
std::optional<Face> with_end_curve(const Face& face, const Edge& end_curve) {
  std::vector<Wire> wires = face.boundaries();
  for (Wire& wire : wires) {
    const std::size_t length = wire.size();
    for (std::size_t l = 0; l < length; ++l) {
      const Edge& here = wire.at(l);
      const Edge& next = wire.at((l + 1) % length);
      std::optional<Edge> inserted;
      // When here ends at A and next starts at B, a curve from B to A is inverted and one from A
      // to B goes in unchanged, so the wire stays head to tail.
      if (here.back().id() == end_curve.back().id() && next.front().id() == end_curve.front().id())
        inserted = end_curve.inverse();
      else if (here.back().id() == end_curve.front().id() && next.front().id() == end_curve.back().id())
        inserted = end_curve;
      if (!inserted) continue;
      std::vector<Edge> edges(wire.begin(), wire.end());
      edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(l + 1), *inserted);
      wire = Wire(std::move(edges));
      Face rebuilt = Face::new_unchecked(std::move(wires), SharedSurface(face.surface()));
      if (!face.orientation()) rebuilt.invert();
      return rebuilt;
    }
  }
  return std::nullopt;
}

}  // namespace

base::Result<void, FilletError> assemble_chain_topology(std::vector<Face>& faces,
                                                        const ChainAssembly& chain) {
  const std::size_t n = chain.edges.size();
  const std::size_t junctions = chain.cuts.size();
  const std::vector<Edge> shared_contacts = contact_edges(chain, true);
  const std::vector<Edge> side_contacts = contact_edges(chain, false);
  EdgeMap shared_map, side_map;
  for (std::size_t k = 0; k < n; ++k) {
    const Edge& e = chain.edges[k];
    shared_map.insert(e.id(), e.orientation(), shared_contacts[k]);
    side_map.insert(e.id(), e.orientation(), side_contacts[k]);
  }
  std::vector<Face> fillet_faces;
  for (std::size_t k = 0; k < n; ++k) {
    const JunctionCut& start = base::checked_at(chain.cuts, k);
    const JunctionCut& end = base::checked_at(chain.cuts, (k + 1) % junctions);
    // Goes back along row 0, over the start cut, forward along the last row and back over the end
    // cut; the loop closes only if cut_edge runs from row0_vertex to last_vertex.
    const Wire wire{shared_contacts[k].inverse(), start.cut_edge, side_contacts[k],
                    end.cut_edge.inverse()};
    fillet_faces.push_back(
        Face::new_unchecked({wire}, SharedSurface(base::checked_at(chain.surfaces, k))));
  }

  const std::unordered_set<std::size_t> side_set(chain.side_faces.begin(), chain.side_faces.end());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    Face f = rebuild_face_with_edge_map(faces[i], chain.edge_cut_cache);
    // Works on f, not faces[i], so the cuts from the first rebuild are kept.
    if (i == chain.shared_face)
      f = rebuild_face_with_edge_map(f, shared_map);
    else if (side_set.contains(i))
      f = rebuild_face_with_edge_map(f, side_map);
    faces[i] = std::move(f);
  }
  for (const EndCurveInsertion& insertion : chain.end_curve_insertions) {
    Face& target = base::checked_at(faces, insertion.face);
    std::optional<Face> rebuilt = with_end_curve(target, insertion.edge);
    if (!rebuilt) return base::Err(FilletError::geometry_failed("insert end curve"));
    target = std::move(*rebuilt);
  }
  // Appending leaves the indices of the existing faces unchanged.
  faces.insert(faces.end(), fillet_faces.begin(), fillet_faces.end());
  return base::Result<void, FilletError>::ok();
}

}  // namespace vantorel::kernel::fillet
