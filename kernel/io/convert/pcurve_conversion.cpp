/*
 * Converts one element of a surface curve's associated geometry into the import model. A bare
 * surface goes straight through surface conversion; a pcurve has its basis surface converted, then
 * its 2D curve, which is rescaled per parameter direction if a unit factor requires it. The
 * factors come from the basis surface as the file writes it, not from the converted one, and
 * depend on the conversion scale in force at the call.
 */
#include "kernel/io/convert/pcurve_conversion.hpp"

#include <type_traits>
#include <variant>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/knot_conversion.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/convert/uv_curve_conversion.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace sg = geometry::step_geometry;

// No copy is made, so the element must outlive the use of the result.
const entities::SurfaceAny& surface_of(const entities::PcurveOrSurface& element) {
  if (const auto* pcurve = std::get_if<entities::Box<entities::Pcurve>>(&element.value)) {
    return *(*pcurve)->basis_surface;
  }
  return *std::get<entities::Box<entities::SurfaceAny>>(element.value);
}

ConversionResult<sg::AssociatedGeometry> pcurve(const entities::Pcurve& record) {
  auto surface = convert_surface_any(*record.basis_surface);
  if (!surface) return base::Err(std::move(surface).error());
  const auto& items = record.reference_to_curve->items;
  // This check has to precede items.front(), which is undefined on an empty list.
  if (items.empty()) return base::Err(message_error(kNoRepresentationItem));
  auto curve = convert_uv_curve(*items.front());
  if (!curve) return base::Err(std::move(curve).error());
  const auto [fu, fv] = pcurve_uv_factors(*record.basis_surface);
  // When both factors are exactly 1 the converted curve is moved through untouched instead of
  // being rebuilt by a transform.
  if (fu == 1.0 && fv == 1.0) return sg::AssociatedGeometry(std::move(*curve), std::move(*surface));
  return sg::AssociatedGeometry(transformed(*curve, pcurve_uv_map(*record.basis_surface)),
                                std::move(*surface));
}

}  // namespace

std::pair<double, double> pcurve_uv_factors(const entities::SurfaceAny& basis_surface) {
  // An offset surface has its basis surface's parameters.
  if (const auto* offset = std::get_if<entities::Box<entities::OffsetSurface>>(&basis_surface.value)) {
    // Nested offsets unwind one level per call, so an offset of an offset of a cylinder still
    // gives (f, s); the distances play no part.
    return pcurve_uv_factors(*(*offset)->basis_surface);
  }
  const auto* elementary =
      std::get_if<entities::Box<entities::ElementarySurfaceAny>>(&basis_surface.value);
  if (elementary == nullptr) return {1.0, 1.0};
  const double s = lengths_scaled() ? length_scale() : 1.0;
  const double f = angle_parameter_factor();
  return std::visit(
      [&](const auto& box) -> std::pair<double, double> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::Plane>) {
          return {s, s};
        } else if constexpr (std::is_same_v<T, entities::CylindricalSurface> ||
                             std::is_same_v<T, entities::ConicalSurface>) {
          // With s = 10 and f = 0.5, the file's point (4, 3) becomes (2, 30).
          return {f, s};
        } else {
          return {f, f};
        }
      },
      (*elementary)->value);
}

core::Matrix3 pcurve_uv_map(const entities::SurfaceAny& basis_surface) {
  const auto [fu, fv] = pcurve_uv_factors(basis_surface);
  // The third column carries no translation, so the parameter origin stays fixed.
  return core::Matrix3::from_cols({fu, 0, 0}, {0, fv, 0}, {0, 0, 1});
}

ConversionResult<sg::AssociatedGeometry> convert_pcurve_or_surface(
    const entities::PcurveOrSurface& element) {
  if (const auto* record = std::get_if<entities::Box<entities::Pcurve>>(&element.value)) {
    return pcurve(**record);
  }
  auto surface = convert_surface_any(surface_of(element));
  if (!surface) return base::Err(std::move(surface).error());
  return sg::AssociatedGeometry(std::nullopt, std::move(*surface));
}

ConversionResult<sg::Surface> surface_of_pcurve_or_surface(const entities::PcurveOrSurface& element) {
  return convert_surface_any(surface_of(element));
}

}  // namespace vantorel::kernel::io::convert
