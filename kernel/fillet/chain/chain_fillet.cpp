#include "kernel/fillet/chain/chain_fillet.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/checked.hpp"
#include "kernel/fillet/chain/chain_assembly.hpp"
#include "kernel/fillet/chain/chain_ends.hpp"
#include "kernel/fillet/chain/chain_parameters.hpp"
#include "kernel/fillet/chain/junction_cuts.hpp"
#include "kernel/fillet/chain/seam_sections.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"

namespace vantorel::kernel::fillet {

namespace {

using Outcome = base::Result<void, FilletError>;

Outcome surface_failed() { return base::Err(FilletError(FilletError::FilletSurfaceFailed{})); }

// Where two fillets meet at a smooth junction, the previous one's last
// column and the next one's first become their average, so that the two
// surfaces share that cross-section exactly.
void join_smooth_junctions(std::vector<NurbsSurface>& surfaces, const std::vector<bool>& smooth) {
  const std::size_t n = surfaces.size();
  const std::size_t rows = surfaces.front().n_u();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t p = (k + n - 1) % n;
    if (!smooth[k] || p == k) continue;
    auto& prev = surfaces[p].non_rationalized_mut();
    auto& next = surfaces[k].non_rationalized_mut();
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t last = base::checked_at(surfaces[p].control_points(), i).size() - 1;
      Vector4& a = prev.control_point_mut(i, last);
      Vector4& b = next.control_point_mut(i, 0);
      const Vector4 mean = (a + b) * 0.5;
      a = mean;
      b = mean;
    }
  }
}

// Whether a round's surface folds over itself: somewhere inside its arcs
// the surface runs backwards along the chain against its two contact lines.
// The ball's path then bends more tightly than the ball is wide (a bore of
// r 5 through a plate sloped 67.5° rounded 3.5: the path's sharpest bend
// has a radius of 8.5 cos 67.5° = 3.25), and the rolling ball's round would
// be cut off where it crosses itself, which these surfaces cannot be.
bool folds_over_itself(const NurbsSurface& s) {
  const auto [u, v] = s.parameter_range();
  const std::size_t rows = kFoldRowsPerColumn * s.n_v();
  for (std::size_t j = 0; j <= rows; ++j) {
    const double t =
        v.first + (v.second - v.first) * static_cast<double>(j) / static_cast<double>(rows);
    const Vector3 along =
        s.first_derivatives(u.first, t).vder + s.first_derivatives(u.second, t).vder;
    if (!(core::magnitude2(along) > 0.0)) continue;
    for (std::size_t i = 1; i < kFoldColumns; ++i) {
      const double w = u.first + (u.second - u.first) * static_cast<double>(i) /
                                     static_cast<double>(kFoldColumns);
      if (core::dot(s.first_derivatives(w, t).vder, along) < 0.0) return true;
    }
  }
  return false;
}

}  // namespace

Outcome build_chain_fillet(std::vector<Face>& faces, const ChainFilletInput& input, bool closed,
                           double tangent_tolerance) {
  const std::span<const Edge> edges = input.edges;
  const std::size_t n = edges.size();
  if (n == 0) return surface_failed();
  const auto side = [&](std::size_t k) { return base::checked_at(input.side_faces, k); };

  std::vector<bool> smooth(n + 1);
  for (std::size_t k = 0; k <= n; ++k)
    smooth[k] = junction_is_smooth(closed, edges, tangent_tolerance, k);

  std::vector<ChainEndNeighbours> ends;
  if (!closed) {
    for (const bool front : {true, false}) {
      auto end = end_neighbours(faces, front ? edges.front() : edges.back(), front,
                                input.shared_face, side(front ? 0 : n - 1));
      if (!end) return base::Err(end.error());
      ends.push_back(std::move(end).value());
    }
  }

  std::vector<EdgeExtension> extensions(n);
  for (std::size_t k = 0; k < n; ++k) {
    extensions[k].at_start = !closed && k == 0 ? ends[0].end_face.has_value() : !smooth[k];
    extensions[k].at_end = !closed && k + 1 == n ? ends[1].end_face.has_value() : !smooth[k + 1];
  }

  const std::optional<ChainParameters> parameters = chain_parameters(edges);
  if (!parameters) return surface_failed();
  // Every profile is laid across the rolling ball's sections, so every
  // profile ends on the seam ball where the side face changes.
  std::vector<EdgeJunctionSections> sections(n);
  const SeamSectionInput seam_input{edges, input.side_faces, faces, input.shared_face,
                                    input.radius, closed, smooth, *parameters};
  find_seam_sections(sections, seam_input);
  drop_short_sections(sections, edges);

  std::optional<std::vector<NurbsSurface>> surfaces = chain_fillet_surfaces(
      {edges, input.side_faces, faces, input.shared_face, input.radius, input.params.profile,
       input.section_count, *parameters, extensions, sections});
  if (!surfaces) return surface_failed();
  join_smooth_junctions(*surfaces, smooth);
  for (const NurbsSurface& surface : *surfaces)
    if (folds_over_itself(surface))
      return base::Err(FilletError(FilletError::UnsupportedGeometry{kRoundFoldsOverItself}));

  for (std::size_t k = closed ? 0 : 1; k < n; ++k) {
    const std::size_t p = (k + n - 1) % n;
    if (!smooth[k] || p == k || side(p) == side(k)) continue;
    auto seam = seam_edge_at_junction(base::checked_at(faces, side(k)), edges[k]);
    if (!seam) return base::Err(seam.error());
    const auto snapped = snap_side_corner((*surfaces)[p], (*surfaces)[k],
                                          seam.value().curve_handle(), seam.value().orientation());
    if (!snapped) return base::Err(snapped.error());
    // Where the seam ball's section was found, the profiles already end on
    // the seam and the snap moves the corner by rounding only. A corner
    // left far off the seam had no such section: bending it onto the seam
    // would leave a round that is not the rolling ball's (up to 1.9 radii
    // off on a mouth sloped 67.5°), so the chain is refused instead.
    const double rho = std::abs(input.radius(base::checked_at(parameters->starts, k)));
    if (!(snapped.value() <= kSeamSnapShare * std::max(rho, 1.0)))
      return base::Err(FilletError(FilletError::UnsupportedGeometry{
          "the rolling ball's section where the side face changes was not found"}));
  }

  EdgeMap edge_cut_cache;
  std::vector<EndCurveInsertion> insertions;
  JunctionContext context{closed,   n,          ends,   *surfaces,         edge_cut_cache,
                          faces,    insertions, smooth, input.side_faces, edges};
  std::vector<JunctionCut> cuts;
  const std::size_t junctions = closed ? n : n + 1;
  for (std::size_t l = 0; l < junctions; ++l) {
    auto cut = cut_junction(context, l);
    if (!cut) return base::Err(cut.error());
    cuts.push_back(std::move(cut).value());
  }
  return assemble_chain_topology(faces, {edges, input.shared_face, input.side_faces, closed,
                                         *surfaces, cuts, edge_cut_cache, insertions});
}

}  // namespace vantorel::kernel::fillet
