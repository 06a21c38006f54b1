#pragma once
// Euclidean derivatives of a rational surface at one parameter pair, written
// out from the homogeneous ones by the quotient rule. X and w are the first
// three coordinates and the weight of the homogeneous value, X_u, w_u … its
// partial derivatives:
//   S    = X / w
//   S_u  = (X_u·w − X·w_u) / w²                               (S_v alike)
//   S_uu = X_uu/w − 2·w_u·X_u/w² + (2·w_u²/w³ − w_uu/w²)·X    (S_vv alike)
//   S_uv = X_uv/w − (w_u·X_v + w_v·X_u)/w² + (2·w_u·w_v/w³ − w_uv/w²)·X
// The point-inversion searches, the normal and the plane recognition depend
// on these exact operation orders, so they live here once. Used only inside
// kernel/geometry.
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry::rational_jet {

struct FirstJet {
  Point3 point;
  Vector3 su, sv;
};

struct SecondJet {
  Point3 point;
  Vector3 su, sv, suu, suv, svv;
};

inline Point3 point_at(const NurbsSurface& s, double u, double v) {
  return core::to_point(s.homogeneous_derivative(0, 0, u, v));
}

inline Vector3 quotient_first(const Vector4& h, const Vector4& hd) {
  const double w = h.w;
  return (hd.truncate() * w - h.truncate() * hd.w) / (w * w);
}

inline FirstJet first_jet(const NurbsSurface& s, double u, double v) {
  const Vector4 h = s.homogeneous_derivative(0, 0, u, v);
  const Vector4 hu = s.homogeneous_derivative(1, 0, u, v);
  const Vector4 hv = s.homogeneous_derivative(0, 1, u, v);
  return {core::to_point(h), quotient_first(h, hu), quotient_first(h, hv)};
}

inline SecondJet second_jet(const NurbsSurface& s, double u, double v) {
  const Vector4 h = s.homogeneous_derivative(0, 0, u, v);
  const Vector4 hu = s.homogeneous_derivative(1, 0, u, v);
  const Vector4 hv = s.homogeneous_derivative(0, 1, u, v);
  const Vector4 huu = s.homogeneous_derivative(2, 0, u, v);
  const Vector4 huv = s.homogeneous_derivative(1, 1, u, v);
  const Vector4 hvv = s.homogeneous_derivative(0, 2, u, v);
  const double w = h.w, wu = hu.w, wv = hv.w;
  const Vector3 x = h.truncate(), xu = hu.truncate(), xv = hv.truncate();
  const double w2 = w * w, w3 = w * w * w;
  SecondJet j;
  j.point = core::to_point(h);
  j.su = quotient_first(h, hu);
  j.sv = quotient_first(h, hv);
  j.suu = huu.truncate() / w - xu * (2.0 * wu) / w2 + x * (2.0 * wu * wu / w3 - huu.w / w2);
  j.svv = hvv.truncate() / w - xv * (2.0 * wv) / w2 + x * (2.0 * wv * wv / w3 - hvv.w / w2);
  j.suv = huv.truncate() / w - (xv * wu + xu * wv) / w2 + x * (2.0 * wu * wv / w3 - huv.w / w2);
  return j;
}

}  // namespace vantorel::kernel::geometry::rational_jet
