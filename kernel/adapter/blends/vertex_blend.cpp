/*
 * Fills the hole at a blended corner with four-sided patches. Four unsplit sides make one patch
 * directly. Otherwise each side must come in two halves: an apex is placed from the split points
 * and the mean normal, a cubic spoke runs from each split point to it, and one patch is built
 * between each pair of neighbouring spokes. The sides must follow one another round the ring,
 * since patch i joins the second half of side i to the first half of the next.
 */
#include "kernel/adapter/blends/vertex_blend.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

struct SideData {
  Point3 split_point;
  Vector3 tangent;  // D_i, the side's derivative at its split point
  Vector3 cross;    // d_i, the inward direction there
};

SideData side_data(const HoleSide& side) {
  SideData d;
  d.split_point = side.edges[0].back().point();
  const Edge& second = side.edges[1];
  const geometry::Curve stored = second.curve();
  // The stored curve ignores the edge's orientation; inverting it for a reversed edge puts t0 at
  // the split point.
  const geometry::Curve curve = second.orientation() ? stored : topology::inverted(stored);
  const auto [t0, t1] = curve.parameter_range();
  // Scaled to a parameter range of length one: over [2, 5] the derivative is multiplied by 3.
  d.tangent = (t1 - t0) * curve.derivative(t0);
  d.cross = cross_direction(side.rule, d.tangent);
  return d;
}

Vector3 unit_or(const Vector3& v, const Vector3& fallback) {
  const double length = core::magnitude(v);
  return length > kFineLength ? v / length : fallback;
}

// The cubic from P leaving along d, arriving level (along w) at A.
geometry::Curve spoke_curve(const Point3& p, const Vector3& d, const Point3& apex,
                            const Vector3& axis, double theta, double r) {
  const double chord = core::magnitude(apex - p);
  double g = chord / 3.0;
  // The handle of a cubic close to a circular arc of radius r / sin θ that turns by θ. For θ = π/2
  // and r = 1 it is 4/3 · tan(π/8) ≈ 0.552; as θ goes to 0 it tends to r / 3, which the chord's
  // third replaces where the quotient would be 0/0.
  if (std::abs(theta) > kSmallestAngle)
    g = (4.0 / 3.0) * std::tan(theta / 4.0) * r / std::sin(theta);
  // Capped at the chord so the spoke cannot overshoot wildly; a zero handle, as when r is 0, falls
  // back to a third of the chord.
  const double handle = std::isfinite(g) && g > 0.0 ? std::min(g, chord) : chord / 3.0;
  const Vector3 to_apex = apex - p;
  const Vector3 level = to_apex - core::dot(to_apex, axis) * axis;
  const double level_length = core::magnitude(level);
  // With the apex straight above or below P there is no level direction, so the chord's own is
  // taken.
  const Vector3 w = level_length > kVanishingLength ? level / level_length : to_apex / chord;
  return geometry::Curve(geometry::BsplineCurve<Point3>(
      geometry::KnotVec::bezier_knots(3), {p, p + handle * d, apex - handle * w, apex}));
}

base::Result<std::vector<CornerPatch>, std::string> four_sided(const std::vector<HoleSide>& sides) {
  auto surface = corner_patch_surface(
      edge_boundary(sides[0].edges[0], sides[0].rule), edge_boundary(sides[1].edges[0], sides[1].rule),
      edge_boundary(sides[2].edges[0], sides[2].rule), edge_boundary(sides[3].edges[0], sides[3].rule));
  if (!surface.has_value()) return base::Err(std::move(surface).error());
  std::vector<CornerPatch> patches;
  patches.push_back(CornerPatch{{sides[0].edges[0], sides[1].edges[0], sides[2].edges[0],
                                 sides[3].edges[0]},
                                std::move(surface).value()});
  return patches;
}

}  // namespace

base::Result<std::vector<CornerPatch>, std::string> build_vertex_blend(
    const std::vector<HoleSide>& sides, const std::vector<Vector3>& normals) {
  const std::size_t n = sides.size();
  const bool unsplit = std::all_of(sides.begin(), sides.end(),
                                   [](const HoleSide& s) { return s.edges.size() == 1; });
  if (n == 4 && unsplit) return four_sided(sides);
  const bool split = std::all_of(sides.begin(), sides.end(),
                                 [](const HoleSide& s) { return s.edges.size() == 2; });
  // all_of holds for an empty list too, so the count is what refuses a hole without sides.
  if (n < 3 || !split)
    return base::Err(std::string("internal: corner hole sides are not split at their midpoints"));

  std::vector<SideData> data;
  data.reserve(n);
  for (const HoleSide& side : sides) data.push_back(side_data(side));

  Vector3 sum(0.0, 0.0, 0.0);
  for (const Vector3& v : normals) sum += v;
  const double sum_length = core::magnitude(sum);
  // Normals that cancel out leave no axis to build on; an empty list of normals ends here too.
  if (!(sum_length >= kVanishingLength))
    return base::Err(std::string("the corner is too twisted for a vertex blend"));
  const Vector3 axis = sum / sum_length;

  Vector3 centroid(0.0, 0.0, 0.0);
  for (const SideData& d : data) centroid += d.split_point - Point3(0.0, 0.0, 0.0);
  const Point3 c = Point3(0.0, 0.0, 0.0) + centroid / static_cast<double>(n);
  std::vector<double> theta(n), radius(n);
  double height = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // The angle at which the side's inward direction climbs towards the axis; the clamp keeps a
    // dot product rounded past 1 from giving a NaN.
    theta[i] = std::asin(std::clamp(core::dot(data[i].cross, axis), -1.0, 1.0));
    const Vector3 off = data[i].split_point - c;
    const double h = core::dot(off, axis);
    radius[i] = core::magnitude(off - h * axis);
    // A circular arc that leaves at θ and arrives level after a run of r rises by r · tan(θ/2):
    // with θ = π/2 and r = 1, a quarter circle rising 1. The apex takes the mean of the heights
    // the sides ask for.
    height += h + radius[i] * std::tan(theta[i] / 2.0);
  }
  const Point3 apex = c + (height / static_cast<double>(n)) * axis;

  std::vector<geometry::Curve> spokes;
  spokes.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    spokes.push_back(spoke_curve(data[i].split_point, data[i].cross, apex, axis, theta[i], radius[i]));
  // One vertex shared by all the spoke edges, so that the patches meet there in topology as well
  // as in position.
  const Vertex apex_vertex(apex);
  std::vector<Edge> spoke_edges;
  std::vector<Vector3> arrival;  // u_j, the unit tangent of spoke j at the apex
  spoke_edges.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    spoke_edges.emplace_back(sides[i].edges[0].back(), apex_vertex, spokes[i]);
    arrival.push_back(core::normalize(spokes[i].derivative(1.0)));
  }

  std::vector<CornerPatch> patches;
  patches.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting keeps the unsigned index from wrapping at i = 0. For n = 3 and i
    // = 2: next 0, after 1, before 1.
    const std::size_t next = (i + 1) % n, after = (i + 2) % n, before = (i + n - 1) % n;
    const Vector3 d_next = data[next].tangent, d_here = data[i].tangent;
    // Spoke j is shared by patches j − 1 and j. The first takes arrival[j + 1] − arrival[j − 1]
    // here, the second its exact opposite as b_here, and the fallbacks and side tangents are
    // opposite as well. Both patches thus get the same tangent line across the spoke; changing one
    // sign or fallback alone would break that.
    const Vector3 b_next = unit_or(arrival[after] - arrival[i], arrival[after]);
    const Vector3 b_here = unit_or(arrival[before] - arrival[next], -arrival[next]);
    auto surface = corner_patch_surface(
        edge_boundary(sides[i].edges[1], sides[i].rule),
        edge_boundary(sides[next].edges[0], sides[next].rule),
        spoke_boundary(spokes[next], -d_next / core::magnitude(d_next), b_next, false),
        spoke_boundary(spokes[i], d_here / core::magnitude(d_here), b_here, true));
    if (!surface.has_value()) return base::Err(std::move(surface).error());
    // The loop runs from split point i along the ring to the next split point, up its spoke to the
    // apex and back down spoke i, hence the inverse.
    patches.push_back(CornerPatch{{sides[i].edges[1], sides[next].edges[0], spoke_edges[next],
                                   spoke_edges[i].inverse()},
                                  std::move(surface).value()});
  }
  return patches;
}

}  // namespace vantorel::kernel::adapter::blend
