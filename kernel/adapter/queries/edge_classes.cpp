/*
 * Judges each edge by its two face normals at the middle of its curve and lets callers look the
 * verdict up later. classify_edges fills a list parallel to the incidence's edges, and
 * classify_edge returns early when a step has no answer. The lookups go from an edge to its
 * incidence index and from there into the list, so both arguments must come from the same
 * incidence.
 */
#include "kernel/adapter/queries/edge_classes.hpp"

#include <cmath>

#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

constexpr std::size_t kSearchTrials = 100;

// The tangent as face A walks the edge: the first use of the edge's curve
// in A's boundary decides; an edge A does not use keeps the curve's way.
core::Vector3 tangent_along_face(const topology::Face& face, const topology::Edge& edge,
                                 core::Vector3 tangent) {
  for (topology::WireEdgeIter<topology::Curve> iter : face.boundary_iters()) {
    while (std::optional<topology::Edge> walked = iter.next()) {
      if (walked->id() != edge.id()) continue;
      return walked->orientation() ? tangent : -tangent;
    }
  }
  return tangent;
}

EdgeClass classify_edge(const EdgeFaceIncidence& incidence, std::uint32_t index) {
  EdgeClass out;
  out.faces = incidence.edge_faces[index];
  out.edge = index;
  // Faces and index are set before this test, so an edge left unclassified still says where it
  // belongs.
  if (out.faces.size() != 2 || out.faces[0] == out.faces[1]) return out;
  const topology::Face& a = incidence.faces.at(out.faces[0]);
  const topology::Face& b = incidence.faces.at(out.faces[1]);
  const topology::Edge& edge = incidence.edges[index];
  const topology::Curve curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  const double t = (t0 + t1) * 0.5;
  const core::Point3 p = curve.evaluate(t);
  const std::optional<core::Vector3> na =
      face_normal_at_point(p, a.surface_handle(), a.orientation());
  if (!na) return out;
  const std::optional<core::Vector3> nb =
      face_normal_at_point(p, b.surface_handle(), b.orientation());
  if (!nb) return out;
  // Tested before convexity because the cross product of nearly parallel normals is close to zero
  // and its sign would be rounding noise. The limit of 0.9999 is an angle of about 0.8 degrees.
  if (core::dot(*na, *nb) > kSmoothEdgeCosine) {
    out.smooth = true;
    return out;
  }
  const core::Vector3 tangent = tangent_along_face(a, edge, curve.derivative(t));
  // Example: a box's top (0, 0, 1) as A and front (0, −1, 0) as B give the cross product (1, 0,
  // 0); the top walks that edge along +x, so the product is positive and the edge convex. Swapping
  // A and B flips both factors and keeps the result.
  out.convexity = core::dot(tangent, core::cross(*na, *nb)) > 0.0 ? kConvex : kConcave;
  return out;
}

// Null for an edge the incidence does not know or a list too short for its index. The pointer
// refers into classes and lasts as long as that vector is unchanged.
const EdgeClass* class_of(const EdgeFaceIncidence& incidence,
                          const std::vector<EdgeClass>& classes, const topology::Edge& edge) {
  const std::optional<std::uint32_t> index = incidence.index_of(edge);
  if (!index || *index >= classes.size()) return nullptr;
  return &classes[*index];
}

}  // namespace

std::optional<core::Vector3> face_normal_at_point(const core::Point3& point,
                                                  const topology::Shared<geometry::Surface>& surface,
                                                  bool orientation) {
  geometry::Surface copy = surface.get();
  // The local copy is inverted, not the shared surface. Search and normal must both use this copy,
  // since uv belongs to its parameters.
  if (!orientation) copy = topology::inverted(copy);
  const std::optional<core::Point2> uv =
      geometry::nearest_parameter(copy, point, std::nullopt, kSearchTrials);
  if (!uv) return std::nullopt;
  const core::Vector3 n = geometry::normal(copy, uv->x, uv->y);
  // A unit normal has |n|² = 1; a degenerate one (NaN or zero) fails.
  if (!(core::dot(n, n) > 0.5)) return std::nullopt;
  return n;
}

std::vector<EdgeClass> classify_edges(const EdgeFaceIncidence& incidence) {
  std::vector<EdgeClass> classes;
  classes.reserve(incidence.edges.size());
  for (std::size_t i = 0; i < incidence.edges.size(); ++i)
    classes.push_back(classify_edge(incidence, static_cast<std::uint32_t>(i)));
  return classes;
}

bool edge_is_smooth(const EdgeFaceIncidence& incidence, const std::vector<EdgeClass>& classes,
                    const topology::Edge& edge) {
  const EdgeClass* c = class_of(incidence, classes, edge);
  return c != nullptr && c->smooth;
}

std::uint8_t edge_convexity(const EdgeFaceIncidence& incidence,
                            const std::vector<EdgeClass>& classes, const topology::Edge& edge) {
  const EdgeClass* c = class_of(incidence, classes, edge);
  return c == nullptr ? kNotClassified : c->convexity;
}

}  // namespace vantorel::kernel::adapter
