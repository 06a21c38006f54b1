/*
 * Builds the analysis record of one face from a body that has already been sampled. Boundary
 * length and surface kind come from the topology; area, curvature samples, the parameter grid and
 * the width come from the face's triangles and surface. A bucketed index of the triangles in
 * parameter space decides which grid points and knot line samples lie on the face. Each stage
 * needs more than the one before, so a face that fails partway returns what was filled in so far.
 */
#include "kernel/adapter/queries/face_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/panic.hpp"

namespace vantorel::kernel::adapter {

using api::FaceAnalysis;
using api::GridCurvature;
using api::KnotLineCheck;
using core::Point2;
using core::Point3;
using core::Vector3;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// ⌊x⌋ limited to [0, n − 1]; NaN gives 0.
std::size_t cell_index(double x, std::size_t n) {
  // The negated test also catches NaN, and the upper limit is applied before the cast because
  // converting an out-of-range double to an integer is undefined. n must be at least 1, or n - 1
  // wraps.
  const double f = std::floor(x);
  if (!(f >= 0.0)) return 0;
  if (f >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<std::size_t>(f);
}

std::string kind_name(const geometry::Surface& surface) {
  // Indexed by the variant's alternative number, so the names must keep the order and count of the
  // surface kinds.
  static constexpr const char* kNames[] = {"plane",   "bspline", "nurbs", "revolution",
                                           "tspline", "sphere",  "torus"};
  return kNames[surface.kind.index()];
}

template <class P, class ToPoint>
api::ControlNet net_of(const geometry::BsplineSurface<P>& s, ToPoint&& to_point, bool rational) {
  api::ControlNet net;
  net.u_knots = s.u_knot_vec().as_slice();
  net.v_knots = s.v_knot_vec().as_slice();
  for (const auto& row : s.control_points())
    for (const P& c : row) to_point(c, net);
  net.rows = s.control_points().size();
  net.cols = s.control_points().empty() ? 0 : s.control_points()[0].size();
  // A spline has points + degree + 1 knots in each direction, so 8 knots over 4 rows give degree
  // 3. The subtraction is unsigned and relies on a well-formed surface.
  net.u_degree = net.u_knots.size() - net.rows - 1;
  net.v_degree = net.v_knots.size() - net.cols - 1;
  net.rational = rational;
  return net;
}

std::optional<api::ControlNet> control_net_of(const geometry::Surface& surface) {
  if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return net_of(*b, [](const Point3& p, api::ControlNet& net) { net.points.push_back(p); }, false);
  if (const auto* r = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return net_of(
        r->non_rationalized(),
        [](const core::Vector4& c, api::ControlNet& net) {
          // Control points are stored multiplied by their weight: (2, 4, 6) with weight 2 becomes
          // (1, 2, 3). A weight too close to zero leaves the coordinates undivided, while the
          // weight itself is still reported as stored.
          const double w = std::abs(c.w) > kDivisionFloor ? c.w : 1.0;
          net.points.emplace_back(c.x / w, c.y / w, c.z / w);
          net.weights.push_back(c.w);
        },
        true);
  return std::nullopt;
}

struct Segment {
  Point3 a;
  Point3 b;
};

double squared_distance_to(const Segment& s, const Point3& p) {
  const Vector3 d = s.b - s.a;
  const double len2 = core::magnitude2(d);
  // Two equal samples give a segment without direction; measuring to its start avoids dividing by
  // zero.
  if (len2 == 0.0) return core::distance2(s.a, p);
  const double t = std::clamp(core::dot(p - s.a, d) / len2, 0.0, 1.0);
  return core::distance2(s.a + d * t, p);
}

// Normal curvature across a knot line on one side, or none when that side
// is not usable.
struct KnotSide {
  Point3 point;
  Vector3 normal;
  double kappa;
};

// Writes the unit direction across the knot line as alpha * su + beta * sv by solving the 2 x 2
// system of the first fundamental form, then divides the second form by the first. With e = 4, f =
// 0, g = 1 across u, x is 2 and y is 0, so alpha is 0.5, beta is 0 and the curvature is l / 4.
std::optional<KnotSide> knot_side(const SampledFace& face, double u, double v, bool across_u) {
  const std::optional<SurfaceDifferential> d = surface_differential_at(face, u, v);
  if (!d) return std::nullopt;
  const Vector3 across = across_u ? d->su : d->sv;
  const double length = core::magnitude(across);
  if (!(length > 0.0)) return std::nullopt;
  const Vector3 dir = across / length;
  const double x = core::dot(dir, d->su), y = core::dot(dir, d->sv);
  const double det = d->e * d->g - d->f * d->f;
  const double alpha = (d->g * x - d->f * y) / det, beta = (d->e * y - d->f * x) / det;
  const double first = d->e * alpha * alpha + 2 * d->f * alpha * beta + d->g * beta * beta;
  const double second = d->l * alpha * alpha + 2 * d->m * alpha * beta + d->n * beta * beta;
  const double kappa = second / first;
  // Tested after the divisions: a zero determinant has by then produced infinities or NaN, and the
  // negated comparisons turn those away along with nearly parallel tangents.
  if (!(det > 0) || !(d->sin_angle >= kDegenerateFrameSine) || !(first > 0) ||
      !std::isfinite(kappa))
    return std::nullopt;
  return KnotSide{d->point, d->normal, kappa};
}

// Compares the surface just before and just after one knot at up to 17 places along the knot line,
// keeping the largest normal angle and the largest curvature jump. The caller must have made sure
// that the face has a parameter box.
std::optional<KnotLineCheck> check_knot_line(const SampledFace& face, const UvTriangleGrid& inside,
                                             double k, bool u_knot) {
  const UvBox& box = *face.mesh_uv_box;
  const double lo = u_knot ? box.u_min : box.v_min, hi = u_knot ? box.u_max : box.v_max;
  // A knot on the border of the box has no surface to compare on one of its sides.
  if (!(lo < k && k < hi)) return std::nullopt;
  // The offset scales with the box: for a span of 1 and a knot at 0.5 the sides are taken at
  // 0.4999999 and 0.5000001.
  const double eps = 1e-7 * (hi - lo);
  const double c_lo = u_knot ? box.v_min : box.u_min, c_hi = u_knot ? box.v_max : box.u_max;
  std::optional<KnotLineCheck> record;
  for (int j = 0; j < 17; ++j) {
    // Middles of 17 equal strips, from about 0.03 to 0.97 of the range, so no sample falls on the
    // box border.
    const double t = c_lo + (j + 0.5) * (c_hi - c_lo) / 17.0;
    const double u = u_knot ? k : t, v = u_knot ? t : k;
    if (!inside.contains(face, u, v)) continue;
    const auto a = u_knot ? knot_side(face, k - eps, t, true) : knot_side(face, t, k - eps, false);
    if (!a) continue;
    const auto b = u_knot ? knot_side(face, k + eps, t, true) : knot_side(face, t, k + eps, false);
    if (!b) continue;
    const double angle =
        std::acos(std::clamp(core::dot(a->normal, b->normal), -1.0, 1.0)) * kDegreesPerRadian;
    // Created at the first place where both sides are usable; a knot line without such a place
    // yields no record.
    if (!record) {
      record.emplace();
      record->knot = k;
      record->u_knot = u_knot;
      record->max_normal_angle = 0.0;
      // Below any real jump, so the first usable place sets the point and curvature even when its
      // jump is 0.
      record->max_curvature_jump = -1.0;
    }
    const double jump = std::abs(a->kappa - b->kappa);
    if (jump > record->max_curvature_jump) {
      record->max_curvature_jump = jump;
      record->curvature_at_max = std::max(std::abs(a->kappa), std::abs(b->kappa));
      record->point_at_max = a->point;
    }
    record->max_normal_angle = std::max(record->max_normal_angle, angle);
  }
  return record;
}

struct SplineKnots {
  std::vector<double> u, v;
  std::size_t u_degree, v_degree;
};

std::optional<SplineKnots> spline_knots(const geometry::Surface& surface) {
  if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return SplineKnots{b->u_knot_vec().as_slice(), b->v_knot_vec().as_slice(), b->u_degree(),
                       b->v_degree()};
  if (const auto* r = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return SplineKnots{r->u_knot_vec().as_slice(), r->v_knot_vec().as_slice(), r->u_degree(),
                       r->v_degree()};
  return std::nullopt;
}

}  // namespace

// Lists every triangle in each cell that its parameter bounding box touches, so that a point query
// tests one cell's triangles instead of all of them. Needs a face with a parameter box and n of at
// least 1; the same face must be passed to later queries, since only triangle numbers are stored.
UvTriangleGrid::UvTriangleGrid(const SampledFace& face, std::size_t n) : n_(n) {
  const UvBox& box = *face.mesh_uv_box;
  u0_ = box.u_min;
  v0_ = box.v_min;
  // The floor keeps the cell size positive when the box has collapsed in one direction, since it
  // is used as a divisor.
  du_ = std::max((box.u_max - box.u_min) / static_cast<double>(n), kDivisionFloor);
  dv_ = std::max((box.v_max - box.v_min) / static_cast<double>(n), kDivisionFloor);
  buckets_.resize(n * n);
  for (std::size_t t = 0; t < face.triangles.size(); ++t) {
    const auto& tri = face.triangles[t];
    double u_lo = face.uvs.at(tri[0]).x, u_hi = u_lo, v_lo = face.uvs.at(tri[0]).y, v_hi = v_lo;
    for (int c = 1; c < 3; ++c) {
      const Point2 uv = face.uvs.at(tri[c]);
      u_lo = std::min(u_lo, uv.x);
      u_hi = std::max(u_hi, uv.x);
      v_lo = std::min(v_lo, uv.y);
      v_hi = std::max(v_hi, uv.y);
    }
    // The box is widened by a small share of a cell, so a triangle ending on a cell border is also
    // listed next door, where rounding may send a point of that border.
    const std::size_t i0 = cell_index((u_lo - kParameterTolerance * du_ - u0_) / du_, n);
    const std::size_t i1 = cell_index((u_hi + kParameterTolerance * du_ - u0_) / du_, n);
    const std::size_t j0 = cell_index((v_lo - kParameterTolerance * dv_ - v0_) / dv_, n);
    const std::size_t j1 = cell_index((v_hi + kParameterTolerance * dv_ - v0_) / dv_, n);
    for (std::size_t i = i0; i <= i1; ++i)
      for (std::size_t j = j0; j <= j1; ++j) buckets_[i * n + j].push_back(t);
  }
}

bool UvTriangleGrid::contains(const SampledFace& face, double u, double v) const {
  const double cu = std::floor((u - u0_) / du_), cv = std::floor((v - v0_) / dv_);
  const double last = static_cast<double>(n_);
  // Allows one cell of slack around the grid, which the clamping below folds into the border
  // cells. A point exactly at u_max needs this: with n = 10 its cell number is 10 and it is looked
  // up in cell 9. NaN fails the test.
  if (!(cu >= -1.0 && cu <= last && cv >= -1.0 && cv <= last)) return false;
  const std::size_t i = cell_index(cu, n_), j = cell_index(cv, n_);
  for (const std::size_t t : buckets_[i * n_ + j]) {
    const auto& tri = face.triangles[t];
    const Point2 p0 = face.uvs.at(tri[0]), p1 = face.uvs.at(tri[1]), p2 = face.uvs.at(tri[2]);
    const double d = (p2.y - p0.y) * (p1.x - p0.x) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!(std::abs(d) >= kDivisionFloor)) continue;
    // Folds in the triangle's winding, so the three edge tests work for clockwise and
    // counter-clockwise triangles alike.
    const double sigma = d > 0 ? 1.0 : -1.0;
    // Slightly negative, so a point on an edge shared by two triangles is not lost by both through
    // rounding.
    const double tau = -kParameterTolerance * std::max(std::sqrt(std::abs(d)), kDivisionFloor);
    auto edge = [&](const Point2& a, const Point2& b) {
      return sigma * ((v - a.y) * (b.x - a.x) - (u - a.x) * (b.y - a.y)) >= tau;
    };
    if (edge(p0, p1) && edge(p1, p2) && edge(p2, p0)) return true;
  }
  return false;
}

std::vector<double> low_continuity_knots(std::span<const double> knots, std::size_t degree) {
  std::vector<double> out;
  if (knots.empty()) return out;
  const double first = knots.front(), last = knots.back();
  const double tol = kKnotRunShare * std::abs(last - first);
  for (std::size_t i = 0; i < knots.size();) {
    const double x = knots[i];
    std::size_t r = 0;
    while (i + r < knots.size() && std::abs(knots[i + r] - x) <= tol) ++r;
    if (x - first > tol && last - x > tol &&
        static_cast<long long>(degree) - static_cast<long long>(r) < 2)
      out.push_back(x);
    // A NaN knot does not even match itself and gives a run of 0; stepping by one keeps the loop
    // moving.
    i += r == 0 ? 1 : r;
  }
  return out;
}

// Finds the grid interval holding each knot, open below and closed above. With n = 5 over 0 to 1,
// knot 0.5 falls in interval 1 and 0.6 in interval 2; a knot at or below lo, or above hi, gets
// none. Only the last entry is checked for repeats, which suffices for ascending knots.
std::vector<std::uint64_t> knot_grid_cells(std::size_t n, std::span<const double> knots, double lo,
                                           double hi) {
  std::vector<std::uint64_t> out;
  if (n <= 1) return out;
  auto line = [&](std::size_t i) { return lo + static_cast<double>(i) * (hi - lo) / static_cast<double>(n - 1); };
  for (const double x : knots)
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (line(i) < x && x <= line(i + 1)) {
        if (out.empty() || out.back() != i) out.push_back(i);
        break;
      }
  return out;
}

FaceAnalysis analyze_face(std::uint32_t face_index, const SampledBody& body,
                          std::uint64_t grid_size, bool include_control_net) {
  if (face_index >= body.incidence.faces.size() || face_index >= body.faces.size())
    panic("face index " + std::to_string(face_index) + " out of range");
  const topology::Face& topo = body.incidence.faces[face_index];
  FaceAnalysis out;
  out.face_index = face_index;
  {
    const geometry::Surface surface = topo.surface();
    out.kind = kind_name(surface);
    if (include_control_net) out.control_net = control_net_of(surface);
  }

  std::vector<Segment> boundary;
  // Done before the sampled face is looked at, so the boundary length is reported even for a face
  // that could not be evaluated. The segments are kept for the width search below.
  for (auto iter : topo.boundary_iters())
    while (const std::optional<topology::Edge> edge = iter.next()) {
      const std::vector<Point3> polyline = sample_edge_points(*edge, 32);
      for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        out.boundary_length += core::distance(polyline[i], polyline[i + 1]);
        boundary.push_back({polyline[i], polyline[i + 1]});
      }
    }

  const std::optional<SampledFace>& sampled = body.faces[face_index];
  if (!sampled) {
    out.message = "the face could not be evaluated";
    return out;
  }
  const SampledFace& face = *sampled;
  if (face.triangles.empty()) {
    out.message = "the face could not be triangulated";
    return out;
  }
  for (const auto& t : face.triangles) {
    const Point3 &p0 = face.points.at(t[0]), &p1 = face.points.at(t[1]), &p2 = face.points.at(t[2]);
    out.area += 0.5 * core::magnitude(core::cross(p1 - p0, p2 - p0));
  }

  const std::size_t m = face.uvs.size();
  // Thins the vertices of dense meshes: 1199 vertices are all tried, while 1200 give a stride of 2
  // and 600 tries.
  const std::size_t stride = std::max<std::size_t>(m / 600, 1);
  for (std::size_t i = 0; i < m; i += stride)
    if (auto s = curvature_sample_at(face, face.uvs[i].x, face.uvs[i].y))
      out.vertex_samples.push_back(*s);

  // Everything below dereferences the box, so this return must stay ahead of it.
  if (!face.mesh_uv_box) return out;
  // The lower limit also keeps the n - 1 divisors below from being zero.
  const std::size_t n = static_cast<std::size_t>(std::max<std::uint64_t>(grid_size, 3));
  const UvBox& box = *face.mesh_uv_box;
  const UvTriangleGrid inside(face, n);
  out.grid.reserve(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double u = box.u_min + static_cast<double>(i) * (box.u_max - box.u_min) / static_cast<double>(n - 1);
      const double v = box.v_min + static_cast<double>(j) * (box.v_max - box.v_min) / static_cast<double>(n - 1);
      GridCurvature entry;
      if (inside.contains(face, u, v))
        if (auto s = curvature_sample_at(face, u, v)) {
          entry.valid = 1;
          entry.sample = *s;
        }
      // Points off the face are stored too, marked invalid, so that entry i * n + j still belongs
      // to grid position (i, j).
      out.grid.push_back(entry);
    }
  out.grid_nu = out.grid_nv = n;

  // The width is twice the largest distance from a valid grid point to its nearest boundary
  // segment. Nearest distances of 1, 0.5 and 2 take it to 2, leave it at 2, then raise it to 4.
  for (const GridCurvature& entry : out.grid) {
    if (!entry.valid) continue;
    const double half = out.width / 2.0;
    std::optional<double> nearest;
    for (const Segment& s : boundary) {
      const double d2 = squared_distance_to(s, entry.sample.point);
      if (!nearest || d2 < *nearest) nearest = d2;
      // Once a segment is within the current half width, this point can no longer raise the
      // result, so the remaining segments are skipped.
      if (*nearest <= half * half) break;
    }
    // With no boundary segments there is no distance to take, and the width stays as it was.
    if (nearest) out.width = std::max(out.width, 2.0 * std::sqrt(*nearest));
  }

  // Only the two spline kinds have knots to check; other surfaces leave the knot cells and knot
  // lines unfilled. The records list u knots first, then v knots.
  if (const std::optional<SplineKnots> knots = spline_knots(face.surface)) {
    const std::vector<double> u_knots = low_continuity_knots(knots->u, knots->u_degree);
    const std::vector<double> v_knots = low_continuity_knots(knots->v, knots->v_degree);
    out.u_knot_cells = knot_grid_cells(n, u_knots, box.u_min, box.u_max);
    out.v_knot_cells = knot_grid_cells(n, v_knots, box.v_min, box.v_max);
    for (const double k : u_knots)
      if (auto check = check_knot_line(face, inside, k, true)) out.knot_lines.push_back(*check);
    for (const double k : v_knots)
      if (auto check = check_knot_line(face, inside, k, false)) out.knot_lines.push_back(*check);
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
