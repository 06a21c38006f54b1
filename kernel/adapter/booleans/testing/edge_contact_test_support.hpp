#pragma once
// Tools that touch a block's edge and leave its faces nearly tangentially,
// made through the kernel's calls (tests and benchmarks only).
#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::adapter::testing {

// The rectangle [x0, x0 + w] × [y0, y0 + h] at z = 0 turned by `angle`
// degrees about the line through `at` along `dir` (in z = 0 too).
struct TurnedRectangle {
  double x0, y0, w, h;
  api::skin::Point2 at, dir;
  double angle;
};

// The 1 × 4.25 rectangle lying on the bottom front edge of the block
// (0,0,0)–(10,10,10), turned about an axis in its plane that passes 0.027
// from the block's corner, out of the block's front face.
inline TurnedRectangle front_edge_rectangle(double angle) {
  return {0, -4.25, 1, 4.25, {1, 1}, {-9.875, -9.5}, angle};
}

inline api::KernelResult<api::ShapeHandle> turned_rectangle(const api::KernelOperations& ops,
                                                            const TurnedRectangle& r) {
  api::skin::PathLoop loop;
  loop.start = {r.x0, r.y0};
  for (const api::skin::Point2 p :
       {api::skin::Point2{r.x0 + r.w, r.y0}, {r.x0 + r.w, r.y0 + r.h}, {r.x0, r.y0 + r.h}, {r.x0, r.y0}})
    loop.segments.push_back(api::skin::LineTo{p});
  api::PlanarProfile profile;
  profile.outer = loop;
  const auto face = ops.sketch_profile(profile);
  if (!face) return base::Err(face.error());
  return ops.revolve(*face, {r.at.x, r.at.y, 0}, {r.dir.x, r.dir.y, 0}, r.angle);
}

}  // namespace vantorel::kernel::adapter::testing
