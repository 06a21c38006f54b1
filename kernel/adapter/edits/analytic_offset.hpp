#pragma once
// Exact offsets of spheres, tori and revolved lines (cylinders and cones): the
// same kind of surface with a changed radius or a line moved parallel to
// itself, instead of a fitted B-spline. The side is chosen by comparing the
// surface's own geometry with the face's outward normal at one sample, so a
// positive distance always moves the face out of the material.
//
// Each rule answers with the new surface, a failure sentence, or none (it
// declines: the face has no usable sample, a torus sample lies on its axis,
// a revolution's placement is not rigid or its axis has no length), in which
// case the general offset (offset_surface.hpp) takes the face.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using AnalyticOffset = std::optional<base::Result<geometry::Surface, std::string>>;

// A point of the face with its outward unit normal there.
struct FaceSample {
  core::Point3 point;
  core::Vector3 normal;
};

// The rule for `surface` (a copy of the face's surface) moved by `distance`
// along the face's outward normal, sampled at the face's first 3 × 3 sample.
// Surfaces of other kinds are declined.
AnalyticOffset analytic_offset(const geometry::Surface& surface, const topology::Face& face,
                               double distance, std::uint32_t face_id);

// The same rule with the sample given (none when the face gave no sample).
AnalyticOffset analytic_offset_at(const geometry::Surface& surface,
                                  const std::optional<FaceSample>& sample, double distance,
                                  std::uint32_t face_id);

// The unit normal, in the revolution's own frame, of the line p0 → p1
// revolved about (origin, unit axis), at the angular position of x: radial
// for a line running along the axis, reversed for one running against it.
// None when x or the line's normal lies on the axis.
std::optional<core::Vector3> revolved_line_normal(const core::Point3& x, const core::Point3& origin,
                                                  const core::Vector3& axis, const core::Point3& p0,
                                                  const core::Point3& p1);

}  // namespace vantorel::kernel::adapter
