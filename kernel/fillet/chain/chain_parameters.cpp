/*
 * Maps a chain's edges onto one parameter range and builds a fillet surface for each of them. The
 * starts and shares from chain_parameters turn the chain's radius law into a law per edge. That
 * law, the extension flags and the pinned seam sections then go into either the adaptive circular
 * builder or the sampled profile skinning. All per-edge arrays are indexed by chain position and
 * must match the edge list in length.
 */
#include "kernel/fillet/chain/chain_parameters.hpp"

#include "base/checked.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"
#include "kernel/fillet/surfaces/circular_surface.hpp"
#include "kernel/fillet/surfaces/piecewise_surface.hpp"

namespace vantorel::kernel::fillet {

std::optional<ChainParameters> chain_parameters(std::span<const Edge> edges) {
  if (edges.empty()) return std::nullopt;
  std::vector<double> lengths;
  double total = 0.0;
  for (const Edge& e : edges) {
    lengths.push_back(curve_polyline_length(e.curve_handle(), 10));
    total += lengths.back();
  }
  ChainParameters p;
  const double n = static_cast<double>(edges.size());
  double start = 0.0;
  for (const double length : lengths) {
    p.starts.push_back(start);
    // Lengths 1 and 3 give shares 0.25 and 0.75 with starts 0 and 0.25. A chain of nearly no
    // length gets equal shares, which avoids dividing by a total near zero.
    p.shares.push_back(total > kZeroChainLength ? length / total : 1.0 / n);
    start += p.shares.back();
  }
  return p;
}

std::vector<double> chain_parameter_ends(const ChainParameters& parameters) {
  std::vector<double> ends;
  for (std::size_t k = 0; k < parameters.starts.size(); ++k)
    ends.push_back(parameters.starts[k] + base::checked_at(parameters.shares, k));
  return ends;
}

// An end without a section stays empty and is left unpinned; otherwise the contact travels with
// the edge parameter at which it was found.
FixedEnds fixed_ends_of(const EdgeJunctionSections& sections) {
  const auto pinned = [](const std::optional<JunctionSection>& s)
      -> std::optional<std::pair<BallContact, double>> {
    if (!s) return std::nullopt;
    return std::pair{BallContact{s->centre, s->shared_contact, s->shared_uv, s->seam_point,
                                 s->side_uv, s->mid_point},
                     s->edge_parameter};
  };
  return FixedEnds{pinned(sections.start), pinned(sections.end)};
}

std::optional<NurbsSurface> chain_edge_fillet_surface(const ChainSurfaceInput& input,
                                                      std::size_t k) {
  const Edge& edge = base::checked_at(input.edges, k);
  const NurbsSurface shared = oriented_surface(base::checked_at(input.faces, input.shared_face));
  const NurbsSurface side =
      oriented_surface(base::checked_at(input.faces, base::checked_at(input.side_faces, k)));
  // Taken in the edge's own direction, so that v runs along the chain and neighbouring surfaces
  // meet last column to first.
  const FilletCurve curve = oriented_curve(edge);
  const RadiusFunction radius =
      chain_edge_radius(base::checked_at(input.parameters.starts, k),
                        base::checked_at(input.parameters.shares, k), input.radius);
  const EdgeExtension ext = base::checked_at(input.extensions, k);
  // The sampler takes one flag for both ends, so extending one end extends the other too.
  const bool extend = ext.at_start || ext.at_end;

  const FixedEnds ends = fixed_ends_of(base::checked_at(input.sections, k));
  // Index 0 is the circular profile, whose builder takes the two end flags itself and needs no
  // trimming afterwards.
  if (input.profile.index() == 0)
    return build_adaptive_circular_surface(shared, side, curve, input.section_count, radius,
                                           extend, false, ext.at_start, ext.at_end, ends);
  std::optional<std::vector<BallContact>> sections =
      sample_ball_contacts(curve, shared, side, input.section_count, radius, extend, false, ends);
  if (!sections) return std::nullopt;
  // The sampler extends both ends; only the extended side keeps its section.
  if (extend && !ext.at_start) sections->erase(sections->begin());
  // With only at_start set, the first section stays and the last is dropped here; with neither
  // set, nothing was added and nothing is removed.
  if (extend && !ext.at_end) sections->pop_back();
  return skin_profile_surface(*sections, shared, side, input.profile);
}

std::optional<std::vector<NurbsSurface>> chain_fillet_surfaces(const ChainSurfaceInput& input) {
  std::vector<NurbsSurface> surfaces;
  for (std::size_t k = 0; k < input.edges.size(); ++k) {
    std::optional<NurbsSurface> s = chain_edge_fillet_surface(input, k);
    if (!s) return std::nullopt;
    surfaces.push_back(std::move(*s));
  }
  return surfaces;
}

}  // namespace vantorel::kernel::fillet
