#pragma once
// Which pcurve of an imported surface curve lies on a given surface.
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

// Structurally equal, or both parameter ranges bounded and the two surfaces'
// points at the same fractions (0, 0), (1, 0), (0, 1), (1, 1), (½, ½) of their
// own ranges equal within 1e-6 in every coordinate.
bool same_surface(const geometry::step_geometry::Surface& a,
                  const geometry::step_geometry::Surface& b);

// The first associated entry that has a pcurve, whose surface is the target
// (equal or the same surface) and whose pcurve, mapped through the target,
// meets the space curve at the start, middle and end of both ranges (squared
// distance ≤ 9.999999999999999e-9); null when none does. An unbounded range
// of the space curve stops with "Parameter range is unbounded.".
const geometry::step_geometry::AssociatedGeometry* find_matching_pcurve(
    const geometry::step_geometry::SurfaceCurve& curve,
    const geometry::step_geometry::Surface& target);

}  // namespace vantorel::kernel::io
