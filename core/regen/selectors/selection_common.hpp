#pragma once
// Pieces the face and edge selectors share: the side of a bounding box a
// BoundsFilter names, a world axis as a vector, and near points evaluated
// with their index in the field name.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/points.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::regen::selection {

using kernel::core::Point3;

struct BoxSide {
  std::size_t axis = 0;  // 0 x, 1 y, 2 z
  double bound = 0.0;
};

BoxSide box_side(part::BoundsFilter side, const kernel::meshing::BoundingBox& box);

// Index 0, 1 or 2 of a world axis.
std::size_t axis_index(part::AxisName axis);

// x, y, z of a near point; a failure reads "<prefix>[<index>]: <message>".
base::Result<Point3, std::string> evaluate_near_point(const part::ExprPoint3& point,
                                                      std::string_view prefix, std::size_t index,
                                                      const part::ParameterScope& scope);

}  // namespace vantorel::core::regen::selection
