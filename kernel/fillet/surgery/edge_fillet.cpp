/*
 * Rounds one edge between two faces and refits a side face at an end of that edge. The main path
 * finds the edge in face 0, turns the radius spec into a law, computes the blend surface, cuts
 * both faces along its outer control rows and closes the new face with two end edges. Each stage
 * uses the result of the one before, and the first failure ends the work with the name of its
 * step. cut_side_face takes an end edge whose curve is still a ParameterCurve and replaces that
 * curve in place, so other holders of the curve see the change.
 */
#include "kernel/fillet/surgery/edge_fillet.hpp"

#include <utility>
#include <vector>

#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/fillet/surfaces/circular_surface.hpp"
#include "kernel/fillet/surfaces/piecewise_surface.hpp"
#include "kernel/fillet/surfaces/radius_laws.hpp"
#include "kernel/fillet/surgery/face_cut.hpp"

namespace vantorel::kernel::fillet {
namespace {

base::Err<FilletError> failed(std::string_view step) {
  return base::Err(FilletError::geometry_failed(step));
}

// The law of the radius field; none for an empty per-edge list.
std::optional<RadiusFunction> radius_law(const RadiusSpec& spec) {
  if (const auto* c = std::get_if<RadiusSpec::Constant>(&spec.kind))
    return constant_radius(c->radius);
  if (const auto* v = std::get_if<RadiusSpec::Variable>(&spec.kind)) return v->law;
  const auto& radii = std::get<RadiusSpec::PerEdge>(spec.kind).radii;
  if (radii.empty()) return std::nullopt;
  // Only the first entry counts here: a list {2.0, 3.0} rounds the edge with radius 2.0 along its
  // whole length.
  return constant_radius(radii.front());
}

std::optional<Edge> find_in_face(const Face& face, EdgeId id) {
  // The search goes through the face's own walks rather than the stored wires, because the
  // direction of the edge found here becomes the direction of the rail.
  for (WireWalk walk : face.boundary_iters())
    if (std::optional<Edge> e = find_edge_by_id(walk, id)) return e;
  return std::nullopt;
}

}  // namespace

std::optional<NurbsSurface> compute_fillet_surface(const NurbsSurface& surface0,
                                                   const NurbsSurface& surface1,
                                                   const FilletCurve& rail,
                                                   const FilletParams& params, bool flip,
                                                   const RadiusFunction& law, bool extend) {
  const RadiusFunction forwarded = forward_radius_law(law);
  if (std::holds_alternative<CircularProfile>(params.profile))
    return build_adaptive_circular_surface(surface0, surface1, rail, params.section_count,
                                           forwarded, extend, flip, extend, extend, FixedEnds{});
  // Profiles other than the circular one are sampled once at the given section count, and a failed
  // sampling means no surface.
  const auto sections =
      sample_ball_contacts(rail, surface0, surface1, static_cast<std::size_t>(params.section_count),
                           forwarded, extend, flip, FixedEnds{});
  if (!sections) return std::nullopt;
  return skin_profile_surface(*sections, surface0, surface1, params.profile);
}

base::Result<EdgeFillet, FilletError> fillet_edge_between_faces(const Face& face0,
                                                                const Face& face1, EdgeId edge,
                                                                const FilletParams& params,
                                                                bool flip) {
  const std::optional<Edge> filleted = find_in_face(face0, edge);
  if (!filleted) return failed("filleted edge not found in face0");
  const NurbsSurface surface0 = oriented_surface(face0);
  const NurbsSurface surface1 = oriented_surface(face1);

  // Declared outside the block because the cuts and end edges below need the surface, while the
  // rail and the law are finished with once it exists.
  std::optional<NurbsSurface> fillet;
  {
    const FilletCurve rail = oriented_curve(*filleted);
    const std::optional<RadiusFunction> law = radius_law(params.radius);
    if (!law) return failed("fillet surface computation");
    fillet = compute_fillet_surface(surface0, surface1, rail, params, flip, *law, true);
    if (!fillet)
      fillet = compute_fillet_surface(surface0, surface1, rail, params, flip, *law, false);
    if (!fillet) return failed("fillet surface computation");
  }

  // Contact curve 0 runs with v; contact curve 1 is the last row reversed,
  // so that each runs the way its face walks the filleted edge.
  auto cut0 = cut_face_by_bezier(face0, fillet->row_curve(0), edge);
  if (!cut0) return failed("cut face0 by bezier");
  const FilletCurve last_row = FilletCurve(fillet->row_curve(fillet->n_u() - 1)).inverse();
  auto cut1 = cut_face_by_bezier(face1, std::get<RationalCurve>(last_row.kind), edge);
  if (!cut1) return failed("cut face1 by bezier");
  const Edge& contact0 = cut0->edge;
  const Edge& contact1 = cut1->edge;

  // The pairs are (u, v) corners of the fillet surface. Contact 1 runs against v, so its back is
  // the corner (1, 0) and its front is (1, 1). Taking the vertices from the cut edges lets the new
  // face share them with faces 0 and 1.
  auto end0 = create_pcurve_edge(contact0.front(), {0, 0}, contact1.back(), {1, 0}, *fillet);
  if (!end0) return failed("create pcurve edge0");
  auto end1 = create_pcurve_edge(contact1.front(), {1, 1}, contact0.back(), {0, 1}, *fillet);
  if (!end1) return failed("create pcurve edge1");

  // The order closes the loop in (u, v): contact 0 inverted runs (0, 1) to (0, 0), end 0 goes on
  // to (1, 0), contact 1 inverted to (1, 1), and end 1 returns to (0, 1). The face is built
  // unchecked, so nothing below would catch a wrong order.
  Wire wire{contact0.inverse(), *end0, contact1.inverse(), *end1};
  // The surface is moved away here, so everything that reads it, the end edges included, has to
  // come earlier.
  Face fillet_face = Face::new_unchecked({std::move(wire)}, SharedSurface(std::move(*fillet)));
  return EdgeFillet{std::move(cut0->face), std::move(cut1->face), std::move(fillet_face)};
}

// Locates the corner in walking order, edits a copy of the wires in stored order, then retargets
// the shared curve and checks the new boundary.
std::optional<Face> cut_side_face(const Face& side, const Edge& end_edge, VertexId corner,
                                  const Edge& after, const Edge& before) {
  // The first edge (as walked) into the corner: its wire and face-order position.
  std::optional<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t w = 0; w < side.boundaries().size() && !found; ++w) {
    WireWalk walk(side.boundaries()[w], side.orientation());
    for (std::size_t i = 0; std::optional<Edge> e = walk.next(); ++i)
      if (e->back().id() == corner) {
        found = std::pair(w, i);
        break;
      }
  }
  if (!found) return std::nullopt;

  std::vector<Wire> wires;
  for (std::size_t w = 0; w < side.boundaries().size(); ++w) {
    const Wire& stored = side.boundaries()[w];
    std::vector<Edge> edges(stored.begin(), stored.end());
    if (w == found->first) {
      const std::size_t n = edges.size();
      const std::size_t i = found->second;
      if (side.orientation()) {
        // Stored and walked order agree here. Both neighbours are replaced before the insertion
        // shifts the indices. With n = 4 and i = 3, slots 3 and 0 are replaced and the end edge is
        // appended at 4, so the walk wraps from it to slot 0.
        edges[i] = before.inverse();
        edges[(i + 1) % n] = after.inverse();
        edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(i + 1), end_edge.inverse());
      } else {
        // The walk runs backwards through the stored wire, so walked position i is stored at n − 1
        // − i. With n = 4 and i = 1, p is 2 and the stored order becomes after, end edge, before,
        // which is walked as the three inverses in the opposite order.
        const std::size_t p = n - 1 - i;
        edges[p] = before;
        edges[(p + n - 1) % n] = after;
        edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(p), end_edge);
      }
    }
    wires.emplace_back(std::move(edges));
  }

  // The end edge's curve becomes the meeting of the side face and the
  // fillet surface, for every edge that holds it.
  SharedCurve curve = end_edge.curve_handle();
  // A local copy, because leader points into it and is still read while set replaces the shared
  // curve.
  const FilletCurve current = curve.get();
  const auto* leader = std::get_if<ParameterCurve>(&current.kind);
  if (!leader) return std::nullopt;
  curve.set(IntersectionCurve(oriented_surface(side), leader->surface, *leader));

  for (const Wire& w : wires)
    if (w.empty() || !w.is_closed() || !wire_is_simple(w)) return std::nullopt;
  if (!wires_are_disjoint(wires)) return std::nullopt;

  Face result = Face::new_unchecked(std::move(wires), SharedSurface(side.surface()));
  // The wires were kept in stored order, so the orientation of the side face has to be put back
  // separately.
  if (!side.orientation()) result.invert();
  return result;
}

}  // namespace vantorel::kernel::fillet
