#pragma once
// Bodies made through the kernel's calls for the tests of the body queries
// (tests only): a call's body, and profiles turned about z.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::adapter::testing {

// The body a kernel call must give; a refusal fails the test.
inline api::ShapeHandle made(api::KernelResult<api::ShapeHandle> r) {
  if (!r) ADD_FAILURE() << r.error();
  return r.value();
}

// The profile loop from `start` through `segments`.
inline api::skin::PathLoop path_loop(api::skin::Point2 start, std::vector<api::skin::LoopSegment2> segments) {
  api::skin::PathLoop loop;
  loop.start = start;
  loop.segments = std::move(segments);
  return loop;
}

// `outer`, drawn in the x–z plane (x across, z up), turned a whole turn
// about z.
inline api::ShapeHandle turned_about_z(const api::KernelOperations& ops, api::skin::ProfileLoop outer) {
  api::skin::PlanarProfile profile;
  profile.outer = std::move(outer);
  profile.plane.x_axis = {1, 0, 0};
  profile.plane.y_axis = {0, 0, 1};
  profile.plane.normal = {0, -1, 0};
  return made(ops.revolve(made(ops.sketch_profile(profile)), {0, 0, 0}, {0, 0, 1}, 360));
}

}  // namespace vantorel::kernel::adapter::testing
