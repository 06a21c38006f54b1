#pragma once
// Side marks from surface normals, for intersection polylines that run along
// an existing boundary edge of one operand, and the normal of a surface at a
// space point.
//
//   M      the midpoint of the polyline's longest segment (the first of equal
//          ones), the probe on the partner face
//   N1     the partner face's unit normal at M, its orientation applied
//   A, B   the polyline's first and last point
//   C      the point halfway along the polyline, on the edge it runs along
//   F, K   the oriented front and back of the loop edge whose ends match A, B
//          (either way round) strictly within 100 × 1e-6 and whose middle
//          lies within kAlongEdgeReach loops-store tolerances of the polyline
//   N2     the face's own surface normal at C (no orientation applied)
//   s      N1 · (N2 × (K − F)): side Or (2) when positive, And (1) otherwise,
//          left alone when |s| is within 1e-9 of its scale
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// The unit normal at the surface point of P (exact search, then nearest,
// then the bounded search over the whole rectangle); none when no parameter
// is found or the normal is not finite.
std::optional<core::Vector3> normal_at_point(const Point3& p, const geometry::Surface& surface);

// The polyline's two faces: first the operand-1 face, then the operand-0 face.
struct PolylineFacePair {
  const geometry::Surface& surface_of_operand1;
  bool orientation_of_operand1;
  const geometry::Surface& surface_of_operand0;
  bool orientation_of_operand0;
};

// Sets the side of the first matching loop of each face (only where it is
// still Unknown). `loops` and `faces` are those of the operand named by
// `coincident_operand`; the first min(loops, faces) faces are visited. `tol`
// is the loops store's tolerance.
void mark_coincident_boundary_sides(const std::vector<Point3>& polyline,
                                    std::uint8_t coincident_operand, const PolylineFacePair& pair,
                                    GeometricStore& loops, const std::vector<WorkingFace>& faces,
                                    double tol);

}  // namespace vantorel::kernel::solid
