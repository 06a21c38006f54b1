// The display mesh, the STL and the STEP file of a ball cut flat on one to
// three sides: the boolean may turn the sphere so that a pole lies beside a
// corner of the cut, where a short chord of a cut edge sweeps through a wide
// range of the sphere's angle and a nearest-point search on the sphere
// settles poorly; every vertex must still lie on the body, and the file must
// declare the uncertainty its edges keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;

struct CutBall {
  const char* name;
  double radius;
  // The kept part is the ball where x ≥ lo[0] (when cut[0]), and so on.
  Point3 lo;
  bool cut[3];
  double tolerance;  // asked of the display mesh
};

// How far p lies outside the ball ∩ the kept half-spaces (negative inside).
double outside(const CutBall& c, const Point3& p) {
  double d = core::magnitude(p.to_vec()) - c.radius;
  const double at[3] = {p.x, p.y, p.z}, lo[3] = {c.lo.x, c.lo.y, c.lo.z};
  for (int k = 0; k < 3; ++k)
    if (c.cut[k]) d = std::max(d, lo[k] - at[k]);
  return d;
}

const CutBall kCutBalls[] = {
    {"r 50, three flats, pole beside the corner", 50, {10, 15, 20}, {true, true, true}, 1e-4},
    {"r 50, three flats, coarse", 50, {10, 15, 20}, {true, true, true}, 0.01},
    {"r 50, three flats, coarser", 50, {10, 15, 20}, {true, true, true}, 0.1},
    {"r 10, three flats", 10, {2, 3, 4}, {true, true, true}, 1e-4},
    {"r 10, three flats, coarse", 10, {2, 3, 4}, {true, true, true}, 0.01},
    {"r 10, an octant", 10, {0, 0, 0}, {true, true, true}, 1e-4},
    {"r 1, three flats", 1, {0.2, 0.3, 0.4}, {true, true, true}, 1e-4},
    {"r 50, two flats", 50, {10, 15, 0}, {true, true, false}, 1e-4},
    {"r 50, one flat", 50, {10, 0, 0}, {true, false, false}, 1e-4},
    {"r 50, one flat across z", 50, {0, 0, 20}, {false, false, true}, 1e-4},
    {"r 50, corner behind the centre", 50, {-10, -15, -20}, {true, true, true}, 1e-4},
};

// ∫ √(ρ² − y²) dy.
double half_chord_integral(double rho, double y) {
  const double t = std::clamp(y / rho, -1.0, 1.0);
  return 0.5 * (y * rho * std::sqrt(1.0 - t * t) + rho * rho * std::asin(t));
}

// The area of the disc of radius ρ in the (y, z) plane where y ≥ b and z ≥ c
// (each only when cut): the chord lengths integrated in closed form, piece
// by piece between the y where the line z = c meets the circle.
double section_area(double rho, bool cut_y, double b, bool cut_z, double c) {
  if (!(rho > 0.0)) return 0.0;
  const double lo = cut_y ? std::max(b, -rho) : -rho;
  if (lo >= rho) return 0.0;
  const auto s = [&](double y) { return half_chord_integral(rho, y); };
  // ∫ over [a, e] ∩ [lo, ρ] of the full chord (2s) or the chord above c (s − c).
  const auto full = [&](double a, double e) {
    a = std::max(a, lo), e = std::min(e, rho);
    return e > a ? 2.0 * (s(e) - s(a)) : 0.0;
  };
  const auto above = [&](double a, double e) {
    a = std::max(a, lo), e = std::min(e, rho);
    return e > a ? s(e) - s(a) - c * (e - a) : 0.0;
  };
  if (!cut_z) return full(-rho, rho);
  if (rho <= std::abs(c)) return c >= 0.0 ? 0.0 : full(-rho, rho);
  const double w = std::sqrt(rho * rho - c * c);
  if (c >= 0.0) return above(-w, w);
  return full(-rho, -w) + above(-w, w) + full(w, rho);
}

// ∫ f over [a, b] by the double-exponential rule, which keeps its accuracy
// where f has a root-like end (the section areas do where a flat begins).
template <class F>
double tanh_sinh(F f, double a, double b) {
  constexpr double h = 1.0 / 64.0, half_pi = std::numbers::pi / 2.0;
  double sum = 0.0;
  for (double t = -4.0; t <= 4.0 + 1e-12; t += h) {
    const double u = half_pi * std::sinh(t);
    const double x = std::tanh(u);
    const double w = half_pi * std::cosh(t) / (std::cosh(u) * std::cosh(u));
    if (std::abs(x) >= 1.0) continue;
    sum += w * f(0.5 * (a + b) + 0.5 * (b - a) * x);
  }
  return sum * h * 0.5 * (b - a);
}

// The closed form of the kept part's volume: its sections across x summed,
// split where a section's shape changes.
double cut_ball_volume(const CutBall& c) {
  const double r = c.radius;
  const double lo = c.cut[0] ? std::max(c.lo.x, -r) : -r;
  std::vector<double> breaks{lo, r};
  for (const double q2 : {c.lo.y * c.lo.y, c.lo.z * c.lo.z, c.lo.y * c.lo.y + c.lo.z * c.lo.z})
    if (q2 < r * r)
      for (const double x : {-std::sqrt(r * r - q2), std::sqrt(r * r - q2)})
        if (x > lo && x < r) breaks.push_back(x);
  std::sort(breaks.begin(), breaks.end());
  const auto area = [&](double x) {
    return section_area(std::sqrt(std::max(0.0, r * r - x * x)), c.cut[1], c.lo.y, c.cut[2],
                        c.lo.z);
  };
  double volume = 0.0;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k)
    volume += tanh_sinh(area, breaks[k], breaks[k + 1]);
  return volume;
}

api::KernelResult<api::ShapeHandle> cut_ball(const api::KernelOperations& ops, const CutBall& c) {
  const double far = 3 * c.radius;
  const Point3 corner(c.cut[0] ? c.lo.x : -far, c.cut[1] ? c.lo.y : -far, c.cut[2] ? c.lo.z : -far);
  const auto ball = ops.sphere({0, 0, 0}, c.radius);
  if (!ball) return ball;
  const auto box = ops.box(corner, {far, far, far});
  if (!box) return box;
  return ops.boolean(ball.value(), box.value(), api::BooleanKind::Intersect);
}

TEST(CutBallExports, EveryMeshVertexLiesOnTheBodyWithinTheMeshTolerance) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const CutBall& c : kCutBalls) {
    const double far = 3 * c.radius;
    const auto body = cut_ball(ops, c);
    ASSERT_TRUE(body) << c.name << ": " << body.error().message;
    const auto extent = ops.bounding_box(body.value());
    ASSERT_TRUE(extent) << c.name;
    const double chord =
        display_chord_tolerance(c.tolerance, core::magnitude(extent.value().max - extent.value().min));

    const auto mesh = ops.tessellation(body.value(), c.tolerance);
    ASSERT_TRUE(mesh) << c.name;
    const std::vector<float>& xyz = mesh.value().positions;
    ASSERT_GT(xyz.size(), 0u) << c.name;
    double worst = -far;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
      worst = std::max(worst, outside(c, Point3(xyz[i], xyz[i + 1], xyz[i + 2])));
    EXPECT_LE(worst, chord) << c.name << " (chord " << chord << ")";

    // The STL carries the mesh at the tolerance it is asked for.
    const api::ShapeHandle bodies[] = {body.value()};
    const auto stl = ops.stl_export(bodies, "ball");
    ASSERT_TRUE(stl) << c.name;
    const std::vector<std::uint8_t>& bytes = stl.value();
    ASSERT_GE(bytes.size(), 84u) << c.name;
    std::uint32_t triangles = 0;
    std::memcpy(&triangles, bytes.data() + 80, 4);
    ASSERT_EQ(bytes.size(), 84u + 50u * triangles) << c.name;
    double stl_worst = -far;
    for (std::uint32_t t = 0; t < triangles; ++t)
      for (int k = 0; k < 3; ++k) {
        float p[3];
        std::memcpy(p, bytes.data() + 84 + 50 * t + 12 + 12 * k, 12);
        stl_worst = std::max(stl_worst, outside(c, Point3(p[0], p[1], p[2])));
      }
    // The STL's tolerance: 2e-4 of the diagonal, at least 0.001.
    const double diagonal = core::magnitude(extent.value().max - extent.value().min);
    EXPECT_LE(stl_worst, display_chord_tolerance(std::max(2e-4 * diagonal, 0.001), diagonal))
        << c.name << " (STL)";
  }
}

// The LENGTH_MEASURE of the file's uncertainty.
double declared_uncertainty(const std::string& text) {
  const std::string mark = "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
  const std::size_t at = text.find(mark);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + mark.size()));
}

TEST(CutBallExports, TheStepFileDeclaresTheUncertaintyItsEdgesKeep) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const CutBall& c : kCutBalls) {
    const auto body = cut_ball(ops, c);
    ASSERT_TRUE(body) << c.name << ": " << body.error().message;
    const api::ShapeHandle bodies[] = {body.value()};
    const auto text = ops.step_export(bodies, "ball");
    ASSERT_TRUE(text) << c.name;
    // The boolean's cut circles keep to the sphere and their planes within
    // about 1e-6, and a reader takes the declared figure for the distance at
    // which two points are one.
    const double declared = declared_uncertainty(text.value());
    EXPECT_LE(declared, 1e-5) << c.name;
    const std::vector<std::uint8_t> bytes(text.value().begin(), text.value().end());
    const auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read) << c.name;
    ASSERT_EQ(read.value().bodies.size(), 1u) << c.name;
    // Read back as the ball cut flat is, to the surface measure's own
    // 1e-9.
    const auto back = ops.mass_properties(read.value().bodies[0].shape);
    ASSERT_TRUE(back) << c.name;
    const double volume = cut_ball_volume(c);
    EXPECT_NEAR(back.value().volume, volume, 2e-9 * volume) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
