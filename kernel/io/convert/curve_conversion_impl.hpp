#pragma once
// Steps that the whole-curve conversion and the edge conversion share.
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/unit_conic.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/curve.hpp"

namespace vantorel::kernel::io::convert::detail {

// A conic of space before it is trimmed: M maps the unit conic onto it.
struct PlacedConic {
  geometry::UnitConic kind = geometry::UnitConic::Ellipse;
  core::Matrix4 transform;
  // The refusal when M has no inverse.
  const char* failed_text = "";
  std::pair<double, double> full_range;
};

// "This is not a 3D axis placement." for a 2-D position; the placement's own
// refusals otherwise.
ConversionResult<PlacedConic> placed_conic(const entities::Conic& conic);

geometry::step_geometry::Curve trimmed(const PlacedConic& conic, std::pair<double, double> range);

// Every associated geometry in list order; the first failure ends it.
ConversionResult<std::vector<geometry::step_geometry::AssociatedGeometry>> associated_geometries(
    const entities::SurfaceCurve& record);

// The intersection form or the surface curve, from the converted parts.
ConversionResult<geometry::step_geometry::Curve> surface_curve_of(
    const entities::SurfaceCurve& record,
    std::vector<geometry::step_geometry::AssociatedGeometry> geometries,
    geometry::step_geometry::Curve curve_3d);

}  // namespace vantorel::kernel::io::convert::detail
