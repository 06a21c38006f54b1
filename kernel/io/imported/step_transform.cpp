/*
 * Moves a curve or surface in place so that evaluating it at the same parameters gives the moved
 * point. The two transform_by overloads call each other: curves pass the matrix to the surfaces
 * they refer to, and an extrusion passes it to its profile. Knots, ranges and orientations are
 * left alone. Each kind must take the matrix exactly once, either in its points or in its
 * placement.
 */
#include "kernel/io/imported/step_transform.hpp"

#include <type_traits>
#include <variant>

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector4;

// The new matrix goes on the left, so local data passes through the old placement first. With an
// old scale of 3 and a shift of 1, x = 1 becomes 3 and then 4; the other order would give 6.
void place(Matrix4& transform, const Matrix4& m) { transform = Matrix4::mul(m, transform); }

void move_points(g::BsplineCurve<Point3>& curve, const Matrix4& m) {
  for (std::size_t i = 0; i < curve.control_points().size(); ++i) {
    Point3& p = curve.control_point_mut(i);
    p = core::transform_point(m, p);
  }
}

// No division takes place, so the weights survive: a shift by 1 in x turns (2, 0, 0, 2) into (4,
// 0, 0, 2), the point at x = 2.
void move_points(g::NurbsCurve<Vector4>& curve, const Matrix4& m) {
  g::BsplineCurve<Vector4>& homogeneous = curve.non_rationalized_mut();
  for (std::size_t i = 0; i < homogeneous.control_points().size(); ++i) {
    Vector4& v = homogeneous.control_point_mut(i);
    v = m * v;
  }
}

// Only the walk over the grid is shared; the caller's function decides between the point rule and
// the homogeneous rule.
template <class P, class F>
void move_grid(g::BsplineSurface<P>& surface, F&& move) {
  for (std::size_t i = 0; i < surface.n_u(); ++i) {
    const std::size_t row_length = surface.control_points()[i].size();
    for (std::size_t j = 0; j < row_length; ++j) {
      P& p = surface.control_point_mut(i, j);
      p = move(p);
    }
  }
}

void transform_elementary(sg::ElementarySurface& surface, const Matrix4& m) {
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        // A plane has no placement to change, so its three defining points move instead.
        if constexpr (std::is_same_v<K, g::Plane>) {
          kind.o = core::transform_point(m, kind.o);
          kind.p = core::transform_point(m, kind.p);
          kind.q = core::transform_point(m, kind.q);
        } else {
          place(kind.transform, m);  // sphere, cylinder, torus, cone
        }
      },
      surface.kind);
}

}  // namespace

void transform_by(sg::Curve& curve, const Matrix4& m) {
  // An intersection curve hands on to its leader in a loop, so that chains
  // of nested leaders cost no stack.
  sg::Curve* current = &curve;
  while (current != nullptr) {
    // Stays null for all kinds but the intersection curve, so for those the loop ends after one
    // pass.
    sg::Curve* next = nullptr;
    std::visit(
        [&](auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, g::Line<Point3>>) {
            kind.p0 = core::transform_point(m, kind.p0);
            kind.p1 = core::transform_point(m, kind.p1);
          } else if constexpr (std::is_same_v<K, g::Polyline<Point3>>) {
            for (Point3& p : kind.points) p = core::transform_point(m, p);
          } else if constexpr (std::is_same_v<K, sg::Conic>) {
            place(kind.transform, m);
          } else if constexpr (std::is_same_v<K, g::BsplineCurve<Point3>> ||
                               std::is_same_v<K, g::NurbsCurve<Vector4>>) {
            move_points(kind, m);
          } else if constexpr (std::is_same_v<K, sg::StepParameterCurve>) {
            transform_by(kind.surface.get(), m);
          } else if constexpr (std::is_same_v<K, sg::SurfaceCurve>) {
            // The space curve first, then the associated surfaces in order.
            transform_by(kind.curve_3d.get(), m);
            for (sg::AssociatedGeometry& entry : kind.associated_geometry) {
              transform_by(entry.surface.get(), m);
            }
          } else {
            // A curve kind added to the variant without a branch of its own stops the build here
            // instead of being treated as an intersection curve.
            static_assert(std::is_same_v<K, sg::IntersectionCurve>);
            transform_by(kind.surface0.get(), m);
            transform_by(kind.surface1.get(), m);
            next = &kind.leader.get();
          }
        },
        current->kind);
    current = next;
  }
}

void transform_by(sg::Surface& surface, const Matrix4& m) {
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, sg::ElementarySurface>) {
          transform_elementary(kind, m);
        } else if constexpr (std::is_same_v<K, sg::SweptSurface>) {
          if (auto* extrusion = std::get_if<sg::ExtrusionSurface>(&kind.kind)) {
            transform_by(extrusion->curve, m);
            // A direction must ignore translation: a shift leaves (0, 0, 1) as it is, while a
            // scale of 2 makes it (0, 0, 2). The span needs no change, because v multiplies this
            // vector.
            extrusion->direction = core::transform_vector(m, extrusion->direction);
          } else {
            // Profile, origin and axis stay local, since the placement already carries them;
            // moving the profile as well would apply the matrix twice.
            place(std::get<sg::RevolutionSurface>(kind.kind).transform, m);
          }
        } else if constexpr (std::is_same_v<K, g::BsplineSurface<Point3>>) {
          move_grid(kind, [&](const Point3& p) { return core::transform_point(m, p); });
        } else {
          move_grid(kind.non_rationalized_mut(), [&](const Vector4& v) { return m * v; });
        }
      },
      surface.kind);
}

}  // namespace vantorel::kernel::io
