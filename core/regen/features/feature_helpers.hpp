#pragma once
// The services every feature evaluator shares: numeric fields with the
// field's name in their errors, the body a feature acts on and kernel errors
// as sentences (from targets/, which plane references share), placing bodies
// and points by a placement, rotations about an axis, and small face-listing
// helpers. Nothing here keeps state or changes the context.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/part/values/points.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/targets/target_body.hpp"

namespace vantorel::core::regen {

// x, then y, then z under the one field name; the first failure ends it.
base::Result<Vector3, std::string> evaluate_feature_vector(const part::ParameterScope& scope,
                                                           const part::ExprPoint3& xyz,
                                                           std::string_view field);

// The solid placed by the placement; the identity makes no kernel call.
base::Result<ShapeHandle, std::string> transform_body(const RegenContext& context,
                                                      ShapeHandle solid,
                                                      const Placement& placement);

// The affine map of a placement applied to a point.
Point3 transform_point(const Placement& placement, const Point3& point);

// The right-handed rotation by `degrees` about the axis through `point`
// along the unit `axis` (not normalised here), leaving `point` fixed.
Placement axis_rotation_matrix(const Point3& point, const Vector3& axis, double degrees);

// The selected ids whose listed face is not planar, in selection order; ids
// without a listed face are dropped.
std::vector<std::uint32_t> non_planar_face_ids(std::span<const std::uint32_t> selected,
                                               const std::vector<kernel::api::ListedFace>& faces);

// The index of the first component that is not 0 (NaN counts as non-zero).
std::optional<std::size_t> first_nonzero_component(const Vector3& v);

}  // namespace vantorel::core::regen
