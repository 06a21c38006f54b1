// Notation: C, r the sphere's centre and radius; t = 1e-7 · max(1, r) the
// seam tolerance. A seam plane group collects the other body's edges that
// lie on the sphere and in one plane {p : n · (p − C) = d}; the chosen
// circle has polar angle α = acos(d / r) in the frame (u, v, n), where a
// point of polar angle φ and azimuth θ is
//   C + r (sin φ (cos θ u + sin θ v) + cos φ n),
// N = C + r n and S = C − r n are the poles, V_j the circle points (θ_j
// ascending) and N_j, S_j, C_j the meridians and circle arcs built from them.
#include "kernel/adapter/booleans/sphere_operand.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "base/total_order.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/circle_arcs.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Shell;
using topology::Vertex;

constexpr double kPi = std::numbers::pi;
constexpr double kLargestSector = 2.356194490192345;
// A plane this close to a ball's pole, relative to its radius, has the
// ball rebuilt along the plane's circle (pole_plane_group): well beyond
// the crossing search's reach near a pole, far inside any plane that
// crosses the ball's faces clear of it.
constexpr double kPolePlaneBand = 1e-3;

struct WorldSphere {
  Point3 centre;
  double radius;
};

std::optional<WorldSphere> world_sphere(const topology::Surface& surface) {
  const auto* s = std::get_if<geometry::SphericalSurface>(&surface.kind);
  if (!s) return std::nullopt;
  const Point3& c = s->entity.center;
  const Vector4 h = s->transform * Vector4(c.x, c.y, c.z, 1.0);
  const Vector3 first_column(s->transform.cols[0].x, s->transform.cols[0].y, s->transform.cols[0].z);
  return WorldSphere{Point3(h.x / h.w, h.y / h.w, h.z / h.w),
                     s->entity.radius * core::magnitude(first_column)};
}

std::optional<WorldSphere> recognise_sphere(std::span<const Shell> x) {
  if (x.size() != 1 || x[0].faces.empty()) return std::nullopt;
  std::optional<WorldSphere> first;
  for (const Face& face : x[0].faces) {
    const std::optional<WorldSphere> s = world_sphere(face.surface());
    if (!s) return std::nullopt;
    if (!first) {
      first = s;
      continue;
    }
    const double same = kFineRelative * std::max(1.0, first->radius);
    if (!(core::magnitude(s->centre - first->centre) <= same) ||
        !(std::abs(s->radius - first->radius) <= same))
      return std::nullopt;
  }
  return first;
}

struct SeamPlaneGroup {
  std::vector<Point3> points;
  Vector3 normal;
  double offset;
  double length;
};

// The group an edge on the sphere joins, if the edge is a planar arc.
void add_edge(const Edge& use, const WorldSphere& sphere, double t,
              std::vector<SeamPlaneGroup>& groups) {
  const topology::Curve curve = use.orientation() ? use.curve() : topology::inverted(use.curve());
  const auto [t0, t1] = curve.parameter_range();
  Point3 p[13];
  for (int i = 0; i <= 12; ++i) {
    p[i] = curve.evaluate(t0 + (t1 - t0) * static_cast<double>(i) / 12.0);
    if (!(std::abs(core::magnitude(p[i] - sphere.centre) - sphere.radius) <= t)) return;
  }
  const double r2 = sphere.radius * sphere.radius;
  Vector3 n = core::cross(p[6] - p[0], p[12] - p[0]);
  if (core::magnitude(n) < r2 * kFineRelative) {
    n = core::cross(p[3] - p[0], p[9] - p[0]);
    if (!(core::magnitude(n) >= r2 * kRoundingShare)) return;
  }
  n = core::normalize(n);
  double length = 0.0;
  for (int i = 0; i <= 12; ++i) {
    if (!(std::abs(core::dot(n, p[i] - p[0])) <= t)) return;
    if (i > 0) length += core::magnitude(p[i] - p[i - 1]);
  }
  const double d = core::dot(n, p[0] - sphere.centre);
  const Point3 start = use.front().point(), end = use.back().point();
  for (SeamPlaneGroup& g : groups) {
    const double alignment = core::dot(n, g.normal);
    if (std::abs(alignment) > kParallelPlaneCosine && std::abs(g.offset - alignment * d) <= t) {
      g.points.push_back(start);
      g.points.push_back(end);
      g.length += length;
      return;
    }
  }
  groups.push_back({{start, end}, n, d, length});
}

// A plane of the other body that passes within kPolePlaneBand of the
// sphere's radius of one of its vertices (a ball's pole) and cuts it: its
// circle as a group of one point. The crossing of a plane with a sphere
// face running to a pole a hair beside it was merged into the pole, the
// cut's edges left the plane by up to 1.7e-4 of their loop, and the
// measure fell back to its meshes (a ball R 10 less z < 9.313, the
// primitive's pole lying at 0.93129 R, 2.4e-5 to 1.6e-3 mm3 off).
std::optional<SeamPlaneGroup> pole_plane_group(std::span<const Shell> x, const WorldSphere& sphere,
                                               std::span<const Shell> y) {
  std::vector<Point3> poles;
  for (const Face& face : x[0].faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const Edge& use : wire)
        for (const Point3& q : {use.front().point(), use.back().point()})
          if (std::none_of(poles.begin(), poles.end(), [&](const Point3& o) { return o == q; }))
            poles.push_back(q);
  const double r = sphere.radius;
  for (const Shell& shell : y)
    for (const Face& face : shell.faces) {
      const topology::Surface surface = face.surface();
      const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
      if (!plane) continue;
      const Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
      if (!(core::magnitude(n) > 0.0)) continue;
      const Vector3 unit = core::normalize(n);
      const double d = core::dot(unit, plane->o - sphere.centre);
      if (!(std::abs(d) < kInsideBallShare * r)) continue;
      for (const Point3& pole : poles) {
        if (!(std::abs(core::dot(unit, pole - plane->o)) <= kPolePlaneBand * r)) continue;
        // A point of the circle, square to the normal from its centre.
        const Vector3 across = std::abs(unit.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 a = core::normalize(across - unit * core::dot(unit, across));
        const Point3 on = sphere.centre + unit * d + a * std::sqrt(r * r - d * d);
        return SeamPlaneGroup{{on}, unit, d, 0.0};
      }
    }
  return std::nullopt;
}

struct CirclePoint {
  double theta;
  Point3 point;
};

double reduced_angle(double theta) {
  double a = std::fmod(theta, 2.0 * kPi);
  if (a < 0.0) a += 2.0 * kPi;
  return a;
}

struct Frame {
  Point3 centre;
  double radius;
  Vector3 u, v, n;
  double alpha;
  Point3 at(double phi, double theta) const {
    return centre + radius * (std::sin(phi) * (std::cos(theta) * u + std::sin(theta) * v) +
                              std::cos(phi) * n);
  }
};

void sort_by_angle(std::vector<CirclePoint>& points) {
  std::stable_sort(points.begin(), points.end(), [](const CirclePoint& a, const CirclePoint& b) {
    return base::total_order_compare(a.theta, b.theta) < 0;
  });
}

std::vector<CirclePoint> subdivided(const std::vector<CirclePoint>& sorted, const Frame& f) {
  std::vector<CirclePoint> out;
  const std::size_t m = sorted.size();
  for (std::size_t j = 0; j < m; ++j) {
    const double theta = sorted[j].theta;
    double next = sorted[(j + 1) % m].theta;
    if (next <= theta) next += 2.0 * kPi;
    const double delta = next - theta;
    const double s = std::max(1.0, std::ceil(delta / kLargestSector - kStepCountSlack));
    out.push_back(sorted[j]);
    for (double l = 1.0; l < s; l += 1.0) {
      const double a = reduced_angle(theta + delta * l / s);
      out.push_back({a, f.at(f.alpha, a)});
    }
  }
  sort_by_angle(out);
  return out;
}

std::optional<topology::Solid> build_split_sphere(const Frame& f,
                                                  const std::vector<CirclePoint>& points) {
  const std::size_t k = points.size();
  const Matrix4 place = Matrix4::from_translation(f.centre - Point3(0, 0, 0)) *
                        Matrix4::from_cols(Vector4(f.u.x, f.u.y, f.u.z, 0), Vector4(f.v.x, f.v.y, f.v.z, 0),
                                           Vector4(f.n.x, f.n.y, f.n.z, 0), Vector4(0, 0, 0, 1));
  const topology::Surface surface(
      geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), f.radius}, place, true});
  const Vertex north(f.at(0.0, 0.0)), south(f.at(kPi, 0.0));
  std::vector<Vertex> ring;
  for (const CirclePoint& p : points) ring.emplace_back(p.point);
  std::vector<Edge> to_north, to_south, along;
  for (std::size_t j = 0; j < k; ++j) {
    const double theta = points[j].theta;
    double next = points[(j + 1) % k].theta;
    if (next <= theta) next += 2.0 * kPi;
    auto n_edge = circle_arc_edge(north, ring[j], f.at(f.alpha / 2.0, theta));
    auto s_edge = circle_arc_edge(ring[j], south, f.at((f.alpha + kPi) / 2.0, theta));
    auto c_edge = circle_arc_edge(ring[j], ring[(j + 1) % k], f.at(f.alpha, (theta + next) / 2.0));
    if (!n_edge || !s_edge || !c_edge) return std::nullopt;
    to_north.push_back(*n_edge);
    to_south.push_back(*s_edge);
    along.push_back(*c_edge);
  }
  Shell shell;
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t next = (j + 1) % k;
    const topology::Wire north_wire{to_north[j], along[j], to_north[next].inverse()};
    const topology::Wire south_wire{to_south[j], to_south[next].inverse(), along[j].inverse()};
    shell.faces.push_back(Face::new_unchecked({north_wire}, topology::Shared(surface)));
    shell.faces.push_back(Face::new_unchecked({south_wire}, topology::Shared(surface)));
  }
  std::vector<Shell> shells;
  shells.push_back(std::move(shell));
  KernelResult<topology::Solid> solid = solid_from_shells_checked("sphere", std::move(shells));
  if (!solid) return std::nullopt;
  return orient_solid_outward(std::move(solid).value());
}

}  // namespace

std::optional<topology::Solid> prepare_sphere_operand(std::span<const Shell> x,
                                                      std::span<const Shell> y) {
  const std::optional<WorldSphere> sphere = recognise_sphere(x);
  if (!sphere) return std::nullopt;
  const double r = sphere->radius;
  const double t = kSphereSeamShare * std::max(1.0, r);

  std::vector<SeamPlaneGroup> groups;
  std::unordered_set<topology::EdgeId> seen;
  for (const Shell& shell : y)
    for (const Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const Edge& use : wire)
          if (seen.insert(use.id()).second) add_edge(use, *sphere, t, groups);
  if (groups.empty())
    if (std::optional<SeamPlaneGroup> near_pole = pole_plane_group(x, *sphere, y))
      groups.push_back(std::move(*near_pole));
  if (groups.empty()) return std::nullopt;
  const SeamPlaneGroup* chosen = &groups.front();
  for (const SeamPlaneGroup& g : groups)
    if (base::total_order_compare(g.length, chosen->length) >= 0) chosen = &g;
  const double d = chosen->offset;
  if (!(std::abs(d) < kInsideBallShare * r)) return std::nullopt;

  Frame f{sphere->centre, r, {}, {}, core::normalize(chosen->normal), 0.0};
  Vector3 a = (chosen->points.front() - f.centre) - d * f.n;
  a = a - f.n * core::dot(f.n, a);
  if (!(core::magnitude(a) > kFineLength)) return std::nullopt;
  f.u = a / core::magnitude(a);
  f.v = core::cross(f.n, f.u);
  f.alpha = std::acos(std::clamp(d / r, -1.0, 1.0));

  std::vector<CirclePoint> accepted;
  for (const Point3& p : chosen->points) {
    const bool duplicate = std::any_of(accepted.begin(), accepted.end(), [&](const CirclePoint& q) {
      return core::magnitude(q.point - p) <= 10.0 * t;
    });
    if (duplicate) continue;
    const double theta =
        reduced_angle(std::atan2(core::dot(p - f.centre, f.v), core::dot(p - f.centre, f.u)));
    accepted.push_back({theta, p});
  }
  sort_by_angle(accepted);
  const std::vector<CirclePoint> points = subdivided(accepted, f);
  if (points.size() < 3) return std::nullopt;
  return build_split_sphere(f, points);
}

}  // namespace vantorel::kernel::adapter
