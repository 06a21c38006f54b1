// Notation: P the point searched for, M a placement and q = M⁻¹·P (divided
// by its fourth coordinate) the point in the entity frame; (θ, φ) the
// sphere's polar angle and azimuth, (φ, ψ) the torus's angle about its axis
// and around its tube, R and r the torus's large and small radii.
#include "kernel/geometry/surface_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/foot_point.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/revolution_nearest.hpp"
#include "kernel/geometry/surface_search_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using core::Overloaded;
using point_search_detail::bounded;
using point_search_detail::entity_order;
using point_search_detail::local_point;
using point_search_detail::surface_order;

// Adds at most one turn, which is enough for asin and atan2 results: −π/2 becomes 3π/2. A negative
// angle too small to change 2π when added comes out as 2π itself.
double into_turn(double angle) { return angle < 0.0 ? angle + kTwoPi : angle; }

// Drops the foot point's third component and passes a failed search on as nothing.
std::optional<Point2> as_parameter(const FootPointResult& result) {
  if (!result) return std::nullopt;
  return Point2(result->u, result->v);
}

// The first strictly nearest node of an (n + 1)² grid, u outer; (0, 0) when
// no distance is comparable.
template <class Evaluate>
Point2 grid_presearch(Evaluate&& evaluate, const Point3& point, std::size_t n, double u_lo,
                      double u_hi, double v_lo, double v_hi) {
  const auto at = [n](std::size_t i, double lo, double hi) {
    // Blending by s reaches both ends of the range exactly, at i = 0 and i = n. n must not be 0,
    // or s would be 0/0.
    const double s = static_cast<double>(i) / static_cast<double>(n);
    return (1.0 - s) * lo + s * hi;
  };
  Point2 best(0.0, 0.0);
  double best_d2 = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= n; ++i) {
    const double u = at(i, u_lo, u_hi);
    for (std::size_t j = 0; j <= n; ++j) {
      const double v = at(j, v_lo, v_hi);
      const double d2 = core::distance2(point, evaluate(u, v));
      // A NaN distance compares false and is passed over, so one bad node does not spoil the rest
      // of the grid.
      if (d2 < best_d2) {
        best_d2 = d2;
        best = Point2(u, v);
      }
    }
  }
  return best;
}

// (knot[p], knot[count]), p = knots − count − 1.
std::pair<double, double> knot_range(const KnotVec& knots, std::size_t count) {
  // Checked before the subtraction below, whose unsigned result would wrap round if there were too
  // few knots. Three points on two knots stop here.
  if (count == 0 || knots.len() < count + 1)
    base::panic("a B-spline surface needs control points and more knots than points in each "
                "direction");
  // Nine points on twelve knots give p = 2 and the range knot[2] to knot[9].
  return {knots[knots.len() - count - 1], knots[count]};
}

// ---- sphere

Point2 sphere_start(const SphericalSurface& surface, const Point3& point,
                    std::optional<Point2> hint) {
  const Vector3 d = local_point(surface.transform, point) - surface.entity.center;
  // This close to the centre the direction of d means nothing, so the hint is ignored. The pole
  // (0, 0) reads the same in either parameter order.
  if (core::magnitude2(d) <= kNearCentre2) return {0.0, 0.0};
  const Vector3 unit = d / core::magnitude(d);
  // Rounding can leave a unit component slightly outside [−1, 1], where acos would return NaN.
  const double theta = std::acos(std::clamp(unit.z, -1.0, 1.0));
  const double sigma = std::sqrt(1.0 - unit.z * unit.z);
  double phi = 0.0;
  // sigma is sin θ. Near a pole the azimuth is undefined and dividing by sigma would magnify
  // noise, so φ stays 0 there even when a hint is given.
  if (!(sigma <= kSineTolerance)) {
    const double phi0 = std::acos(std::clamp(unit.x / sigma, -1.0, 1.0));
    // acos covers only half a turn, so the sign of y picks the other half. With y = 0 and x > 0,
    // φ0 is 0 and the result is 2π.
    phi = unit.y > 0.0 ? phi0 : kTwoPi - phi0;
    // Only the azimuth is moved, because θ is not periodic. The hint is put in entity order first,
    // so h->y is the azimuth for both orientations.
    if (const auto h = entity_order(surface.orientation, hint)) phi = turned_toward(phi, h->y);
  }
  return surface_order(surface.orientation, Point2(theta, phi));
}

// ---- torus

bool is_spindle(const Torus& torus) {
  // The margin is a share of R + r, so the answer does not depend on the model's scale. A horn
  // torus, with R = r, counts as a ring.
  return torus.small_radius - torus.large_radius >
         (torus.small_radius + torus.large_radius) * kSpindleShare;
}

// The closed-form start on a ring (or horn) torus; nothing on the axis or on
// the core circle, where the angles are undefined.
std::optional<Point2> ring_torus_angles(const Torus& torus, const Point3& q,
                                        std::optional<Point2> hint) {
  const double dx = q.x - torus.center.x, dy = q.y - torus.center.y;
  // Must come before the division by rho, which is 0 on the axis.
  if (std::abs(dx) <= kPointTolerance && std::abs(dy) <= kPointTolerance) return std::nullopt;
  const double rho = std::sqrt(dx * dx + dy * dy);
  const double c = dx / rho, s = dy / rho;
  const double big = torus.large_radius;
  // w runs from the nearest point of the core circle to q; its direction gives the tube angle.
  const Vector3 w(dx - big * c, dy - big * s, q.z - torus.center.z);
  if (std::abs(w.x) <= kPointTolerance && std::abs(w.y) <= kPointTolerance &&
      std::abs(w.z) <= kPointTolerance)
    return std::nullopt;
  double phi = std::acos(std::clamp(c, -1.0, 1.0));
  if (s < 0.0) phi = kTwoPi - phi;
  if (hint) phi = turned_toward(phi, hint->x);
  const Vector3 unit = w / core::magnitude(w);
  const double psi0 = std::asin(std::clamp(unit.z, -1.0, 1.0));
  // asin alone covers only the outer half of the tube; a w pointing back toward the axis selects
  // the inner half. With R = 3 about the origin, q = (2.5, 0, 0.5) gives w = (−0.5, 0, 0.5), ψ0 =
  // π/4 and a negative dot product, so ψ = 3π/4.
  double psi = core::dot(Vector3(big * c, big * s, 0.0), unit) < 0.0 ? kPi - psi0 : into_turn(psi0);
  if (hint) psi = turned_toward(psi, hint->y);
  return Point2(phi, psi);
}

// ---- the placed kinds through a Surface of their own

std::optional<Point2> placed_search(const Surface& surface, const Point3& point,
                                    const Point2& start, std::size_t trials) {
  // The point is the original one, not its image in the entity frame, and the start must already
  // be in the surface's own parameter order.
  return as_parameter(search_foot_point(surface, point, start, trials));
}

std::optional<Point2> revolution_nearest(const RevolutedCurve& s, const Point3& point,
                                         std::optional<Point2> hint, std::size_t trials) {
  // The later stages run only when this finds nothing; the hint is passed on in the surface's own
  // order.
  if (auto found = revolution_nearest_fast_path(s, point, hint, trials)) return found;
  Point2 start;
  if (hint) {
    start = *hint;
  } else {
    // The profile's bounds are needed only for the sampled start, so a hinted search never asks
    // for them.
    const auto t_range = bounded(s.entity.curve.parameter_bounds());
    const std::pair<double, double> turn{0.0, kTwoPi};
    // With the orientation set, u runs along the profile and v round the axis. Cleared, the two
    // ranges change places, and the start comes back in that same order.
    start = s.orientation ? revolution_nearest_presearch(s, point, t_range, turn)
                          : revolution_nearest_presearch(s, point, turn, t_range);
  }
  if (auto found = revolution_search_nearest_parameter(s, point, start, trials)) return found;
  // Where the profile meets the axis, the derivative round the axis vanishes and there is no
  // normal to iterate on, though the start may already be the answer. It is accepted only if its
  // point coincides with P; a NaN coordinate fails the test.
  const Point3 x = revolution_second_derivatives(s, start.x, start.y).point;
  if (std::abs(x.x - point.x) <= kPointTolerance && std::abs(x.y - point.y) <= kPointTolerance &&
      std::abs(x.z - point.z) <= kPointTolerance)
    return start;
  return std::nullopt;
}

}  // namespace

double turned_toward(double angle, double reference) {
  // Whole turns leave the point on the surface unchanged, but the result may leave [0, 2π). An
  // angle of 2π − 0.05 with reference 0 gives a quotient of about −0.99, which rounds to −1, so
  // the result is −0.05.
  return angle + std::round((reference - angle) / kTwoPi) * kTwoPi;
}

namespace {

// The frame's inverse is a function of the plane's three points alone, and
// a face's searches ask for many points of one plane (a crossing's foot
// points, a boundary's projections), so each thread keeps the inverses of
// its last few planes, matched by the points' bits: a kept inverse is the
// one the frame would give again. A frame without an inverse is not kept.
constexpr std::size_t kRememberedFrames = 4;

struct RememberedFrame {
  Plane plane;
  core::Matrix3 inverse;
};

// A ring of slots: the first `used` entries are valid and `next` is the one written next. A hit
// does not reorder them, so the plane stored longest ago is replaced, even if it was just used.
struct RememberedFrames {
  std::array<RememberedFrame, kRememberedFrames> entries;
  std::size_t used = 0;
  std::size_t next = 0;
};

// One per thread, so lookups and replacements need no lock.
thread_local RememberedFrames t_frames;

// Compares bits rather than values: 0.0 and −0.0 count as different, which costs only a
// recomputation, whereas treating them as equal could return an inverse with other bits.
bool same_points(const Plane& a, const Plane& b) {
  return std::memcmp(&a.o, &b.o, sizeof(Point3)) == 0 &&
         std::memcmp(&a.p, &b.p, sizeof(Point3)) == 0 &&
         std::memcmp(&a.q, &b.q, sizeof(Point3)) == 0;
}

// The reference points into this thread's slots and holds only until later calls overwrite that
// slot, so use it at once or copy it.
const core::Matrix3& frame_inverse(const Plane& plane) {
  RememberedFrames& frames = t_frames;
  for (std::size_t i = 0; i < frames.used; ++i)
    if (same_points(frames.entries[i].plane, plane)) return frames.entries[i].inverse;
  const Vector3 a = plane.p - plane.o, b = plane.q - plane.o;
  const Vector3 n = core::normalize(core::cross(a, b));
  // With the edges and the unit normal as columns, the matrix takes (u, v, w) to P − o, and its
  // inverse goes back. u and v therefore count edge lengths, while w is a true distance.
  const std::optional<core::Matrix3> inverse = core::Matrix3::from_cols(a, b, n).inverse();
  // Stops before any slot is touched, so the remembered frames stay intact.
  if (!inverse) base::panic("the frame of a plane has no inverse");
  RememberedFrame& slot = frames.entries[frames.next];
  slot = RememberedFrame{plane, *inverse};
  // After slots 0 to 3 are filled, the fifth new plane overwrites slot 0 and `used` stays at 4.
  frames.next = (frames.next + 1) % kRememberedFrames;
  if (frames.used < kRememberedFrames) ++frames.used;
  return slot.inverse;
}

}  // namespace

core::Vector3 plane_coordinates(const Plane& plane, const Point3& point) {
  // For o = (0, 0, 0), p = (2, 0, 0), q = (0, 1, 1) and the point (5, 3, −1), this gives u = 2.5,
  // v = 1 and w = −2√2.
  return frame_inverse(plane) * (point - plane.o);
}

TorusAngles angle_parameter_near(const Torus& torus, const Point3& local,
                                 std::optional<Point2> hint) {
  const double big = torus.large_radius, small = torus.small_radius;
  const double dx = local.x - torus.center.x, dy = local.y - torus.center.y;
  const double z = local.z - torus.center.z;
  double phi = 0.0, psi = 0.0, distance = 0.0;
  // On the axis every azimuth is equally near, so φ is free. The tube centre lies R away and the
  // point is seen from its inner side, hence −R in both formulas.
  if (std::abs(dx) <= kPointTolerance && std::abs(dy) <= kPointTolerance) {
    phi = hint ? hint->x : 0.0;
    psi = into_turn(std::atan2(z, -big));
    distance = std::abs(std::hypot(-big, z) - small);
  } else {
    phi = into_turn(std::atan2(dy, dx));
    const double rho = std::sqrt(dx * dx + dy * dy);
    const double near_distance = std::abs(std::hypot(rho - big, z) - small);
    // The meridian plane cuts the tube in two circles; measured from the opposite side, the
    // point's radius is −ρ. With R = 1, r = 2 and the point (0.2, 0, 0), the near distance is |0.8
    // − 2| = 1.2 and the far one |1.2 − 2| = 0.8, so the far circle wins with φ = π and ψ = π.
    const double far_distance = std::abs(std::hypot(-rho - big, z) - small);
    if (near_distance > far_distance) {
      // The half turn goes whichever way keeps φ within [0, 2π).
      phi = phi < kPi ? phi + kPi : phi - kPi;
      psi = into_turn(std::atan2(z, -rho - big));
      distance = far_distance;
    } else {
      psi = into_turn(std::atan2(z, rho - big));
      distance = near_distance;
    }
  }
  if (hint) {
    phi = turned_toward(phi, hint->x);
    psi = turned_toward(psi, hint->y);
  }
  return {Point2(phi, psi), distance};
}

std::optional<Point2> torus_nearest_parameter(const ToroidalSurface& surface, const Point3& point,
                                              std::optional<Point2> hint, std::size_t trials) {
  const Point3 q = local_point(surface.transform, point);
  const std::optional<Point2> h = entity_order(surface.orientation, hint);
  // On a ring torus the far tube circle is never the nearer one, so the simpler start is enough;
  // on a spindle it can be. Only the ring form can return nothing.
  const std::optional<Point2> angles = is_spindle(surface.entity)
                                           ? angle_parameter_near(surface.entity, q, h).angles
                                           : ring_torus_angles(surface.entity, q, h);
  if (!angles) return std::nullopt;
  // The angles go back to the surface's order, and the search gets the original point, since q was
  // needed only for the start.
  return placed_search(Surface(surface), point, surface_order(surface.orientation, *angles),
                       trials);
}

Point2 bspline_nearest_presearch(const BsplineSurface<Point3>& surface, const Point3& point) {
  const auto [u_lo, u_hi] = knot_range(surface.u_knot_vec(), surface.n_u());
  const auto [v_lo, v_hi] = knot_range(surface.v_knot_vec(), surface.n_v());
  // 50 steps make 51 × 51 = 2601 evaluations, which a hint avoids.
  return grid_presearch([&](double u, double v) { return surface.evaluate(u, v); }, point, 50,
                        u_lo, u_hi, v_lo, v_hi);
}

Point2 tspline_nearest_presearch(const TsplineSurface& surface, const Point3& point) {
  // The range is fixed, so no knot check is made here; 100 steps cost 10,201 evaluations.
  return grid_presearch([&](double u, double v) { return surface.evaluate(u, v); }, point, 100,
                        0.0, 1.0, 0.0, 1.0);
}

std::optional<Point2> tspline_search_nearest_parameter(const TsplineSurface& surface,
                                                       const Point3& point, const Point2& start,
                                                       std::size_t trials) {
  const auto derivatives = [&](double u, double v) {
    // Filled by position: the point, S_u, S_v, S_uu, S_uv, S_vv. Swapping two entries would still
    // compile but would misdirect the iteration.
    return SurfaceSecondDerivatives{surface.evaluate(u, v),
                                    surface.evaluate_derivative(1, 0, u, v),
                                    surface.evaluate_derivative(0, 1, u, v),
                                    surface.evaluate_derivative(2, 0, u, v),
                                    surface.evaluate_derivative(1, 1, u, v),
                                    surface.evaluate_derivative(0, 2, u, v)};
  };
  return as_parameter(
      foot_point_newton(derivatives, point, FootPoint{start.x, start.y, 0.0}, trials));
}

std::optional<Point2> nearest_parameter_from(const NurbsSurface& surface, const Point3& point,
                                             const Point2& seed, std::size_t trials,
                                             Point3& at_seed) {
  // search_nearest_parameter's iteration; step 0 is taken at the seed.
  bool first = true;
  return surface_search_detail::newton_foot_point(
      [&](double u, double v) {
        const SurfaceSecondDerivatives d = surface.second_derivatives(u, v);
        // Only the first evaluation is recorded; later steps leave at_seed alone. The flag is
        // captured by reference, so it holds even if the callable is copied.
        if (first) at_seed = d.point, first = false;
        return d;
      },
      point, seed, trials);
}

// Hints are used as given, with no clamping to the parameter range. Knot ranges are read only when
// a spline kind has no hint, so only then can their size check stop the search.
std::optional<Point2> nearest_parameter(const Surface& surface, const Point3& point,
                                        std::optional<Point2> hint, std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const Plane& p) -> std::optional<Point2> {
            const Vector3 c = plane_coordinates(p, point);
            // c.z, the signed distance from the plane, is dropped; u and v may lie outside [0, 1].
            return Point2(c.x, c.y);
          },
          [&](const BsplineSurface<Point3>& s) {
            const Point2 start = hint ? *hint : bspline_nearest_presearch(s, point);
            return s.search_nearest_parameter(point, start, trials);
          },
          [&](const NurbsSurface& s) {
            Point2 start;
            if (hint) {
              start = *hint;
            } else {
              // The knot range the model surface reports, read straight from
              // the knots: the same two values, without building the bounds
              // of every kind through the surface's dispatch on each search.
              const auto [u_lo, u_hi] = knot_range(s.u_knot_vec(), s.n_u());
              const auto [v_lo, v_hi] = knot_range(s.v_knot_vec(), s.n_v());
              start = s.nearest_parameter_presearch(point, u_lo, u_hi, v_lo, v_hi);
            }
            return s.search_nearest_parameter(point, start, trials);
          },
          [&](const RevolutedCurve& s) { return revolution_nearest(s, point, hint, trials); },
          [&](const TsplineSurface& s) {
            const Point2 start = hint ? *hint : tspline_nearest_presearch(s, point);
            return tspline_search_nearest_parameter(s, point, start, trials);
          },
          [&](const SphericalSurface& s) {
            return placed_search(surface, point, sphere_start(s, point, hint), trials);
          },
          [&](const ToroidalSurface& s) {
            return torus_nearest_parameter(s, point, hint, trials);
          },
      },
      surface.kind);
}

}  // namespace vantorel::kernel::geometry
