#pragma once
// Searches started from a neighbouring point's parameters instead of the
// spline surfaces' grid presearch, and the certificate that decides when
// such a seeded answer is the one the unseeded search would give.
//
// Notation. P the point searched for, σ the seed (the parameters of a point
// found just beside P), r the parameters the seeded search found on surface
// S, F = S(r) and d = |P − F|; h_u, h_v the presearch's parameter steps
// ((hi − lo) / 50 per direction: its grid has 51 × 51 nodes), and
// H = min(|S_u|·h_u, |S_v|·h_v) at r, the shorter 3-D step of that grid at F.
//
// The unseeded search starts Newton at the grid node nearest P. r is taken in
// its place only where that node must lead to r as well:
//   inside      σ and r lie in the parameter rectangle, r at least one grid
//               step from every side: at a seam, a pole on a side or a
//               boundary the grid may pick the other copy or the clamped side;
//   near        |r − σ| ≤ four grid steps per direction (neighbours on a
//               curve lie a mesh edge apart): a longer move means the answer
//               jumped to another branch or sheet;
//   regular     S_u × S_v well away from zero at r (no pole, no fold);
//   close       d ≤ H / 2: the grid node nearest P then lies within about one
//               grid step of F, in the one basin that holds r; a point far
//               from the surface, whose nearest point may jump between two
//               near-equal feet, is refused here.
// Anything else is refused with its reason and the caller runs the unseeded
// search; the kinds without a presearch (planes, closed forms) are refused as
// not seeded, their own search being as cheap as a seeded one.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::solid {

enum class SeedRefusal : std::uint8_t {
  kNone,        // the seeded answer is the unseeded one
  kNotSpline,   // the surface has no presearch to save
  kOutside,     // seed or answer outside the rectangle, or the answer within a step of a side
  kJumped,      // the answer lies more than four grid steps from the seed
  kDegenerate,  // the partials are (nearly) parallel or vanish at the answer
  kFar,         // P lies too far from the surface for its foot to be unique
};

// The checks inside, near, regular and close for the pair `found` that a
// search started at `seed` gave for `point` (d measured from S(found)):
// kNone when the unseeded search must find the same pair. With kNone,
// `normal` (when given) receives S_u × S_v at `found`.
SeedRefusal seeded_parameter_refusal(const geometry::Surface& surface, const core::Point3& point,
                                     const core::Point2& seed, const core::Point2& found,
                                     core::Vector3* normal = nullptr);

// Whether the surface is of a kind whose unseeded search runs the presearch.
bool presearched_kind(const geometry::Surface& surface);

}  // namespace vantorel::kernel::solid
