#pragma once
// The surface a face takes when it is pushed a distance along its normal.
//
// A plane moves exactly, and so does a spline patch that lies in one plane
// (it becomes that plane). A surface of revolution with a rigid placement
// keeps its axis and gets an offset profile: a circular arc the concentric
// arc, any other profile a fitted one. A NURBS patch whose rows are circular
// arcs (a round's cylinder or torus) has each row scaled about its centre,
// kept where it lies on the exact offset to 1e-10 of the size, so it stays
// the concentric cylinder or torus it is. Every other surface is replaced by a
// bicubic B-spline fitted to exact offset points (offset_fitting.hpp) and
// refined until it meets the fit tolerance; before each fit the offset is
// checked for folding over, which it does where the distance exceeds the
// radius of curvature on the side it moves to.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {

struct OffsetSurface {
  geometry::Surface surface;
  // The largest distance measured between the new surface and the exact
  // offset (0 for a plane).
  double deviation = 0.0;
  // Whether the surface is the exact offset in closed form (a plane, a
  // concentric round or arc), its deviation only the rounding measured;
  // false for a fitted spline.
  bool exact = false;
};

// `sign` is +1 when the face's outward normal is the surface normal, −1
// otherwise; `distance` moves the face along −sign·N (a positive distance goes
// into the material). `size` is the model size, `face` the number printed in
// every message, `box` the face's part of the parameter plane (the whole
// bounded range when absent), `relative_tolerance` the fit tolerance per unit
// of model size. Failures are sentences that name the face and the reason.
// With `own_basis_first`, a spline patch whose box lies in its own range is
// first offset in its own spline space (W·(S − s·d·N) interpolated at the
// Greville points, the weights kept), kept where it meets the fit tolerance
// on a grid twice as fine as its net: a round's corner patch about an
// interpolated spine offsets so to the digits its spine has.
base::Result<OffsetSurface, std::string> offset_face_surface(
    geometry::Surface surface, double sign, double distance, double size, std::uint32_t face,
    std::optional<ParameterBox> box, double relative_tolerance, bool own_basis_first = false);

}  // namespace vantorel::kernel::adapter
