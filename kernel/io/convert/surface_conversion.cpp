#include "kernel/io/convert/surface_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/number_text.hpp"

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

// ------------------------------------------------------------ offsets
// The offset of an elementary surface is the same kind of surface again, in
// the same parameters: a plane moved along its normal, a sphere, cylinder or
// torus (tube) of another radius, a cone whose generating line moved along
// its normal. Which way "along the normal" runs depends on the record's
// orientation and placement, so each kind offers both candidates and the one
// that carries a sample point P of the basis to P + d·N (N the unit normal
// of the basis's own parameters) is kept.

constexpr double kMinOffsetRadius = 1e-6;

ConversionError offset_refusal(const std::string& why) {
  return message_error("OFFSET_SURFACE refused: " + why);
}

// The candidate of the basis moved by `signed_distance` outwards (away from
// the centre or axis; along the plane's normal), or none where that leaves
// no surface of the kind.
std::optional<sg::Surface> moved(const sg::ElementarySurface& basis, double signed_distance) {
  return std::visit(
      [&](const auto& kind) -> std::optional<sg::Surface> {
        using K = std::decay_t<decltype(kind)>;
        K out = kind;
        if constexpr (std::is_same_v<K, geometry::Plane>) {
          const Vector3 n = core::normalize(core::cross(kind.p - kind.o, kind.q - kind.o));
          out.o = kind.o + n * signed_distance;
          out.p = kind.p + n * signed_distance;
          out.q = kind.q + n * signed_distance;
        } else if constexpr (std::is_same_v<K, sg::SphereSurface>) {
          out.entity.radius = kind.entity.radius + signed_distance;
          if (!(out.entity.radius > kMinOffsetRadius)) return std::nullopt;
        } else if constexpr (std::is_same_v<K, sg::TorusSurface>) {
          out.entity.small_radius = kind.entity.small_radius + signed_distance;
          if (!(out.entity.small_radius > kMinOffsetRadius)) return std::nullopt;
        } else {
          // A revolved line (cylinder or cone): the line moves within its
          // meridian plane, square to itself, away from the axis.
          const sg::RevolvedLine& r = kind.entity;
          const Vector3 k = core::normalize(r.axis);
          const Vector3 along = core::normalize(r.line.p1 - r.line.p0);
          Vector3 radial = (r.line.p0 - r.origin) - k * core::dot(r.line.p0 - r.origin, k);
          if (core::magnitude(radial) <= kMinOffsetRadius) {
            radial = (r.line.p1 - r.origin) - k * core::dot(r.line.p1 - r.origin, k);
          }
          Vector3 normal = radial - along * core::dot(radial, along);
          if (!(core::magnitude(normal) > 0.0)) normal = k;  // a flat ring
          normal = core::normalize(normal);
          out.entity.line.p0 = r.line.p0 + normal * signed_distance;
          out.entity.line.p1 = r.line.p1 + normal * signed_distance;
          if constexpr (std::is_same_v<K, sg::CylinderSurface>) {
            const Vector3 off = out.entity.line.p0 - r.origin;
            if (!(core::magnitude(off - k * core::dot(off, k)) > kMinOffsetRadius)) {
              return std::nullopt;
            }
          }
        }
        return sg::Surface(sg::ElementarySurface(std::move(out)));
      },
      basis.kind);
}

double middle(const geometry::ParameterBounds& range) {
  const double a = range.first.value, b = range.second.value;
  return range.first.is_bounded() && range.second.is_bounded() ? 0.5 * (a + b) : 0.0;
}

ConversionResult<sg::Surface> offset_of(sg::Surface basis, double distance) {
  if (distance == 0.0) return basis;
  const auto* elementary = std::get_if<sg::ElementarySurface>(&basis.kind);
  if (elementary == nullptr) {
    return base::Err(offset_refusal(
        "only offsets of planes, spheres, cylinders, cones and tori are built, and its basis "
        "is a " +
        std::string(std::holds_alternative<sg::SweptSurface>(basis.kind) ? "swept"
                                                                         : "B-spline") +
        " surface"));
  }
  const auto [u_range, v_range] = basis.parameter_range();
  double u = middle(u_range), v = middle(v_range);
  // A torus is sampled on its outer equator: inside a spindle torus's axis
  // the tube's normal turns over, and a face is cut from the outer sheet.
  if (const auto* torus = std::get_if<sg::TorusSurface>(&elementary->kind)) {
    (torus->orientation ? v : u) = 0.0;
  }
  const core::Point3 p = basis.evaluate(u, v);
  const Vector3 n = core::cross(basis.u_derivative(u, v), basis.v_derivative(u, v));
  if (!is_finite(n) || !(core::magnitude(n) > 0.0)) {
    return base::Err(offset_refusal("its basis surface has no normal to offset along"));
  }
  const core::Point3 target = p + core::normalize(n) * distance;
  const double tolerance = 1e-9 * (1.0 + std::abs(distance) + core::magnitude(p - core::Point3::origin()));
  std::optional<sg::Surface> best;
  for (const double sign : {1.0, -1.0}) {
    std::optional<sg::Surface> candidate = moved(*elementary, sign * distance);
    if (candidate && core::magnitude(candidate->evaluate(u, v) - target) <= tolerance) {
      best = std::move(candidate);
      break;
    }
  }
  if (!best) {
    return base::Err(offset_refusal("the offset by " + base::plain_number(distance) +
                                    " mm passes through its basis surface's centre or axis"));
  }
  return std::move(*best);
}

ConversionResult<sg::Surface> offset(const entities::OffsetSurface& record) {
  auto basis = convert_surface_any(*record.basis_surface);
  if (!basis) return base::Err(std::move(basis).error());
  const double distance = scaled_length(record.distance);
  if (!std::isfinite(distance)) return base::Err(offset_refusal("the distance is not finite"));
  return offset_of(std::move(*basis), distance);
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
        } else if constexpr (std::is_same_v<T, entities::OffsetSurface>) {
          return offset(*box);
        } else {
          return convert_swept_surface(*box);
        }
      },
      surface.value);
}

}  // namespace vantorel::kernel::io::convert
