/*
 * Moves a curve or surface in place by visiting its variant and either rewriting the stored points
 * or multiplying the matrix onto a stored placement. The curve overload hands the surfaces it
 * depends on to the surface overload and calls itself for the leader of an intersection curve. The
 * by-value functions copy their argument first and then run the same in-place move on the copy.
 */
#include "kernel/geometry/transformed.hpp"

#include <type_traits>
#include <variant>

namespace vantorel::kernel::geometry {
namespace {

void move_points(BsplineCurve<Point3>& curve, const Matrix4& m) {
  for (std::size_t i = 0; i < curve.control_points().size(); ++i) {
    Point3& p = curve.control_point_mut(i);
    p = core::transform_point(m, p);
  }
}

void move_points(NurbsCurve<Vector4>& curve, const Matrix4& m) {
  BsplineCurve<Vector4>& homogeneous = curve.non_rationalized_mut();
  for (std::size_t i = 0; i < homogeneous.control_points().size(); ++i) {
    Vector4& v = homogeneous.control_point_mut(i);
    // The weight is multiplied along with x, y and z and not divided out, so the curve stays exact
    // even under a perspective matrix.
    v = m * v;
  }
}

template <class P, class F>
void move_grid(BsplineSurface<P>& surface, F&& move) {
  for (std::size_t i = 0; i < surface.n_u(); ++i) {
    const std::size_t row_length = surface.control_points()[i].size();
    for (std::size_t j = 0; j < row_length; ++j) {
      P& p = surface.control_point_mut(i, j);
      p = move(p);
    }
  }
}

// The new matrix goes on the left, so it acts after the placement already held: moving by M and
// then by N leaves N·M·T.
void place(Matrix4& transform, const Matrix4& m) { transform = Matrix4::mul(m, transform); }

}  // namespace

void transform_by(Curve& curve, const Matrix4& m) {
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Line<Point3>>) {
          kind.p0 = core::transform_point(m, kind.p0);
          kind.p1 = core::transform_point(m, kind.p1);
        } else if constexpr (std::is_same_v<K, BsplineCurve<Point3>> ||
                             std::is_same_v<K, NurbsCurve<Vector4>>) {
          move_points(kind, m);
        } else if constexpr (std::is_same_v<K, ParameterCurve>) {
          // The (u, v) curve can stay because, for an affine m, the moved surface gives the moved
          // point at the same parameters.
          transform_by(kind.surface.get(), m);
        } else {
          // A kind newly added to the curve variant stops the build here instead of being treated
          // as an intersection curve.
          static_assert(std::is_same_v<K, IntersectionCurve>);
          kind.surface0.modify([&](Surface& s) { transform_by(s, m); });
          kind.surface1.modify([&](Surface& s) { transform_by(s, m); });
          transform_by(kind.leader.get(), m);
          if (kind.boundary0) transform_by(kind.boundary0->surface.get(), m);
          if (kind.boundary1) transform_by(kind.boundary1->surface.get(), m);
        }
      },
      curve.kind);
}

void transform_by(Surface& surface, const Matrix4& m) {
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Plane>) {
          kind.o = core::transform_point(m, kind.o);
          kind.p = core::transform_point(m, kind.p);
          kind.q = core::transform_point(m, kind.q);
        } else if constexpr (std::is_same_v<K, BsplineSurface<Point3>>) {
          move_grid(kind, [&](const Point3& p) { return core::transform_point(m, p); });
        } else if constexpr (std::is_same_v<K, NurbsSurface>) {
          move_grid(kind.non_rationalized_mut(), [&](const Vector4& v) { return m * v; });
        } else if constexpr (std::is_same_v<K, TsplineSurface>) {
          kind.transform_by(m);
        } else {
          // This branch takes every kind not named above and compiles for whatever has a matrix
          // member called transform.
          place(kind.transform, m);  // revolution, sphere, torus
        }
      },
      surface.kind);
}

Curve transformed(const Curve& curve, const Matrix4& m) {
  Curve copy = curve;
  transform_by(copy, m);
  return copy;
}

Surface transformed(const Surface& surface, const Matrix4& m) {
  // The copy of a T-spline rebuilds its mesh with new points, so moving the
  // copy leaves the source's points alone.
  Surface copy = surface;
  transform_by(copy, m);
  return copy;
}

}  // namespace vantorel::kernel::geometry
