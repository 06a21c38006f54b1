#pragma once
// The circular fillet surface: cubic interpolation of the section arcs
// along the edge, and the driver that refines the number of sections until
// the surface's two boundary lines fit the faces. Layout as in
// fillet_profile.hpp: 6 rows, u degree 2 with the section arc's knots, v
// degree 3.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/fillet/surfaces/fillet_profile.hpp"

namespace vantorel::kernel::fillet {

// The surface through the section arcs. With extend_start the first section
// lies beyond the edge's start: the sections after it are interpolated and
// the first span becomes a cubic Bézier piece to the extension section that
// meets them with a continuous first derivative; extend_end likewise at the
// end. Nothing when fewer than four sections remain between the extensions,
// a section arc cannot be built, or the interpolation system is singular.
std::optional<NurbsSurface> interpolate_circular_surface(std::span<const BallContact> sections,
                                                         bool extend_start, bool extend_end);

// Where the interpolated surface puts each section along v in [0, 1]: at
// the length of the polyline through the ball centres up to it, over the
// whole; at even steps where two centres coincide.
std::vector<double> circular_section_parameters(std::span<const BallContact> sections);

// How far the surface's boundary lines stand from the faces, in units of
// 1e-5·r_ref for distance and of 0.01° for the angle between normals,
// measured at the midpoints between consecutive sections (intervals that
// touch an extension section are left out): the largest of these, 0 with
// fewer than two sections, +∞ where a foot point is not found or a value
// is not finite.
double surface_fit_error(const NurbsSurface& fillet, std::span<const BallContact> sections,
                         const NurbsSurface& surface0, const NurbsSurface& surface1,
                         double reference_radius, bool start_extension, bool end_extension);

struct CircularSurfaceFit {
  NurbsSurface surface;
  std::size_t passes;    // refinement passes run, 1 … 3
  std::size_t sections;  // the returned surface's division count
  double fit;            // its surface_fit_error
};

// Everything one circular fillet surface is built from. surface0 and
// surface1 are oriented by the caller (a reversed face's surface with its
// axes swapped); start_extension and end_extension keep the extension
// section at that end and count only with `extend`; a fixed end section is
// used only at an end that keeps no extension.
struct CircularSurfaceInput {
  const NurbsSurface& surface0;
  const NurbsSurface& surface1;
  const FilletCurve& edge_curve;
  std::uint64_t initial_count;
  const RadiusFunction& radius;
  bool extend;
  bool flip;
  bool start_extension;
  bool end_extension;
  const FixedEnds& ends;
};

// The driver with its record: passes of n = max(initial, 1), 2n, 4n
// sections, none after a pass with more than 191; each pass polls for
// cancellation, samples the sections (nothing as soon as one pass cannot
// place them, even after a good earlier pass), interpolates (else pieces
// the circular surface) and measures the fit. The first pass with a fit of
// at most 1 ends it; so does a pass that does not halve the best fit so
// far, keeping the better of the two (the newer on a tie).
std::optional<CircularSurfaceFit> fit_adaptive_circular_surface(const CircularSurfaceInput& input);

// The same, the surface only.
std::optional<NurbsSurface> build_adaptive_circular_surface(
    const NurbsSurface& surface0, const NurbsSurface& surface1, const FilletCurve& edge_curve,
    std::uint64_t initial_count, const RadiusFunction& radius, bool extend, bool flip,
    bool start_extension, bool end_extension, const FixedEnds& ends);

}  // namespace vantorel::kernel::fillet
