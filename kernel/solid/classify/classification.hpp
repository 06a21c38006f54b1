#pragma once
// Settling which side of the other operand every divided face lies on.
//
//   status   per face identity: Unknown (0), And (1: inside the other
//            operand), Or (2: outside); any other byte counts as And
//   stage 1  propagation: each edge-connected group of Unknown faces whose
//            seed edge (first edge of its first boundary wire) lies on the
//            boundary of the And faces becomes And, else on that of the Or
//            faces Or, else stays Unknown; a group whose boundary also holds
//            an edge of the opposite set's boundary alone stays Unknown
//   stage 2  vote: from an interior point of each remaining face, five
//            hashed rays against the other operand's mesh; s = Σ ± signed
//            crossings (− for reversed meshed faces), a ray votes inside
//            when s + bias > 0; three votes or more put the face inside
//   bias     1 when the other operand's merged mesh encloses a negative
//            volume (a turned-over tool), so its complement is counted
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/classify/interior_point.hpp"
#include "kernel/solid/divide/divide_faces.hpp"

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

// Stores the handle of the meshed face's mesh, when it has one, under the
// working face's identity.
void record_face_mesh(FaceMeshMap& meshes, const WorkingFace& working, const MeshedFace& meshed);

// The volume the merged mesh of the faces encloses: mesh::volume of
// merge_face_meshes, bit for bit, without the merged copy.
double tessellation_volume(const std::vector<MeshedFace>& faces);

// The merged mesh of the faces encloses a negative volume.
bool tessellation_is_inverted(const std::vector<MeshedFace>& faces);

// The other operand's face meshes made ready for many rays: each mesh's
// polygons in runs of consecutive polygons of one list, with the box of
// each run's corners. A ray that passes a run's box by more than a margin
// crosses none of its polygons, so the run is skipped; the counts are those
// of signed_crossing_count over every polygon. A run with a corner that is
// not finite is never skipped. The runs are grouped in turn, each group
// with the box of its runs' boxes and a margin that holds theirs, so that a
// ray skips a group that none of its runs could meet. The faces must
// outlive this and keep their meshes.
class RayTargets {
 public:
  explicit RayTargets(const std::vector<MeshedFace>& faces);
  // Σ over the faces of ± signed_crossing_count (− for a face that runs
  // against its surface); none when a face has no mesh.
  std::optional<std::int64_t> signed_crossings(const Point3& p, const Vector3& d) const;

  enum class RunKind : std::uint8_t { Triangles, Quads, Others };
  struct Run {
    RunKind kind;
    std::size_t begin, end;
    std::array<double, 3> lo, hi;
    bool finite;
  };

 private:
  const std::vector<MeshedFace>& faces_;
  std::vector<std::optional<std::vector<Run>>> runs_;
  std::vector<std::vector<Run>> groups_;  // per face, of its runs (index ranges)
};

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
