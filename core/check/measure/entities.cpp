/*
 * Turns kernel measurements and display meshes into measured entities, each holding values to
 * show, primitives for the distance search and analytic shapes for refining its result. A
 * primitive's group is the position of its shape in the shape list, so whatever fills one list
 * must keep the other in step. Single faces, single edges and whole bodies have their own
 * builders, and the face helpers serve both the face and the body builder. place_entity then moves
 * a finished entity in place, taking all three descriptions along so that they stay in one frame.
 */
#include "core/check/measure/entities.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/check/measure/limits.hpp"

namespace vantorel::core::check {
namespace {

using kernel::api::EdgeInfo;
using kernel::api::EdgeKind;
using kernel::api::FaceMeasurement;
using kernel::api::SurfaceFitKind;
using kernel::core::Matrix3;
using kernel::core::Vector3;

// Appends, so a body can gather all its faces in one list. The triangle indices must lie within
// the face's positions.
void push_face_triangles(const FaceMeasurement& face, std::uint32_t group, std::vector<DistancePrimitive>& out) {
  for (const auto& [i, j, k] : face.triangles)
    out.push_back(DistancePrimitive::triangle(face.positions[i], face.positions[j], face.positions[k], group));
}

const char* surface_word(SurfaceFitKind kind) {
  switch (kind) {
    case SurfaceFitKind::Plane: return "plane";
    case SurfaceFitKind::Cylinder: return "cylinder";
    case SurfaceFitKind::Sphere: return "sphere";
    case SurfaceFitKind::Torus: return "torus";
    case SurfaceFitKind::None: return "surface";
  }
  return "surface";
}

// The face's point field is the plane point for planes: only cylinders,
// spheres and tori report it as their centre (a torus's on its axis).
std::optional<Point3> face_center(const FaceMeasurement& f) {
  if (f.kind == SurfaceFitKind::Cylinder || f.kind == SurfaceFitKind::Sphere || f.kind == SurfaceFitKind::Torus)
    return f.origin;
  return std::nullopt;
}

// A form is used only when the record holds every value it needs; a cylinder without its axis, for
// example, leaves the switch and gets the empty shape. Planes pass through the centroid, not the
// origin field.
AnalyticShape face_shape(const FaceMeasurement& f) {
  switch (f.kind) {
    case SurfaceFitKind::Plane:
      if (f.normal) return AnalyticShape::plane(f.centroid, *f.normal);
      break;
    case SurfaceFitKind::Cylinder:
      if (f.origin && f.axis && f.radius) return AnalyticShape::cylinder(*f.origin, *f.axis, *f.radius);
      break;
    case SurfaceFitKind::Sphere:
      if (f.origin && f.radius) return AnalyticShape::sphere(*f.origin, *f.radius);
      break;
    case SurfaceFitKind::Torus:  // no closest-point form of its own: distances come from its triangles
    case SurfaceFitKind::None: break;
  }
  return AnalyticShape{};
}

Point3 moved(const Matrix3& r, const Vector3& t, const Point3& p) { return Point3::from_vec(r * p.to_vec() + t); }

void move_point(const Matrix3& r, const Vector3& t, std::optional<Point3>& p) {
  if (p) p = moved(r, t, *p);
}
void turn(const Matrix3& r, std::optional<Vector3>& v) {
  if (v) v = r * *v;
}

// The result encloses the turned box and is usually larger than the body needs: a square 2 wide
// turned 45° about z gets a box about 2.83 wide.
kernel::meshing::BoundingBox moved_box(const Matrix3& r, const Vector3& t, const kernel::meshing::BoundingBox& box) {
  // An inverted box stands for no extent; minima and maxima over its corners could turn it into a
  // real one.
  if (box.min.x > box.max.x) return box;
  kernel::meshing::BoundingBox out;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of corner pick the side per axis: corner 5, binary 101, takes max x, min y
    // and max z.
    const Point3 c{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                   (corner & 4) ? box.max.z : box.min.z};
    const Point3 m = moved(r, t, c);
    // An infinite coordinate times a zero in the matrix gives NaN, which must not reach the minima
    // and maxima.
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z)) continue;
    for (int axis = 0; axis < 3; ++axis) {
      out.min[axis] = std::min(out.min[axis], m[axis]);
      out.max[axis] = std::max(out.max[axis], m[axis]);
    }
  }
  return out;
}

}  // namespace

std::optional<MeasuredEntity> face_entity(const kernel::api::BodyMeasurement& body, std::uint32_t id) {
  for (const FaceMeasurement& f : body.faces) {
    if (f.index != id) continue;
    MeasuredEntity e;
    EntityGeometry& g = e.geometry;
    g.kind = EntityKind::kFace;
    g.id = id;
    g.geometry = surface_word(f.kind);
    g.area = f.area;
    if (f.radius) {
      g.radius = *f.radius;
      g.diameter = 2.0 * *f.radius;
    }
    g.major_radius = f.major_radius;
    g.center = face_center(f);
    g.axis = f.axis;
    g.normal = f.normal;
    g.centroid = f.centroid;
    // Group 0 whatever the id, since this entity has a single shape at position 0.
    push_face_triangles(f, 0, e.primitives);
    e.shapes = {face_shape(f)};
    e.tolerance = body.tolerance;
    e.exact = true;
    e.area_from_mesh = f.area_from_mesh;
    return e;
  }
  return std::nullopt;
}

std::optional<MeasuredEntity> edge_entity(const kernel::api::BodyMeasurement& body, std::uint32_t id) {
  for (const EdgeInfo& edge : body.edges) {
    if (edge.index != id) continue;
    MeasuredEntity e;
    EntityGeometry& g = e.geometry;
    g.kind = EntityKind::kEdge;
    g.id = id;
    g.length = edge.length;
    g.start = edge.start;
    g.end = edge.end;
    e.tolerance = body.tolerance;
    e.exact = true;
    if (edge.kind == EdgeKind::Line) {
      g.geometry = "line";
      g.direction = edge.direction;
      e.shapes = {AnalyticShape::segment(edge.start, edge.end)};
      e.primitives = {DistancePrimitive::segment(edge.start, edge.end)};
      return e;
    }
    if (edge.kind == EdgeKind::Circle && edge.center && edge.radius && edge.axis) {
      // Arc length over radius is the angle in radians. At radius 2 a length of 4π gives 360° and
      // a circle, while 0.999 of it gives 359.64° and an arc.
      const double sweep = edge.length / *edge.radius * kDegreesPerRadian;
      if (sweep >= kFullCircleDegrees) {
        g.geometry = "circle";
        g.sweep_degrees = 360.0;
      } else {
        g.geometry = "arc";
        g.sweep_degrees = sweep;
      }
      g.radius = *edge.radius;
      g.diameter = 2.0 * *edge.radius;
      g.center = edge.center;
      g.axis = edge.axis;
      e.shapes = {AnalyticShape::circle(*edge.center, *edge.axis, *edge.radius)};
    } else {
      g.geometry = "curve";
      e.shapes = {AnalyticShape{}};
    }
    if (edge.samples.size() == 1) e.primitives.push_back(DistancePrimitive::point(edge.samples[0]));
    // Starting at 1 joins each sample to the one before: three samples make two segments, and none
    // make no primitive.
    for (std::size_t i = 1; i < edge.samples.size(); ++i)
      e.primitives.push_back(DistancePrimitive::segment(edge.samples[i - 1], edge.samples[i]));
    return e;
  }
  return std::nullopt;
}

MeasuredEntity body_entity(const kernel::api::BodyMeasurement& body, const std::optional<BodyMassValues>& mass) {
  MeasuredEntity e;
  // A new entity already holds an empty shape; left in, it would put each face's shape one place
  // behind its group.
  e.shapes.clear();
  double area = 0.0;
  bool mesh_area = false;
  for (std::size_t j = 0; j < body.faces.size(); ++j) {
    push_face_triangles(body.faces[j], static_cast<std::uint32_t>(j), e.primitives);
    // Pushed even when the face has no analytic form, because skipping it would shift the shapes
    // of all later faces.
    e.shapes.push_back(face_shape(body.faces[j]));
    area += body.faces[j].area;
    mesh_area = mesh_area || body.faces[j].area_from_mesh;
  }
  if (e.shapes.empty()) e.shapes.push_back(AnalyticShape{});
  EntityGeometry& g = e.geometry;
  g.kind = EntityKind::kBody;
  g.geometry = "solid";
  if (mass) {
    g.area = mass->area;
    g.volume = mass->volume;
    g.centroid = mass->centroid;
    g.bbox = mass->bbox;
  } else {
    g.area = area;
    // One face measured on its mesh marks the whole sum. With mass values the flag stays unset, as
    // their area replaces the sum.
    e.area_from_mesh = mesh_area;
  }
  e.tolerance = body.tolerance;
  e.exact = true;
  return e;
}

MeasuredEntity mesh_body_entity(const kernel::meshing::DisplayMesh& mesh,
                                const kernel::meshing::MeshMassProperties& mass) {
  MeasuredEntity e;
  const auto at = [&](std::uint32_t v) {
    return Point3{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
  };
  const std::size_t vertices = mesh.positions.size() / 3;
  // Written as t + 2 < size so that an empty list or an incomplete last triple ends the loop
  // without unsigned wrap-around.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t i = mesh.indices[t], j = mesh.indices[t + 1], k = mesh.indices[t + 2];
    if (i >= vertices || j >= vertices || k >= vertices) continue;  // as the mass properties pass it over
    e.primitives.push_back(DistancePrimitive::triangle(at(i), at(j), at(k)));
  }
  EntityGeometry& g = e.geometry;
  g.kind = EntityKind::kBody;
  g.geometry = "solid";
  g.area = mass.area;
  // An open sheet encloses nothing, so volume and centroid are left out together; area and box are
  // still given.
  if (mass.volume > 0.0) {
    g.volume = mass.volume;
    g.centroid = mass.centroid;
  }
  g.bbox = mass.bbox;
  e.tolerance = kTessellationTolerance;
  e.exact = false;
  return e;
}

// Radii, lengths, areas and volume are left as they are, so r must be a pure rotation.
void place_entity(MeasuredEntity& e, const Matrix3& r, const Vector3& t) {
  for (DistancePrimitive& p : e.primitives)
    for (Point3& q : p.points) q = moved(r, t, q);
  for (AnalyticShape& s : e.shapes) {
    using K = AnalyticShape::Kind;
    if (s.kind == K::kNone) continue;
    s.point = moved(r, t, s.point);
    if (s.kind == K::kSegment) s.end = moved(r, t, s.end);
    if (s.kind == K::kPlane || s.kind == K::kCylinder || s.kind == K::kCircle) s.vector = r * s.vector;
  }
  EntityGeometry& g = e.geometry;
  move_point(r, t, g.center);
  move_point(r, t, g.start);
  move_point(r, t, g.end);
  move_point(r, t, g.centroid);
  move_point(r, t, g.point);
  turn(r, g.axis);
  turn(r, g.normal);
  turn(r, g.direction);
  // Boxing a box again adds slack: two 45° turns take a width of 2 to 2.83 and then 4, so combine
  // the moves before placing.
  if (g.bbox) g.bbox = moved_box(r, t, *g.bbox);
}

}  // namespace vantorel::core::check
