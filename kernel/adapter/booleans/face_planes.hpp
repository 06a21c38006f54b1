#pragma once
// Planar faces of two bodies that lie in one plane: the plane of every face
// (its point and the unit normal the face faces along), the face pairs of
// two bodies whose planes coincide within a distance, and 3-D triangles
// mapped into 2-D coordinates of a plane so that outlines can be compared
// there. Face order: shells in order, faces in stored order.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// For a plane face: its surface's point o and unit normal, reversed when
// the face is used from its back. Other faces: not a plane, point and
// normal zero.
struct FacePlane {
  bool plane = false;
  core::Point3 point;
  core::Vector3 normal;
};

std::vector<FacePlane> face_planes(std::span<const topology::Shell> shells);

// The pairs (i, j) of plane faces, i into `first` ascending and, per i, j
// into `second` ascending, with |n_i · n_j| > 0.999999999 and
// |(o_j − o_i) · n_i| ≤ tolerance. Lazy: each next() finds one more pair.
// The tolerance is read through the reference each time the walk moves on
// to the next i. Both lists and the tolerance must outlive the walk.
class CoplanarFacePairs {
 public:
  CoplanarFacePairs(std::span<const FacePlane> first, std::span<const FacePlane> second,
                    const double& tolerance);
  std::optional<std::pair<std::size_t, std::size_t>> next();

 private:
  std::span<const FacePlane> first_;
  std::span<const FacePlane> second_;
  const double& tolerance_ref_;
  double tolerance_ = 0.0;
  std::size_t i_ = 0;
  std::size_t j_ = 0;
  bool started_ = false;
};

CoplanarFacePairs coplanar_face_pairs(std::span<const FacePlane> first,
                                      std::span<const FacePlane> second, const double& tolerance);

// An origin and two in-plane axes; lengths are kept only for unit axes.
struct PlaneFrame {
  core::Point3 origin;
  core::Vector3 u;
  core::Vector3 v;
};

using Triangle2 = std::array<core::Point2, 3>;

// Each corner P becomes ((P − origin) · u, (P − origin) · v); order kept.
std::vector<Triangle2> project_triangles_to_plane(std::span<const Triangle> triangles,
                                                  const PlaneFrame& frame);

}  // namespace vantorel::kernel::adapter
