#pragma once
// Where moved faces meet again. After faces are moved, offset or drafted,
// each old vertex must find its new position: the point on which the new
// surfaces around it agree. The search starts at the old position and runs
// damped Gauss-Newton steps on the signed distances to the surfaces.
//
// A parameter hint is a surface's (u, v) carried from one evaluation to the
// next: a present hint warm-starts the nearest-point search, and every
// successful evaluation overwrites it, so after a call the hints describe
// the last point evaluated.
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {

using ParameterHint = std::optional<core::Point2>;

struct SurfaceDistance {
  double w = 0.0;    // signed distance of the point along n
  core::Vector3 n;  // unit normal at the foot point
};

// The foot point of `point` on `surface`: w = n · (point − foot) and n there;
// the foot's (u, v) is stored into `hint`. None (hint unchanged) when no foot
// point is found or the normal cannot be evaluated there.
std::optional<SurfaceDistance> signed_distance_to_surface(const geometry::Surface& surface,
                                                          const core::Point3& point,
                                                          ParameterHint& hint);

// The point near `start` on which the first min(surfaces, hints) surfaces
// meet, within max(tolerance, 1e-6 · max(scale, 1)) of each; otherwise one
// of "a surface could not be evaluated", "singular intersection" or "the
// moved faces do not meet near (<x>, <y>, <z>) (gap <gap>)" (the start's
// coordinates with three decimals, the gap as 1.25e-3). One cancellation
// checkpoint per call.
base::Result<core::Point3, std::string> check_moved_faces_meet(
    const core::Point3& start, std::span<const geometry::Surface* const> surfaces,
    std::span<ParameterHint> hints, double scale, double tolerance);

}  // namespace vantorel::kernel::adapter
