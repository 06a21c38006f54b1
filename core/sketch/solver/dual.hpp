#pragma once
// Forward-mode dual numbers of the sketch solver.
//
// A Dual carries a value and its partial derivatives with respect to the
// (at most kMaxEquationInputs) inputs of the equation being evaluated: slot i
// is d/d input_i, slot kValueSlot the value. Every operation runs over all
// slots unconditionally and allocates nothing; this is the solver's inner
// loop.
//
// Guards keep degenerate geometry finite: a length's derivative is taken
// only above kLengthDerivativeFloor, a division only by a magnitude above
// kDivisionFloor; below them the derivative (or the whole quotient) is 0.
#include <array>
#include <cmath>
#include <cstddef>

#include "core/sketch/solver/limits.hpp"

namespace vantorel::core::sketch {

struct Dual {
  static constexpr std::size_t kValueSlot = kMaxEquationInputs;
  std::array<double, kMaxEquationInputs + 1> slots{};

  double value() const { return slots[kValueSlot]; }
  double partial(std::size_t i) const { return slots[i]; }

  static Dual constant(double v) {
    Dual d;
    d.slots[kValueSlot] = v;
    return d;
  }
  static Dual seeded(double v, std::size_t slot) {
    Dual d = constant(v);
    d.slots[slot] = 1.0;
    return d;
  }
};

inline Dual operator+(const Dual& a, const Dual& b) {
  Dual r;
  for (std::size_t i = 0; i < r.slots.size(); ++i) r.slots[i] = a.slots[i] + b.slots[i];
  return r;
}
inline Dual operator-(const Dual& a, const Dual& b) {
  Dual r;
  for (std::size_t i = 0; i < r.slots.size(); ++i) r.slots[i] = a.slots[i] - b.slots[i];
  return r;
}
inline Dual operator-(const Dual& a) {
  Dual r;
  for (std::size_t i = 0; i < r.slots.size(); ++i) r.slots[i] = -a.slots[i];
  return r;
}
inline Dual operator*(double s, const Dual& a) {
  Dual r;
  for (std::size_t i = 0; i < r.slots.size(); ++i) r.slots[i] = s * a.slots[i];
  return r;
}
inline Dual operator*(const Dual& a, double s) { return s * a; }
inline Dual operator-(const Dual& a, double s) {
  Dual r = a;
  r.slots[Dual::kValueSlot] -= s;
  return r;
}
// Product rule.
inline Dual operator*(const Dual& a, const Dual& b) {
  Dual r;
  const double av = a.value();
  const double bv = b.value();
  for (std::size_t i = 0; i < kMaxEquationInputs; ++i) r.slots[i] = a.slots[i] * bv + av * b.slots[i];
  r.slots[Dual::kValueSlot] = av * bv;
  return r;
}

struct DualVec2 {
  Dual x;
  Dual y;
};

inline DualVec2 operator-(const DualVec2& a, const DualVec2& b) { return {a.x - b.x, a.y - b.y}; }
inline DualVec2 operator+(const DualVec2& a, const DualVec2& b) { return {a.x + b.x, a.y + b.y}; }
inline DualVec2 operator*(const DualVec2& a, double s) { return {a.x * s, a.y * s}; }
inline DualVec2 operator*(const DualVec2& a, const Dual& s) { return {a.x * s, a.y * s}; }

inline Dual dual_dot(const DualVec2& u, const DualVec2& w) { return u.x * w.x + u.y * w.y; }
inline Dual dual_cross(const DualVec2& u, const DualVec2& w) { return u.x * w.y - u.y * w.x; }

// sqrt(max(q, 0)) of a dual q, the derivative guarded: 0 at and near zero.
inline Dual dual_sqrt_guarded(const Dual& q) {
  const double r = std::sqrt(std::fmax(q.value(), 0.0));
  const double h = r > kLengthDerivativeFloor ? 0.5 / r : 0.0;
  Dual out;
  for (std::size_t i = 0; i < kMaxEquationInputs; ++i) out.slots[i] = q.slots[i] * h;
  out.slots[Dual::kValueSlot] = r;
  return out;
}

// |v| with a finite derivative everywhere.
inline Dual dual_length(const DualVec2& v) { return dual_sqrt_guarded(dual_dot(v, v)); }

// n / r for a length r >= 0: value n·k and slots (n' - r'·(n·k))·k with
// k = 1/r above the division floor, else the quotient is 0.
inline Dual dual_quotient(const Dual& n, const Dual& r) {
  const double k = std::fabs(r.value()) > kDivisionFloor ? 1.0 / r.value() : 0.0;
  const double q = n.value() * k;
  Dual out;
  for (std::size_t i = 0; i < kMaxEquationInputs; ++i) out.slots[i] = (n.slots[i] - r.slots[i] * q) * k;
  out.slots[Dual::kValueSlot] = q;
  return out;
}

// 1/x, zero (value and slots) at and near zero.
inline Dual dual_reciprocal(const Dual& x) { return dual_quotient(Dual::constant(1.0), x); }

// Signed distance of p from the line through a and b, positive to the left
// of a→b; 0 with zero slots when a and b coincide.
inline Dual signed_line_distance(const DualVec2& p, const DualVec2& a, const DualVec2& b) {
  const DualVec2 d = b - a;
  return dual_quotient(dual_cross(d, p - a), dual_length(d));
}

// cross(u, w) / (|u|·|w|) and dot(u, w) / (|u|·|w|); 0 for a zero vector.
inline Dual normalized_sine(const DualVec2& u, const DualVec2& w) {
  return dual_quotient(dual_cross(u, w), dual_length(u) * dual_length(w));
}
inline Dual normalized_cosine(const DualVec2& u, const DualVec2& w) {
  return dual_quotient(dual_dot(u, w), dual_length(u) * dual_length(w));
}

// The signed angle from u to w in (-π, π]; zero slots where both the cross
// and the dot product vanish.
inline Dual dual_angle(const DualVec2& u, const DualVec2& w) {
  const Dual c = dual_cross(u, w);
  const Dual d = dual_dot(u, w);
  const double cv = c.value();
  const double dv = d.value();
  const double den = dv * dv + cv * cv;
  Dual out;
  if (den > kDivisionFloor) {
    for (std::size_t i = 0; i < kMaxEquationInputs; ++i)
      out.slots[i] = (dv * c.slots[i] - cv * d.slots[i]) / den;
  }
  out.slots[Dual::kValueSlot] = std::atan2(cv, dv);
  return out;
}

}  // namespace vantorel::core::sketch
