/*
 * Turns the enum names and near-point expressions of selectors into axis indices, bounds and
 * coordinates.
 */
#include "core/regen/selectors/selection_common.hpp"

namespace vantorel::core::regen::selection {

BoxSide box_side(part::BoundsFilter side, const kernel::meshing::BoundingBox& box) {
  using part::BoundsFilter;
  switch (side) {
    case BoundsFilter::kMaxX: return {0, box.max.x};
    case BoundsFilter::kMinX: return {0, box.min.x};
    case BoundsFilter::kMaxY: return {1, box.max.y};
    case BoundsFilter::kMinY: return {1, box.min.y};
    case BoundsFilter::kMaxZ: return {2, box.max.z};
    case BoundsFilter::kMinZ: return {2, box.min.z};
  }
  // Reached only by a value outside the enumerators, which is treated as the low z side. Leaving
  // out a default case lets the compiler warn when an enumerator is added.
  return {2, box.min.z};
}

std::size_t axis_index(part::AxisName axis) {
  switch (axis) {
    case part::AxisName::kX: return 0;
    case part::AxisName::kY: return 1;
    case part::AxisName::kZ: return 2;
  }
  return 2;
}

base::Result<Point3, std::string> evaluate_near_point(const part::ExprPoint3& point,
                                                      std::string_view prefix, std::size_t index,
                                                      const part::ParameterScope& scope) {
  Point3 out;
  for (std::size_t k = 0; k < 3; ++k) {
    auto value = part::evaluate_expr(scope, point[k]);
    // The index reported is that of the point in its list, not of the coordinate: any failing
    // coordinate of the second point reads "<prefix>[1]".
    if (!value)
      return base::Err(std::string(prefix) + "[" + std::to_string(index) + "]: " + value.error());
    out[k] = *value;
  }
  return out;
}

}  // namespace vantorel::core::regen::selection
