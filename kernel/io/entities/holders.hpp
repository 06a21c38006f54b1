#pragma once
// Every STEP entity holder, select and enumeration, with the readers.
#include "kernel/io/entities/product.hpp"
#include "kernel/io/entities/reading.hpp"
#include "kernel/io/entities/topology.hpp"

namespace vantorel::kernel::io::entities {

// The four attributes that SURFACE_CURVE, SEAM_CURVE and INTERSECTION_CURVE
// records carry.
struct SurfaceCurveParams {
  Label name;
  RefOr<CurveAnyHolder> curve_3d;
  std::vector<RefOr<PcurveOrSurfaceHolder>> associated_geometry;
  PreferredSurfaceCurveRepresentation master_representation =
      PreferredSurfaceCurveRepresentation::Curve3D;
};


// SURFACE_CURVE, SEAM_CURVE and INTERSECTION_CURVE records: the first four
// attributes; later ones are neither read nor refused.
ReadResult<SurfaceCurveParams> read_surface_curve_params(const StepParameter& p);

}  // namespace vantorel::kernel::io::entities
