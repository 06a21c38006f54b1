// Notation: S the face's surface, [u_lo, u_hi] × [v_lo, v_hi] its parameter
// box; the grid samples are S at u_lo + i/8 (u_hi − u_lo), v_lo + j/8
// (v_hi − v_lo), i outer, with C = S(centre), n_C its unit normal (sample
// 40). B are the boundary samples (9 per walked edge). tol = 1e-6 s is the
// boundary tolerance. For a cylinder, a is the unit axis through A with
// radius r; t = (p − A)·a is a point's axial position. A boundary sample
// whose deviation is not a number fails the test, as one beyond tol does.
#include "kernel/adapter/import/surface_recognition.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/api/fitting.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Surface;

constexpr std::size_t kGridSide = 9;
// The sample i = 4, j = 4 in the i-outer order: 4 · 9 + 4 = 40. This index and the step 0.125 =
// 1/8 in grid_samples both follow from a side of 9, so a change to one of the three needs the
// other two changed with it.
constexpr std::size_t kCentreSample = 40;
constexpr double kFitAngle = 0.0008726646259971648;  // 0.05° in radians
constexpr std::size_t kSearchTrials = 100;

bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct Samples {
  std::vector<Point3> points;
  std::vector<Vector3> normals;
};

std::optional<Samples> grid_samples(const Surface& surface, const ParameterBox& box) {
  Samples s;
  s.points.reserve(kGridSide * kGridSide);
  s.normals.reserve(kGridSide * kGridSide);
  for (std::size_t i = 0; i < kGridSide; ++i) {
    const double u = box.u_lo + static_cast<double>(i) * (box.u_hi - box.u_lo) * 0.125;
    for (std::size_t j = 0; j < kGridSide; ++j) {
      const double v = box.v_lo + static_cast<double>(j) * (box.v_hi - box.v_lo) * 0.125;
      const Vector3 n = geometry::normal(surface, u, v);
      // Tested before either push, so points and normals keep the same length and one index means
      // the same sample in both. A single normal that is not finite gives up the whole face.
      if (!finite(n)) return std::nullopt;
      s.normals.push_back(n);
      s.points.push_back(surface.evaluate(u, v));
    }
  }
  return s;
}

std::vector<Point3> boundary_samples(const topology::Face& face) {
  std::vector<Point3> out;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    for (const Point3& p : sample_edge_points(edge, 8)) out.push_back(p);
  });
  return out;
}

std::optional<Surface> recognized_plane(Vector3 n, const Point3& c, const Vector3& n_c,
                                        std::span<const Point3> boundary, double tol) {
  // The boundary test below takes the absolute value, so the flip decides only which way the plane
  // faces.
  if (core::dot(n, n_c) < 0.0) n = -n;
  for (const Point3& p : boundary)
    if (!(std::fabs(core::dot(n, p - c)) <= tol)) return std::nullopt;
  // x serves as the helper direction unless n lies near it, where the projection would shrink
  // towards zero. With n = (1, 0, 0) the helper is y, so u = (0, 1, 0) and n × u = (0, 0, 1); u ×
  // (n × u) gives n back, which is why the three points keep the side chosen above.
  const Vector3 e = std::fabs(n.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 u = core::normalize(e - n * core::dot(e, n));
  return Surface(geometry::Plane{c, c + u, c + core::cross(n, u)});
}

Surface revolved_line(const Point3& from, const Point3& to, const Point3& origin,
                      const Vector3& axis) {
  return Surface(geometry::RevolutedCurve{geometry::RevolutionSurface{
      geometry::Curve(geometry::Line<Point3>{from, to}), geometry::Revolution{origin, axis}}});
}

std::optional<Surface> recognized_cylinder(const Vector3& d, const Point3& axis_point, double r,
                                           const Samples& grid, std::span<const Point3> boundary,
                                           double tol) {
  // The fitted axis is not taken to have unit length; the dot products in radial and widen are
  // lengths only with a unit a.
  const Vector3 a = d / core::magnitude(d);
  const auto radial = [&](const Point3& p) {
    const Vector3 w = p - axis_point;
    return w - a * core::dot(w, a);
  };
  for (const Point3& p : boundary)
    if (!(std::fabs(core::magnitude(radial(p)) - r) <= tol)) return std::nullopt;

  double t_min = INFINITY;
  double t_max = -INFINITY;
  const auto widen = [&](const Point3& p) {
    const double t = core::dot(p - axis_point, a);
    t_min = std::fmin(t_min, t);
    t_max = std::fmax(t_max, t);
  };
  for (const Point3& p : grid.points) widen(p);
  for (const Point3& p : boundary) widen(p);

  const Point3& c = grid.points[kCentreSample];
  const Vector3 w = radial(c);
  const double w_length = core::magnitude(w);
  // A centre sample on the axis has no radial direction to put the line on, and the division below
  // would break down.
  if (w_length < kVanishingLength) return std::nullopt;
  // Scaled to the fitted r, not left at the sample's own distance, so the line lies on the fitted
  // cylinder on the centre sample's side.
  const Point3 seam = axis_point + w * (r / w_length);
  // An axial extent of 4 gives a margin of 0.004 at each end.
  const double margin = 0.001 * std::fmax(t_max - t_min, kSmallestLength);
  const Point3 low = seam + a * (t_min - margin);
  const Point3 high = seam + a * (t_max + margin);

  const Surface candidate = revolved_line(low, high, axis_point, a);
  // The side the candidate's normal points to is measured, not assumed: the candidate has its own
  // parameters, so the point matching c has to be searched for first.
  const std::optional<core::Point2> uv =
      geometry::nearest_parameter(candidate, c, std::nullopt, kSearchTrials);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(candidate, uv->x, uv->y);
  if (!finite(n)) return std::nullopt;
  if (core::dot(n, grid.normals[kCentreSample]) > 0.0) return candidate;
  // Swapping the ends reverses the derivative along the line and with it the normal, while the
  // points of the surface stay the same.
  return revolved_line(high, low, axis_point, a);
}

}  // namespace

std::optional<Surface> recognize_analytic_surface(const topology::Face& face, double scale) {
  // A scale below 1, or one that is not a number, counts as 1, since fmax then returns the other
  // argument.
  const double s = std::fmax(scale, 1.0);
  const double tol = kRelativeLength * s;
  const Surface surface =
      face.surface_handle().read([](const Surface& x) { return geometry::clone(x); });
  const std::optional<ParameterBox> box = face_parameter_box(face);
  if (!box) return std::nullopt;
  const std::optional<Samples> grid = grid_samples(surface, *box);
  if (!grid) return std::nullopt;
  // The fit sees only the grid, which lies on the surface. The edges have curves of their own that
  // may leave it, so the boundary is tested separately, against the fitted shape.
  const std::optional<api::SurfaceFit> fit =
      api::fit_analytic_surface(grid->points, grid->normals, kAnalyticFitShare * s, kFitAngle);
  if (!fit) return std::nullopt;
  const std::vector<Point3> boundary = boundary_samples(face);
  const Point3& c = grid->points[kCentreSample];
  const Vector3& n_c = grid->normals[kCentreSample];
  switch (fit->kind) {
    case api::SurfaceFitKind::Plane:
      if (!fit->normal) return std::nullopt;
      return recognized_plane(*fit->normal, c, n_c, boundary, tol);
    case api::SurfaceFitKind::Cylinder:
      if (!fit->axis || !fit->point || !fit->radius) return std::nullopt;
      return recognized_cylinder(*fit->axis, *fit->point, *fit->radius, *grid, boundary, tol);
    default:
      return std::nullopt;
  }
}

}  // namespace vantorel::kernel::adapter
