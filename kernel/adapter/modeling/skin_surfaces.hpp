#pragma once
// Simpler exact surfaces for the side faces of a ruled skin run, and the
// planes of its caps. A side face between section s and section e is bounded
// by curve i of both sections; where its general rational surface is not
// needed it gets
//   a surface of revolution, when both curves are arcs of equal sweep on one
//     axis in two different planes, starting at the same angle: the line
//     between the arcs' points opposite their middles, revolved about the
//     first arc's axis, so that the surface's seam stays outside the face;
//   a plane, when both curves are straight (two control points, unit
//     weights) and their four points lie in one plane.
// tol = 1e-9·scale, scale being the skin's coordinate scale. The normal of
// either surface points the way of the general surface's S_u × S_v: along
// the section curve, then towards the next section.
//
// Edge curves of the skin come from edge_curve_from_bspline (a line for a
// straight unit-weight curve, the rational curve otherwise).
#include <cstddef>
#include <optional>
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/modeling/curve_compatibility.hpp"
#include "kernel/adapter/modeling/section_geometry.hpp"
#include "kernel/api/skin/segments.hpp"
#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::adapter::loft {

// The exact surface between the arc of section s and the arc of section e,
// confirmed against every curve of the face's compatible set; none when the
// arcs do not qualify or a curve strays from the cone by more than tol.
std::optional<geometry::RevolutedCurve> coaxial_arc_surface(
    const api::skin::ArcSegment& arc_s, const SectionPlacement& placement_s,
    const api::skin::ArcSegment& arc_e, const SectionPlacement& placement_e,
    std::span<const SectionCurve> compatible, double scale);

// The plane of the quad A0 A1 (curve of section s) and B0 B1 (curve of
// section e), both of degree 1 with two control points: {A0, A1, q} with
// q = B0 when |A0 − B0| ≥ |A1 − B1|, else A0 + (B1 − A1). None when a weight
// is not 1 (within 1e-12), the quad has no normal, a corner lies farther
// than tol from the plane through the corners' centroid, or A0 = A1 (the
// three points would span no plane).
std::optional<geometry::Plane> planar_bilinear_patch(const SectionCurve& s, const SectionCurve& e,
                                                     double scale);

// The plane {O, O + X, O + Y} of section `index`: O and N from its section
// plane, N reversed when `flip` is set, X the x axis (the y axis when
// |N.x| ≥ 0.9) made perpendicular to N, Y = N × X. The section plane's
// refusals pass through.
KernelResult<geometry::Plane> section_cap_plane(std::span<const api::skin::SkinStation> sections,
                                                std::size_t index, bool flip);

}  // namespace vantorel::kernel::adapter::loft
