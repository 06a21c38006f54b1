#pragma once
// Points spread over a face, each with the face's outward unit normal, for
// judging a face as a whole (its kind of surface, which way it bends).
#include <cstddef>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct FaceSamples {
  std::vector<core::Point3> points;
  std::vector<core::Vector3> normals;  // unit, out of the face; one per point
};

// An n × n grid of cell centres over the face's parameter box (u outer, v
// inner); without a box, over the surface's range, a v range open at an end
// taken as [0, 2π]. A surface open in u has no grid: its samples are then
// the 9 points of each boundary edge as the face walks it, paired with the
// normal at each point's nearest surface point. Samples whose point or
// normal cannot be evaluated are left out, so there may be fewer than n²
// (or none). The face is only read: its surface is copied under its lock.
FaceSamples face_samples(const topology::Face& face, std::size_t n);

}  // namespace vantorel::kernel::adapter
