#pragma once
// The records every fillet surface builder shares.
//
// A fillet surface is a NurbsSurface laid out the same way whatever its
// profile: u runs across the blend (u = 0 on face 0's contact line, u = 1 on
// face 1's), v runs along the edge in its direction over [0, 1], whatever
// the edge curve's own parameter range. Section k of the n sections it was
// built from lies at v = k/(n − 1) on a profile's skinned surface, and on
// the circular surface at the length of the path of ball centres up to it
// over the whole (k/(n − 1) where the centres step evenly). An extension
// section at the start therefore puts the edge's start at the second
// section's v, one at the end puts its end at the last but one's.
//
// A cross-section is the landed BallContact (ball centre, the two contacts
// with their surface parameters, and the ball's point toward the sharp
// edge); the pinned end sections of a chain edge are FixedEnds.
#include <cstddef>
#include <variant>
#include <vector>

#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/geometry/rolling_ball.hpp"

namespace vantorel::kernel::fillet {

// A planar, non-rational B-spline across the blend: p is the position along
// the chord from face 0's contact (p = 0) to face 1's (p = 1), q the bulge
// toward the section's middle point (q = 1 at p = 0.5 reaches it).
struct CustomProfile {
  std::vector<double> knots;
  std::vector<Point2> control_points;
};

struct CircularProfile {};
struct ChamferProfile {};
struct RidgeProfile {};

// The cross-section kind; index() is its discriminant: 0 circular,
// 1 chamfer, 2 ridge, 3 custom.
using BlendProfile = std::variant<CircularProfile, ChamferProfile, RidgeProfile, CustomProfile>;

}  // namespace vantorel::kernel::fillet
