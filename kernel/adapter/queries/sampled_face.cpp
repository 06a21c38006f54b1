/*
 * Turns the faces of a solid into self-contained samples, then answers nearest-parameter,
 * differential and curvature queries on them. sample_body unwraps the handle for sample_solid,
 * which meshes shell by shell and then runs sample_face on the wanted faces in parallel.
 * sample_face converts the mesh first, because the parameter box, the closedness limit and the
 * grid are all derived from it. The probes take the sample as const: locate_point_on_sampled_face
 * starts project_point from several seeds, and each Newton step passes through clamp_parameter.
 * curvature_sample_at builds on surface_differential_at, which compares the local area element
 * with the median found by the grid.
 */
#include "kernel/adapter/queries/sampled_face.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "base/hash_mix.hpp"
#include "base/total_order.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/panic.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

using core::Point2;
using core::Point3;
using core::Vector3;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct PairHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& key) const noexcept {
    // Mixing the first index before the XOR keeps pairs with equal halves, such as (3, 3) and (7,
    // 7), from all cancelling to zero.
    return std::hash<std::size_t>{}(base::fibonacci_hash(key.first) ^ key.second);
  }
};

// Mesh corners become (u, v) vertices, one per distinct (position, uv) pair;
// triangles keep only corners that survived.
void convert_mesh(const mesh::PolygonMesh& mesh, SampledFace& out) {
  std::unordered_map<std::pair<std::size_t, std::size_t>, std::size_t, PairHash> numbers;
  auto vertex = [&](const mesh::StandardVertex& c) -> std::optional<std::size_t> {
    // A corner without a uv, or with an index outside the mesh arrays, yields no number, so
    // nothing below reads out of range.
    if (!c.uv || *c.uv >= mesh.uv_coords.size() || c.pos >= mesh.positions.size()) return {};
    // The current size of uvs is the index the new vertex will get. A pair seen before keeps its
    // first number, and both arrays grow together so that one index serves uvs and points.
    const auto [it, added] = numbers.try_emplace({c.pos, *c.uv}, out.uvs.size());
    if (added) {
      const core::Vector2 uv = mesh.uv_coords[*c.uv];
      out.uvs.emplace_back(uv.x, uv.y);
      out.points.push_back(mesh.positions[c.pos]);
    }
    return it->second;
  };
  auto triangle = [&](const mesh::StandardVertex& a, const mesh::StandardVertex& b,
                      const mesh::StandardVertex& c) {
    // All three corners are numbered before the test, so a dropped triangle can still leave
    // vertices that no triangle uses. They remain usable as seeds for the nearest-vertex search.
    const auto ia = vertex(a), ib = vertex(b), ic = vertex(c);
    if (ia && ib && ic) out.triangles.push_back({*ia, *ib, *ic});
  };
  for (const auto& t : mesh.tri_faces) triangle(t[0], t[1], t[2]);
  for (const auto& q : mesh.quad_faces) {
    triangle(q[0], q[1], q[2]);
    triangle(q[0], q[2], q[3]);
  }
  // Testing i + 1 < size() instead of i < size() - 1 avoids unsigned wrap-around on an empty
  // polygon. Fewer than three corners give nothing; five give (0,1,2), (0,2,3), (0,3,4).
  for (const auto& polygon : mesh.other_faces)
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
      triangle(polygon[0], polygon[i], polygon[i + 1]);
}

std::optional<UvBox> uv_box_of(const std::vector<Point2>& uvs) {
  if (uvs.empty()) return std::nullopt;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Starts inverted so that the first real value replaces both ends. fmin and fmax skip NaN, so a
  // direction holding only NaN stays inverted, and sample_face then rejects the box for its grid.
  UvBox box{kInf, -kInf, kInf, -kInf};
  for (const Point2& uv : uvs) {
    box.u_min = std::fmin(box.u_min, uv.x);
    box.u_max = std::fmax(box.u_max, uv.x);
    box.v_min = std::fmin(box.v_min, uv.y);
    box.v_max = std::fmax(box.v_max, uv.y);
  }
  return box;
}

UvBox widened(UvBox box, const UvBox& other) {
  box.u_min = std::fmin(box.u_min, other.u_min);
  box.u_max = std::fmax(box.u_max, other.u_max);
  box.v_min = std::fmin(box.v_min, other.v_min);
  box.v_max = std::fmax(box.v_max, other.v_max);
  return box;
}

// The three-station closedness test across one direction; `ends(f)` gives
// the two surface points facing each other at fraction f of the other range.
template <class Ends>
bool closes(double h, Ends&& ends) {
  for (const double f : {0.13, 0.5, 0.87}) {
    const auto [a, b] = ends(f);
    const double gap = core::magnitude(b - a);
    // The allowance grows with distance from the origin, since rounding in the coordinates does
    // too; h is the floor for points near it.
    const double limit = std::max(h, kFineRelative * core::magnitude(a - Point3(0, 0, 0)));
    // Written as a negated <= so that a NaN gap counts as open.
    if (!(gap <= limit)) return false;
  }
  return true;
}

void sample_grid(const UvBox& d, SampledFace& out) {
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      // Both ends are included: for u from 0 to 5, i = 3 gives 1.5 and i = 10 gives 5. Samples
      // that are not finite are left out, so a sample's place in the grid does not reveal its i
      // and j.
      const double u = d.u_min + i * (d.u_max - d.u_min) / 10.0;
      const double v = d.v_min + j * (d.v_max - d.v_min) / 10.0;
      const Point3 p = out.surface.evaluate(u, v);
      if (finite(p)) out.grid.push_back({u, v, p});
    }
  std::vector<double> elements;
  for (const GridSample& s : out.grid) {
    const double a = core::magnitude(
        core::cross(out.surface.u_derivative(s.u, s.v), out.surface.v_derivative(s.u, s.v)));
    // NaN has to stay out because it would break the ordering std::sort requires.
    if (std::isfinite(a)) elements.push_back(a);
  }
  // Leaves the median at 0, which switches off the collapse test in surface_differential_at.
  if (elements.empty()) return;
  std::sort(elements.begin(), elements.end());
  // With an even count this takes the upper of the two middle values; with all 121 present it is
  // index 60.
  out.median_area_element = elements[elements.size() / 2];
}

double largest_distance_from_origin(const std::vector<Point3>& points) {
  double r = 0.0;
  for (const Point3& p : points) r = std::fmax(r, core::magnitude(p - Point3(0, 0, 0)));
  return r;
}

}  // namespace

std::optional<UvBox> usable_domain(const geometry::Surface& surface) {
  const auto [ur, vr] = surface.parameter_range();
  const bool u_bounded = ur.first.is_bounded() && ur.second.is_bounded();
  const bool v_bounded = vr.first.is_bounded() && vr.second.is_bounded();
  const bool revolution = std::holds_alternative<geometry::RevolutedCurve>(surface.kind);
  if (u_bounded && v_bounded) return UvBox{ur.first.value, ur.second.value, vr.first.value, vr.second.value};
  // Exactly one direction must be bounded; a revolution with both unbounded has no usable domain.
  if (revolution && u_bounded != v_bounded) {
    if (u_bounded) return UvBox{ur.first.value, ur.second.value, 0.0, kTwoPi};
    return UvBox{0.0, kTwoPi, vr.first.value, vr.second.value};
  }
  return std::nullopt;
}

SampledFace sample_face(const topology::Face& face, bool same_sense,
                        const std::optional<mesh::PolygonMesh>& mesh) {
  SampledFace out(face.surface());
  out.same_sense = same_sense;
  out.is_plane = std::holds_alternative<geometry::Plane>(out.surface.kind);
  if (mesh) convert_mesh(*mesh, out);
  out.mesh_uv_box = uv_box_of(out.uvs);
  // A plane gets no parameter box and no grid, so clamp_parameter returns its parameters
  // unchanged.
  if (out.is_plane) return out;

  const std::optional<UvBox> domain = usable_domain(out.surface);
  if (domain) {
    // Widening by the mesh box keeps the mesh vertices' own parameters inside the box, so
    // project_point can start from them without their being moved.
    out.parameter_box = out.mesh_uv_box ? widened(*domain, *out.mesh_uv_box) : *domain;
    // Limit for the closedness tests, scaled to the mesh: a farthest vertex 99 from the origin
    // gives 100 * kFineRelative.
    const double h = out.points.empty()
                         ? kFineRelative
                         : (1.0 + largest_distance_from_origin(out.points)) * kFineRelative;
    const UvBox& d = *domain;
    // Compares the two edges of the domain itself, not of the widened box. Without a domain both
    // flags keep their false default and parameters are clamped, not wrapped.
    out.closed_u = closes(h, [&](double f) {
      const double v = d.v_min + f * (d.v_max - d.v_min);
      return std::pair{out.surface.evaluate(d.u_min, v), out.surface.evaluate(d.u_max, v)};
    });
    out.closed_v = closes(h, [&](double f) {
      const double u = d.u_min + f * (d.u_max - d.u_min);
      return std::pair{out.surface.evaluate(u, d.v_min), out.surface.evaluate(u, d.v_max)};
    });
  } else {
    out.parameter_box = out.mesh_uv_box;
  }

  // The mesh box is preferred because it covers the part of the surface the face occupies, which
  // makes the grid denser there. A box without extent in u or v falls back to the domain; with
  // neither, the grid stays empty.
  std::optional<UvBox> grid_domain;
  if (out.mesh_uv_box && out.mesh_uv_box->u_max > out.mesh_uv_box->u_min &&
      out.mesh_uv_box->v_max > out.mesh_uv_box->v_min)
    grid_domain = out.mesh_uv_box;
  else
    grid_domain = domain;
  if (grid_domain) sample_grid(*grid_domain, out);
  return out;
}

KernelResult<SampledBody> sample_body(const api::ShapeHandle& body,
                                      const std::optional<std::vector<std::uint32_t>>& face_indices) {
  auto solid = solid_from_shape(body);
  if (!solid.has_value()) return base::Err(std::move(solid.error()));
  return sample_solid(*solid.value(), face_indices);
}

KernelResult<SampledBody> sample_solid(const topology::Solid& solid,
                                       const std::optional<std::vector<std::uint32_t>>& face_indices) {
  const auto& shells = solid.boundaries();
  const std::optional<BoundingBox> box = with_edgeless_shells(shells_bounding_box(shells), shells);
  if (!box) return base::Err(KernelError::invalid("empty solid"));
  SampledBody out;
  const double diagonal = box->diagonal();
  // An inverted box or a NaN diagonal also ends up at kSmallestLength, the latter because the
  // comparison is negated.
  out.model_size =
      box->min.x > box->max.x || !(diagonal > kSmallestLength) ? kSmallestLength : diagonal;
  out.incidence = edge_face_incidence(shells);

  // A model size of 50 gives 0.05, while 0.2 is raised to 0.001 and 10000 is held at 0.5.
  const double tolerance = std::min(0.5, std::max(0.001, 0.001 * out.model_size));
  std::vector<std::optional<mesh::PolygonMesh>> meshes;
  meshes.reserve(out.incidence.faces.size());
  for (const topology::Shell& shell : shells) {
    // One slot per face, filled or not. The flat index into meshes is later used for
    // incidence.faces too, so both must list the faces in the same shell order.
    std::vector<std::optional<mesh::PolygonMesh>> shell_meshes(shell.faces.size());
    try {
      const meshing::MeshShell meshed = tessellate_shells(shell.faces, tolerance);
      for (std::size_t i = 0; i < shell.faces.size() && i < meshed.faces.size(); ++i)
        shell_meshes[i] = meshed.faces[i].surface();
    } catch (...) {
      // A shell that cannot be meshed (or a cancellation during its meshing)
      // leaves its faces to be sampled from their surfaces alone.
      std::fill(shell_meshes.begin(), shell_meshes.end(), std::nullopt);
    }
    // Runs after a failed shell as well; skipping it would shift the meshes of all later shells
    // onto the wrong faces.
    for (auto& m : shell_meshes) meshes.push_back(std::move(m));
  }

  // No list selects every face, whereas an empty list selects none. Repeated indices are harmless
  // and those past the end are ignored.
  std::vector<bool> wanted(out.incidence.faces.size(), !face_indices.has_value());
  if (face_indices)
    for (const std::uint32_t f : *face_indices)
      if (f < wanted.size()) wanted[f] = true;

  out.faces = parallel_map(out.incidence.faces.size(), [&](std::size_t i) -> std::optional<SampledFace> {
    if (!wanted[i]) return std::nullopt;
    // Catching here confines a failure to its own face and lets the others finish.
    try {
      const topology::Face& face = out.incidence.faces[i];
      return sample_face(face, face.orientation(), i < meshes.size() ? meshes[i] : std::nullopt);
    } catch (...) {
      return std::nullopt;
    }
  });
  return out;
}

// ---- probes

namespace {

double wrap_or_clamp(double x, double lo, double hi, bool periodic) {
  // Must come first: NaN bounds would slip past lo >= hi and reach std::clamp, whose result would
  // then be meaningless.
  if (std::isnan(lo) || std::isnan(hi)) panic("parameter box bound is NaN");
  if (!std::isfinite(x) || lo >= hi) return lo;
  if (periodic && (x < lo || x > hi)) {
    // fmod keeps the sign of its first argument, so negative remainders are lifted by one period.
    // With bounds 0 and 6, x = 7 gives 1 and x = -1 gives -1, then 5. A value exactly at hi is not
    // wrapped.
    const double r = std::fmod(x - lo, hi - lo);
    return r < 0 ? lo + std::abs(hi - lo) + r : lo + r;
  }
  return std::clamp(x, lo, hi);
}

bool all_finite(std::initializer_list<Vector3> vs) {
  for (const Vector3& v : vs)
    if (!finite(v)) return false;
  return true;
}

}  // namespace

Point2 clamp_parameter(const SampledFace& face, Point2 uv) {
  if (!face.parameter_box) return uv;
  const UvBox& b = *face.parameter_box;
  return {wrap_or_clamp(uv.x, b.u_min, b.u_max, face.closed_u),
          wrap_or_clamp(uv.y, b.v_min, b.v_max, face.closed_v)};
}

// Each round picks a step from the derivatives at uv, then halves it until the squared distance l
// falls. Since only decreases are accepted, the result is never farther from p than the clamped
// start. uv, d and l must describe the same point whenever a new round begins.
std::optional<std::pair<double, Point2>> project_point(const SampledFace& face, const Point3& p,
                                                       Point2 start) {
  const geometry::Surface& s = face.surface;
  Point2 uv = clamp_parameter(face, start);
  Vector3 d = s.evaluate(uv.x, uv.y) - p;
  double l = core::magnitude2(d);
  if (!std::isfinite(l)) return std::nullopt;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const Vector3 su = s.u_derivative(uv.x, uv.y), sv = s.v_derivative(uv.x, uv.y);
    if (!all_finite({su, sv})) break;
    const Vector3 suu = s.uu_derivative(uv.x, uv.y), suv = s.uv_derivative(uv.x, uv.y),
                  svv = s.vv_derivative(uv.x, uv.y);
    double k, lm, m;
    if (all_finite({suu, suv, svv})) {
      // k, lm and m form the Hessian of half the squared distance. Without finite second partials
      // the curvature terms are dropped, leaving the Gauss-Newton matrix.
      k = core::dot(su, su) + core::dot(suu, d);
      lm = core::dot(su, sv) + core::dot(suv, d);
      m = core::dot(sv, sv) + core::dot(svv, d);
    } else {
      k = core::dot(su, su);
      lm = core::dot(su, sv);
      m = core::dot(sv, sv);
    }
    const double a0 = core::dot(su, d), a1 = core::dot(sv, d);
    Point2 step;
    const double det = k * m - lm * lm;
    const double j = core::dot(su, su), f = core::dot(su, sv), g = core::dot(sv, sv);
    const double gram = j * g - f * f;
    // A full Newton step is taken only when the Hessian is clearly positive definite, as otherwise
    // it could lead to a saddle or maximum. Next comes the Gauss-Newton step, if the first
    // partials are independent enough.
    if (k > 0 && det > std::max(k * m, kDivisionFloor) * kSingularGramShare) {
      step = {(lm * a1 - m * a0) / det, (lm * a0 - k * a1) / det};
    } else if (j > 0 && gram > std::max(j * g, kDivisionFloor) * kSingularGramShare) {
      step = {(f * a1 - g * a0) / gram, (f * a0 - j * a1) / gram};
    } else {
      // Last resort, straight down the gradient: l = 4 with a0 = 2, a1 = 0 gives scale -1 and step
      // (-2, 0). The floor prevents division by zero when the gradient vanishes.
      const double scale = -l / std::max(a0 * a0 + a1 * a1, kDivisionFloor);
      step = {scale * a0, scale * a1};
    }
    double factor = 1.0;
    std::optional<std::pair<Point2, double>> accepted;
    // Candidates are clamped before they are measured, so a step pushing out of the box at its
    // edge brings no decrease and is refused. When all 30 tries fail, uv is taken as final.
    for (int attempt = 0; attempt < 30; ++attempt) {
      const Point2 candidate =
          clamp_parameter(face, Point2(uv.x + factor * step.x, uv.y + factor * step.y));
      const double o = core::magnitude2(s.evaluate(candidate.x, candidate.y) - p);
      if (o < l && std::isfinite(o)) {
        accepted.emplace(candidate, o);
        break;
      }
      factor /= 2.0;
    }
    if (!accepted) break;
    const auto [candidate, o] = *accepted;
    if (o <= kSettledDistance2) {
      uv = candidate;
      l = o;
      break;
    }
    uv = candidate;
    d = s.evaluate(uv.x, uv.y) - p;
    // Goes on only while a round removes more than the share kSettledDecrease of the squared
    // distance.
    if (l - o > l * kSettledDecrease) {
      l = o;
      continue;
    }
    l = o;
    break;
  }
  return std::pair{std::sqrt(l), uv};
}

std::optional<Point2> locate_point_on_sampled_face(const SampledFace& face, const Point3& p,
                                                   std::optional<Point2> hint, double tolerance) {
  const geometry::Surface& s = face.surface;
  if (std::holds_alternative<geometry::Plane>(s.kind) ||
      std::holds_alternative<geometry::SphericalSurface>(s.kind) ||
      std::holds_alternative<geometry::ToroidalSurface>(s.kind)) {
    // This answer is returned without comparing its distance to the tolerance. If the search finds
    // nothing, the seeded descents below take over.
    if (const std::optional<Point2> uv = geometry::nearest_parameter(s, p, hint, 30))
      return clamp_parameter(face, *uv);
  }
  std::optional<std::pair<double, Point2>> best;
  auto offer = [&](const std::optional<std::pair<double, Point2>>& candidate) {
    // The strict comparison lets the earlier candidate win a tie.
    if (candidate && std::isfinite(candidate->first) && (!best || candidate->first < best->first))
      best = candidate;
  };
  if (hint) {
    const auto from_hint = project_point(face, p, *hint);
    if (from_hint && std::isfinite(from_hint->first)) {
      best = from_hint;
      if (from_hint->first <= tolerance) return from_hint->second;
    }
  }
  const std::size_t vertex_count = std::min(face.uvs.size(), face.points.size());
  std::optional<Point2> nearest_vertex;
  {
    std::optional<double> nearest;
    for (std::size_t i = 0; i < vertex_count; ++i) {
      const double d2 = core::distance2(face.points[i], p);
      if (!nearest || base::total_order_less(d2, *nearest)) {
        nearest = d2;
        nearest_vertex = face.uvs[i];
      }
    }
  }
  if (nearest_vertex) offer(project_point(face, p, *nearest_vertex));
  std::optional<Point2> provisional;
  {
    std::optional<double> nearest;
    for (const GridSample& g : face.grid) {
      const double d2 = core::distance2(g.point, p);
      if (!nearest || base::total_order_less(d2, *nearest)) {
        nearest = d2;
        provisional = Point2(g.u, g.v);
      }
    }
  }
  if (provisional) offer(project_point(face, p, *provisional));
  // Checked only after both the vertex and the grid seed have been tried, so the closer one is
  // returned and the general search is skipped.
  if (best && best->first <= tolerance) return best->second;

  // The general search starts from the hint, then the nearest vertex, then the nearest grid
  // sample. Its result is refined by project_point before it competes with best.
  const std::optional<Point2> start = hint ? hint : nearest_vertex ? nearest_vertex : provisional;
  if (const std::optional<Point2> found = geometry::nearest_parameter(s, p, start, 50))
    offer(project_point(face, p, *found));
  // A nonzero vertex_count guarantees that nearest_vertex is set, so the dereference is valid even
  // when every descent failed.
  if (vertex_count > 0) return best ? best->second : *nearest_vertex;
  if (best) return best->second;
  return provisional;
}

std::optional<SurfaceDifferential> surface_differential_at(const SampledFace& face, double u,
                                                           double v) {
  const geometry::Surface& s = face.surface;
  SurfaceDifferential out;
  out.su = s.u_derivative(u, v);
  out.sv = s.v_derivative(u, v);
  const Vector3 suu = s.uu_derivative(u, v), suv = s.uv_derivative(u, v), svv = s.vv_derivative(u, v);
  if (!all_finite({out.su, out.sv, suu, suv, svv})) return std::nullopt;
  const Vector3 c = core::cross(out.su, out.sv);
  const double length = core::magnitude(c);
  const double lu = core::magnitude(out.su), lv = core::magnitude(out.sv);
  const bool collapsed =
      face.median_area_element > 0 && length < kCollapsedAreaElement * face.median_area_element;
  // For su = (2, 0, 0) and sv = (3, 4, 0) the cross product has length 8, giving 8 / (2 * 5) =
  // 0.8. The zero tests come first to avoid dividing by zero.
  out.sin_angle = lu == 0.0 || lv == 0.0 || collapsed ? 0.0 : length / (lu * lv);
  // Where the partials shrink or run nearly parallel, as at a pole, the direction of their cross
  // product is mostly rounding, so the normal is taken from the surface model instead.
  if (collapsed || out.sin_angle <= kFineParallelSine) {
    const Vector3 n = geometry::normal(s, u, v);
    if (!finite(n) || core::magnitude2(n) == 0.0) return std::nullopt;
    out.normal = n;
  } else {
    out.normal = c / length;
  }
  // Has to precede l, m and n, which change sign with the normal; e, f and g do not depend on it.
  if (!face.same_sense) out.normal = -out.normal;
  out.point = s.evaluate(u, v);
  out.e = core::dot(out.su, out.su);
  out.f = core::dot(out.su, out.sv);
  out.g = core::dot(out.sv, out.sv);
  out.l = -core::dot(suu, out.normal);
  out.m = -core::dot(suv, out.normal);
  out.n = -core::dot(svv, out.normal);
  return out;
}

std::optional<CurvatureSample> curvature_sample_at(const SampledFace& face, double u, double v) {
  const std::optional<SurfaceDifferential> d = surface_differential_at(face, u, v);
  // surface_differential_at does not check its point, so that is done here.
  if (!d || !finite(d->point)) return std::nullopt;
  CurvatureSample out;
  out.point = d->point;
  out.normal = d->normal;
  out.sin_angle = d->sin_angle;
  const double first = d->e * d->g - d->f * d->f;
  // first > 0 also implies that e and g are positive, which the divisions for k_u and k_v rely on.
  if (first > 0 && d->sin_angle > kDegenerateFrameSine) {
    const double k = (d->l * d->n - d->m * d->m) / first;
    // k is the Gaussian and h the mean curvature; the principal ones are h ± sqrt(h² - k). An
    // outward cylinder of radius 2 with e = 4, g = 1, l = 2 and f = m = n = 0 has first = 4, k = 0
    // and h = 0.25, so k_max = 0.5 and k_min = 0.
    const double h = (d->l * d->g + d->n * d->e - 2.0 * d->f * d->m) / (2.0 * first);
    // Where both principal curvatures agree, rounding can push h² - k just below zero; the floor
    // keeps the root from becoming NaN.
    const double spread = std::sqrt(std::max(h * h - k, 0.0));
    out.k_max = h + spread;
    out.k_min = h - spread;
    out.k_u = d->l / d->e;
    out.k_v = d->n / d->g;
  } else {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out.k_max = out.k_min = out.k_u = out.k_v = nan;
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
