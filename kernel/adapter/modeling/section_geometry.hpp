#pragma once
// The geometry a skin needs around its sections. A section is a list of
// loops of profile segments in the section's own coordinates and a placement
// M, a 3×4 affine matrix stored row by row (the first twelve entries of a
// skin station's transform): world = M·(x, y, z, 1).
//
//   segment curves   every segment becomes a homogeneous B-spline over
//                    [0, 1] in world space (x·w, y·w, z·w, w): a line of
//                    degree 1, a cubic Bézier of degree 3, an arc as k ≤ 90°
//                    rational quadratic pieces built in the section's plane
//                    and then placed, so a shearing placement gives the exact
//                    image of the arc;
//   section plane    centroid c and unit Newell normal n of loop 0, sampled
//                    (eight intervals per arc or cubic, one per line) and
//                    placed; the loop must be planar within
//                    1e-6·max(extent, 1);
//   end direction    the plane normal of an end section turned towards its
//                    neighbour section, with the derivative factor
//                    span·sign·weight of a loft end condition;
//   cone check       the axial and radial coordinates of points about an
//                    axis (O, A), used to confirm that curves lie on the cone
//                    or cylinder through two coaxial circles.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/modeling/curve_compatibility.hpp"
#include "kernel/adapter/modeling/loft_conditions.hpp"
#include "kernel/api/skin/segments.hpp"
#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::loft {

// A skin station's transform; only its first three rows are read.
using SectionPlacement = std::array<double, 16>;

// M·(p, 1).
core::Point3 place_section_point(const SectionPlacement& placement, const core::Point3& p);

// The placed curve of one segment. Refusals (kind 5, no hint): an arc whose
// points make no circle, "degenerate arc in a section"; an arc curve that
// fails the checks of a new B-spline, "arc curve: <geometry error text>".
KernelResult<SectionCurve> segment_to_curve(const api::skin::Segment3& segment,
                                            const SectionPlacement& placement);

// The curves of every loop, loop by loop; the first refusal is the answer.
KernelResult<std::vector<std::vector<SectionCurve>>> loop_curves(
    const std::vector<api::skin::Loop>& loops, const SectionPlacement& placement);

struct SectionPlane {
  core::Point3 origin;   // the centroid of the placed samples of loop 0
  core::Vector3 normal;  // unit, right-handed about the loop's order
};

// The plane of section `index`. Refusals (kind 5): "a cap section encloses
// no area"; "cap section <index> is not planar (deviation <d>)", d with two
// decimals. An index past the list or a section without loops stops the
// operation.
KernelResult<SectionPlane> section_plane(std::span<const api::skin::SkinStation> sections,
                                         std::size_t index);

// The plane normal of section `at`, turned towards section `neighbour`, and
// the factor span·(sign·weight): sign is +1 at the start, −1 at the end.
// The planes' refusals pass through (section `at` first).
KernelResult<SectionEndDirection> section_end_direction(
    std::span<const api::skin::SkinStation> sections, const LoftEnd& end, std::size_t at,
    std::size_t neighbour, double span, double sign);

// (t, d): t = (q − o)·a along the unit axis a, d the distance from it.
std::pair<double, double> axial_radial_coordinates(const core::Point3& o, const core::Vector3& a,
                                                   const core::Point3& q);

// One circle about the axis of curves_on_cone: its axial coordinate and
// radius.
struct AxialCircle {
  double axial = 0.0;
  double radius = 0.0;
};

// True when every curve, at the five parameters t0 + j·(t1 − t0)/4, lies
// within `tolerance` of the cone (a cylinder when the radii agree) through
// the two circles about (o, a). A comparison that is not a number fails.
bool curves_on_cone(std::span<const SectionCurve> curves, std::pair<double, double> range,
                    const core::Point3& o, const core::Vector3& a, const AxialCircle& first,
                    const AxialCircle& second, double tolerance);

// The first candidate whose unit normal at (middle of its profile's range,
// v) has a positive component along `reference`; none when no candidate
// does. A placement without inverse stops the operation.
std::optional<geometry::RevolutedCurve> choose_facing_surface(
    std::vector<geometry::RevolutedCurve> candidates, double v, const core::Vector3& reference);

}  // namespace vantorel::kernel::adapter::loft
