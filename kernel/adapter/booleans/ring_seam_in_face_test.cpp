// A ring turned a full turn about an axis lying in the block's bottom face
// plane, its profile circle in that plane: the face meets the ring along the
// ring's own seam. The face takes each piece of the seam inside it as an
// edge of its own, the crossing curve, which must be sewn to the ring's
// piece of the seam: that curve's parameter follows the mesh nodes, so the
// chords between its samples can stand off the ring's arc by more than the
// sewing reach, and matched by its chords alone the shell stays open on the
// finer rungs.
// Every answer comes on the first rung on both meshes and measures what the
// ring's own figure gives; the rings beside it (seam turned out of the face,
// axis raised off it) answer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/booleans/testing/first_rung_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
constexpr double kPi = std::numbers::pi;

using testing::first_rung_volume;
using testing::volume_of;

// The circle (cx, cy) r on the plane through the line x = a, z = h along y
// turned `turn` degrees about that line from z = h, turned a full turn about
// the line. The turn moves only the seam: the body is the same.
struct Ring {
  const char* name;
  double cx, cy, r, a, h = 0.0, turn = 0.0;
};

ShapeHandle ring_of(const api::KernelOperations& ops, const Ring& c) {
  api::PlanarProfile profile;
  profile.outer = api::skin::CircleLoop{{c.cx, c.cy}, c.r};
  const double t = c.turn * kPi / 180.0;
  profile.plane.x_axis = {std::cos(t), 0, std::sin(t)};
  profile.plane.normal = {-std::sin(t), 0, std::cos(t)};
  profile.plane.origin = {c.a - c.a * std::cos(t), 0, c.h - c.a * std::sin(t)};
  const ShapeHandle face = ops.sketch_profile(profile).value();
  return ops.revolve(face, {c.a, 0, c.h}, {0, 1, 0}, 360.0).value();
}

// Tanh-sinh quadrature of f over [lo, hi]: the nodes crowd the ends, where
// the integrands below have their square-root ends.
template <class F>
double tanh_sinh(F&& f, double lo, double hi) {
  const double half = 0.5 * (hi - lo), mid = 0.5 * (hi + lo);
  const double step = 1.0 / 64.0;
  double sum = 0.0;
  for (int k = -64 * 5; k <= 64 * 5; ++k) {
    const double t = k * step;
    const double u = 0.5 * kPi * std::sinh(t);
    const double x = std::tanh(u);
    const double w = 0.5 * kPi * std::cosh(t) / (std::cosh(u) * std::cosh(u));
    if (!(std::abs(x) < 1.0) || !(w > 0.0)) continue;
    sum += w * f(mid + half * x);
  }
  return sum * step * half;
}

// The measure of the turning angles φ at which the point at distance rho
// from the axis lies in the block: 0 ≤ a + ρ cos φ ≤ 10, 0 ≤ h + ρ sin φ ≤ 10.
double angles_inside(const Ring& c, double rho) {
  std::vector<double> cuts = {0.0, 2.0 * kPi};
  const auto add = [&](double v, bool cosine) {
    if (!(std::abs(v) <= 1.0)) return;
    const double p = cosine ? std::acos(v) : std::asin(v);
    for (const double q : cosine ? std::vector{p, 2.0 * kPi - p} : std::vector{p, kPi - p})
      cuts.push_back(std::fmod(q + 2.0 * kPi, 2.0 * kPi));
  };
  add(-c.a / rho, true), add((10.0 - c.a) / rho, true), add(-c.h / rho, false), add((10.0 - c.h) / rho, false);
  std::sort(cuts.begin(), cuts.end());
  double m = 0.0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double phi = 0.5 * (cuts[k] + cuts[k + 1]);
    const double x = c.a + rho * std::cos(phi), z = c.h + rho * std::sin(phi);
    if (x >= 0.0 && x <= 10.0 && z >= 0.0 && z <= 10.0) m += cuts[k + 1] - cuts[k];
  }
  return m;
}

// The ring's part inside the block [0, 10]³: over the profile, the angle
// each point turns through inside the block times its distance from the
// axis (Pappus, point by point). That angle depends on the distance alone,
// so the profile's chord at each distance, clipped to 0 ≤ y ≤ 10, carries
// it; the integral is split where either changes its form.
double common_volume(const Ring& c) {
  const double d = c.cx - c.a;
  const double lo = d - c.r, hi = d + c.r;
  std::vector<double> knots = {lo, hi};
  for (const double k : {std::abs(c.a), std::abs(10.0 - c.a), std::abs(c.h), std::abs(10.0 - c.h)})
    knots.push_back(k);
  for (const double edge : {c.cy, 10.0 - c.cy})
    if (std::abs(edge) < c.r)
      for (const double s : {-1.0, 1.0}) knots.push_back(d + s * std::sqrt(c.r * c.r - edge * edge));
  std::erase_if(knots, [&](double k) { return !(k >= lo && k <= hi); });
  std::sort(knots.begin(), knots.end());
  const auto integrand = [&](double rho) {
    const double s = std::sqrt(std::max(0.0, c.r * c.r - (rho - d) * (rho - d)));
    const double chord = std::max(0.0, std::min(10.0, c.cy + s) - std::max(0.0, c.cy - s));
    return chord * angles_inside(c, rho) * rho;
  };
  double v = 0.0;
  for (std::size_t k = 0; k + 1 < knots.size(); ++k)
    if (knots[k + 1] > knots[k]) v += tanh_sinh(integrand, knots[k], knots[k + 1]);
  return v;
}

TEST(RingSeamInFace, TheFacesShareTheSeamAndAnswerOnTheFirstRung) {
  const testing::MeshChoiceRestore restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const Ring cases[] = {
      {"centre 8.5", 8.5, 1, 2, 1},
      {"centre 8.625", 8.625, 1, 2, 1},
      {"radius 1.5, the seam wholly inside the face", 8, 5, 1.5, 5},
      {"radius 2.5 across the face's edge y = 0", 7, 1.5, 2.5, 2},
      {"seam turned 10 degrees out of the face", 8.5, 1, 2, 1, 0, 10},
      {"axis 0.05 above the face", 8.5, 1, 2, 1, 0.05},
  };
  const ShapeHandle block = ops.box({0, 0, 0}, {10, 10, 10}).value();
  for (const Ring& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle ring = ring_of(ops, c);
    const double whole = 2.0 * kPi * (c.cx - c.a) * kPi * c.r * c.r;
    EXPECT_NEAR(volume_of(ring), whole, 1e-9 * whole);
    const double common = common_volume(c);
    const struct {
      BooleanKind kind;
      double volume;
    } answers[] = {{BooleanKind::Intersect, common}, {BooleanKind::Union, 1000.0 + whole - common}};
    for (const auto& answer : answers) {
      SCOPED_TRACE(std::string(api::boolean_label(answer.kind)));
      double measured[2] = {0, 0};
      for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
        solid::set_reference_decision_meshes(reference);
        measured[reference ? 1 : 0] = first_rung_volume(block, ring, answer.kind);
        EXPECT_NEAR(measured[reference ? 1 : 0], answer.volume, 1e-9 * answer.volume);
      }
      EXPECT_NEAR(measured[0], measured[1], 1e-9 * measured[1]);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
