// Rings turned about an axis slanted across a block, their tube passing
// through one of the block's top edges: the tube leaves the block's side and
// its top a short way either side of the edge, and the small patch of the
// ring's surface between those two crossings bulges off the edge by less
// than a hundredth of a millimetre. The ring's faces must be bounded by
// those crossings (not by the straight edge beside them), so that every
// answer is measured by its surfaces to its exact volume on both kinds of
// decision meshes.
//
// The exact volumes come from slicing the ring across its axis: each slice
// is an annulus, the block's slice a convex polygon, and the area of a disk
// within a convex polygon has a closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using core::Vector3;

constexpr double kPi = std::numbers::pi;

struct Point2d {
  double s, t;
};

// Twice the signed area of the part of the disk of radius `radius` about
// the origin that lies in the triangle (origin, p, q).
double disk_in_triangle_twice(Point2d p, Point2d q, double radius) {
  const double dx = q.s - p.s, dy = q.t - p.t;
  const double a = dx * dx + dy * dy, b = p.s * dx + p.t * dy, c = p.s * p.s + p.t * p.t - radius * radius;
  std::vector<double> cuts{0.0};
  const double disc = b * b - a * c;
  if (a > 0 && disc > 0) {
    for (const double t : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a})
      if (t > 0 && t < 1) cuts.push_back(t);
  }
  cuts.push_back(1.0);
  double twice = 0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const Point2d u{p.s + cuts[k] * dx, p.t + cuts[k] * dy}, w{p.s + cuts[k + 1] * dx, p.t + cuts[k + 1] * dy};
    const double cross = u.s * w.t - u.t * w.s, dot = u.s * w.s + u.t * w.t;
    const double tm = 0.5 * (cuts[k] + cuts[k + 1]);
    const double ms = p.s + tm * dx, mt = p.t + tm * dy;
    twice += ms * ms + mt * mt <= radius * radius ? cross : radius * radius * std::atan2(cross, dot);
  }
  return twice;
}

double disk_in_polygon(const std::vector<Point2d>& polygon, double radius) {
  double twice = 0;
  for (std::size_t k = 0; k < polygon.size(); ++k)
    twice += disk_in_triangle_twice(polygon[k], polygon[(k + 1) % polygon.size()], radius);
  return 0.5 * std::abs(twice);
}

// Adaptive Gauss–Kronrod (7, 15) on [a, b] to an absolute `tolerance`.
double integral(const std::function<double(double)>& f, double a, double b, double tolerance, int depth = 0) {
  static constexpr double xk[] = {0.991455371120813, 0.949107912342759, 0.864864423359769, 0.741531185599394,
                                  0.586087235467691, 0.405845151377397, 0.207784955007898, 0.0};
  static constexpr double wk[] = {0.022935322010529, 0.063092092629979, 0.104790010322250, 0.140653259715525,
                                  0.169004726639267, 0.190350578064785, 0.204432940075298, 0.209482141084728};
  static constexpr double wg[] = {0.129484966168870, 0.279705391489277, 0.381830050505119, 0.417959183673469};
  const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
  double kronrod = wk[7] * f(mid), gauss = wg[3] * f(mid);
  for (int k = 0; k < 7; ++k) {
    const double sum = f(mid - half * xk[k]) + f(mid + half * xk[k]);
    kronrod += wk[k] * sum;
    if (k % 2 == 1) gauss += wg[k / 2] * sum;
  }
  kronrod *= half;
  gauss *= half;
  if (std::abs(kronrod - gauss) <= tolerance || depth > 40) return kronrod;
  return integral(f, a, mid, 0.5 * tolerance, depth + 1) + integral(f, mid, b, 0.5 * tolerance, depth + 1);
}

// The circle (centre, radius) in z = 0 turned a whole turn about the line
// through `axis_point` along `axis` (both in z = 0 too).
struct Ring {
  const char* name;
  Point3 centre;
  double radius;
  Point3 axis_point;
  Vector3 axis;
};

// The ring's volume inside the block [0, 10]³, slice by slice across the axis.
double ring_in_block(const Ring& ring) {
  const Vector3 a = core::normalize(ring.axis);
  const Vector3 e2{0, 0, 1};
  const Vector3 e1 = core::cross(a, e2);
  const Vector3 to_centre = ring.centre - ring.axis_point;
  const double hc = core::dot(to_centre, a);
  const double major = core::magnitude(to_centre - a * hc);
  // The slice at height h: the block's section, clipped from a square far
  // larger than the block in the plane's (e1, e2) frame about the axis.
  const auto section = [&](double h) {
    const Point3 o = ring.axis_point + a * h;
    std::vector<Point2d> polygon{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (int k = 0; k < 3; ++k) {
      for (const double side : {0.0, 10.0}) {
        // Keep the points where sign · (coordinate k − side) ≥ 0.
        const double sign = side == 0.0 ? 1.0 : -1.0;
        const auto value = [&](Point2d p) {
          const Point3 x = o + e1 * p.s + e2 * p.t;
          return sign * ((k == 0 ? x.x : k == 1 ? x.y : x.z) - side);
        };
        std::vector<Point2d> kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
          const Point2d p = polygon[i], q = polygon[(i + 1) % polygon.size()];
          const double vp = value(p), vq = value(q);
          if (vp >= 0) kept.push_back(p);
          if ((vp >= 0) != (vq >= 0)) {
            const double t = vp / (vp - vq);
            kept.push_back({p.s + t * (q.s - p.s), p.t + t * (q.t - p.t)});
          }
        }
        polygon = std::move(kept);
        if (polygon.empty()) return polygon;
      }
    }
    return polygon;
  };
  // h = hc + r sin θ takes the square root's ends out of the integrand.
  const auto slice = [&](double theta) {
    const double h = hc + ring.radius * std::sin(theta);
    const double w = ring.radius * std::cos(theta);
    const std::vector<Point2d> polygon = section(h);
    if (polygon.size() < 3) return 0.0;
    return (disk_in_polygon(polygon, major + w) - disk_in_polygon(polygon, major - w)) * w;
  };
  return integral(slice, -0.5 * kPi, 0.5 * kPi, 1e-12);
}

double ring_volume(const Ring& ring) {
  const Vector3 a = core::normalize(ring.axis);
  const Vector3 to_centre = ring.centre - ring.axis_point;
  const double major = core::magnitude(to_centre - a * core::dot(to_centre, a));
  return 2.0 * kPi * kPi * major * ring.radius * ring.radius;
}

ShapeHandle turned_ring(const api::KernelOperations& ops, const Ring& ring) {
  api::skin::PlanarProfile profile;
  profile.outer = api::skin::CircleLoop{{ring.centre.x, ring.centre.y}, ring.radius};
  const auto face = ops.sketch_profile(profile);
  EXPECT_TRUE(face) << face.error().message;
  const auto body = ops.revolve(*face, ring.axis_point, ring.axis, 360);
  EXPECT_TRUE(body) << body.error().message;
  return *body;
}

TEST(RingAcrossEdge, EveryAnswerIsMeasuredByItsSurfacesOnBothMeshes) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle block = ops.box({0, 0, 0}, {10, 10, 10}).value();
  // Each tube passes through the edge and lies inside the other body
  // between its two crossings with it, at most 7.7e-4 to 2.3e-3 off the
  // tube's surface: about the boolean's first tolerance there (9e-4), less
  // than the reach its loops are cut at.
  const Ring rings[] = {
      {"across the top front edge", {8.5, 1, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"the same, deeper", {8.5, 1.0002, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"the same, shallower", {8.5, 0.9995, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"the same, shallower still", {8.5, 0.999, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"the axis turned towards y", {8.5, 0.934, 0}, 2, {2, -10, 0}, {-1, 1.1, 0}},
      {"the axis turned towards x", {8.5, 1.0642, 0}, 2, {2, -10, 0}, {-1.1, 1, 0}},
      {"across the top back edge", {8.5, 9, 0}, 2, {2, 20, 0}, {-1, -1, 0}},
      {"across the top back edge, deeper", {8.5, 8.9995, 0}, 2, {2, 20, 0}, {-1, -1, 0}},
      // At these depths a face of the ring far from the edge, one of whose
      // sides lies on the ring's seam, is judged inside or outside the
      // block from a point that must be taken on that face.
      {"across the top front edge, deeper still", {8.5, 1.0005, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"across the top front edge, 3e-4 deeper", {8.5, 1.0003, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"across the top front edge, 8e-4 shallower", {8.5, 0.9992, 0}, 2, {2, -10, 0}, {-1, 1, 0}},
      {"the axis turned towards x, shallower", {8.5, 1.064, 0}, 2, {2, -10, 0}, {-1.1, 1, 0}},
      {"across the top back edge, shallower", {8.5, 9.0005, 0}, 2, {2, 20, 0}, {-1, -1, 0}},
  };
  for (const Ring& ring : rings) {
    SCOPED_TRACE(ring.name);
    const ShapeHandle tool = turned_ring(ops, ring);
    const double both = ring_in_block(ring), whole = ring_volume(ring);
    const struct {
      BooleanKind kind;
      double volume;
    } answers[] = {{BooleanKind::Union, 1000 + whole - both},
                   {BooleanKind::Intersect, both},
                   {BooleanKind::Cut, 1000 - both}};
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      for (const auto& answer : answers) {
        SCOPED_TRACE(static_cast<int>(answer.kind));
        const KernelResult<ShapeHandle> r = boolean_operation(block, tool, answer.kind);
        ASSERT_TRUE(r) << r.error().message;
        const topology::Solid& s = *solid_from_shape(*r).value();
        const ValidityReport report = validity_check(s, {});
        EXPECT_TRUE(report.valid) << report.message.value_or("");
        for (const topology::Shell& shell : s.boundaries())
          EXPECT_TRUE(shell_flux_mass(shell, Point3(0, 0, 0)));
        const KernelResult<MassProperties> mass = mass_properties_operation(*r);
        ASSERT_TRUE(mass);
        EXPECT_NEAR(mass->volume, answer.volume, 1e-9 * answer.volume);
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter

