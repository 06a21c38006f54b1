// Notation, per face: p_j, n_j the N samples (points and outward unit
// normals, 7 × 7 at most). A revolution or torus gives an axis: unit
// direction a through o. h_j = (p_j − o)·a is a sample's place along the
// axis, r_j = |p_j − o − a h_j| its distance from it; a profile is tested in
// the (h, r) plane. tol = 1e-6 × max(diagonal, 1) of the body's box, tol10 =
// 10 tol. The concavity vote sums copysign(1, v_j·n_j) for a direction v_j
// away from the axis or centre: a face is concave when more of its normals
// point towards it than away.
#include "kernel/adapter/edits/face_classification.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/total_order.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_samples.hpp"
#include "kernel/adapter/edits/tolerances.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/fitting.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::FaceClass;
using api::SurfaceKind;
using core::Point3;
using core::Vector3;
using geometry::Surface;

constexpr std::size_t kGridCount = 7;
constexpr std::size_t kMinimumSamples = 4;
constexpr double kFitAngle = 0.008726646259971648;  // 0.5° in radians
constexpr double kDegreesPerRadian = 57.29577951308232;

struct Tolerances {
  double tol;
  double tol10;
};

Tolerances tolerances(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = shells_bounding_box(shells);
  // The floor of 1 stops tol from shrinking with small bodies: a diagonal of 250 gives 2.5e-4, one
  // of 0.2 still gives 1e-6. Shells without a box get that same floor.
  const double tol = box ? kRelativeLength * std::fmax(box->diagonal(), 1.0) : kRelativeLength;
  return {tol, 10.0 * tol};
}

Surface copy_surface(const topology::Face& face) {
  return face.surface_handle().read([](const Surface& s) { return geometry::clone(s); });
}

// Unit length when longer than 1e-12, else the zero vector.
Vector3 unit_or_zero(const Vector3& v) {
  const double length = core::magnitude(v);
  return length > kVanishingLength ? v / length : Vector3(0, 0, 0);
}

// The axis must have unit length. For v = (3, 4, 5) and a = (0, 0, 1) this leaves (3, 4, 0).
Vector3 perpendicular_part(const Vector3& v, const Vector3& axis) {
  return v - axis * core::dot(v, axis);
}

// ---- the concavity vote

template <class Direction>
bool vote_concave(const FaceSamples& s, Direction&& direction) {
  // A sample adds exactly +1 or −1, so the length of the direction has no influence and
  // classify_by_fit may pass vectors that are not normalised.
  double sum = 0.0;
  for (std::size_t j = 0; j < s.points.size(); ++j)
    sum += std::copysign(1.0, core::dot(direction(s.points[j]), s.normals[j]));
  // A tie is not concave: 25 normals towards the axis against 24 away sum to −1 and make the face
  // concave, 24 against 24 sum to 0 and do not.
  return sum < 0.0;
}

bool radial_vote(const FaceSamples& s, const Point3& o, const Vector3& a) {
  return vote_concave(s, [&](const Point3& p) { return unit_or_zero(perpendicular_part(p - o, a)); });
}

bool centre_vote(const FaceSamples& s, const Point3& c) {
  return vote_concave(s, [&](const Point3& p) { return unit_or_zero(p - c); });
}

bool tube_vote(const FaceSamples& s, const Point3& o, const Vector3& a, const Point3& c,
               double major_radius) {
  return vote_concave(s, [&](const Point3& p) {
    // The nearest point of the tube's centre circle is c + u R. With a = (0, 0, 1), c = (0, 0, 1),
    // R = 3 and p = (4, 0, 1), u is (1, 0, 0), the circle point (3, 0, 1) and the direction (1, 0,
    // 0).
    const Vector3 u = unit_or_zero(perpendicular_part(p - o, a));
    return unit_or_zero(p - (c + u * major_radius));
  });
}

// A free-form face bends towards its outward normal when the strongest
// curvature estimate from the middle sample is positive.
bool curvature_sign_concave(const FaceSamples& s) {
  // Index 24 when all 49 samples are there. The samples must not be empty, which analyse_surface
  // ensures before it calls the fit.
  const std::size_t m = s.points.size() / 2;
  const Point3& pm = s.points[m];
  const Vector3& nm = s.normals[m];
  double kept = 0.0;
  for (const Point3& p : s.points) {
    const Vector3 e = p - pm;
    const double height = core::dot(nm, e);
    const Vector3 t = e - nm * height;
    const double t2 = core::magnitude2(t);
    if (!(t2 > kSampleSpread2)) continue;
    // Near pm a surface rises by about k t²/2 over a tangential distance t, hence k = 2 height /
    // t². A sample 0.5 aside and 0.1 below gives −0.2 / 0.25 = −0.8, a bend away from the normal.
    const double k = 2.0 * height / t2;
    if (std::fabs(k) > std::fabs(kept)) kept = k;
  }
  return kept > 0.0;
}

// ---- the fit

void classify_by_fit(const FaceSamples& s, double tol, FaceClass& record) {
  const std::vector<Point3> points = s.points;
  const std::vector<Vector3> normals = s.normals;
  const std::optional<api::SurfaceFit> fit =
      api::fit_analytic_surface(points, normals, tol, kFitAngle);
  if (fit && fit->kind == api::SurfaceFitKind::Plane) {
    record.kind = SurfaceKind::Plane;
    record.normal = fit->normal;
  } else if (fit && fit->kind == api::SurfaceFitKind::Cylinder) {
    record.kind = SurfaceKind::Cylinder;
    record.axis = fit->axis;
    record.center = fit->point;
    record.radius = fit->radius;
    if (fit->axis && fit->point) {
      const Vector3 a = *fit->axis;
      const Point3 o = *fit->point;
      record.concave = vote_concave(s, [&](const Point3& p) { return perpendicular_part(p - o, a); });
    }
  } else if (fit && fit->kind == api::SurfaceFitKind::Sphere) {
    record.kind = SurfaceKind::Sphere;
    record.center = fit->point;
    record.radius = fit->radius;
    if (fit->point) {
      const Point3 c = *fit->point;
      record.concave = vote_concave(s, [&](const Point3& p) { return p - c; });
    }
  } else {
    // No kind is set here, so a face that matches none of the fits stays freeform and learns only
    // to which side it bends.
    record.concave = curvature_sign_concave(s);
  }
}

// ---- the revolution analysis

struct Circle {
  double c_h;
  double c_r;
  double radius;
};

std::optional<Circle> circle_through(const std::vector<core::Point2>& hr, std::size_t i1,
                                     std::size_t i2, std::size_t i3, double tol10) {
  const auto [x1, y1] = std::pair{hr[i1].x, hr[i1].y};
  const auto [x2, y2] = std::pair{hr[i2].x, hr[i2].y};
  const auto [x3, y3] = std::pair{hr[i3].x, hr[i3].y};
  // Four times the signed area of the triangle, so zero when the points coincide or lie in line.
  // For (1, 3), (0, 4), (−1, 3) it is 4, and the sums below give c_h = 0, c_r = (−10 + 32 − 10) /
  // 4 = 3 and radius 1.
  const double d = 2.0 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
  if (std::fabs(d) < kSingularFitDeterminant) return std::nullopt;
  const double s1 = x1 * x1 + y1 * y1;
  const double s2 = x2 * x2 + y2 * y2;
  const double s3 = x3 * x3 + y3 * y3;
  const double c_h = (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / d;
  const double c_r = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / d;
  const double radius = std::hypot(x1 - c_h, y1 - c_r);
  // A NaN among the three points passes the determinant test, since comparing with NaN is false,
  // and is stopped here.
  if (!std::isfinite(radius)) return std::nullopt;
  double worst = 0.0;
  // Three points alone prove nothing, so the whole profile has to confirm the circle. A NaN
  // deviation becomes infinity because NaN > tol10 would be false and let the circle through.
  for (const core::Point2& q : hr) {
    const double off = std::fabs(std::hypot(q.x - c_h, q.y - c_r) - radius);
    if (off > worst || std::isnan(off)) worst = std::isnan(off) ? INFINITY : off;
  }
  if (worst > tol10) return std::nullopt;
  return Circle{c_h, c_r, radius};
}

// True when a profile was recognised; false sends the face to the fit.
bool classify_revolution(const FaceSamples& s, const Point3& o, const Vector3& a,
                         const Tolerances& t, FaceClass& record) {
  // In the (h, r) plane a constant r means a cylinder, a constant h a plane, a slanted line a cone
  // and a circle a sphere or torus. The record is written only on paths that return true, so after
  // false the fit starts from an untouched one.
  const std::size_t n = s.points.size();
  std::vector<core::Point2> hr;
  hr.reserve(n);
  double h_min = INFINITY, h_max = -INFINITY, r_min = INFINITY, r_max = -INFINITY;
  for (const Point3& p : s.points) {
    const double h = core::dot(p - o, a);
    const double r = core::magnitude(p - o - a * h);
    hr.emplace_back(h, r);
    h_min = std::fmin(h_min, h);
    h_max = std::fmax(h_max, h);
    r_min = std::fmin(r_min, r);
    r_max = std::fmax(r_max, r);
  }
  const double ext_h = h_max - h_min;
  const double spread_r = r_max - r_min;

  // Has to come before the line fit, which would also accept a constant r and report a cone of
  // angle 0. The condition on ext_h leaves samples that hardly spread either way to the plane
  // test.
  if (t.tol >= spread_r && ext_h > t.tol) {
    record.kind = SurfaceKind::Cylinder;
    record.axis = a;
    record.center = o;
    record.radius = 0.5 * (r_max + r_min);
    record.concave = radial_vote(s, o, a);
    return true;
  }
  // The samples share one place along the axis, as on a flat ring square to it. The normal comes
  // from a sample because the axis does not tell which side is outside.
  if (t.tol >= ext_h) {
    record.kind = SurfaceKind::Plane;
    record.normal = s.normals[0];
    return true;
  }

  double sh = 0.0, sr = 0.0, shh = 0.0, shr = 0.0;
  for (const core::Point2& q : hr) {
    sh += q.x;
    sr += q.y;
    shh += q.x * q.x;
    shr += q.x * q.y;
  }
  const double count = static_cast<double>(n);
  const double d = count * shh - sh * sh;
  // The determinant is n² times the variance of h; close to zero the slope of r = m h + b would be
  // undefined.
  if (std::fabs(d) > kSingularFitDeterminant) {
    const double m = (count * shr - sh * sr) / d;
    const double b = (sr - m * sh) / count;
    bool fits = true;
    for (const core::Point2& q : hr)
      if (!(std::fabs(q.y - b - m * q.x) <= t.tol)) fits = false;
    if (fits) {
      record.kind = SurfaceKind::Cone;
      record.axis = a;
      // The centre of a cone is the axis origin as given, not the apex. A profile from (0, 1) to
      // (1, 2) has m = 1 and angle 45°, and its apex would lie at h = −1.
      record.center = o;
      record.cone_angle = std::atan(std::fabs(m)) * kDegreesPerRadian;
      record.concave = radial_vote(s, o, a);
      return true;
    }
  }

  // With 49 samples the triples are 0, 24, 48 and 0, 16, 32. The second helps where the first and
  // last samples share a profile point, which makes the first determinant vanish.
  std::optional<Circle> circle = circle_through(hr, 0, n / 2, n - 1, t.tol10);
  if (!circle) circle = circle_through(hr, 0, n / 3, 2 * n / 3, t.tol10);
  if (!circle) return false;
  const Point3 c = o + a * circle->c_h;
  // A profile circle centred on the axis sweeps a sphere; one centred off it sweeps a torus, with
  // c_r as the distance from the axis to the tube's centre.
  if (std::fabs(circle->c_r) <= t.tol10) {
    record.kind = SurfaceKind::Sphere;
    record.center = c;
    record.radius = circle->radius;
    record.concave = centre_vote(s, c);
  } else {
    record.kind = SurfaceKind::Torus;
    record.axis = a;
    record.center = c;
    record.radius = circle->radius;
    record.major_radius = circle->c_r;
    record.concave = tube_vote(s, o, a, c, circle->c_r);
  }
  return true;
}

// The axis of a placed revolution or torus: M applied to the direction and
// to the origin (divided by w). None when the surface has no axis.
struct Axis {
  Vector3 direction;  // not normalised
  Point3 origin;
};

template <class Placed>
Axis placed_axis(const Placed& surface, const Vector3& direction, const Point3& origin) {
  // The fourth component 0 keeps a translation out of the direction, while the 1 below lets the
  // origin move with it.
  const core::Vector4 d = surface.transform * core::Vector4(direction.x, direction.y, direction.z, 0);
  const core::Vector4 o = surface.transform * core::Vector4(origin.x, origin.y, origin.z, 1);
  return {Vector3(d.x, d.y, d.z), Point3(o.x / o.w, o.y / o.w, o.z / o.w)};
}

std::optional<Axis> axis_of(const Surface& plain) {
  if (const auto* rev = std::get_if<geometry::RevolutedCurve>(&plain.kind))
    return placed_axis(*rev, rev->entity.revolution.axis, rev->entity.revolution.origin);
  if (const auto* torus = std::get_if<geometry::ToroidalSurface>(&plain.kind))
    return placed_axis(*torus, Vector3(0, 0, 1), torus->entity.center);
  return std::nullopt;
}

// Steps that read the surface; a stop inside leaves the record as it began.
void analyse_surface(const topology::Face& face, const Tolerances& t, FaceClass& record) {
  Surface oriented = copy_surface(face);
  // A cleared flag means that the stored surface faces into the body; inverting the copy makes the
  // cross product below point outwards.
  if (!face.orientation()) oriented = topology::inverted(oriented);
  if (const auto* plane = std::get_if<geometry::Plane>(&oriented.kind)) {
    record.normal = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
    record.kind = SurfaceKind::Plane;
    return;
  }
  const FaceSamples s = face_samples(face, kGridCount);
  if (s.points.size() < kMinimumSamples) return;
  // The axis is read from the surface as stored: the sampled normals already point outwards, and
  // reversing the axis would change neither the measured shape nor the votes.
  const Surface plain = copy_surface(face);
  if (const std::optional<Axis> axis = axis_of(plain)) {
    const double length = core::magnitude(axis->direction);
    if (length > kVanishingLength &&
        classify_revolution(s, axis->origin, axis->direction / length, t, record))
      return;
  }
  classify_by_fit(s, t.tol, record);
}

// ---- area, point and loops

void measure_triangles(const topology::Face& face, std::span<const Triangle> triangles,
                       FaceClass& record) {
  std::vector<Point3> centroids;
  centroids.reserve(triangles.size());
  double area = 0.0;
  Vector3 weighted(0, 0, 0);
  for (const Triangle& tri : triangles) {
    const Point3 c((tri[0].x + tri[1].x + tri[2].x) / 3.0, (tri[0].y + tri[1].y + tri[2].y) / 3.0,
                   (tri[0].z + tri[1].z + tri[2].z) / 3.0);
    const double a = 0.5 * core::magnitude(core::cross(tri[1] - tri[0], tri[2] - tri[0]));
    centroids.push_back(c);
    area += a;
    weighted = weighted + Vector3(c.x, c.y, c.z) * a;
  }
  record.area = area;
  // The weighted mean can fall off the face, for a ring into its hole, so the nearest triangle
  // centroid stands in for it.
  if (area > 0.0) {
    const Point3 mean(weighted.x / area, weighted.y / area, weighted.z / area);
    double best = INFINITY;
    for (const Point3& c : centroids) {
      const double d = core::distance(c, mean);
      if (base::total_order_less(d, best)) {
        best = d;
        record.point = c;
      }
    }
  }
  // Without area the point is still at the origin. Two steps along an edge put its middle at [1];
  // wires without an edge are passed over.
  if (record.point.x == 0.0 && record.point.y == 0.0 && record.point.z == 0.0) {
    for (topology::WireEdgeIter<topology::Curve> iter : face.boundary_iters()) {
      if (std::optional<topology::Edge> first = iter.next()) {
        record.point = sample_edge_points(*first, 2)[1];
        break;
      }
    }
  }
}

std::vector<std::vector<std::uint32_t>> loops_of(const topology::Face& face,
                                                 const EdgeFaceIncidence& incidence) {
  std::vector<std::vector<std::uint32_t>> loops;
  for (topology::WireEdgeIter<topology::Curve> iter : face.boundary_iters()) {
    // Even an empty wire yields a loop, so loops stay parallel to the face's wires. An edge that
    // the incidence does not know is left out.
    std::vector<std::uint32_t> loop;
    while (std::optional<topology::Edge> edge = iter.next())
      if (std::optional<std::uint32_t> index = incidence.index_of(*edge)) loop.push_back(*index);
    loops.push_back(std::move(loop));
  }
  return loops;
}

FaceClass classify_face(const topology::Face& face, std::uint32_t index, const Tolerances& t,
                        std::span<const Triangle> triangles,
                        const EdgeFaceIncidence& incidence) {
  FaceClass record;
  record.index = index;
  try {
    analyse_surface(face, t, record);
  } catch (...) {
    // The analysis may have stopped between two fields, for a plane after the normal but before
    // the kind, so the whole record starts afresh and needs its index again.
    record = FaceClass{};
    record.index = index;
  }
  measure_triangles(face, triangles, record);
  record.loops = loops_of(face, incidence);
  return record;
}

}  // namespace

api::FaceClassification classify_faces(std::span<const topology::Shell> shells,
                                       const api::ShapeHandle& body) {
  const Tolerances t = tolerances(shells);
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  // Holding the shared pointer keeps the triangles alive for the spans taken in the loop, even if
  // the cache lets go of them meanwhile.
  const std::shared_ptr<const FaceTriangles> triangles = face_triangles(body, shells);
  api::FaceClassification out;
  out.face_classes.reserve(incidence.faces.size());
  for (std::size_t i = 0; i < incidence.faces.size(); ++i) {
    // Face numbers also index the triangle lists. A face past their end gets an empty span, and so
    // area 0 and the middle of an edge as its point.
    const std::span<const Triangle> face_triangles =
        i < triangles->size() ? std::span<const Triangle>((*triangles)[i])
                              : std::span<const Triangle>();
    out.face_classes.push_back(classify_face(incidence.faces[i], static_cast<std::uint32_t>(i), t,
                                             face_triangles, incidence));
  }
  out.edge_classes = classify_edges(incidence);
  return out;
}

KernelResult<api::FaceClassification> face_classification_operation(const api::ShapeHandle& body) {
  return framed_on_solid("face classification", body, no_refusal,
                         [&](const topology::Solid& solid) {
                           return classify_faces(solid.boundaries(), body);
                         });
}

}  // namespace vantorel::kernel::adapter
