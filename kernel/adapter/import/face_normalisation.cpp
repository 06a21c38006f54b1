/*
 * Rewrites each face of a shell according to the kind of its surface and returns the new list in
 * the same order. Planes go to the wire ordering, revolved lines to the lengthening, and B-spline
 * and NURBS surfaces to recognition; the rest pass through. A face that needs no change is
 * returned as a copy, while a changed one goes through one common rebuilding step that keeps wires
 * and orientation consistent. Cancellation is polled between faces, outside the guard around
 * recognition.
 */
#include "kernel/adapter/import/face_normalisation.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/import/surface_recognition.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using geometry::Surface;
using topology::Face;
using topology::Wire;

constexpr std::size_t kEdgeSampleCount = 8;

// New surface cell, id word 0, the given wires and the face's orientation.
Face rebuilt(const Face& face, std::vector<Wire> wires, Surface surface) {
  Face out = Face::new_unchecked(std::move(wires), topology::Shared<Surface>(std::move(surface)));
  // The new face starts in the forward orientation, so a reversed input has to be inverted again
  // or the shell would lose its consistent sides.
  if (!face.orientation()) out.invert();
  return out;
}

// Twice the area a wire encloses in the plane's (u, v) frame, up to the
// constant factor of the frame's axes: the closed shoelace sum over 8 samples
// per edge (each edge's end is the next one's start).
double wire_size(const Wire& wire, const geometry::Plane& plane) {
  const core::Vector3 pu = plane.p - plane.o;
  const core::Vector3 qv = plane.q - plane.o;
  std::vector<core::Point2> xy;
  for (const topology::Edge& edge : wire) {
    std::vector<Point3> samples = sample_edge_points(edge, kEdgeSampleCount);
    samples.pop_back();
    for (const Point3& p : samples) xy.emplace_back(core::dot(p - plane.o, pu), core::dot(p - plane.o, qv));
  }
  double sum = 0.0;
  for (std::size_t k = 0; k < xy.size(); ++k) {
    const core::Point2& a = xy[k];
    const core::Point2& b = xy[(k + 1) % xy.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  // Holes run against the outer wire and give a negative sum, so the sign is dropped before sizes
  // are compared. In a unit frame a square of side 3 gives 18 and one of side 1 gives 2. A wire
  // without edges gives 0.
  return std::fabs(sum);
}

Face planar_face(const Face& face, const geometry::Plane& plane) {
  const std::vector<Wire>& wires = face.boundaries();
  if (wires.size() <= 1) return face;
  std::size_t best = 0;
  double best_size = wire_size(wires[0], plane);
  for (std::size_t k = 1; k < wires.size(); ++k) {
    const double size = wire_size(wires[k], plane);
    // With >= a later wire of equal size replaces the earlier one, even when the first wire is the
    // one tied.
    if (size >= best_size) {
      best = k;
      best_size = size;
    }
  }
  // Leaving here keeps the surface cell and id word of a face that is already in order.
  if (best == 0) return face;
  std::vector<Wire> reordered = wires;
  // The former first wire takes the slot of the largest: sizes 2, 3, 18 become 18, 3, 2.
  std::swap(reordered[0], reordered[best]);
  return rebuilt(face, std::move(reordered), Surface(plane));
}

bool is_revolved_line(const Surface& surface) {
  const auto* revolution = std::get_if<geometry::RevolutedCurve>(&surface.kind);
  return revolution != nullptr &&
         std::holds_alternative<geometry::Line<Point3>>(revolution->entity.curve.kind);
}

// Rebuilds without asking whether the line was long enough already, so such a face loses its id
// word in either case.
Face covering_revolved_line(const Face& face, const Surface& surface) {
  std::vector<Point3> samples;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    for (const Point3& p : sample_edge_points(edge, kEdgeSampleCount)) samples.push_back(p);
  });
  return rebuilt(face, face.boundaries(), extend_revolved_line(surface, samples));
}

// Recognition may stop on strange data (or be cancelled); either way the
// face keeps its surface.
std::optional<Surface> guarded_recognition(const Face& face, double scale) {
  try {
    return recognize_analytic_surface(face, scale);
  } catch (...) {
    // This catches a cancellation too; the checkpoint before the next face lies outside the guard
    // and lets it through.
    return std::nullopt;
  }
}

Face normalized(const Face& face, double scale) {
  // Works on a clone, so the plane pointer below refers to a local value and the shared surface
  // stays untouched.
  const Surface surface =
      face.surface_handle().read([](const Surface& s) { return geometry::clone(s); });
  if (const auto* plane = std::get_if<geometry::Plane>(&surface.kind))
    return planar_face(face, *plane);
  if (is_revolved_line(surface)) return covering_revolved_line(face, surface);
  if (std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind) ||
      std::holds_alternative<geometry::NurbsSurface>(surface.kind)) {
    // Without a match control falls through to the last return and the face keeps its free-form
    // surface.
    if (std::optional<Surface> exact = guarded_recognition(face, scale))
      return rebuilt(face, face.boundaries(), std::move(*exact));
  }
  return face;
}

}  // namespace

std::vector<Face> normalize_face_surfaces(std::span<const Face> faces, double scale) {
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const Face& face : faces) {
    cancel_checkpoint();
    out.push_back(normalized(face, scale));
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
