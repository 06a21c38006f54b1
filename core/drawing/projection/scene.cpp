#include "core/drawing/projection/scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "core/drawing/projection/mesh_cylinder.hpp"
#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/tangent_sides.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection {

namespace {

using kernel::api::EdgeKind;
using kernel::api::SurfaceFitKind;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kSector = 0.08726646259971647;  // 5° in radians
constexpr int kSectors = 72;
constexpr int kFullSectors = 68;

bool usable_length(double len) { return std::isfinite(len) && len > kDegenerateLength; }

// The helpers of the scene's loops over every corner and triangle are
// flattened: past the compiler's growth budget for this file, the vector
// functions they call were left as calls (the scene of a 200,000-triangle
// field with 20 bores 4.4 -> 6.2 ms). Inlining changes no result.
[[gnu::flatten]] Vector3 unit_or_zero(const Vector3& v) {
  const double len = magnitude(v);
  return usable_length(len) ? v / len : Vector3::zero();
}

// Whether every corner lies within `window` of the torus about `center`
// along the unit `axis`, its tube of radius `minor` about the circle of
// radius `major`.
bool on_torus(std::span<const Point3> corners, Point3 center, Vector3 axis, double major,
              double minor, double window) {
  for (const Point3& p : corners) {
    const Vector3 w = p - center;
    const double h = dot(w, axis);
    if (!(std::abs(std::hypot(magnitude(w - axis * h) - major, h) - minor) <= window)) return false;
  }
  return true;
}

// The unit normal of the torus at p, pointing away from its tube's centre
// circle (zero on the circle or on the axis).
Vector3 torus_normal(const TorusSurface& t, const Point3& p) {
  const Vector3 w = p - t.center;
  const Vector3 radial = unit_or_zero(w - t.axis * dot(w, t.axis));
  return unit_or_zero(p - (t.center + radial * t.major));
}

// Makes a ring face's surface its torus, where the measurement names one
// and the face's corners lie on it, and its normals the torus's own,
// turned as the face's mesh turns them. Kept out of the scene's face loop,
// whose vector helpers are inlined only while it stays small.
[[gnu::noinline]] void take_torus(SmoothFace& smooth, const kernel::api::FaceMeasurement& face,
                                  Point3 origin, double tolerance) {
  const double axis_len = face.axis ? magnitude(*face.axis) : 0.0;
  if (!face.origin || !face.radius || !face.major_radius || !usable_length(axis_len) ||
      !(*face.radius > 0.0) || !(*face.major_radius > 0.0) || !(tolerance > 0.0))
    return;
  const Vector3 axis = *face.axis / axis_len;
  if (!on_torus(smooth.vertices.items(), origin, axis, *face.major_radius, *face.radius,
                kTorusFitTolerances * tolerance))
    return;
  TorusSurface torus{origin, axis, *face.major_radius, *face.radius, 1.0};
  double agree = 0.0;
  for (std::size_t i = 0; i < smooth.vertices.size(); ++i)
    agree += dot(torus_normal(torus, smooth.vertices[i]), smooth.normals[i]);
  torus.sense = agree >= 0.0 ? 1.0 : -1.0;
  for (std::size_t i = 0; i < smooth.vertices.size(); ++i)
    smooth.normals[i] = torus_normal(torus, smooth.vertices[i]) * torus.sense;
  smooth.surface = torus;
}

double wrap(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r > kPi) r -= kTwoPi;
  else if (r <= -kPi) r += kTwoPi;
  return r;
}

struct GroupWork {
  std::array<char, kSectors> sectors{};
  double inward = 0.0;
  double outward = 0.0;
};

std::size_t join_group(std::vector<CylinderGroup>& groups, std::vector<GroupWork>& work, const Point3& origin,
                       const Vector3& axis, double radius, double tol) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const CylinderGroup& group = groups[g];
    if (!(std::abs(radius - group.radius) <= tol)) continue;
    if (!(std::abs(dot(axis, group.axis)) > kAlongSight)) continue;
    const Vector3 w = origin - group.center;
    if (!(magnitude(w - group.axis * dot(w, group.axis)) <= tol)) continue;
    return g;
  }
  groups.push_back(CylinderGroup{origin, axis, radius});
  work.emplace_back();
  return groups.size() - 1;
}

// What one cylindrical face adds to its group (whose centre and axis are
// fixed when the group is made): its extent along the axis, the sectors it
// covers, and the side each triangle faces (or none, where a corner has no
// angle). Worked out for each face on its own (on the pool) and added to
// the group in face order by add_to_group, which adds the triangles' areas
// in order, so the sums are those of one walk (a list of the areas would
// hold 16 bytes for each of the millions of triangles of a plate's bores).
struct GroupShare {
  double t_min = kInf;
  double t_max = -kInf;
  std::array<char, kSectors> sectors{};
  std::vector<std::uint8_t> sides;  // for each triangle: 0 none, 1 inward, 2 outward
};

[[gnu::flatten]] GroupShare group_share(const CylinderGroup& group, const kernel::api::FaceMeasurement& face,
                       const std::vector<Point3>& vertices) {
  GroupShare share;
  for (const Point3& p : vertices) {
    const double t = dot(p - group.center, group.axis);
    share.t_min = std::min(share.t_min, t);
    share.t_max = std::max(share.t_max, t);
  }
  const Vector3 e = std::abs(group.axis.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  const Vector3 u = unit_or_zero(e - group.axis * dot(e, group.axis));
  const Vector3 v = cross(group.axis, u);
  // Each corner's angle once: a fine mesh shares a corner among about six
  // triangles.
  std::vector<double> angles;
  angles.reserve(vertices.size());
  for (const Point3& p : vertices) {
    const Vector3 w = p - group.center;
    angles.push_back(std::atan2(dot(w, v), dot(w, u)));
  }
  share.sides.assign(face.triangles.size(), 0);
  std::size_t index = 0;
  for (const auto& tri : face.triangles) {
    const Point3& c0 = base::checked_at(vertices, tri[0]);
    const Point3& c1 = base::checked_at(vertices, tri[1]);
    const Point3& c2 = base::checked_at(vertices, tri[2]);
    const double t0 = angles[tri[0]];
    const double d1 = wrap(angles[tri[1]] - t0), d2 = wrap(angles[tri[2]] - t0);
    std::uint8_t& side = share.sides[index++];
    // A corner off the finite numbers has no angle: it marks no sector
    // (a NaN would turn into a negative sector index).
    if (!std::isfinite(t0) || !std::isfinite(d1) || !std::isfinite(d2)) continue;
    const double lo = std::min({0.0, d1, d2}), hi = std::max({0.0, d1, d2});
    const double span = hi - lo;
    const auto n = static_cast<long>(std::ceil(span / kSector));
    for (long k = 0; k <= n + 1; ++k) {
      double phi = std::fmod(t0 + lo + static_cast<double>(k) * span / static_cast<double>(n + 1), kTwoPi);
      if (phi < 0.0) phi += kTwoPi;
      const long sector = static_cast<long>(std::floor(phi / kTwoPi * kSectors)) % kSectors;
      share.sectors[static_cast<std::size_t>(sector)] = 1;
    }
    const Vector3 normal = cross(c1 - c0, c2 - c0);
    const Point3 g{(c0.x + c1.x + c2.x) / 3.0, (c0.y + c1.y + c2.y) / 3.0, (c0.z + c1.z + c2.z) / 3.0};
    const Vector3 w = g - group.center;
    const Vector3 r = w - group.axis * dot(w, group.axis);
    side = dot(r, normal) < 0.0 ? 1 : 2;
  }
  return share;
}

[[gnu::flatten]] void add_to_group(CylinderGroup& group, GroupWork& work, const GroupShare& share,
                  const kernel::api::FaceMeasurement& face, const std::vector<Point3>& vertices) {
  group.t_min = std::min(group.t_min, share.t_min);
  group.t_max = std::max(group.t_max, share.t_max);
  for (std::size_t k = 0; k < share.sectors.size(); ++k)
    if (share.sectors[k] != 0) work.sectors[k] = 1;
  for (std::size_t k = 0; k < face.triangles.size(); ++k) {
    if (share.sides[k] == 0) continue;
    const auto& tri = face.triangles[k];
    const Point3& c0 = vertices[tri[0]];
    const double area = magnitude(cross(vertices[tri[1]] - c0, vertices[tri[2]] - c0));
    if (share.sides[k] == 1) work.inward += area;
    else work.outward += area;
  }
}

// A plane face as m·x = d, m a unit normal of either orientation.
struct ScenePlane {
  Vector3 normal;
  double offset = 0.0;
};

// A tangent edge that may be a round's far rail, with the box of its samples.
struct RailEdge {
  const SceneEdge* edge = nullptr;
  Point3 min{kInf, kInf, kInf};
  Point3 max{-kInf, -kInf, -kInf};
};

bool near_box(const RailEdge& rail, const Point3& q, double tol) {
  for (std::size_t a = 0; a < 3; ++a)
    if (!(q[a] >= rail.min[a] - tol && q[a] <= rail.max[a] + tol)) return false;
  return true;
}

double distance_to_polyline(const Point3& q, const std::vector<Point3>& line) {
  double best = kInf;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Vector3 ab = line[i + 1] - line[i];
    const double len2 = dot(ab, ab);
    const double t = len2 > 0.0 ? std::clamp(dot(q - line[i], ab) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, magnitude(line[i] + ab * t - q));
  }
  return best;
}

// The radius ρ of the round a bore's ring ends it in. A ball of radius ρ
// rolling between the bore and a plane touches the bore at a ring point p
// (u the unit radial there) with its centre at c = p + ρu, inside the
// material, and the plane (m its unit normal out of the material, m·x = d)
// at q = c + ρm: so ρ = (d − m·p) / (1 + m·u) at every p. A plane face that
// gives one ρ all along the ring, with touch points on another tangent
// edge of the body (the round's far rail), names the round. None for a ring
// on no such plane (a round between the bore and a curved face).
std::optional<double> mouth_round_radius(const SceneEdge& ring, const CylinderGroup& bore,
                                         const std::vector<ScenePlane>& planes,
                                         const std::vector<RailEdge>& rails, double tol) {
  const auto radial = [&](const Point3& p) {
    const Vector3 w = p - bore.center;
    return unit_or_zero(w - bore.axis * dot(w, bore.axis));
  };
  for (const ScenePlane& plane : planes) {
    for (const double side : {1.0, -1.0}) {
      const Vector3 m = plane.normal * side;
      const double d = plane.offset * side;
      const auto radius_at = [&](const Point3& p) {
        return (d - dot(m, p.to_vec())) / (1.0 + dot(m, radial(p)));
      };
      const double rho = radius_at(ring.samples.front());
      if (!(rho > tol) || !std::isfinite(rho)) continue;
      const bool one_radius = std::all_of(ring.samples.begin(), ring.samples.end(),
                                          [&](const Point3& p) { return std::abs(radius_at(p) - rho) <= tol; });
      if (!one_radius) continue;
      // The touch points of the ring's ends and middle lie on a rail.
      const auto touches_rail = [&](const Point3& p) {
        const Point3 q = p + (radial(p) + m) * rho;
        return std::ranges::any_of(rails, [&](const RailEdge& rail) {
          return near_box(rail, q, tol) && distance_to_polyline(q, rail.edge->samples) <= tol;
        });
      };
      const std::size_t n = ring.samples.size();
      if (touches_rail(ring.samples[0]) && touches_rail(ring.samples[n / 2]) && touches_rail(ring.samples[n - 1]))
        return rho;
    }
  }
  return std::nullopt;
}

// Each ring of a bore ending in a round (the body's edges from `first`)
// adds the round's radius to its group, once per distinct radius.
template <typename Moved>
void add_mouth_rounds(ProjectionScene& scene, std::size_t first, const MeasuredBody& m, const Moved& moved,
                      double tol) {
  std::vector<const SceneEdge*> rings;
  std::vector<RailEdge> rails;
  for (std::size_t k = first; k < scene.edges.size(); ++k) {
    const SceneEdge& e = scene.edges[k];
    if (e.tangent == 0 || !e.curved()) continue;
    if (e.rim_group) {
      if (base::checked_at(scene.cylinder_groups, *e.rim_group).hole) rings.push_back(&e);
      continue;
    }
    RailEdge rail{&e};
    for (const Point3& p : e.samples) {
      for (std::size_t a = 0; a < 3; ++a) {
        rail.min[a] = std::min(rail.min[a], p[a]);
        rail.max[a] = std::max(rail.max[a], p[a]);
      }
    }
    rails.push_back(rail);
  }
  if (rings.empty() || rails.empty()) return;
  std::vector<ScenePlane> planes;
  for (const auto& face : m.faces) {
    if (face.kind != SurfaceFitKind::Plane || !face.normal || !face.origin) continue;
    const Vector3 n = unit_or_zero(*face.normal);
    if (n == Vector3::zero()) continue;
    planes.push_back({n, dot(n, moved(*face.origin).to_vec())});
  }
  for (const SceneEdge* ring : rings) {
    CylinderGroup& bore = scene.cylinder_groups[*ring->rim_group];
    const auto rho = mouth_round_radius(*ring, bore, planes, rails, tol);
    if (!rho) continue;
    if (std::ranges::any_of(bore.mouth_rounds, [&](double r) { return std::abs(r - *rho) <= tol; })) continue;
    bore.mouth_rounds.insert(std::ranges::upper_bound(bore.mouth_rounds, *rho), *rho);
  }
}

// Moves a body's points apart by its explode offset (none when the scene
// is not exploded).
struct Mover {
  double explode;
  std::vector<Vector3> offsets;  // per body
  Point3 operator()(std::size_t b, const Point3& p) const {
    return explode > 0.0 ? p + offsets[b] : p;
  }
};

// Step 1: the moved copies of the points (only the points are read below).
Mover scene_mover(const std::vector<SceneBody>& bodies, double explode) {
  Mover moved{explode, {}};
  for (const SceneBody& body : bodies) {
    if (body.measured == nullptr) base::panic("scene body " + body.id + " has no measurement");
    moved.offsets.push_back(explode > 0.0 ? body.explode_offset * explode : Vector3::zero());
  }
  return moved;
}

// Steps 2 to 4: the triangles, the box and the size; returns the largest
// tolerance of the bodies' measurements.
double add_triangles_and_box(ProjectionScene& scene, const std::vector<SceneBody>& bodies,
                             const Mover& moved) {
  const double explode = moved.explode;
  const std::vector<Vector3>& offsets = moved.offsets;
  double tolerance = -kInf;
  Point3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  // The triangles are read where the measurement holds them. The box of
  // each face's corners and of each edge's samples is found on the pool and
  // the boxes joined in order: a minimum that keeps the earlier of equal
  // values gives the same bits joined in parts as in one walk (a plate of
  // hundreds of bores has millions of corners).
  struct Extent {
    Point3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  };
  const auto extent_of = [&](std::size_t b, const std::vector<Point3>& points) {
    Extent e;
    for (const Point3& p : points) {
      const Point3 q = moved(b, p);
      for (std::size_t a = 0; a < 3; ++a) {
        if (q[a] != q[a]) continue;
        e.lo[a] = std::min(e.lo[a], q[a]);
        e.hi[a] = std::max(e.hi[a], q[a]);
      }
    }
    return e;
  };
  const auto join = [&](const Extent& e) {
    for (std::size_t a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], e.lo[a]);
      hi[a] = std::max(hi[a], e.hi[a]);
    }
  };
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    const MeasuredBody& m = *bodies[b].measured;
    for (const Extent& e : kernel::parallel_map_from(kernel::kPoolSmallJobsFrom, m.faces.size(), [&](std::size_t k) {
           return extent_of(b, m.faces[k].positions);
         }))
      join(e);
    scene.triangles.add_body(bodies[b].measured, explode > 0.0 ? std::optional<Vector3>(offsets[b]) : std::nullopt);
    for (const Extent& e : kernel::parallel_map_from(kernel::kPoolSmallJobsFrom, m.edges.size(), [&](std::size_t k) {
           return extent_of(b, m.edges[k].samples);
         }))
      join(e);
    if (m.tolerance == m.tolerance) tolerance = std::max(tolerance, m.tolerance);
  }
  scene.min = lo;
  scene.max = hi;
  // An axis whose only coordinates are one infinity has the extent ∞ − ∞:
  // it is a single value there, so it adds nothing to the diagonal (a NaN
  // size would turn every tolerance derived from it into NaN).
  Vector3 extent = hi - lo;
  for (std::size_t a = 0; a < 3; ++a)
    if (extent[a] != extent[a]) extent[a] = 0.0;
  scene.size = std::isfinite(lo.x) ? std::max(magnitude(extent), 1e-6) : 1.0;
  return tolerance;
}

// Steps 6 and 7: smooth faces and cylinder groups. Each face's record
// (its cylinder, if it lies on one, and its normals) and each face's share
// of its group are worked out on the pool; the groups are joined, and the
// shares added, in face order.
std::vector<GroupWork> add_smooth_faces(ProjectionScene& scene,
                                        const std::vector<SceneBody>& bodies, const Mover& moved,
                                        double group_tol) {
  const double explode = moved.explode;
  struct Listed {
    std::size_t body;
    const kernel::api::FaceMeasurement* face;
  };
  std::vector<Listed> listed;
  for (std::size_t b = 0; b < bodies.size(); ++b)
    for (const auto& face : bodies[b].measured->faces)
      if (face.kind != SurfaceFitKind::Plane && !face.positions.empty()) listed.push_back({b, &face});
  struct Made {
    SmoothFace smooth;
    std::optional<CylinderSurface> cylinder;
  };
  std::vector<Made> made = kernel::parallel_map(listed.size(), [&](std::size_t i) {
    const std::size_t b = listed[i].body;
    const auto& face = *listed[i].face;
    const MeasuredBody& m = *bodies[b].measured;
    Made out;
    SmoothFace& smooth = out.smooth;
    smooth.key = bodies[b].id + ":s" + std::to_string(face.index);
    // The face's own corners and triangles, shared with the measurement
    // (which the scene keeps) where they are not moved apart.
    const std::shared_ptr<const MeasuredBody>& measured = bodies[b].measured;
    if (explode > 0.0) {
      smooth.vertices.reserve(face.positions.size());
      for (const Point3& p : face.positions) smooth.vertices.push_back(moved(b, p));
    } else {
      smooth.vertices = SharedList<Point3>(std::shared_ptr<const std::vector<Point3>>(measured, &face.positions));
    }
    smooth.triangles = SharedList<std::array<std::uint32_t, 3>>(
        std::shared_ptr<const std::vector<std::array<std::uint32_t, 3>>>(measured, &face.triangles));
    smooth.normals.reserve(face.positions.size());
    const Point3 origin = face.origin ? moved(b, *face.origin) : Point3{};
    std::optional<CylinderSurface>& cylinder = out.cylinder;
    if (face.kind == SurfaceFitKind::Cylinder && face.origin && face.radius && face.axis) {
      const double len = magnitude(*face.axis);
      cylinder = CylinderSurface{origin, usable_length(len) ? *face.axis / len : Vector3{0, 0, 1}, *face.radius};
    } else if (face.kind == SurfaceFitKind::None && m.tolerance > 0.0) {
      // A face the measurement could not name may still lie on a cylinder
      // within the tolerance its own tessellation keeps (a bore bounded by
      // a round's fitted contact curve).
      cylinder = fit_mesh_cylinder(smooth.vertices.items(), face.triangles, m.tolerance);
    }
    if (cylinder) {
      const Vector3& a = cylinder->axis;
      for (const Point3& p : smooth.vertices) {
        const Vector3 w = p - cylinder->center;
        smooth.normals.push_back(unit_or_zero(w - a * dot(w, a)));
      }
      smooth.surface = *cylinder;
    } else if (face.kind == SurfaceFitKind::Sphere && face.origin && face.radius) {
      for (const Point3& p : smooth.vertices) smooth.normals.push_back(unit_or_zero(p - origin));
      smooth.surface = SphereSurface{origin, *face.radius};
    } else {
      std::vector<Vector3> sums(smooth.vertices.size(), Vector3::zero());
      for (const auto& tri : face.triangles) {
        const Point3& c0 = base::checked_at(smooth.vertices, tri[0]);
        const Vector3 n = cross(base::checked_at(smooth.vertices, tri[1]) - c0,
                                base::checked_at(smooth.vertices, tri[2]) - c0);
        for (std::uint32_t i : tri) sums[i] += n;
      }
      for (const Vector3& n : sums) smooth.normals.push_back(unit_or_zero(n));
      smooth.surface = OtherSurface{};
      // A ring's tube: its normals are the torus's own, turned the way the
      // face's mesh turns them, so its outline is found where the torus
      // has it, and drawn exactly.
      if (face.kind == SurfaceFitKind::Torus) take_torus(smooth, face, origin, m.tolerance);
    }
    return out;
  });
  std::vector<GroupWork> work;
  std::vector<std::size_t> on_cylinder, group_of;  // the made faces on a cylinder, and their groups
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!made[i].cylinder) continue;
    const CylinderSurface& c = *made[i].cylinder;
    on_cylinder.push_back(i);
    group_of.push_back(join_group(scene.cylinder_groups, work, c.center, c.axis, c.radius, group_tol));
  }
  const std::vector<GroupShare> shares = kernel::parallel_map(on_cylinder.size(), [&](std::size_t k) {
    const std::size_t i = on_cylinder[k];
    return group_share(scene.cylinder_groups[group_of[k]], *listed[i].face, made[i].smooth.vertices.items());
  });
  // Each group takes its faces' shares in face order, the groups on the
  // pool (a few in order, where the pool's turn cost more than their sums):
  // a group's sums are those of one walk over all the faces.
  std::vector<std::vector<std::size_t>> shares_of(scene.cylinder_groups.size());
  for (std::size_t k = 0; k < shares.size(); ++k) shares_of[group_of[k]].push_back(k);
  const auto add_shares = [&](std::size_t g) {
    for (const std::size_t k : shares_of[g]) {
      const std::size_t i = on_cylinder[k];
      add_to_group(scene.cylinder_groups[g], work[g], shares[k], *listed[i].face, made[i].smooth.vertices.items());
    }
  };
  if (shares_of.size() >= kernel::kPoolSmallJobsFrom) {
    kernel::parallel_for_index(shares_of.size(), add_shares);
  } else {
    for (std::size_t g = 0; g < shares_of.size(); ++g) add_shares(g);
  }
  scene.smooth_faces.reserve(made.size());
  for (Made& m : made) scene.smooth_faces.push_back(std::move(m.smooth));
  return work;
}

// Step 8: group flags; a full bore is through when the points just past
// both its ends lie outside the body, on its axis and beside its wall
// (tested together, four per bore). On the axis alone a counterbore would
// be through: past its floor the axis runs on down the narrower drill, but
// beside the wall it meets the floor's material.
void flag_groups(ProjectionScene& scene, const std::vector<GroupWork>& work) {
  std::vector<Point3> beyond_ends;
  for (std::size_t g = 0; g < scene.cylinder_groups.size(); ++g) {
    CylinderGroup& group = scene.cylinder_groups[g];
    group.full = std::count(work[g].sectors.begin(), work[g].sectors.end(), 1) >= kFullSectors;
    group.hole = work[g].inward > work[g].outward;
    if (group.hole && group.full) {
      const double e = 0.001 * scene.size;
      const Vector3 x = std::abs(group.axis.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
      const Vector3 beside = unit_or_zero(x - group.axis * dot(x, group.axis)) *
                             std::max(group.radius - e, group.radius / 2);
      for (const double t : {group.t_min - e, group.t_max + e}) {
        const Point3 end = group.center + group.axis * t;
        beyond_ends.push_back(end);
        beyond_ends.push_back(end + beside);
      }
    }
  }
  const std::vector<char> inside = points_inside_triangles(scene.triangles, beyond_ends);
  std::size_t next_end = 0;
  for (CylinderGroup& group : scene.cylinder_groups) {
    if (!group.hole || !group.full) continue;
    group.thru = std::all_of(inside.begin() + static_cast<std::ptrdiff_t>(next_end),
                             inside.begin() + static_cast<std::ptrdiff_t>(next_end + 4), [](char in) { return in == 0; });
    next_end += 4;
  }
}

// Step 9: edges, and the rounds on bores' mouths.
void add_edges(ProjectionScene& scene, const std::vector<SceneBody>& bodies, const Mover& moved,
               double tolerance, double seam_tol) {
  const double explode = moved.explode;
  const std::vector<Vector3>& offsets = moved.offsets;
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    const SceneBody& body = bodies[b];
    const std::size_t first_edge = scene.edges.size();
    // Each edge is made on the pool (it reads the groups and the faces, and
    // a tangent one looks through every group), listed in edge order.
    const auto& measured_edges = body.measured->edges;
    struct Ball {
      Point3 origin;
      double radius;
    };
    std::vector<Ball> balls;  // the body's spherical faces, in face order
    for (const auto& face : body.measured->faces)
      if (face.kind == SurfaceFitKind::Sphere && face.origin && face.radius)
        balls.push_back({moved(b, *face.origin), *face.radius});
    std::vector<std::optional<SceneEdge>> made_edges =
        kernel::parallel_map_from(kernel::kPoolSmallJobsFrom, measured_edges.size(), [&](std::size_t k) {
      const auto& edge = measured_edges[k];
      std::optional<SceneEdge> made_edge;
      if (edge.samples.size() < 2) return made_edge;
      SceneEdge& out = made_edge.emplace();
      out.key = body.id + ":e" + std::to_string(edge.index);
      out.center = edge.center ? std::optional<Point3>(moved(b, *edge.center)) : std::nullopt;
      out.radius = edge.radius;
      if (edge.axis && usable_length(magnitude(*edge.axis))) out.axis = *edge.axis / magnitude(*edge.axis);
      out.samples.reserve(edge.samples.size());
      for (const Point3& p : edge.samples) out.samples.push_back(moved(b, p));
      out.tangent = edge.index < body.tangent_flags.size() ? body.tangent_flags[edge.index] : 0;
      out.kind = static_cast<std::uint8_t>(edge.kind);
      // A curve the kernel gives no circle for may still lie on a cylinder,
      // and seen along its axis it lies on the cylinder's circle.
      const bool exact_circle = out.center && out.radius && out.axis;
      if (out.tangent != 0 || (out.curved() && !exact_circle)) {
        for (std::size_t g = 0; g < scene.cylinder_groups.size(); ++g) {
          const CylinderGroup& group = scene.cylinder_groups[g];
          const bool on = std::all_of(out.samples.begin(), out.samples.end(), [&](const Point3& p) {
            const Vector3 w = p - group.center;
            return std::abs(magnitude(w - group.axis * dot(w, group.axis)) - group.radius) <= seam_tol;
          });
          if (!on) continue;
          if (edge.kind == EdgeKind::Line) {
            out.seam = group.full ? 1 : 0;
            out.cylinder_group = g;
          } else {
            // A tangent curve around a whole bore or boss is where it ends
            // in a tangent face (a round on a hole's mouth), no seam inside
            // it; on part of a cylinder, where a rounded corner meets a
            // round across its end.
            if (out.tangent != 0 && group.full) out.rim_group = g;
            out.curve_group = g;
          }
          break;
        }
      }
      if (out.tangent != 0) {
        for (const Ball& ball : balls) {
          const bool on = std::all_of(out.samples.begin(), out.samples.end(), [&](const Point3& p) {
            return std::abs(magnitude(p - ball.origin) - ball.radius) <= seam_tol;
          });
          if (on) {
            out.seam = 1;
            break;
          }
        }
      }
      return made_edge;
    });
    for (std::optional<SceneEdge>& e : made_edges)
      if (e) scene.edges.push_back(std::move(*e));
    std::vector<std::optional<SceneEdge>>().swap(made_edges);
    add_mouth_rounds(scene, first_edge, *body.measured, [&](const Point3& p) { return moved(b, p); }, seam_tol);
    add_tangent_stations(scene.edges, first_edge, *body.measured, explode > 0.0 ? offsets[b] : Vector3::zero(),
                         std::max(tolerance, 1e-6 * scene.size), scene.size);
  }
}

ProjectionScene build(const std::vector<SceneBody>& bodies, double explode) {
  ProjectionScene scene;
  const Mover moved = scene_mover(bodies, explode);
  const double tolerance = add_triangles_and_box(scene, bodies, moved);
  const double s = std::max(scene.size, 1.0);
  const double group_tol = s * 1e-6, seam_tol = s * 1e-5;
  const std::vector<GroupWork> work = add_smooth_faces(scene, bodies, moved, group_tol);
  flag_groups(scene, work);
  add_edges(scene, bodies, moved, tolerance, seam_tol);
  scene.tolerance = std::max(tolerance, 1e-6 * scene.size);
  return scene;
}

}  // namespace

namespace {

// The inside tests' ray direction, off every axis and diagonal.
const Vector3 kRay{0.537691883602275, 0.27309587764884014, 0.7976879589911379};

// One triangle of the ray test: its edges e1, e2 from t0, q = kRay × e2 and
// det = e1·q. A triangle with |det| below 1e-14·|e1|·|e2| lies along the ray
// and is crossed by none.
struct RayTriangle {
  Vector3 e1, e2, q;
  double det = 0.0;
  bool along_ray = false;
  explicit RayTriangle(const Triangle3& t)
      : e1(t[1] - t[0]), e2(t[2] - t[0]), q(cross(kRay, e2)), det(dot(e1, q)),
        along_ray(std::abs(det) < 1e-14 * magnitude(e1) * magnitude(e2)) {}
};

// Whether the ray from p crosses the triangle (Möller–Trumbore, the
// crossing strictly ahead of p).
[[gnu::flatten]] bool ray_crosses(const Triangle3& t, const RayTriangle& r, const Point3& p) {
  if (r.along_ray) return false;
  const Vector3 s = p - t[0];
  const double u = dot(s, r.q) / r.det;
  if (!(u >= 0.0 && u <= 1.0)) return false;
  const Vector3 w = cross(s, r.e1);
  const double v = dot(kRay, w) / r.det;
  if (!(v >= 0.0 && u + v <= 1.0)) return false;
  return dot(r.e2, w) / r.det > 1e-12;
}

double coordinate_sum(const Point3& p) { return std::abs(p.x) + std::abs(p.y) + std::abs(p.z); }

// A point seen along the ray, at (a, b), the index-th of those asked.
struct Seen {
  double a = 0.0, b = 0.0;
  std::size_t index = 0;
};

// Points of finite (a, b) listed by cell: nu × nv cells of equal size over
// their extent, cell (i, j) at i·nv + j holding `listed` from first[cell] to
// first[cell + 1]. A coordinate's cell is clamped to the grid, so the cells of
// a range's ends bound the cells of every point inside it.
class SeenCells {
 public:
  explicit SeenCells(const std::vector<Seen>& seen) {
    if (seen.empty()) return;
    a_lo_ = b_lo_ = kInf;
    a_hi_ = b_hi_ = -kInf;
    for (const Seen& s : seen) {
      a_lo_ = std::min(a_lo_, s.a);
      a_hi_ = std::max(a_hi_, s.a);
      b_lo_ = std::min(b_lo_, s.b);
      b_hi_ = std::max(b_hi_, s.b);
    }
    const double side = std::clamp(std::ceil(std::sqrt(static_cast<double>(seen.size()) / 2.0)), 1.0, 1024.0);
    nu_ = nv_ = static_cast<std::size_t>(side);
    // Cells found by multiplying with their inverse sizes: a product by a
    // positive number keeps the order of the coordinates as the quotient
    // would, and each triangle asks four of them.
    a_per_cell_ = inverse_size(a_hi_ - a_lo_, side);
    b_per_cell_ = inverse_size(b_hi_ - b_lo_, side);
    first_.assign(nu_ * nv_ + 1, 0);
    for (const Seen& s : seen) ++first_[cell(s.a, s.b) + 1];
    for (std::size_t c = 0; c < nu_ * nv_; ++c) first_[c + 1] += first_[c];
    listed_.resize(seen.size());
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    for (const Seen& s : seen) listed_[next[cell(s.a, s.b)]++] = s;
  }

  // act(point) for every point of the cells that [a0, a1] × [b0, b1] meets
  // (a superset of the points inside it).
  template <class Act>
  void each_within(double a0, double a1, double b0, double b1, const Act& act) const {
    if (listed_.empty() || a1 < a_lo_ || a0 > a_hi_ || b1 < b_lo_ || b0 > b_hi_) return;
    const std::size_t i0 = index(a0, a_lo_, a_per_cell_, nu_), i1 = index(a1, a_lo_, a_per_cell_, nu_);
    const std::size_t j0 = index(b0, b_lo_, b_per_cell_, nv_), j1 = index(b1, b_lo_, b_per_cell_, nv_);
    for (std::size_t i = i0; i <= i1; ++i)
      for (std::size_t j = j0; j <= j1; ++j)
        for (std::size_t k = first_[i * nv_ + j]; k < first_[i * nv_ + j + 1]; ++k) act(listed_[k]);
  }

 private:
  // side cells over an extent, or 0 (one cell for all) where the extent is
  // none or not finite.
  static double inverse_size(double extent, double side) {
    const double per = side / extent;
    return std::isfinite(per) && per > 0.0 ? per : 0.0;
  }
  static std::size_t index(double w, double lo, double per_cell, std::size_t n) {
    if (!(per_cell > 0.0)) return 0;
    const double at = std::floor((w - lo) * per_cell);
    if (!(at > 0.0)) return 0;
    return at >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(at);
  }
  std::size_t cell(double a, double b) const {
    return index(a, a_lo_, a_per_cell_, nu_) * nv_ + index(b, b_lo_, b_per_cell_, nv_);
  }

  double a_lo_ = 0.0, a_hi_ = 0.0, b_lo_ = 0.0, b_hi_ = 0.0;
  double a_per_cell_ = 0.0, b_per_cell_ = 0.0;
  std::size_t nu_ = 0, nv_ = 0;
  std::vector<std::size_t> first_;
  std::vector<Seen> listed_;
};

}  // namespace

bool point_inside_triangles(const SceneTriangles& triangles, const Point3& p) {
  std::size_t count = 0;
  triangles.each([&](const Triangle3& t) {
    if (ray_crosses(t, RayTriangle(t), p)) ++count;
  });
  return count % 2 == 1;
}

// Seen along the ray (coordinates a = p·b1, b = p·b2 across it), a point
// whose ray crosses a triangle lies in the triangle's seen box, grown by how
// far rounding may carry u and v past their bounds (each bounded as above,
// times the seen lengths of e1 and e2). The points are listed by the cells
// of a grid over their extent in (a, b), about two to a cell; a triangle
// tries the points of the cells its grown box meets, keeps those inside the
// box, and runs the same test as point_inside_triangles on them. (Sorted by
// a alone, a triangle beside a row of bores scanned the points of every row
// across the plate, a cost that grew faster than the holes.)
std::vector<char> points_inside_triangles(const SceneTriangles& triangles, std::span<const Point3> points,
                                          std::size_t* tried) {
  std::vector<char> inside(points.size(), 0);
  std::size_t pairs = 0;
  if (tried != nullptr) *tried = 0;
  if (points.empty()) return inside;
  const Vector3 b1 = normalize(cross(kRay, Vector3{0, 0, 1}));
  const Vector3 b2 = cross(kRay, b1);
  const auto across = [&](const Point3& p) { return std::pair{dot(p.to_vec(), b1), dot(p.to_vec(), b2)}; };
  std::vector<Seen> seen;
  std::vector<std::size_t> everywhere;  // points off the finite numbers: tried on every triangle
  double largest = 0.0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const auto [a, b] = across(points[k]);
    const double sum = coordinate_sum(points[k]);
    if (std::isfinite(a) && std::isfinite(b) && std::isfinite(sum)) {
      seen.push_back({a, b, k});
      largest = std::max(largest, sum);
    } else {
      everywhere.push_back(k);
    }
  }
  const SeenCells cells(seen);
  // Runs of consecutive triangles on the pool, each listing the points whose
  // rays cross its triangles (once a crossing); the crossings' parities are
  // the same in any order.
  struct Crossed {
    std::vector<std::size_t> points;
    std::size_t pairs = 0;
  };
  const std::size_t total = triangles.size();
  const std::size_t runs = (total + kInsideTrianglesPerRun - 1) / kInsideTrianglesPerRun;
  const std::vector<Crossed> crossed = kernel::parallel_map(runs, [&](std::size_t run) __attribute__((flatten)) {
    Crossed out;
    const auto test = [&](const Triangle3& t, const RayTriangle& r, std::size_t k) {
      ++out.pairs;
      if (ray_crosses(t, r, points[k])) out.points.push_back(k);
    };
    const std::size_t begin = run * kInsideTrianglesPerRun;
    triangles.each_in(begin, std::min(total, begin + kInsideTrianglesPerRun), [&](const Triangle3& t) {
      const RayTriangle r(t);
      if (r.along_ray) return;
      for (std::size_t k : everywhere) test(t, r, k);
      const double reach = std::max({largest, coordinate_sum(t[0]), coordinate_sum(t[1]), coordinate_sum(t[2])});
      // |s| ≤ 2·reach bounds how far u and v may slip past their bounds
      // together; the corners of the slipped triangle then move by at most
      // twice that along e1 and e2 (a factor 3 covers the seen lengths).
      const double slip = kRayRounding * 2.0 * reach * (magnitude(r.q) + magnitude(r.e1)) / std::abs(r.det);
      const double grow = 3.0 * slip * (magnitude(r.e1) + magnitude(r.e2)) + kRayRounding * reach;
      double a_lo = kInf, a_hi = -kInf, b_lo = kInf, b_hi = -kInf;
      bool usable = std::isfinite(grow);
      for (const Point3& corner : t) {
        const auto [a, b] = across(corner);
        usable = usable && std::isfinite(a) && std::isfinite(b);
        a_lo = std::min(a_lo, a - grow);
        a_hi = std::max(a_hi, a + grow);
        b_lo = std::min(b_lo, b - grow);
        b_hi = std::max(b_hi, b + grow);
      }
      if (!usable) {
        // No usable box (a corner or the growth off the finite numbers): every point.
        for (const Seen& s : seen) test(t, r, s.index);
        return;
      }
      cells.each_within(a_lo, a_hi, b_lo, b_hi, [&](const Seen& s) {
        if (s.a >= a_lo && s.a <= a_hi && s.b >= b_lo && s.b <= b_hi) test(t, r, s.index);
      });
    });
    return out;
  });
  for (const Crossed& c : crossed) {
    pairs += c.pairs;
    for (const std::size_t k : c.points) inside[k] = inside[k] == 0 ? 1 : 0;
  }
  if (tried != nullptr) *tried = pairs;
  return inside;
}

void SceneTriangles::add_body(std::shared_ptr<const kernel::api::BodyMeasurement> body, std::optional<Vector3> offset) {
  if (body == nullptr) return;
  // The faces checked on the pool: the first face (and corner) out of range
  // in order is the one reported.
  const auto& faces = body->faces;
  const auto check = [&](std::size_t f) {
    for (const auto& tri : faces[f].triangles)
      for (const std::uint32_t corner : tri) (void)base::checked_at(faces[f].positions, corner);
  };
  if (faces.size() >= kernel::kPoolSmallJobsFrom) {
    kernel::parallel_for_index(faces.size(), check);
  } else {
    for (std::size_t f = 0; f < faces.size(); ++f) check(f);
  }
  for (const auto& face : faces) body_triangles_ += face.triangles.size();
  bodies_.push_back({std::move(body), offset});
}

Triangle3 SceneTriangles::operator[](std::size_t k) const {
  for (const Body& body : bodies_) {
    for (const kernel::api::FaceMeasurement& face : body.measured->faces) {
      if (k < face.triangles.size()) return corners(body, face, face.triangles[k]);
      k -= face.triangles.size();
    }
  }
  return base::checked_at(added_, k);
}

bool operator==(const SceneTriangles& a, const SceneTriangles& b) {
  if (a.size() != b.size()) return false;
  std::vector<Triangle3> listed;
  listed.reserve(a.size());
  a.each([&](const Triangle3& t) { listed.push_back(t); });
  std::size_t k = 0;
  bool same = true;
  b.each([&](const Triangle3& t) { same = same && listed[k++] == t; });
  return same;
}

kernel::api::KernelResult<ProjectionScene> build_projection_scene(const std::vector<SceneBody>& bodies,
                                                                  double explode) {
  try {
    return build(bodies, explode);
  } catch (...) {
    return base::Err(kernel::api::KernelError{"projection crashed: " + panic_message(std::current_exception()),
                                              std::nullopt, kernel::api::KernelErrorKind::Crashed});
  }
}

}  // namespace vantorel::core::drawing::projection
