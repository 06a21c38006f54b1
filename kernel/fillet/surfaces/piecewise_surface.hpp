#pragma once
// Fillet surfaces built piece by piece between consecutive sections, for
// every profile: the chamfer, ridge and custom surfaces, and the circular
// surface where cubic interpolation of the sections declines.
//
// Within the piece between sections k and k + 1 each contact line is the
// face's own image of the straight (u, v) segment between the two sections'
// contact parameters, so the boundary lies on the face at every section and
// closely between them. Pieces are joined along v (continuous, not smooth,
// at the sections). Layout as in fillet_profile.hpp; the v degree is the
// larger of u degree + v degree of the two faces.
//
// Every builder answers nothing for fewer than two sections, for a section
// whose cross-section cannot be built, and where two pieces do not meet.
#include <optional>
#include <span>

#include "kernel/fillet/surfaces/fillet_profile.hpp"

namespace vantorel::kernel::fillet {

// Cross-sections: the section arc from face 0's contact line through the
// middle points to face 1's (6 rows, u degree 2).
std::optional<NurbsSurface> skin_circular_surface(std::span<const BallContact> sections,
                                                  const NurbsSurface& surface0,
                                                  const NurbsSurface& surface1);
// Straight across (2 rows, u degree 1).
std::optional<NurbsSurface> skin_chamfer_surface(std::span<const BallContact> sections,
                                                 const NurbsSurface& surface0,
                                                 const NurbsSurface& surface1);
// Two straight pieces meeting at the middle points, weight 1 (3 rows,
// u knots [0, 0, 0.5, 1, 1]).
std::optional<NurbsSurface> skin_ridge_surface(std::span<const BallContact> sections,
                                               const NurbsSurface& surface0,
                                               const NurbsSurface& surface1);
// The profile's curve across every column (one row per profile control
// point, its knots mapped onto [0, 1]); nothing for a profile that is no
// valid B-spline curve.
std::optional<NurbsSurface> skin_custom_surface(std::span<const BallContact> sections,
                                                const NurbsSurface& surface0,
                                                const NurbsSurface& surface1,
                                                const CustomProfile& profile);

// The builder chosen by the profile's kind.
std::optional<NurbsSurface> skin_profile_surface(std::span<const BallContact> sections,
                                                 const NurbsSurface& surface0,
                                                 const NurbsSurface& surface1,
                                                 const BlendProfile& profile);

}  // namespace vantorel::kernel::fillet
