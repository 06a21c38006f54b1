#pragma once
// Settling which side of the other operand every divided face lies on.
//
//   status   per face identity: Unknown (0), And (1: inside the other
//            operand), Or (2: outside); any other byte counts as And
//   stage 1  propagation: each edge-connected group of Unknown faces whose
//            seed edge (first edge of its first boundary wire) lies on the
//            boundary of the And faces becomes And, else on that of the Or
//            faces Or, else stays Unknown
//   stage 2  vote: from an interior point of each remaining face, five
//            hashed rays against the other operand's mesh; s = Σ ± signed
//            crossings (− for reversed meshed faces), a ray votes inside
//            when s + bias > 0; three votes or more put the face inside
//   bias     1 when the other operand's merged mesh encloses a negative
//            volume (a turned-over tool), so its complement is counted
#include <optional>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/divide/divide_faces.hpp"
#include "kernel/solid/pipeline/interior_point.hpp"

namespace vantorel::kernel::solid {

struct StatusLists {
  std::vector<WorkingFace> and_faces;
  std::vector<WorkingFace> or_faces;
  std::vector<WorkingFace> unknown;
};

// The faces by their status, in face order; a face without a status stops
// the operation.
StatusLists split_by_status(const DividedOperand& divided);

// Stage 1, changing the status map in place.
void propagate_status_by_component(DividedOperand& divided);

// Stores the meshed face's mesh, if any, under the working face's identity.
void record_face_mesh(FaceMeshMap& meshes, const WorkingFace& working, const MeshedFace& meshed);

// The merged mesh of the faces encloses a negative volume.
bool tessellation_is_inverted(const std::vector<MeshedFace>& faces);

// The hashed unit direction of ray i (0 … 4) from P.
Vector3 ray_direction(const Point3& p, int i);

// Stage 2 for every face of `unknown`, appending each to `and_faces` or
// `or_faces`. False (the boolean has no result) when a meshed face of the
// other operand has no mesh. A raised token unwinds before each face.
bool classify_unknown_faces(const std::vector<WorkingFace>& unknown,
                            const std::vector<MeshedFace>& other, int bias,
                            const FaceMeshMap& meshes, double tol,
                            const std::optional<CancelToken>& token,
                            std::vector<WorkingFace>& and_faces,
                            std::vector<WorkingFace>& or_faces);

}  // namespace vantorel::kernel::solid
