#include "kernel/solid/intersection/mesh_separation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/checked.hpp"
#include "kernel/core/closest_point_on_triangle.hpp"
#include "kernel/geometry/surface_recognition.hpp"
#include "kernel/mesh/triangle_walk.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

using core::Point3;

inline double largest_coordinate(const Point3& p) {
  return std::max(std::max(std::abs(p.x), std::abs(p.y)), std::abs(p.z));
}

// The inner bound add_triangle takes for one triangle: the distance of its
// nearest point, or for a degenerate triangle its nearest corner less its
// diameter.
double nearest_distance(const Point3& c, const Point3& p0, const Point3& p1, const Point3& p2, double diameter) {
  const double nearest = core::distance(core::closest_point_on_triangle(c, p0, p1, p2), c);
  if (std::isfinite(nearest)) return nearest;
  return std::min({core::distance(p0, c), core::distance(p1, c), core::distance(p2, c)}) - diameter;
}

// Folds one triangle into the extent; false when a corner is not finite.
bool add_triangle(RadialExtent& e, bool& first, const Point3& c, const Point3& p0, const Point3& p1,
                  const Point3& p2) {
  for (const Point3* p : {&p0, &p1, &p2})
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
  const double diameter = std::max({core::distance(p0, p1), core::distance(p1, p2), core::distance(p2, p0)});
  const double farthest = std::max({core::distance(p0, c), core::distance(p1, c), core::distance(p2, c)});
  // A degenerate triangle: every point lies within its diameter of a corner.
  const double nearest = nearest_distance(c, p0, p1, p2, diameter);
  const double lo = std::max(nearest, 0.0);
  e.lo = first ? lo : std::min(e.lo, lo);
  e.hi = first ? farthest : std::max(e.hi, farthest);
  e.max_diameter = std::max(e.max_diameter, diameter);
  e.magnitude = std::max({e.magnitude, largest_coordinate(p0), largest_coordinate(p1), largest_coordinate(p2)});
  first = false;
  return true;
}

// The quick extent's allowances are in tolerances.hpp. Squares outside
// [1e-290, 1e300] would lose their rounding bound: such meshes have no quick
// extent.
constexpr double kQuickSmallestSquare = 1e-290;
constexpr double kQuickLargestSquare = 1e300;

bool finite_point(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The per-triangle part of the quick extent: the largest squared edge, and
// the exact inner bound of the triangles too thin for the quick one. Every
// value is the one the vector forms give, operation for operation (a square
// length is (x² + y²) + z², a cross product's coordinates a·b − c·d as
// core::cross spells them): x and y go as one pair, and the two edges from
// the first corner as another for their squares.
struct QuickTriangles {
  double thin_lo = std::numeric_limits<double>::infinity();
#if defined(__SSE2__)
  __m128d edges2 = _mm_setzero_pd();  // the largest |ab|², |ac|²
  __m128d third2 = _mm_setzero_pd();  // the largest |bc|²
  double diameter2() const {
    const __m128d m = _mm_max_sd(_mm_max_sd(edges2, _mm_unpackhi_pd(edges2, edges2)), third2);
    return _mm_cvtsd_f64(m);
  }
  [[gnu::always_inline]] void add(const Point3& c, const Point3& p0, const Point3& p1, const Point3& p2) {
    const __m128d a_xy = _mm_loadu_pd(&p0.x), b_xy = _mm_loadu_pd(&p1.x), c_xy = _mm_loadu_pd(&p2.x);
    const __m128d a_z = _mm_load_sd(&p0.z), b_z = _mm_load_sd(&p1.z), c_z = _mm_load_sd(&p2.z);
    const __m128d ab_xy = _mm_sub_pd(b_xy, a_xy), ab_z = _mm_sub_sd(b_z, a_z);
    const __m128d ac_xy = _mm_sub_pd(c_xy, a_xy), ac_z = _mm_sub_sd(c_z, a_z);
    const __m128d bc_xy = _mm_sub_pd(b_xy, c_xy), bc_z = _mm_sub_sd(b_z, c_z);
    // (ab2, ac2) from (abx, acx), (aby, acy), (abz, acz).
    const __m128d x = _mm_unpacklo_pd(ab_xy, ac_xy), y = _mm_unpackhi_pd(ab_xy, ac_xy);
    const __m128d z = _mm_unpacklo_pd(ab_z, ac_z);
    const __m128d lengths2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
    const __m128d bc_sq = _mm_mul_pd(bc_xy, bc_xy);
    const __m128d bc2 = _mm_add_sd(_mm_add_sd(bc_sq, _mm_unpackhi_pd(bc_sq, bc_sq)), _mm_mul_sd(bc_z, bc_z));
    edges2 = _mm_max_pd(edges2, lengths2);
    third2 = _mm_max_sd(third2, bc2);
    // (cx, cy) = (aby·acz − abz·acy, abz·acx − abx·acz); cz = abx·acy − aby·acx.
    const __m128d yz = _mm_shuffle_pd(ab_xy, ab_z, 1), zx = _mm_unpacklo_pd(ac_z, ac_xy);
    const __m128d zx_ab = _mm_unpacklo_pd(ab_z, ab_xy), yz_ac = _mm_shuffle_pd(ac_xy, ac_z, 1);
    const __m128d cxy = _mm_sub_pd(_mm_mul_pd(yz, zx), _mm_mul_pd(zx_ab, yz_ac));
    const __m128d pz = _mm_mul_pd(ab_xy, _mm_shuffle_pd(ac_xy, ac_xy, 1));
    const __m128d cz = _mm_sub_sd(pz, _mm_unpackhi_pd(pz, pz));
    const __m128d cxy_sq = _mm_mul_pd(cxy, cxy);
    const double cross2 =
        _mm_cvtsd_f64(_mm_add_sd(_mm_add_sd(cxy_sq, _mm_unpackhi_pd(cxy_sq, cxy_sq)), _mm_mul_sd(cz, cz)));
    const double ab2 = _mm_cvtsd_f64(lengths2), ac2 = _mm_cvtsd_f64(_mm_unpackhi_pd(lengths2, lengths2));
    // Strictly above: a triangle with coinciding corners is thin, and takes
    // the exact test's own bound.
    if (!(cross2 > kQuickThinSine2 * ab2 * ac2)) [[unlikely]]
      thin_lo = std::min(thin_lo, thin_bound(c, p0, p1, p2));
  }
#else
  double largest2 = 0.0;
  double diameter2() const { return largest2; }
  void add(const Point3& c, const Point3& p0, const Point3& p1, const Point3& p2) {
    const core::Vector3 ab = p1 - p0, ac = p2 - p0;
    const double ab2 = core::magnitude2(ab), ac2 = core::magnitude2(ac);
    largest2 = std::max({largest2, ab2, ac2, core::distance2(p1, p2)});
    if (!(core::magnitude2(core::cross(ab, ac)) > kQuickThinSine2 * ab2 * ac2))
      thin_lo = std::min(thin_lo, thin_bound(c, p0, p1, p2));
  }
#endif
  // Out of line and by value, so that nothing of the fold's own state leaves
  // the registers in the loops that call add.
  [[gnu::noinline]] static double thin_bound(const Point3& c, const Point3& p0, const Point3& p1, const Point3& p2) {
    const double d = std::max({core::distance(p0, p1), core::distance(p1, p2), core::distance(p2, p0)});
    return std::max(nearest_distance(c, p0, p1, p2, d), 0.0);
  }
};

// b lies inside the inner radius of a.
bool inside(const RadialExtent& a, const RadialExtent& b) {
  const double margin = kApartRelative * std::max(a.magnitude, b.magnitude) +
                        kApartTriangleRatio * std::max(a.max_diameter, b.max_diameter);
  return b.hi + margin < a.lo;
}

}  // namespace

std::optional<RadialExtent> radial_extent(const mesh::PolygonMesh& mesh, const Point3& c) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
  RadialExtent e;
  e.magnitude = largest_coordinate(c);
  bool first = true, finite = true;
  // The very triangles the collision sweep takes.
  mesh::for_each_triangle(mesh, [&](const mesh::TriangleCorners& t) {
    if (!finite) return;
    finite = add_triangle(e, first, c, base::checked_at(mesh.positions, t[0].pos),
                          base::checked_at(mesh.positions, t[1].pos), base::checked_at(mesh.positions, t[2].pos));
  });
  if (!finite) return std::nullopt;
  if (first) return std::nullopt;
  return e;
}

std::optional<RadialExtent> quick_radial_extent(const mesh::PolygonMesh& mesh, const Point3& c) {
  if (!finite_point(c)) return std::nullopt;
  // Corners from the positions (a superset of the triangles' corners: the
  // nearest no farther, the farthest and the magnitude no smaller).
  double lo2 = std::numeric_limits<double>::infinity(), hi2 = 0.0, magnitude = largest_coordinate(c);
  for (const Point3& p : mesh.positions) {
    if (!finite_point(p)) return std::nullopt;
    const double d2 = core::distance2(p, c);
    lo2 = std::min(lo2, d2);
    hi2 = std::max(hi2, d2);
    magnitude = std::max(magnitude, largest_coordinate(p));
  }
  // Held for the whole walk: a look-up through the mesh reloaded the list's
  // base and length for every corner.
  const std::span<const Point3> positions(mesh.positions);
  QuickTriangles fold;
  // The triangles of mesh::for_each_triangle, each list in a loop of its
  // own (the stored triangles are nearly all of a face mesh).
  const auto at = [&](const mesh::StandardVertex& v) -> const Point3& { return base::checked_at(positions, v.pos); };
  for (const auto& t : mesh.tri_faces) fold.add(c, at(t[0]), at(t[1]), at(t[2]));
  for (const auto& q : mesh.quad_faces) {
    fold.add(c, at(q[0]), at(q[1]), at(q[2]));
    fold.add(c, at(q[0]), at(q[2]), at(q[3]));
  }
  bool fan = false;
  for (const auto& f : mesh.other_faces)
    for (std::size_t k = 1; k + 1 < f.size(); ++k) {
      fold.add(c, at(f[0]), at(f[k]), at(f[k + 1]));
      fan = true;
    }
  if (mesh.tri_faces.empty() && mesh.quad_faces.empty() && !fan) return std::nullopt;
  const double diameter2 = fold.diameter2(), thin_lo = fold.thin_lo;
  if (!(hi2 >= kQuickSmallestSquare && hi2 <= kQuickLargestSquare && diameter2 <= kQuickLargestSquare))
    return std::nullopt;
  if (diameter2 != 0.0 && diameter2 < kQuickSmallestSquare) return std::nullopt;
  RadialExtent e;
  e.hi = std::sqrt(hi2) * (1.0 + kQuickRounding);
  e.magnitude = magnitude;
  e.max_diameter = std::sqrt(diameter2) * (1.0 + kQuickRounding);
  const double bound = std::sqrt(lo2) * (1.0 - kQuickRounding) -
                       e.max_diameter * (1.0 + kQuickDiameterAllowance) - kQuickMagnitudeAllowance * magnitude;
  e.lo = std::max(std::min(bound, thin_lo), 0.0);
  return e;
}

std::optional<RadialExtent> corner_radial_extent(const mesh::PolygonMesh& mesh, const Point3& c) {
  if (!finite_point(c)) return std::nullopt;
  const bool fan = std::any_of(mesh.other_faces.begin(), mesh.other_faces.end(),
                               [](const std::vector<mesh::StandardVertex>& f) { return f.size() >= 3; });
  if (mesh.tri_faces.empty() && mesh.quad_faces.empty() && !fan) return std::nullopt;
  // The farthest corner in one pass over the positions (a superset of the
  // triangles' corners); the sum of the squares turns NaN or infinite with
  // a corner that is not finite.
  double hi2 = 0.0, sum = 0.0;
  for (const Point3& p : mesh.positions) {
    const double d2 = core::distance2(p, c);
    hi2 = std::max(hi2, d2);
    sum += d2;
  }
  if (!std::isfinite(sum) || !(hi2 >= kQuickSmallestSquare && hi2 <= kQuickLargestSquare)) return std::nullopt;
  RadialExtent e;
  e.lo = 0.0;
  e.hi = std::sqrt(hi2) * (1.0 + kQuickRounding);
  // Every corner lies within hi of c: no coordinate is larger than c's
  // largest plus hi, and no two corners are farther apart than 2·hi.
  e.magnitude = (largest_coordinate(c) + e.hi) * (1.0 + kQuickRounding);
  e.max_diameter = 2.0 * e.hi * (1.0 + kQuickRounding);
  return e;
}

bool extents_apart(const RadialExtent& a, const RadialExtent& b) { return inside(a, b) || inside(b, a); }

OuterVerdict outer_verdict(const RadialExtent& outer_exact, const RadialExtent& inner_corners) {
  if (extents_apart(outer_exact, inner_corners)) return OuterVerdict::Apart;
  // The inner mesh's exact lo lies at or below its hi, which lies at or
  // below its corners' reach; every margin is at least 0.
  if (outer_exact.lo <= 0.0 && outer_exact.hi >= inner_corners.hi) return OuterVerdict::NeverApart;
  return OuterVerdict::Open;
}

std::optional<Point3> sphere_centre(const geometry::Surface& surface) {
  if (const auto* sphere = std::get_if<geometry::SphericalSurface>(&surface.kind))
    return core::transform_point(sphere->transform, sphere->entity.center);
  if (const std::optional<geometry::AnalyticSurface> form = geometry::recognize_analytic(surface))
    if (const auto* patch = std::get_if<geometry::SphericalPatch>(&*form)) return patch->center;
  return std::nullopt;
}

}  // namespace vantorel::kernel::solid
