#include "kernel/io/convert/surface_conversion.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

#include "kernel/io/convert/bspline_surface_conversion.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/curve_conversion.hpp"
#include "kernel/io/convert/elementary_surface_conversion.hpp"
#include "kernel/io/convert/placement_frame.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace sg = geometry::step_geometry;
using core::Vector3;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

ConversionResult<sg::Surface> extrusion(const entities::SurfaceOfLinearExtrusion& record) {
  auto curve = convert_curve_any(*record.swept_curve);
  if (!curve) return base::Err(std::move(curve).error());
  const entities::Vector& axis = *record.extrusion_axis;
  const Vector3 v = xyz_of(axis.orientation->direction_ratios) * scaled_length(axis.magnitude);
  if (!is_finite(v)) {
    return base::Err(
        message_error("SURFACE_OF_LINEAR_EXTRUSION refused: the extrusion vector is not finite"));
  }
  if (!(core::magnitude(v) > 0.0)) {
    return base::Err(
        message_error("SURFACE_OF_LINEAR_EXTRUSION refused: the extrusion vector has zero length"));
  }
  return sg::Surface(sg::SweptSurface(sg::ExtrusionSurface{std::move(*curve), v}));
}

ConversionResult<sg::Surface> revolution(const entities::SurfaceOfRevolution& record) {
  auto curve = convert_curve_any(*record.swept_curve);
  if (!curve) return base::Err(std::move(curve).error());
  const entities::Axis1Placement& placement = *record.axis_position;
  const core::Point3 origin = scaled_location(*placement.location);
  const Vector3 a =
      placement.axis ? xyz_of((*placement.axis)->direction_ratios) : Vector3(0, 0, 1);
  if (!is_finite(a)) {
    return base::Err(message_error("AXIS1_PLACEMENT refused: the axis is not finite"));
  }
  const double length = core::magnitude(a);
  if (!(length > 0.0)) {
    return base::Err(message_error("AXIS1_PLACEMENT refused: the axis has zero length"));
  }
  return sg::Surface(sg::SweptSurface(sg::RevolutionSurface{
      sg::RevolvedCurve{std::move(*curve), origin, a / length}, core::Matrix4::identity(), false}));
}

}  // namespace

ConversionResult<sg::Surface> convert_swept_surface(const entities::SweptSurfaceAny& surface) {
  return std::visit(
      [](const auto& box) -> ConversionResult<sg::Surface> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::SurfaceOfLinearExtrusion>) {
          return extrusion(*box);
        } else {
          return revolution(*box);
        }
      },
      surface.value);
}

ConversionResult<sg::Surface> convert_surface_any(const entities::SurfaceAny& surface) {
  const NestingGuard level;
  if (level.too_deep()) return base::Err(nesting_too_deep_error());
  return std::visit(
      [](const auto& box) -> ConversionResult<sg::Surface> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::ElementarySurfaceAny>) {
          return convert_elementary_surface(*box);
        } else if constexpr (std::is_same_v<T, entities::BsplineSurfaceAny>) {
          return convert_bspline_surface(*box);
        } else {
          return convert_swept_surface(*box);
        }
      },
      surface.value);
}

}  // namespace vantorel::kernel::io::convert
