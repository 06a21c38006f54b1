#include "kernel/adapter/blends/torus_corner.hpp"

#include <cmath>
#include <numbers>

#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/tolerances.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/booleans/circle_arcs.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

// Sample points per hole side checked against the torus.
constexpr std::size_t kSideSamples = 8;

// v turned by `angle` about the unit axis k (right-handed).
Vector3 turned(const Vector3& v, const Vector3& k, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return v * c + core::cross(k, v) * s + k * (core::dot(k, v) * (1.0 - c));
}

}  // namespace

std::optional<TorusCorner> torus_corner(const BlendContext& context, const CornerFrame& frame,
                                        const std::vector<EdgeBlend>& edge_blends,
                                        const std::vector<HoleSide>& sides) {
  if (context.chamfer || context.curvature_continuous || frame.blends.size() != 3)
    return std::nullopt;
  for (const auto& index : frame.blends)
    if (!index) return std::nullopt;
  const auto blend_at = [&](std::size_t k) -> const EdgeBlend& {
    return at(edge_blends, *frame.blends[k]);
  };
  // a: the one blend whose convexity the other two do not share.
  std::size_t odd = 3;
  for (std::size_t k = 0; k < 3; ++k)
    if (blend_at(k).convexity != blend_at((k + 1) % 3).convexity &&
        blend_at(k).convexity != blend_at((k + 2) % 3).convexity)
      odd = k;
  if (odd == 3) return std::nullopt;
  const EdgeBlend& a = blend_at(odd);
  const Point3 origin = a.centre;
  const Vector3 axis = a.direction;
  const double q = context.size;
  const double tol = blend_tolerances(context.model_size).tol;

  // K_b, K_c: the ball centres of b and c where their strips end.
  struct End {
    const EdgeBlend* blend;
    Point3 centre;
    double height;
    Vector3 radial;
  };
  End ends[2];
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t k = (odd + 1 + i) % 3;
    const EdgeBlend& b = blend_at(k);
    if (!(std::abs(core::dot(b.direction, axis)) <= kSquareCosine)) return std::nullopt;
    const Vector3& u = frame.directions[k];
    const double station =
        (frame.setbacks[k] - core::dot(b.centre - frame.corner, u)) / core::dot(u, b.direction);
    const Point3 centre = b.centre + station * b.direction;
    const double height = core::dot(centre - origin, axis);
    ends[i] = End{&b, centre, height, (centre - origin) - axis * height};
  }
  const double big = core::magnitude(ends[0].radial);
  if (!(std::abs(core::magnitude(ends[1].radial) - big) <= tol) ||
      !(std::abs(ends[1].height - ends[0].height) <= tol) || !(big > q + tol))
    return std::nullopt;
  const Vector3 turn = core::cross(ends[0].radial, ends[1].radial);
  const double sweep = std::atan2(core::magnitude(turn), core::dot(ends[0].radial, ends[1].radial));
  const Vector3 k = core::dot(turn, axis) >= 0.0 ? axis : -axis;

  // Every side of the hole on the torus: within q of the tube's circle.
  const double height = ends[0].height;
  for (const HoleSide& side : sides)
    for (const Edge& e : side.edges)
      for (const Point3& p : sample_edge_points(e, kSideSamples)) {
        const Vector3 d = p - origin;
        const double h = core::dot(d, axis);
        const double rho = core::magnitude(d - axis * h);
        if (!(std::abs(std::hypot(rho - big, h - height) - q) <= tol)) return std::nullopt;
      }

  // b's end section turned back by π − φ/2, so that it sits at θ = π − φ/2.
  const EdgeBlend& b = *ends[0].blend;
  const double back = sweep / 2.0 - std::numbers::pi;
  const Point3 profile_centre = origin + turned(ends[0].centre - origin, k, back);
  geometry::Curve profile = arc_curve(profile_centre, q * turned(b.arc_u, k, back),
                                      q * turned(b.arc_v, k, back), b.arc_angle);
  geometry::Surface surface{geometry::RevolutedCurve{
      geometry::RevolutionSurface{std::move(profile), geometry::Revolution{origin, k}}}};
  // The middle of b's section turned halfway to c's.
  const double half = b.arc_angle / 2.0;
  const Vector3 middle =
      turned(std::cos(half) * b.arc_u + std::sin(half) * b.arc_v, k, sweep / 2.0);
  const Point3 probe = origin + turned(ends[0].centre - origin, k, sweep / 2.0) + q * middle;
  return TorusCorner{std::move(surface), probe, b.convexity * middle};
}

}  // namespace vantorel::kernel::adapter::blend
