#pragma once
// The oriented plane of a flat face and the 2-D frame the boolean works in
// on such a plane.
//
// A face plane is (o, n): a point of the plane and the unit normal out of the
// face's front side (the surface normal, negated for a reversed face). Its
// frame has axes u = (n × r)/|n × r| with r = x̂ unless |n.x| ≥ 0.9 (then ŷ),
// and v = n × u; since u × v = n, a loop running counter-clockwise seen from
// where n points has positive area in the frame.
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/shared.hpp"

namespace vantorel::kernel::solid {

struct FacePlane {
  core::Point3 origin;
  core::Vector3 normal;
};

struct PlaneFrame {
  core::Point3 origin;
  core::Vector3 u;
  core::Vector3 v;

  static PlaneFrame of(const FacePlane& plane);
  // ((p − o)·u, (p − o)·v).
  core::Point2 to_frame(const core::Point3& p) const;
  // o + x·u + y·v.
  core::Point3 to_space(const core::Point2& q) const;
};

// The plane of a surface that is exactly flat (a plane, or a surface that
// recognises as one), oriented by `orientation`; none otherwise. The surface
// is copied out of its handle first.
std::optional<FacePlane> face_plane(const topology::Shared<geometry::Surface>& surface,
                                    bool orientation);
std::optional<FacePlane> face_plane(const geometry::Surface& surface, bool orientation);

}  // namespace vantorel::kernel::solid
