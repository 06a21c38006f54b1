/*
 * Converts measured faces and edges into the planes, axes, points and circles that mates join,
 * with a readable reason when an input cannot serve. Face data goes from resolve_face_reference
 * through a kind into face_reference_geometry, while edge data enters edge_reference_geometry
 * directly; both normalise directions with unit, which the comparisons in coincide depend on.
 * single_mate_geometry then folds a selector's matches into one element. body_topology fills a
 * cell of the body under its once flag, so the first stored outcome, error or listing, is what
 * later callers get.
 */
#include "core/assembly/mates/mate_geometry.hpp"

#include <cmath>
#include <exception>

#include "core/regen/measure/mesh_measure.hpp"

namespace vantorel::core::assembly {

namespace {

// Shorter vectors (or vectors that are not finite) have no direction.
constexpr double kMinDirectionLength = 1e-12;
// Normals and directions of coinciding elements agree to this.
constexpr double kSameNormalCosine = 0.999999;
// Compared with the length of the cross product of two unit directions, which is the sine of their
// angle. The length has no sign, so opposite directions count as parallel.
constexpr double kParallelSine = 1e-6;

base::Result<Vector3, std::string> unit(const Vector3& v, std::string_view what) {
  const double length = kernel::core::magnitude(v);
  // Negated as a whole so that a NaN length, which fails the comparison, ends in the error too; an
  // infinite length passes the first half and is stopped by isfinite.
  if (!(length > kMinDirectionLength && std::isfinite(length)))
    return base::Err(std::string(what) + " has no direction");
  return v / length;
}

// Directions must already be unit vectors, since the products below are read as cosines, sines and
// distances. Labels are not compared, so a circle and an arc can coincide.
bool coincide(const MateGeometry& e, const MateGeometry& f, double t) {
  // Guards the std::get calls below, which throw when the variant holds another alternative.
  if (e.index() != f.index()) return false;
  if (const auto* fp = std::get_if<MatePlane>(&f)) {
    const auto& ep = std::get<MatePlane>(e);
    // Opposed normals give a cosine near -1 and fail, unlike opposed axes. The offset is measured
    // along the normal alone, so origins may lie anywhere in the plane.
    return kernel::core::dot(ep.normal, fp->normal) > kSameNormalCosine &&
           std::abs(kernel::core::dot(fp->origin - ep.origin, ep.normal)) < t;
  }
  if (const auto* fa = std::get_if<MateAxis>(&f)) {
    const auto& ea = std::get<MateAxis>(e);
    if (!(kernel::core::magnitude(kernel::core::cross(fa->direction, ea.direction)) < kParallelSine)) return false;
    // The cross product drops the part of the offset that runs along the axis: from (0,0,0) to
    // (3,4,7) with direction (0,0,1) its length is 5, the distance between the two lines.
    if (!(kernel::core::magnitude(kernel::core::cross(fa->origin - ea.origin, ea.direction)) < t)) return false;
    // A cylinder with a known radius and a bare line differ even on the same axis; past this check
    // both radii are set or both are absent.
    if (ea.radius.has_value() != fa->radius.has_value()) return false;
    return !ea.radius || std::abs(*ea.radius - *fa->radius) < t;
  }
  if (const auto* fq = std::get_if<MatePoint>(&f)) {
    // Only the positions count here; the optional radius of a point plays no part.
    return kernel::core::distance(std::get<MatePoint>(e).point, fq->point) < t;
  }
  const auto& fc = std::get<MateCircle>(f);
  const auto& ec = std::get<MateCircle>(e);
  return kernel::core::magnitude(kernel::core::cross(fc.normal, ec.normal)) < kParallelSine &&
         kernel::core::distance(ec.center, fc.center) < t && std::abs(ec.radius - fc.radius) < t;
}

}  // namespace

base::Result<MateGeometry, std::string> edge_reference_geometry(std::string_view geometry, const Point3& anchor,
                                                                const std::optional<Vector3>& direction,
                                                                const std::optional<Point3>& center,
                                                                const std::optional<Vector3>& axis,
                                                                const std::optional<double>& radius) {
  if (geometry == "line") {
    if (!direction) return base::Err(std::string("line without a direction"));
    auto d = unit(*direction, "line");
    if (!d) return base::Err(std::move(d).error());
    return MateGeometry(MateAxis{std::nullopt, anchor, *d, "line"});
  }
  if (geometry == "circle" || geometry == "arc") {
    if (!center) return base::Err(std::string("circle without a centre"));
    if (!axis) return base::Err(std::string("circle without an axis"));
    auto n = unit(*axis, "circle axis");
    if (!n) return base::Err(std::move(n).error());
    if (!radius) return base::Err(std::string("circle without a radius"));
    return MateGeometry(MateCircle{*center, *n, *radius, geometry == "arc" ? "arc" : "circle"});
  }
  return base::Err(std::string("mates need a straight or circular edge (this edge is free-form)"));
}

base::Result<MateGeometry, std::string> face_reference_geometry(MateFaceKind kind, const std::optional<Vector3>& normal,
                                                                const std::optional<Vector3>& axis,
                                                                const std::optional<Point3>& center,
                                                                const std::optional<double>& radius,
                                                                const std::optional<Point3>& centroid) {
  switch (kind) {
    case MateFaceKind::kPlane: {
      if (!normal) return base::Err(std::string("planar face without a normal"));
      auto n = unit(*normal, "face normal");
      if (!n) return base::Err(std::move(n).error());
      // A plane without a centroid is anchored at (0,0,0).
      return MateGeometry(MatePlane{centroid.value_or(Point3{0, 0, 0}), *n, "plane"});
    }
    case MateFaceKind::kCylinder: {
      if (!center) return base::Err(std::string("cylinder without an axis point"));
      if (!axis) return base::Err(std::string("cylinder without an axis"));
      auto a = unit(*axis, "cylinder axis");
      if (!a) return base::Err(std::move(a).error());
      // The radius is handed on as an optional: a cylinder without one still yields an axis,
      // whereas a circular edge without one is refused.
      return MateGeometry(MateAxis{radius, *center, *a, "cylinder"});
    }
    case MateFaceKind::kSphere:
      if (!center) return base::Err(std::string("sphere without a centre"));
      return MateGeometry(MatePoint{radius, *center, "sphere"});
    case MateFaceKind::kOther: break;
  }
  return base::Err(std::string("mates need a planar, cylindrical or spherical face (this face is free-form)"));
}

base::Result<MateGeometry, std::string> resolve_face_reference(const kernel::api::DisplayMesh& mesh,
                                                               std::uint32_t face_id) {
  const auto measured = core::regen::measure_face(mesh, face_id);
  if (!measured) return base::Err("no face " + std::to_string(face_id));
  const std::string& name = measured->geometry_name;
  // Any other geometry name becomes kOther, which face_reference_geometry answers with its
  // free-form error.
  const MateFaceKind kind = name == "plane"      ? MateFaceKind::kPlane
                            : name == "cylinder" ? MateFaceKind::kCylinder
                            : name == "sphere"   ? MateFaceKind::kSphere
                                                 : MateFaceKind::kOther;
  const auto& g = measured->geometry;
  return face_reference_geometry(kind, g.normal, g.axis, g.center, g.radius, g.centroid);
}

// Elements are compared with the first and not with each other, so two later ones may lie almost
// twice the tolerance apart. The tolerance must be above zero: the comparisons are strict, and the
// first element is also compared with itself.
base::Result<MateGeometry, std::string> single_mate_geometry(std::span<const MateGeometry> elements,
                                                             std::string_view name, double tolerance) {
  if (elements.empty()) return base::Err("the " + std::string(name) + " selector matched nothing");
  const MateGeometry& first = elements.front();
  for (const MateGeometry& e : elements)
    if (!coincide(e, first, tolerance))
      return base::Err("the " + std::string(name) + " selector matched " + std::to_string(elements.size()) + " " +
                       std::string(name) + "s with different geometry; a mate needs one (add near, normal, plane or radius)");
  return first;
}

BodyTopology body_topology(const kernel::api::Kernel& kernel, const ComponentBody& body) {
  ComponentBodyCells& cells = *body.cells;
  // Concurrent callers wait here until the first one has stored its outcome, so the cell can be
  // read after the call without a lock.
  std::call_once(cells.topology_once, [&] {
    // Checked before the kernel is asked: a body without exact geometry succeeds with empty lists,
    // even with a kernel that has no operations.
    if (!has_exact_geometry(body)) {
      cells.topology = std::make_shared<const BodyTopologyLists>();
      return;
    }
    const kernel::api::KernelOperations* ops = kernel.operations();
    if (ops == nullptr) {
      cells.topology = base::Err(std::string("the kernel cannot list faces"));
      return;
    }
    const auto& shape = component_body_shape(kernel, body);
    if (!shape) {
      cells.topology = base::Err(shape.error());
      return;
    }
    // An exception that left the lambda would reach the caller and leave the once flag unset, so
    // the next request would run the listing again instead of finding a stored error.
    try {
      auto faces = ops->face_listing(*shape);
      if (!faces) {
        cells.topology = base::Err(faces.error().message);
        return;
      }
      auto edges = ops->edge_listing(*shape);
      if (!edges) {
        cells.topology = base::Err(edges.error().message);
        return;
      }
      cells.topology = std::make_shared<const BodyTopologyLists>(
          BodyTopologyLists{std::move(faces).value(), std::move(edges).value()});
    } catch (const std::exception& e) {
      // The guard that turns a kernel stop into this body's error.
      cells.topology = base::Err("kernel crashed: " + std::string(e.what()));
    }
  });
  return cells.topology;
}

double box_diagonal(const kernel::api::BoundingBox& box) {
  if (box.empty()) return 0.0;
  const double dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace vantorel::core::assembly
