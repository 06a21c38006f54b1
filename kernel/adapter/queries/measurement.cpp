#include "kernel/adapter/queries/measurement.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/listings.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/api/fitting.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/processor.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::SurfaceFitKind;
using core::Point3;
using core::Vector3;
using Triangle = std::array<std::uint32_t, 3>;

constexpr std::size_t kEdgeIntervals = 256;
constexpr std::size_t kBoundaryIntervals = 64;
constexpr std::size_t kCurveBoundaryIntervals = 1024;
constexpr std::size_t kSphereSteps = 16;
constexpr double kFitAngle = 0.03490658503988659;  // 2°
constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double chord_tolerance(const BoundingBox& box) {
  if (box.min.x > box.max.x) return 0.0001;
  const double d = box.diagonal();
  if (std::isnan(d)) return 0.0001;
  const double t = 0.00002 * d;
  return t > 0.0001 ? t : 0.0001;
}

// ---- the face's triangles and fit points

struct FaceMesh {
  std::vector<Point3> positions;
  std::vector<std::optional<Vector3>> vertex_normals;
  std::vector<Triangle> triangles;
};

std::uint32_t position_index(std::size_t pos, std::size_t count) {
  if (pos >= count || pos > std::numeric_limits<std::uint32_t>::max())
    base::panic("face mesh corner " + std::to_string(pos) + " beyond its " +
                std::to_string(count) + " positions");
  return static_cast<std::uint32_t>(pos);
}

FaceMesh oriented_mesh(const mesh::PolygonMesh& mesh, bool orientation) {
  FaceMesh out;
  out.positions = mesh.positions;
  out.vertex_normals.assign(mesh.positions.size(), std::nullopt);
  const std::size_t n = out.positions.size();
  auto take_normals = [&](const auto& corners) {
    for (const mesh::StandardVertex& c : corners) {
      if (!c.nor || *c.nor >= mesh.normals.size() || c.pos >= n || out.vertex_normals[c.pos])
        continue;
      const Vector3 normal = orientation ? mesh.normals[*c.nor] : -mesh.normals[*c.nor];
      if (core::magnitude2(normal) > 0.25) out.vertex_normals[c.pos] = normal;
    }
  };
  auto emit = [&](const mesh::StandardVertex& a, const mesh::StandardVertex& b,
                  const mesh::StandardVertex& c) {
    const std::uint32_t ia = position_index(a.pos, n), ib = position_index(b.pos, n),
                        ic = position_index(c.pos, n);
    out.triangles.push_back(orientation ? Triangle{ia, ib, ic} : Triangle{ia, ic, ib});
  };
  for (const auto& t : mesh.tri_faces) {
    take_normals(t);
    emit(t[0], t[1], t[2]);
  }
  for (const auto& q : mesh.quad_faces) {
    take_normals(q);
    emit(q[0], q[1], q[2]);
    emit(q[0], q[2], q[3]);
  }
  for (const auto& polygon : mesh.other_faces) {
    take_normals(polygon);
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) emit(polygon[0], polygon[i], polygon[i + 1]);
  }
  return out;
}

Vector3 triangle_cross(const FaceMesh& m, const Triangle& t) {
  const Point3 &a = m.positions[t[0]], &b = m.positions[t[1]], &c = m.positions[t[2]];
  return core::cross(b - a, c - a);
}

// A vertex normal is kept only where it agrees with the area-weighted
// normal of the triangles around its position.
void drop_disagreeing_normals(FaceMesh& m) {
  std::vector<Vector3> around(m.positions.size());
  for (const Triangle& t : m.triangles) {
    const Vector3 c = triangle_cross(m, t);
    for (std::uint32_t i : t) around[i] += c;
  }
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    if (!m.vertex_normals[i]) continue;
    const double length = core::magnitude(around[i]);
    const bool keep = length > kDivisionFloor && std::isfinite(length) &&
                      std::abs(core::dot(around[i] / length, *m.vertex_normals[i])) >= 0.7;
    if (!keep) m.vertex_normals[i].reset();
  }
}

// The positions on the mesh's border: corners of a side that only one
// triangle has.
std::vector<bool> border_positions(const FaceMesh& m) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> sides;
  for (const Triangle& t : m.triangles)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = t[k], b = t[(k + 1) % 3];
      ++sides[{std::min(a, b), std::max(a, b)}];
    }
  std::vector<bool> border(m.positions.size(), false);
  for (const auto& [side, uses] : sides)
    if (uses == 1) border[side.first] = border[side.second] = true;
  return border;
}

template <class Fit>
std::optional<api::SurfaceFit> fit_points(const FaceMesh& m, const std::vector<bool>* border, Fit&& fit) {
  std::vector<Point3> points;
  std::vector<Vector3> normals;
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    if (!m.vertex_normals[i] || (border && (*border)[i])) continue;
    points.push_back(m.positions[i]);
    normals.push_back(*m.vertex_normals[i]);
  }
  if (points.size() < 3) return std::nullopt;
  std::optional<BoundingBox> box;
  for (const Point3& p : m.positions) {
    if (!finite(p)) continue;
    if (!box) {
      box = BoundingBox{p, p};
      continue;
    }
    box->min = Point3(std::min(box->min.x, p.x), std::min(box->min.y, p.y), std::min(box->min.z, p.z));
    box->max = Point3(std::max(box->max.x, p.x), std::max(box->max.y, p.y), std::max(box->max.z, p.z));
  }
  const double distance =
      box ? kAnalyticFitShare * std::max(box->diagonal(), 1.0) : kAnalyticFitShare;
  return fit(points, normals, distance, kFitAngle);
}

// The face's form from every mesh position, else from the positions inside
// its border alone: those lie on the surface itself, where the border's lie
// on the edges, and an edge may stand off the surface by its own chords (a
// round ends on a block's side in a polyline through its arc's points, up
// to r·(1 − cos(π/32)) inside the round's cylinder). A plane, cylinder or
// sphere first, then a torus (a round along a circular edge).
std::optional<api::SurfaceFit> fit_face(const FaceMesh& m) {
  const auto simple = [](auto&&... a) { return api::fit_analytic_surface(a...); };
  const auto torus = [](auto&&... a) { return api::fit_torus(a...); };
  if (std::optional<api::SurfaceFit> fit = fit_points(m, nullptr, simple)) return fit;
  const std::vector<bool> border = border_positions(m);
  if (std::optional<api::SurfaceFit> fit = fit_points(m, &border, simple)) return fit;
  if (std::optional<api::SurfaceFit> fit = fit_points(m, nullptr, torus)) return fit;
  return fit_points(m, &border, torus);
}

// ---- refined areas

bool accepted(double refined, double mesh_area, double share) {
  return std::abs(refined - mesh_area) <= share * std::max(mesh_area, double{kSmallestMeshArea});
}

double sign_of(double x) {
  if (std::isnan(x)) return x;
  return x < 0.0 ? -1.0 : 1.0;
}

// The signed area of the face's oriented boundary in the plane of unit
// normal n, chords corrected by the exact segments of circular edges.
double planar_boundary_area(const topology::Face& face, const Vector3& n) {
  double area = 0.0;
  std::optional<Point3> reference;
  for (const std::vector<topology::Edge>& loop : oriented_loops(face)) {
    for (const topology::Edge& edge : loop) {
      const api::EdgeInfo info = describe_edge_geometry(0, edge, kBoundaryIntervals);
      const bool arc = info.kind == api::EdgeKind::Circle && info.center && info.radius;
      const std::vector<Point3> samples =
          info.kind == api::EdgeKind::Curve ? sample_edge_points(edge, kCurveBoundaryIntervals)
                                            : info.samples;
      if (samples.empty()) continue;
      if (!reference) reference = samples.front();
      const Point3& r = *reference;
      for (std::size_t i = 1; i < samples.size(); ++i) {
        const Point3 &p = samples[i - 1], &q = samples[i];
        area += core::dot(core::cross(p - r, q - r), n) / 2.0;
        if (!arc) continue;
        const Vector3 a = p - *info.center, b = q - *info.center;
        const Vector3 ab = core::cross(a, b);
        const double phi = std::atan2(core::magnitude(ab), core::dot(a, b));
        const double radius = *info.radius;
        area += sign_of(core::dot(ab, n)) * radius * radius * (phi - std::sin(phi)) / 2.0;
      }
    }
  }
  return area;
}

double wrapped(double angle) {
  double a = std::fmod(angle, kTwoPi);
  if (a > std::numbers::pi) a -= kTwoPi;
  if (a <= -std::numbers::pi) a += kTwoPi;
  return a;
}

double unrolled_cylinder_area(const FaceMesh& m, const Vector3& axis, const Point3& origin,
                              double radius) {
  const Vector3 e = std::abs(axis.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  Vector3 u = e - axis * core::dot(axis, e);
  const double length = core::magnitude(u);
  u = length > kDivisionFloor && std::isfinite(length) ? u / length : Vector3(0, 0, 1);
  const Vector3 v = core::cross(axis, u);
  auto angle = [&](const Point3& p) {
    const Vector3 d = p - origin;
    return std::atan2(core::dot(v, d), core::dot(u, d));
  };
  auto height = [&](const Point3& p) { return core::dot(axis, p - origin); };
  double area = 0.0;
  for (const Triangle& t : m.triangles) {
    const Point3 &p0 = m.positions[t[0]], &p1 = m.positions[t[1]], &p2 = m.positions[t[2]];
    const double th0 = angle(p0);
    const double d1 = wrapped(angle(p1) - th0), d2 = wrapped(angle(p2) - th0);
    const double h0 = height(p0);
    area += radius * std::abs((height(p2) - h0) * d1 - (height(p1) - h0) * d2) / 2.0;
  }
  return area;
}

double subdivided_sphere_area(const FaceMesh& m, const Point3& centre, double radius) {
  auto pushed = [&](const Point3& q) {
    const Vector3 d = q - centre;
    const double length = core::magnitude(d);
    if (!(length > kDivisionFloor) || !std::isfinite(length)) return q;
    return centre + d * (radius / length);
  };
  auto flat = [](const Point3& a, const Point3& b, const Point3& c) {
    return core::magnitude(core::cross(b - a, c - a)) / 2.0;
  };
  const double steps = static_cast<double>(kSphereSteps);
  double area = 0.0;
  for (const Triangle& t : m.triangles) {
    const Point3& a = m.positions[t[0]];
    const Vector3 e1 = m.positions[t[1]] - a, e2 = m.positions[t[2]] - a;
    auto at = [&](std::size_t i, std::size_t j) {
      return pushed(a + e1 * (static_cast<double>(i) / steps) + e2 * (static_cast<double>(j) / steps));
    };
    for (std::size_t i = 0; i < kSphereSteps; ++i)
      for (std::size_t j = 0; i + j < kSphereSteps; ++j) {
        area += flat(at(i, j), at(i + 1, j), at(i, j + 1));
        if (i + j + 2 <= kSphereSteps) area += flat(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
      }
  }
  return area;
}

double refined_area(const FaceMesh& m, const topology::Face& face, const api::SurfaceFit& fit,
                    double mesh_area) {
  if (m.triangles.empty()) return mesh_area;
  switch (fit.kind) {
    case SurfaceFitKind::Plane: {
      if (!fit.normal) return mesh_area;
      const double s = planar_boundary_area(face, *fit.normal);
      if (s == 0.0 || !std::isfinite(s)) return mesh_area;
      return accepted(std::abs(s), mesh_area, 0.01) ? std::abs(s) : mesh_area;
    }
    case SurfaceFitKind::Cylinder: {
      if (!fit.axis || !fit.point || !fit.radius) return mesh_area;
      const double s = unrolled_cylinder_area(m, *fit.axis, *fit.point, *fit.radius);
      return accepted(s, mesh_area, 0.05) ? s : mesh_area;
    }
    case SurfaceFitKind::Sphere: {
      if (!fit.point || !fit.radius) return mesh_area;
      const double s = subdivided_sphere_area(m, *fit.point, *fit.radius);
      return accepted(s, mesh_area, 0.05) ? s : mesh_area;
    }
    case SurfaceFitKind::Torus:
    case SurfaceFitKind::None: break;
  }
  return mesh_area;
}

// A face fitted as a torus takes the torus its surface is, where it is one
// under a similarity placement: its centre, axis (turned the fit's way) and
// both radii exact. Any other surface (a round's spline patch, say) keeps
// the torus fitted to its mesh, the only one there is.
void take_exact_torus(const topology::Face& face, FaceMeasurement& record) {
  const geometry::Surface surface = face.surface();
  const auto* torus = std::get_if<geometry::ToroidalSurface>(&surface.kind);
  if (torus == nullptr || !geometry::is_similarity(torus->transform)) return;
  const double scale = core::magnitude(core::transform_vector(torus->transform, Vector3(1, 0, 0)));
  Vector3 axis = core::normalize(core::transform_vector(torus->transform, Vector3(0, 0, 1)));
  if (record.axis && core::dot(axis, *record.axis) < 0.0) axis = -axis;
  record.origin = core::transform_point(torus->transform, torus->entity.center);
  record.axis = axis;
  record.radius = scale * torus->entity.small_radius;
  record.major_radius = scale * torus->entity.large_radius;
}

FaceMeasurement measured(const mesh::PolygonMesh& mesh, const topology::Face& face,
                         std::uint32_t index) {
  FaceMesh m = oriented_mesh(mesh, face.orientation());
  drop_disagreeing_normals(m);
  FaceMeasurement record;
  record.index = index;
  double area = 0.0;
  Vector3 weighted;
  for (const Triangle& t : m.triangles) {
    const double w = core::magnitude(triangle_cross(m, t)) / 2.0;
    area += w;
    weighted += (m.positions[t[0]].to_vec() + m.positions[t[1]].to_vec() +
                 m.positions[t[2]].to_vec()) * (w / 3.0);
  }
  if (area > 0.0)
    record.centroid = Point3::from_vec(weighted / area);
  else if (!m.positions.empty())
    record.centroid = m.positions.front();
  record.area = area;
  if (const std::optional<api::SurfaceFit> fit = fit_face(m)) {
    record.kind = fit->kind;
    record.normal = fit->normal;
    record.axis = fit->axis;
    record.origin = fit->point;
    record.radius = fit->radius;
    record.major_radius = fit->major_radius;
    if (fit->kind == SurfaceFitKind::Torus) take_exact_torus(face, record);
    record.area = refined_area(m, face, *fit, area);
  }
  record.positions = std::move(m.positions);
  record.triangles = std::move(m.triangles);
  return record;
}

// A shell with a curved face takes every face's area from the measure its
// body's mass properties use (the surfaces over their own loops), where
// that measure takes the shell: the mesh's and the boundary's values fall
// short by their chords, and a polyline edge's chords stay in a plane's
// boundary integral. Faces without a mesh keep their empty record. A stop
// inside the measure leaves the areas as they were; a cancellation is let
// through. Answers whether the measure took the shell.
bool take_surface_areas(ShellFaceAreas& measure, std::span<FaceMeasurement> records) {
  std::optional<std::vector<double>> areas;
  try {
    areas = measure.areas();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    areas.reset();
  }
  if (!areas || areas->size() != records.size()) return false;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!records[i].triangles.empty()) records[i].area = (*areas)[i];
  return true;
}

}  // namespace

FaceMeasurement measure_face(const std::optional<mesh::PolygonMesh>& mesh,
                             const topology::Face& face, std::uint32_t index) {
  FaceMeasurement empty;
  empty.index = index;
  if (!mesh) return empty;
  // One face that cannot be measured leaves its record empty and the others
  // untouched; a cancellation is seen by the operation's own test at the end.
  try {
    return measured(*mesh, face, index);
  } catch (...) {
    return empty;
  }
}

KernelResult<BodyMeasurement> measure_solid(const topology::Solid& solid) {
  const std::optional<BoundingBox> box =
      with_edgeless_shells(shells_bounding_box(solid.boundaries()), solid.boundaries());
  if (!box) return base::Err(KernelError::invalid("empty solid"));
  BodyMeasurement body;
  body.tolerance = chord_tolerance(*box);
  const bool curved = has_curved_face(solid);
  for (const topology::Shell& shell : solid.boundaries()) {
    // Each face is measured in the job that meshed it, and its mesh let go
    // of there: this fine a shell's meshes take several times the room of
    // the records, and held together until the last face was meshed they
    // were the measurement's peak.
    const std::size_t first = body.faces.size();
    body.faces.resize(first + shell.faces.size());
    for (std::size_t i = 0; i < shell.faces.size(); ++i)
      body.faces[first + i].index = static_cast<std::uint32_t>(first + i);
    // A curved body's surface measure takes each face in the same job, right
    // after its mesh: the searches of both run on the same surface grids,
    // and a body of more spline faces than the shared grid store holds had
    // every grid sampled again when the measure came after the whole shell
    // was meshed.
    std::optional<ShellFaceAreas> surface_areas;
    if (curved) surface_areas.emplace(shell);
    tessellate_shells_each(shell.faces, body.tolerance, [&](std::size_t i, const topology::MeshedFace& face) {
      if (i >= shell.faces.size()) return;
      body.faces[first + i] =
          measure_face(face.surface_handle().get(), shell.faces[i], static_cast<std::uint32_t>(first + i));
      if (surface_areas) surface_areas->take(i);
    });
    // A body of planes alone has its areas exact from its loops; in a
    // curved one, faces whose shell the surface measure refuses keep their
    // meshes' areas, and say so.
    if (curved && !take_surface_areas(*surface_areas, std::span(body.faces).subspan(first)))
      for (std::size_t i = first; i < body.faces.size(); ++i)
        body.faces[i].area_from_mesh = !body.faces[i].triangles.empty();
  }
  // Each edge is sampled and named on the pool (it reads only its own
  // curve), listed in shell order: on a plate of hundreds of holes this
  // walk, on one thread, came after the faces were measured on all.
  for (const topology::Shell& shell : solid.boundaries()) {
    const std::vector<topology::Edge> edges = shell_unique_edges(shell.faces);
    const std::size_t first = body.edges.size();
    std::vector<api::EdgeInfo> described = parallel_map_from(kPoolSmallJobsFrom, edges.size(), [&](std::size_t i) {
      return describe_edge_geometry(static_cast<std::uint32_t>(first + i), edges[i], kEdgeIntervals);
    });
    for (api::EdgeInfo& edge : described) body.edges.push_back(std::move(edge));
  }
  return body;
}

KernelResult<BodyMeasurement> measurement_operation(const ShapeHandle& body) {
  KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(kMeasurementLabel, [&] { return measure_solid(*solid.value()); });
}

}  // namespace vantorel::kernel::adapter
