/*
 * Measures one edge or face of a display mesh by looking up its id, copying its range of the flat
 * buffers into points, and summing lengths or areas directly from them. The same points go to the
 * kernel's fitting functions, whose answer supplies the shape's name and values such as radius and
 * axis; without a fit the entity is still measured, as a "curve" or "surface". Bad ranges and
 * indices are answered with no result before any point is read. The segments or triangles are kept
 * as primitives for later distance computations.
 */
#include "core/regen/measure/mesh_measure.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "kernel/api/fitting.hpp"

namespace vantorel::core::regen {

namespace {

using kernel::meshing::DisplayMesh;

// Fits hold to this fraction of the samples' extent (at least 1 mm), well
// above the f32 rounding of the mesh buffers.
constexpr double kFitRelativeTolerance = 2e-5;
// Normals of a recognised surface agree with it to 3 degrees.
constexpr double kFitAngleTolerance = 0.05235987755982989;
// The ends of a closed circle's polyline meet to this fraction of its
// radius (at least 1 mm).
constexpr double kClosedCircleRelative = 1e-6;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The index counts points, not floats: point 2 is read from floats 6, 7 and 8. Nothing is checked
// here, so callers must have bounded the index first.
Point3 point_at(std::span<const float> buffer, std::size_t index) {
  return {static_cast<double>(buffer[3 * index]), static_cast<double>(buffer[3 * index + 1]),
          static_cast<double>(buffer[3 * index + 2])};
}

// Scales with the diagonal of the points' bounding box: 100 mm gives 0.002 mm, while anything
// under 1 mm gets 0.00002 mm. Points with a non-finite coordinate are left out, so that one of
// them cannot spoil the tolerance.
double fit_tolerance(std::span<const Point3> points) {
  kernel::meshing::BoundingBox box;
  bool any = false;
  for (const Point3& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    any = true;
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
  }
  if (!any) return kFitRelativeTolerance;
  return kFitRelativeTolerance * std::max(kernel::core::distance(box.min, box.max), 1.0);
}

// Ids and ranges are parallel lists, so the position of an id is also that of its range. Of
// duplicate ids the first counts.
template <class Ids>
std::optional<std::size_t> first_position(const Ids& ids, std::uint32_t id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

}  // namespace

std::optional<MeasuredEntity> measure_edge(const DisplayMesh& mesh, std::uint32_t id) {
  const auto position = first_position(mesh.edge_ids, id);
  if (!position || *position >= mesh.edge_ranges.size()) return std::nullopt;
  const auto [start, count] = mesh.edge_ranges[*position];
  // The code below takes the first and last point, so at least one must exist.
  if (count == 0) return std::nullopt;
  // A validated mesh keeps every range inside its buffer; anything else is
  // answered as an unknown edge rather than read past the buffer.
  if (std::uint64_t(start) + count > mesh.edge_points.size() / 3) return std::nullopt;

  std::vector<Point3> points;
  points.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) points.push_back(point_at(mesh.edge_points, start + k));

  MeasuredEntity out;
  out.kind = EntityKind::kEdge;
  out.id = id;
  double length = 0.0;
  for (std::size_t k = 1; k < points.size(); ++k) length += kernel::core::distance(points[k - 1], points[k]);

  EntityGeometry& g = out.geometry;
  const auto fit = kernel::api::fit_line_or_circle(points, fit_tolerance(points));
  if (!fit) {
    out.geometry_name = "curve";
  } else if (const auto* line = std::get_if<kernel::api::CurveFit::Line>(&fit->shape)) {
    out.geometry_name = "line";
    g.direction = line->direction;
  } else {
    const auto& circle = std::get<kernel::api::CurveFit::Circle>(fit->shape);
    g.center = circle.center;
    g.axis = circle.normal;
    g.radius = circle.radius;
    g.diameter = 2.0 * circle.radius;
    // A closed edge repeats its first point at the end. At radius 5 the two may lie 0.000005 mm
    // apart; a wider gap makes it an arc.
    const double gap = kernel::core::distance(points.front(), points.back());
    if (gap <= std::max(circle.radius, 1.0) * kClosedCircleRelative) {
      out.geometry_name = "circle";
      g.sweep_degrees = 360.0;
    } else {
      out.geometry_name = "arc";
      // The angle in radians is length over radius: a polyline of 10 mm at radius 5 gives 2 rad,
      // about 114.6 degrees. Chords are shorter than their arc, so the sweep comes out slightly
      // low.
      g.sweep_degrees = length / circle.radius * kDegreesPerRadian;
    }
  }
  g.length = length;
  g.start = points.front();
  g.end = points.back();

  // A single point has no segment, so it becomes a point primitive and can still take part in
  // distances. Unused slots repeat a real point here and below.
  if (points.size() == 1) {
    out.primitives.push_back({MeasurePrimitive::Kind::kPoint, {points[0], points[0], points[0]}, 0});
  } else {
    for (std::size_t k = 1; k < points.size(); ++k)
      out.primitives.push_back(
          {MeasurePrimitive::Kind::kSegment, {points[k - 1], points[k], points[k]}, 0});
  }
  return out;
}

std::optional<MeasuredEntity> measure_face(const DisplayMesh& mesh, std::uint32_t id) {
  const auto position = first_position(mesh.face_ids, id);
  if (!position || *position >= mesh.face_ranges.size()) return std::nullopt;
  const auto [start, count] = mesh.face_ranges[*position];
  const std::size_t vertex_count = mesh.positions.size() / 3;
  // The sum is taken in 64 bits, as two large 32-bit values could wrap round and pass. An empty
  // range is accepted, unlike for an edge, and gives a face of area zero.
  if (std::uint64_t(start) + count > mesh.indices.size()) return std::nullopt;
  const std::span<const std::uint32_t> indices(mesh.indices.data() + start, count);
  for (std::uint32_t v : indices)
    if (v >= vertex_count) return std::nullopt;

  MeasuredEntity out;
  out.kind = EntityKind::kFace;
  out.id = id;
  double total_area = 0.0;
  Vector3 centroid_sum{0, 0, 0};
  // One or two indices left over at the end make no triangle: seven indices give two.
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
    const Point3 a = point_at(mesh.positions, indices[t]);
    const Point3 b = point_at(mesh.positions, indices[t + 1]);
    const Point3 c = point_at(mesh.positions, indices[t + 2]);
    const double area = 0.5 * kernel::core::magnitude(kernel::core::cross(b - a, c - a));
    total_area += area;
    // Each triangle's centre, the mean of its corners, counts by its area, so the result does not
    // depend on how finely a region is divided.
    centroid_sum += (a.to_vec() + b.to_vec() + c.to_vec()) * area / 3.0;
    out.primitives.push_back({MeasurePrimitive::Kind::kTriangle, {a, b, c}, 0});
  }

  // Vertices shared by triangles enter the fit once. Sorting also puts the lowest-numbered vertex
  // first, which the centroid falls back on.
  std::vector<std::uint32_t> unique(indices.begin(), indices.end());
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  std::vector<Point3> points;
  std::vector<Vector3> normals;
  points.reserve(unique.size());
  normals.reserve(unique.size());
  // Without normals, zero vectors keep the two lists the same length.
  const bool has_normals = mesh.normals.size() >= mesh.positions.size();
  for (std::uint32_t v : unique) {
    points.push_back(point_at(mesh.positions, v));
    normals.push_back(has_normals ? point_at(mesh.normals, v).to_vec() : Vector3{0, 0, 0});
  }

  EntityGeometry& g = out.geometry;
  const auto fit = kernel::api::fit_analytic_surface(points, normals, fit_tolerance(points),
                                                     kFitAngleTolerance);
  // This name stays when nothing fits and also for a torus, whose fitted values are still copied
  // below.
  out.geometry_name = "surface";
  if (fit) {
    switch (fit->kind) {
      case kernel::api::SurfaceFitKind::Plane: out.geometry_name = "plane"; break;
      case kernel::api::SurfaceFitKind::Cylinder: out.geometry_name = "cylinder"; break;
      case kernel::api::SurfaceFitKind::Sphere: out.geometry_name = "sphere"; break;
      case kernel::api::SurfaceFitKind::Torus:
      case kernel::api::SurfaceFitKind::None: break;
    }
    g.normal = fit->normal;
    g.axis = fit->axis;
    g.center = fit->point;
    g.radius = fit->radius;
    if (fit->radius) g.diameter = 2.0 * *fit->radius;
  }
  g.area = total_area;
  // Avoids dividing by zero when all triangles are degenerate: the first vertex stands in, or the
  // origin for a face without vertices.
  if (total_area > 0.0)
    g.centroid = Point3::from_vec(centroid_sum / total_area);
  else if (!points.empty())
    g.centroid = points.front();
  else
    g.centroid = Point3{0, 0, 0};
  return out;
}

}  // namespace vantorel::core::regen
