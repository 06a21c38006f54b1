#include "kernel/adapter/booleans/parallel_cylinders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boolean_acceptance.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/booleans/operand_size.hpp"
#include "kernel/adapter/booleans/plain_cylinders.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/modeling/curve_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::BooleanKind;
using api::ShapeHandle;
using core::Point3;
using core::Vector3;
using topology::Shell;
using topology::Solid;

// Whether `inner` lies inside `outer` within e.
bool lies_within(const PlainCylinder& inner, const PlainCylinder& outer, double e) {
  const Vector3 k = outer.wall.axis;
  if (!(core::magnitude(core::cross(k, inner.wall.axis)) <= kFineParallelSine)) return false;
  const Vector3 w = inner.base - outer.base;
  const double d = core::magnitude(w - core::dot(w, k) * k);
  if (!(d + inner.wall.radius <= outer.wall.radius + e)) return false;
  const double t0 = core::dot(w, k);
  const double t1 = t0 + inner.height * core::dot(inner.wall.axis, k);
  return std::min(t0, t1) >= -e && std::max(t0, t1) <= outer.height + e;
}

}  // namespace

std::optional<unsigned> nested_plain_cylinders(const Solid& a, const Solid& b, double size) {
  const double e = kCoaxialSurfaceMatch * size;
  const std::optional<PlainCylinder> ca = plain_cylinder(a, size, e);
  if (!ca) return std::nullopt;
  const std::optional<PlainCylinder> cb = plain_cylinder(b, size, e);
  if (!cb) return std::nullopt;
  if (lies_within(*cb, *ca, e)) return 0u;
  if (lies_within(*ca, *cb, e)) return 1u;
  return std::nullopt;
}

namespace {

// B and S of touching_cylinders_boolean in B's frame: S's axis line at B's
// base height, S's span [lo, hi] along B's axis (B's is [0, height]) and the
// unit direction from B's axis towards the line of touch.
struct TouchingPair {
  const Solid* outer;
  const Solid* inner;
  PlainCylinder b;
  Point3 centre;
  double radius;
  double lo, hi;
  Vector3 towards;
};

std::optional<TouchingPair> touching_pair(const Solid& outer, const PlainCylinder& b,
                                          const Solid& inner, const PlainCylinder& s, double e) {
  const Vector3 k = b.wall.axis;
  if (!(core::magnitude(core::cross(k, s.wall.axis)) <= kFineParallelSine)) return std::nullopt;
  const Vector3 w = s.base - b.base;
  const double t0 = core::dot(w, k);
  const Vector3 across = w - t0 * k;
  const double d = core::magnitude(across);
  // Off the axis, the disc within B's and touching its circle.
  if (!(d > e) || !(std::abs(d + s.wall.radius - b.wall.radius) <= e)) return std::nullopt;
  const double t1 = t0 + s.height * core::dot(s.wall.axis, k);
  TouchingPair p{&outer, &inner, b, s.base - t0 * k, s.wall.radius, 0.0, 0.0, across / d};
  p.lo = std::min(t0, t1);
  p.hi = std::max(t0, t1);
  // Standing on a cap or crossing it: reaching past B's span, not apart.
  if (p.hi < -e || p.lo > b.height + e) return std::nullopt;
  if (p.lo >= -e && p.hi <= b.height + e) return std::nullopt;
  return p;
}

// A copy of `s` turned about the axis line (o, k) so that the direction
// `towards` lies in the middle of the widest angle between its vertices,
// none of which then lies on the line of touch.
Solid turned_from_touch(const Solid& s, const Point3& o, const Vector3& k, const Vector3& towards,
                        double e) {
  const Vector3 side = core::cross(k, towards);
  std::vector<double> angles;
  for (const Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          const Vector3 w = edge.front().point() - o;
          const Vector3 across = w - core::dot(w, k) * k;
          if (core::magnitude(across) > e)
            angles.push_back(std::atan2(core::dot(across, side), core::dot(across, towards)));
        }
  if (angles.empty()) return s;
  std::sort(angles.begin(), angles.end());
  double widest = angles.front() + 2.0 * std::numbers::pi - angles.back();
  double middle = angles.back() + 0.5 * widest;
  for (std::size_t i = 1; i < angles.size(); ++i)
    if (angles[i] - angles[i - 1] > widest) {
      widest = angles[i] - angles[i - 1];
      middle = angles[i - 1] + 0.5 * widest;
    }
  const Vector3 to = o.to_vec();
  return transform_solid(
      s, core::Matrix4::mul(core::Matrix4::from_translation(to),
                            core::Matrix4::mul(core::Matrix4::from_axis_angle(k, -middle),
                                               core::Matrix4::from_translation(-1.0 * to))));
}

// The parts of S beyond B's caps, as spans along B's axis.
std::vector<std::array<double, 2>> parts_beyond(const TouchingPair& p, double e) {
  std::vector<std::array<double, 2>> spans;
  if (p.lo < -e) spans.push_back({p.lo, std::min(p.hi, 0.0)});
  if (p.hi > p.b.height + e) spans.push_back({std::max(p.lo, p.b.height), p.hi});
  return spans;
}

std::optional<Solid> inner_part(const TouchingPair& p, double from, double to) {
  KernelResult<Solid> c =
      build_cylinder_solid(p.centre + from * p.b.wall.axis, p.b.wall.axis, p.radius, to - from);
  if (!c) return std::nullopt;
  return std::move(*c);
}

std::optional<ShapeHandle> touching_answer(const TouchingPair& p, BooleanKind kind, double e,
                                           const CoaxialBoolean& boolean) {
  const Vector3 k = p.b.wall.axis;
  if (kind == BooleanKind::Intersect) {
    const double from = std::max(p.lo, 0.0), to = std::min(p.hi, p.b.height);
    if (!(to - from > e)) return std::nullopt;
    std::optional<Solid> part = inner_part(p, from, to);
    if (!part) return std::nullopt;
    return make_solid_handle(std::move(*part));
  }
  const std::vector<std::array<double, 2>> spans = parts_beyond(p, e);
  if (kind == BooleanKind::Cut) {
    std::vector<Shell> shells;
    for (const auto& [from, to] : spans) {
      std::optional<Solid> part = inner_part(p, from, to);
      if (!part) return std::nullopt;
      for (const Shell& shell : part->boundaries()) shells.push_back(shell);
    }
    return make_solid_handle(Solid::new_unchecked(std::move(shells)));
  }
  // Both caps of B and of each part have their vertices at the same angles.
  std::optional<ShapeHandle> united;
  Solid grown = turned_from_touch(*p.outer, p.b.base, k, p.towards, e);
  for (const auto& [from, to] : spans) {
    std::optional<Solid> part = inner_part(p, from, to);
    if (!part) return std::nullopt;
    const Solid turned = turned_from_touch(*part, p.centre, k, p.towards, e);
    KernelResult<ShapeHandle> r = boolean(grown, turned, BooleanKind::Union, false);
    const Solid* x = answered_solid(r);
    if (!x) return std::nullopt;
    grown = *x;
    united = std::move(*r);
  }
  return united;
}

}  // namespace

namespace {

// An edge of the other operand that runs through a point (within e).
struct EdgeThrough {
  geometry::Curve curve;
  Point3 from, to;  // its ends
  Point3 point;     // the point it runs through
};

bool straight(const topology::Edge& edge) {
  return edge.curve_handle().read([](const geometry::Curve& c) {
    return std::holds_alternative<geometry::Line<Point3>>(c.kind);
  });
}

bool inside_box(const Point3& p, const BoundingBox& b) {
  return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
         p.z <= b.max.z;
}

std::vector<Point3> vertex_points(const Solid& s) {
  std::vector<Point3> points;
  for (const Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) points.push_back(edge.front().point());
  return points;
}

// The edges of `other` that run through one of the points, each edge once
// for each. Read cheaply first: a line by its segment; any other edge only
// within twice its chord of its first end (an arc of up to 300° lies
// there) and within the box of its samples grown by a tenth of its
// diagonal (more than a sampled arc bulges past it), where its nearest
// point is looked for.
std::vector<EdgeThrough> edges_through(const Solid& other, const std::vector<Point3>& points,
                                       double e) {
  std::vector<EdgeThrough> found;
  std::unordered_set<topology::EdgeId> seen;
  for (const Shell& shell : other.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          if (!seen.insert(edge.id()).second) continue;
          const Point3 a = edge.vertices().first.point(), b = edge.vertices().second.point();
          const double chord = core::distance(a, b);
          const bool line = straight(edge);
          std::optional<geometry::Curve> curve;
          std::optional<std::optional<BoundingBox>> box;
          for (const Point3& p : points) {
            if (line) {
              const Vector3 d = b - a;
              const double u =
                  std::clamp(core::dot(p - a, d) / std::max(core::dot(d, d), 1e-300), 0.0, 1.0);
              if (!(core::distance(p, a + u * d) <= e)) continue;
            } else {
              if (!(core::distance(p, a) <= 2.0 * chord + e)) continue;
              if (!box) {
                box = edge_samples_box(edge);
                if (*box) {
                  const double grow = 0.1 * (*box)->diagonal() + e;
                  (*box)->min = (*box)->min - Vector3(grow, grow, grow);
                  (*box)->max = (*box)->max + Vector3(grow, grow, grow);
                }
              }
              if (!*box || !inside_box(p, **box)) continue;
            }
            if (!curve)
              curve = edge.curve_handle().read(
                  [](const geometry::Curve& c) { return geometry::clone(c); });
            const std::optional<double> at =
                modeling::nearest_parameter(*curve, p, std::nullopt, 100);
            if (!at) continue;
            const auto [t0, t1] = curve->parameter_range();
            if (core::distance(curve->evaluate(std::clamp(*at, t0, t1)), p) <= e)
              found.push_back({*curve, a, b, p});
          }
        }
  return found;
}

// Whether the circle of t through one of those points (a vertex of its
// caps, or a point of its wall's seam lines) touches the edge there in the
// edge's plane across the axis, tangent to it.
bool touches_cap_circle(const std::vector<EdgeThrough>& edges, const PlainCylinder& t, double e) {
  const Vector3 k = t.wall.axis;
  for (const EdgeThrough& edge : edges) {
    const double ha = core::dot(edge.from - t.base, k), hb = core::dot(edge.to - t.base, k);
    // A cap's own plane, or one the rod passes through between its caps.
    const bool across = std::abs(ha - hb) <= e && ha >= -e && ha <= t.height + e;
    if (!across) continue;
    const Vector3 w = edge.point - t.base;
    const Vector3 along = core::cross(k, w - core::dot(w, k) * k);
    const double l = core::magnitude(along);
    const std::optional<double> at =
        modeling::nearest_parameter(edge.curve, edge.point, std::nullopt, 100);
    if (!at || !(l > e)) continue;
    const auto [t0, t1] = edge.curve.parameter_range();
    const Vector3 d = edge.curve.derivative(std::clamp(*at, t0, t1));
    const double dl = core::magnitude(d);
    if (dl > 0.0 && core::magnitude(core::cross(along, d)) <= kTangentTouchSine * l * dl)
      return true;
  }
  return false;
}

// The points where s's straight edges (a rod's wall seams) pass through
// the planes square to them that hold a curved edge of the other, between
// their ends: where a rod sunk through a face of the other meets that
// face's rim there, its seam runs through the point of touch, not its
// vertices. Each plane once for each straight edge.
std::vector<Point3> seam_crossings(const Solid& s, const Solid& other, double e) {
  std::vector<std::pair<Point3, Point3>> curved;
  for (const Shell& shell : other.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          if (!straight(edge))
            curved.emplace_back(edge.vertices().first.point(), edge.vertices().second.point());
  std::vector<Point3> points;
  if (curved.empty()) return points;
  for (const Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          if (!straight(edge)) continue;
          const Point3 a = edge.vertices().first.point(), b = edge.vertices().second.point();
          const double length = core::distance(a, b);
          if (!(length > 2.0 * e)) continue;
          const Vector3 d = (b - a) / length;
          std::vector<double> heights;
          for (const auto& [p, q] : curved) {
            const double hp = core::dot(p - a, d), hq = core::dot(q - a, d);
            if (!(std::abs(hp - hq) <= e && hp > e && hp < length - e)) continue;
            if (std::none_of(heights.begin(), heights.end(),
                             [&](double g) { return std::abs(g - hp) <= e; }))
              heights.push_back(hp);
          }
          for (const double h : heights) points.push_back(a + h * d);
        }
  return points;
}

}  // namespace

std::optional<Solid> turned_off_tangent_touch(const Solid& s, const Solid& other) {
  if (s.boundaries().size() != 1 || s.boundaries().front().faces.size() > kPlainCylinderFaces)
    return std::nullopt;
  const double size = operands_size(s, other);
  const double e = kCoaxialSurfaceMatch * size;
  // Read from the vertices alone first: most pairs have none on the other.
  std::vector<EdgeThrough> through = edges_through(other, vertex_points(s), e);
  if (through.empty()) {
    // Only a curved rim is looked at there: a straight one touching the
    // wall at its seam lies along the wall, a line of touch no turn takes
    // away.
    through = edges_through(other, seam_crossings(s, other, e), e);
    std::erase_if(through, [](const EdgeThrough& edge) {
      return std::holds_alternative<geometry::Line<Point3>>(edge.curve.kind);
    });
    if (through.empty()) return std::nullopt;
  }
  const std::optional<PlainCylinder> t = cylinder_shape(s, size, e);
  if (!t || !touches_cap_circle(through, *t, e) || !whole_rod(s, *t)) return std::nullopt;
  // Turns of a share of the whole turn that leave the point of touch off
  // its own vertices and off the middles of its arcs (where the arcs are
  // looked at to tell inside from outside) for quarters or halves.
  const Vector3 to = t->base.to_vec();
  for (const double share : {0.1, 0.15, 0.05, 0.2, 0.075}) {
    const double angle = 2.0 * std::numbers::pi * share;
    Solid turned = transform_solid(
        s,
        core::Matrix4::mul(core::Matrix4::from_translation(to),
                           core::Matrix4::mul(core::Matrix4::from_axis_angle(t->wall.axis, angle),
                                              core::Matrix4::from_translation(-1.0 * to))));
    std::vector<Point3> points = vertex_points(turned);
    const std::vector<Point3> seams = seam_crossings(turned, other, e);
    points.insert(points.end(), seams.begin(), seams.end());
    if (!touches_cap_circle(edges_through(other, points, e), *t, e)) return turned;
  }
  return std::nullopt;
}

std::optional<ShapeHandle> touching_cylinders_boolean(const Solid& a, const Solid& b,
                                                      BooleanKind kind,
                                                      const CoaxialBoolean& boolean) {
  // A body of more faces is no rod (read cheaply, ahead of every boolean).
  for (const Solid* s : {&a, &b})
    if (s->boundaries().size() != 1 || s->boundaries().front().faces.size() > kPlainCylinderFaces)
      return std::nullopt;
  const double size = operands_size(a, b);
  const double e = kCoaxialSurfaceMatch * size;
  const std::optional<PlainCylinder> ca = cylinder_shape(a, size, e);
  if (!ca) return std::nullopt;
  const std::optional<PlainCylinder> cb = cylinder_shape(b, size, e);
  if (!cb) return std::nullopt;
  for (const bool a_outer : {true, false}) {
    const std::optional<TouchingPair> p =
        a_outer ? touching_pair(a, *ca, b, *cb, e) : touching_pair(b, *cb, a, *ca, e);
    if (!p || !whole_rod(a, *ca) || !whole_rod(b, *cb)) continue;
    // The outer one cut by the inner keeps a wall of no thickness, unless
    // the inner one only stands on its cap and takes nothing.
    if (kind == BooleanKind::Cut && a_outer) {
      if (std::min(p->hi, p->b.height) - std::max(p->lo, 0.0) > e) return std::nullopt;
      return make_solid_handle(a);
    }
    std::optional<ShapeHandle> r = touching_answer(*p, kind, e, boolean);
    if (!r) return std::nullopt;
    const KernelResult<const Solid*> x = solid_from_shape(*r);
    if (x && exact_volume_fits(a, b, **x, kind)) return r;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter
