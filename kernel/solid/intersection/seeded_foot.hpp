#pragma once
// Foot points of points that follow a curve, started from the neighbouring
// point's parameters instead of the spline surfaces' grid presearch.
//
// Notation. P the point, σ the seed (the parameters of a point just found
// beside P), r the foot that Newton finds from σ, F = S(r) and d = |P − F|;
// h_u, h_v the presearch's parameter steps ((hi − lo) / 50 per direction,
// its grid has 51 × 51 nodes), H = min(|S_u|·h_u, |S_v|·h_v) at r, the
// shorter 3-D step of that grid at F.
//
// The unseeded search starts Newton at the grid node nearest P. r is taken in
// its place only where that node must lead to r as well:
//   converged   Newton from σ ends within its budget;
//   inside      σ and r lie in the parameter rectangle, r at least one grid
//               step from every side: at a seam, a pole on a side or a
//               boundary the grid may pick the other copy or the clamped side;
//   near        |r − σ| ≤ four grid steps per direction (neighbours on a
//               curve lie a mesh edge apart): a longer move means the nearest
//               point jumped (another branch or sheet);
//   descended   d ≤ |P − S(σ)|: a move that climbs went to a saddle or a far
//               foot;
//   regular     S_u × S_v well away from zero at r (no pole, no fold);
//   close       d ≤ H / 2: the grid node nearest P then lies within about one
//               grid step of F, in the one basin that holds r.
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
  kNone,           // the seeded foot was taken
  kNotSpline,      // the surface has no presearch to save
  kNotConverged,   // Newton from the seed found nothing
  kOutside,        // seed or foot outside the rectangle or within a step of a side
  kJumped,         // the foot lies more than a grid step from the seed
  kClimbed,        // the foot is farther from P than the seed's point
  kDegenerate,     // the partials are (nearly) parallel or vanish at the foot
  kFar,            // P lies too far from the surface for the foot to be unique
};

struct SeededFoot {
  std::optional<core::Point2> uv;  // present exactly when refusal is kNone
  SeedRefusal refusal = SeedRefusal::kNone;
};

// The seeded foot of `point` with its checks, or the reason it is refused.
SeededFoot seeded_foot_point(const geometry::Surface& surface, const core::Point3& point,
                             const core::Point2& seed, std::size_t trials);

// Whether the surface is of a kind whose unseeded search runs the presearch.
bool presearched_kind(const geometry::Surface& surface);

}  // namespace vantorel::kernel::solid
