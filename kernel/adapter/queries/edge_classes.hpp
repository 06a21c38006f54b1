#pragma once
// The class of every edge of a body: which faces meet there, whether they
// meet tangentially, and whether a sharp edge is convex or concave. Deleting
// faces uses it to decide which strips can close by extending their
// neighbours; face classification hands the whole list out beside its face
// records.
//
// Each edge is judged at one point, P = C((t0 + t1) / 2) of its curve C.
//   nA, nB  outward unit normals of the edge's two faces at the surface
//           points nearest P (a face with orientation false uses its surface
//           inverted)
//   T       C′ at the midpoint, negated when face A walks the edge against
//           the curve
//   smooth  nA · nB > 0.9999;  convex  T · (nA × nB) > 0
// With outward normals and boundary loops that turn counter-clockwise about
// their face's normal, the edges of a box are convex and the floor edges of
// a pocket concave.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::uint8_t kConcave = 0;
inline constexpr std::uint8_t kConvex = 1;
inline constexpr std::uint8_t kNotClassified = 2;

// The record crosses the kernel boundary in face classification, so the
// interface's own struct is the class: faces (the edge's `edge_faces`
// entry), edge (its position in `edges`), smooth (two distinct faces whose
// normals agree; never with a convexity) and convexity (kConvex, kConcave,
// or kNotClassified for seams, free or non-manifold edges, smooth edges and
// edges where a face normal cannot be found).
using EdgeClass = api::EdgeClass;

// One class per entry of `incidence.edges`, in that order.
std::vector<EdgeClass> classify_edges(const EdgeFaceIncidence& incidence);

// The outward unit normal of a face (its surface and orientation flag) at
// the surface point nearest `point`; none when the search fails or the
// normal is undefined there.
std::optional<core::Vector3> face_normal_at_point(const core::Point3& point,
                                                  const topology::Shared<geometry::Surface>& surface,
                                                  bool orientation);

// The class of `edge` looked up by identity: its `smooth` (false for an edge
// of another body) and its `convexity` (kNotClassified for one).
bool edge_is_smooth(const EdgeFaceIncidence& incidence, const std::vector<EdgeClass>& classes,
                    const topology::Edge& edge);
std::uint8_t edge_convexity(const EdgeFaceIncidence& incidence,
                            const std::vector<EdgeClass>& classes, const topology::Edge& edge);

}  // namespace vantorel::kernel::adapter
