#pragma once
// The small services the mate resolution leans on: reference points written
// with parameter expressions, the body of a loaded component a reference
// means, a face selector resolved on one component body with the kernel's
// classification and distances, the point-to-triangle distance used to match
// faces against near points, and the once-only measurement of a body.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/mates/component_body.hpp"
#include "core/assembly/records/mate_ref.hpp"
#include "core/part/expr/parameters.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::assembly {

using kernel::core::Point3;

// x, y, z in order; the first failure reads "<field>: <message>".
base::Result<Point3, std::string> evaluate_field_expr(const part::ParameterScope& scope, const part::ExprPoint3& point,
                                                      std::string_view field);

// The body with this id (byte for byte), or the first body without one.
base::Result<const ComponentBody*, std::string> find_component_body(const LoadedComponent& component,
                                                                    const std::optional<std::string>& body_id);

// The body whose bounding box lies nearest to the reference's locating
// point (its vertex, else its first face near point, else its first edge
// near point); the first body when it has none. Ties keep the earlier body.
base::Result<const ComponentBody*, std::string> resolve_mate_reference(const LoadedComponent& component,
                                                                       const MateRef& ref,
                                                                       const part::ParameterScope& scope);

double point_triangle_distance(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& q);

// resolve_face_selector on the body's listed faces, with its classification
// when the selector needs one and the kernel's distances for near points.
base::Result<std::vector<std::uint32_t>, std::string> resolve_mate_face_selector(
    const kernel::api::Kernel& kernel, const ComponentBody& body, std::span<const kernel::api::ListedFace> faces,
    const part::FaceSelector& selector, const part::ParameterScope& scope);

// The body's measurement, computed on the first request; null when the body
// has no body text, the kernel cannot measure it, or the kernel failed.
std::shared_ptr<const kernel::api::Measurement> measure_component_body_once(const kernel::api::Kernel& kernel,
                                                                            const ComponentBody& body);

}  // namespace vantorel::core::assembly
