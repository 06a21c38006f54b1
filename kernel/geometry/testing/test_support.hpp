#pragma once
// Shared helpers of the geometry tests (included by *_test.cpp only; the
// tests of the modules above geometry use them too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/panic.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry::testing {

// The text of the KernelPanic that `body` throws ("<no stop>" when none).
inline std::string stop_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const base::KernelPanic& stop) {
    return stop.what();
  }
  return "<no stop>";
}

// A small deterministic generator (no platform-dependent distributions).
class Lcg {
 public:
  explicit Lcg(unsigned long long seed) : state_(seed) {}
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state_ >> 11) / 9007199254740992.0;
    return lo + (hi - lo) * unit;
  }

 private:
  unsigned long long state_;
};

// n points with coordinates uniform in [−1, 1), drawn from Lcg(seed).
inline std::vector<core::Point3> random_points(std::size_t n, unsigned long long seed) {
  Lcg rng(seed);
  std::vector<core::Point3> points;
  for (std::size_t i = 0; i < n; ++i)
    points.emplace_back(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1));
  return points;
}

// Every coordinate of a within tol of b's, for points and vectors of any
// dimension; `where` names the check in the failure message. b converts to
// a's type, so that a braced list reads as the expected value.
template <class V>
void expect_near(const V& a, const std::type_identity_t<V>& b, double tol = 1e-12,
                 const std::string& where = "") {
  for (std::size_t i = 0; i < V::kDim; ++i)
    EXPECT_NEAR(a[i], b[i], tol) << where << " coordinate " << i;
}

inline bool finite(const core::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// (f(x + h) − f(x − h)) / 2h.
inline core::Vector3 central_difference(const std::function<core::Vector3(double)>& f, double x,
                                        double h = 1e-5) {
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

// A curve's derivatives of orders 1 … 3 at t against central differences
// (step 1e-4) of the order below, and the first-derivative entry of its
// derivative record against derivative(t); the tolerance grows tenfold per
// order from 1e-6·(1 + |C'(t)|). `at` names the curve and t in messages.
template <class C>
void expect_derivatives_match_differences(const C& curve, double t, const std::string& at) {
  const core::Vector3 d1 = curve.derivative(t);
  const double tol = 1e-6 * (1.0 + core::magnitude(d1));
  expect_near(d1,
              central_difference([&](double s) { return curve.evaluate(s).to_vec(); }, t, 1e-4),
              tol, at + ": first");
  const auto d = curve.derivatives(3, t);
  expect_near(d[1], d1, 1e-9 * (1.0 + core::magnitude(d1)), at + ": record first");
  expect_near(d[2], central_difference([&](double s) { return curve.derivative(s); }, t, 1e-4),
              10 * tol, at + ": second");
  expect_near(d[3],
              central_difference([&](double s) { return curve.derivatives(2, s)[2]; }, t, 1e-4),
              100 * tol, at + ": third");
}

// ---- placements

// A rotation about z by 0.4, a uniform scale of 1.5 and a translation: a
// similarity.
inline core::Matrix4 similar_placement() {
  const double c = std::cos(0.4) * 1.5, s = std::sin(0.4) * 1.5;
  return core::Matrix4::from_cols({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1.5, 0}, {1, -2, 3, 1});
}

// A rotation by 0.7 about the axis (1, 2, 2), a uniform scale by 1.5 and a
// translation: affine, so that the linear part maps derivatives exactly.
inline core::Matrix4 tilted_placement() {
  const core::Vector3 axis = core::normalize(core::Vector3(1.0, 2.0, 2.0));
  return core::Matrix4::mul(core::Matrix4::from_translation({1.0, -2.0, 3.0}),
                            core::Matrix4::mul(core::Matrix4::from_axis_angle(axis, 0.7),
                                               core::Matrix4::from_scale(1.5)));
}

// An affine map that is no similarity: sheared and scaled unevenly.
inline core::Matrix4 affine_placement() {
  return core::Matrix4::from_cols({1.2, 0.1, 0, 0}, {0.2, 0.9, 0.1, 0}, {0, -0.1, 1.1, 0},
                                  {0.5, 1, -1, 1});
}

// Interior parameters of a surface (model or imported), away from poles and
// seams: fractions (a, b) of its range (the angle ranges taken as [0, 2π]).
template <class S>
core::Point2 interior(const S& surface, double a, double b) {
  const auto [ur, vr] = surface.parameter_range();
  return {ur.first.value + a * (ur.second.value - ur.first.value),
          vr.first.value + b * (vr.second.value - vr.first.value)};
}

}  // namespace vantorel::kernel::geometry::testing
