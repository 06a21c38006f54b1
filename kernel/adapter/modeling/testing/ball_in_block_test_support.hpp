#pragma once
// Balls reaching through every side of the block (0,0,0)–(10,10,10), among
// them balls whose pole lies a hair beyond or short of the top and bottom
// sides, and the closed forms of their booleans with the block (tests only).
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::adapter::testing {

struct BallInBlock {
  core::Point3 centre;
  double r;
};

// The radius whose top pole lies `beyond` the top side (below it when
// negative); about the block's middle the bottom pole lies as far beyond
// the bottom.
inline double radius_with_pole_beyond(const core::Point3& centre, double beyond) {
  return (10.0 - centre.z + beyond) / kSphereFramePole.z;
}

// Two plain balls (one off the middle), then those whose pole a boolean
// merges into the side's crossing beside it: r 5.3689 to 5.369 about the
// middle, poles 1e-5 and 1e-6 beyond and short of the sides, and two off
// the middle.
inline std::vector<BallInBlock> balls_with_a_pole_beside_a_side() {
  const core::Point3 middle{5, 5, 5}, aside{5.2, 4.9, 5.1};
  return {{middle, 5.375},
          {aside, 5.4},
          {middle, 5.3689},
          {middle, 5.36895},
          {middle, 5.369},
          {middle, radius_with_pole_beyond(middle, 1e-5)},
          {middle, radius_with_pole_beyond(middle, 1e-6)},
          {middle, radius_with_pole_beyond(middle, -1e-6)},
          {middle, radius_with_pole_beyond(middle, -1e-5)},
          {aside, radius_with_pole_beyond(aside, 1e-6)},
          {aside, radius_with_pole_beyond(aside, -1e-5)}};
}

struct BallBlockAnswer {
  api::BooleanKind kind;
  const char* name;
  double volume;
};

// The block less the ball, their common part and their union: the ball's
// part inside is the ball less its six caps (a cap of height h holding
// π h² (3r − h) / 3).
inline std::array<BallBlockAnswer, 3> ball_block_answers(const BallInBlock& b) {
  constexpr double pi = std::numbers::pi;
  double caps = 0.0;
  for (std::size_t axis = 0; axis < 3; ++axis)
    for (const double side : {0.0, 10.0}) {
      const double h = b.r - std::abs(b.centre[axis] - side);
      caps += pi * h * h * (3 * b.r - h) / 3;
    }
  const double inside = 4 * pi * b.r * b.r * b.r / 3 - caps;
  return {{{api::BooleanKind::Cut, "cut", 1000.0 - inside},
           {api::BooleanKind::Intersect, "intersect", inside},
           {api::BooleanKind::Union, "union", 1000.0 + caps}}};
}

}  // namespace vantorel::kernel::adapter::testing
