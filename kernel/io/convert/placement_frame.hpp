#pragma once
// Reading STEP coordinates and directions, and the frame of an
// AXIS2_PLACEMENT_3D.
//
// A coordinate or ratio list reads as (x, y, z): missing values are 0,
// values beyond the third are ignored. The frame's columns are (x, 0),
// (y, 0), (a, 0), (C, 1): C the location times the length scale, a the axis
// as written (not normalised; (0, 0, 1) when absent), x the unit reference
// direction (ref_direction with its axis component removed, or a default
// reference when that leaves less than 1e-6 squared), y = a × x.
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/placement.hpp"

namespace vantorel::kernel::io::convert {

core::Vector3 xyz_of(std::span<const double> values);
core::Point2 xy_of(std::span<const double> values);

// The location of a point record times the length scale.
core::Point3 scaled_location(const entities::CartesianPoint& point);

// "AXIS2_PLACEMENT_3D refused: the axis has zero length" for an axis whose
// length is 0, and "... the axis is not finite" for one that is not finite:
// either would give a frame of non-numbers.
ConversionResult<core::Matrix4> step_placement_matrix(const entities::Axis2Placement3d& placement);

}  // namespace vantorel::kernel::io::convert
