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

// The homogeneous partials come from one table per call (one span search
// and one basis table per direction), whose entries equal the single
// homogeneous_derivative evaluations exactly and stop on the same errors.
inline FirstJet first_jet(const NurbsSurface& s, double u, double v) {
  Vector4 d[4];  // d[m·2 + n] = A_(m, n)
  unwrap_or_panic(s.non_rationalized().try_evaluate_derivatives(1, u, v, d));
  const Vector4& h = d[0];
  const Vector4& hu = d[2];
  const Vector4& hv = d[1];
  return {core::to_point(h), quotient_first(h, hu), quotient_first(h, hv)};
}

inline SecondJet second_jet(const NurbsSurface& s, double u, double v) {
  Vector4 d[9];  // d[m·3 + n] = A_(m, n)
  unwrap_or_panic(s.non_rationalized().try_evaluate_derivatives(2, u, v, d));
  const Vector4& h = d[0];
  const Vector4& hu = d[3];
  const Vector4& hv = d[1];
  const Vector4& huu = d[6];
  const Vector4& huv = d[4];
  const Vector4& hvv = d[2];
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
