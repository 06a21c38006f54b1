#include "kernel/adapter/booleans/flush_planes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/enclosing_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/face_prefilters.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/geometry/control_net.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using topology::Solid;

constexpr double kFlushRounding = 1e-9;
// How near the plane the body must reach for its cap to count as flush:
// further below, the pipeline meets nothing on the plane.
constexpr double kFlushReach = 1e-4;
// Normals this close are one direction.
constexpr double kFlushSameDirection = 1.0 - 1e-12;
constexpr double kFlushAcross = 1e-12;
// Bodies of more plane directions than this (faceted ones) are left to the
// pipeline: each direction scans both operands' vertices.
constexpr std::size_t kFlushDirections = 24;
// Rays the middle of a stretch's room is tested inside the body with.
constexpr std::size_t kMiddleRays = 7;

struct PlaneSpan {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
};

// n · v over the vertices of the solid's faces.
PlaneSpan vertex_span(const Solid& s, const Vector3& n) {
  PlaneSpan span;
  for (const topology::Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          const double d = core::dot(n, edge.front().point().to_vec());
          span.lo = std::min(span.lo, d);
          span.hi = std::max(span.hi, d);
        }
  return span;
}

// A box holding the solid, of its vertices' points and edges' samples.
double size_of(const Solid& s) {
  PlaneSpan x = vertex_span(s, {1, 0, 0}), y = vertex_span(s, {0, 1, 0}),
            z = vertex_span(s, {0, 0, 1});
  const double d = std::hypot(x.hi - x.lo, y.hi - y.lo, z.hi - z.lo);
  return std::isfinite(d) ? d : 0.0;
}

// A placed ball of radius r about the centre: the span of z over its
// image, the centre's image ± r times the length of the third row of the
// linear part.
PlaneSpan placed_ball_span(const Matrix4& m, const Point3& centre, double r) {
  const core::Vector4 c = m * core::Vector4(centre.x, centre.y, centre.z, 1.0);
  const core::Vector4 row = m.row(2);
  const double h = r * std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
  return PlaneSpan{c.z / c.w - h, c.z / c.w + h};
}

// The span of z over the control polygons of the face's boundary curves.
std::optional<PlaneSpan> boundary_span(const topology::Face& face) {
  PlaneSpan span;
  for (const topology::Wire& wire : face.boundaries())
    for (const topology::Edge& edge : wire) {
      const std::optional<geometry::NetBox> net = edge.curve_handle().read(
          [](const topology::Curve& curve) { return geometry::control_net_bounds(curve); });
      if (!net) return std::nullopt;
      span.lo = std::min(span.lo, net->first.z);
      span.hi = std::max(span.hi, net->second.z);
    }
  return span;
}

// A span of z holding the face: a plane face's from its boundary curves'
// control polygons; a ball's or ring's from the whole ball (holding the
// ring); a free-form face's from its control net, or where the net reaches
// further (a round's surface runs on past its face), from the cylinder it
// is when that lies across z, whose span its radius gives about its axis.
std::optional<PlaneSpan> face_span(const topology::Face& face, double size) {
  const std::optional<BoundingBox> box = face_control_box(face);
  const bool plane = face.surface_handle().read(
      [](const topology::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
  if (plane)
    return box ? std::optional<PlaneSpan>(PlaneSpan{box->min.z, box->max.z}) : std::nullopt;
  const std::optional<PlaneSpan> round =
      face.surface_handle().read([](const topology::Surface& s) -> std::optional<PlaneSpan> {
        if (const auto* ball = std::get_if<geometry::SphericalSurface>(&s.kind))
          if (ball->transform.row(3) == core::Vector4(0, 0, 0, 1))
            return placed_ball_span(ball->transform, ball->entity.center,
                                    std::abs(ball->entity.radius));
        if (const auto* ring = std::get_if<geometry::ToroidalSurface>(&s.kind))
          if (ring->transform.row(3) == core::Vector4(0, 0, 0, 1))
            return placed_ball_span(
                ring->transform, ring->entity.center,
                std::abs(ring->entity.large_radius) + std::abs(ring->entity.small_radius));
        return std::nullopt;
      });
  if (round) return round;
  std::optional<PlaneSpan> span;
  if (box) span = PlaneSpan{box->min.z, box->max.z};
  const std::optional<AnalyticForm> form = analytic_face_form(face, size);
  if (form && form->kind == AnalyticFormKind::Cylinder) {
    // Across z the cylinder's own span holds it; along any other direction
    // no normal of the face is ±z, so z takes its extremes on the face's
    // boundary.
    const PlaneSpan own =
        std::abs(form->axis.z) <= kFlushAcross
            ? PlaneSpan{form->origin.z - form->radius, form->origin.z + form->radius}
            : boundary_span(face).value_or(PlaneSpan{});
    if (own.lo <= own.hi)
      span = span ? PlaneSpan{std::max(span->lo, own.lo), std::min(span->hi, own.hi)} : own;
  }
  return span;
}

// A conservative span of n · x over the solid's faces, read as z in the
// solid turned so that n is its third axis. None when a face cannot be
// bounded.
std::optional<PlaneSpan> control_span(const Solid& s, const Vector3& n, double size) {
  const auto span_of = [size](const Solid& turned) -> std::optional<PlaneSpan> {
    PlaneSpan all;
    for (const topology::Shell& shell : turned.boundaries())
      for (const topology::Face& face : shell.faces) {
        const std::optional<PlaneSpan> f = face_span(face, size);
        if (!f) return std::nullopt;
        all.lo = std::min(all.lo, f->lo);
        all.hi = std::max(all.hi, f->hi);
      }
    return all;
  };
  if (n.x == 0.0 && n.y == 0.0 && n.z == 1.0) return span_of(s);
  const Vector3 side = std::abs(n.x) < 0.5 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 u = core::normalize(core::cross(side, n));
  const Vector3 v = core::cross(n, u);
  // Rows u, v, n: x ↦ (u · x, v · x, n · x), a turn.
  const Matrix4 frame =
      Matrix4::from_cols({u.x, v.x, n.x, 0}, {u.y, v.y, n.y, 0}, {u.z, v.z, n.z, 0}, {0, 0, 0, 1});
  const KernelResult<api::ShapeHandle> turned = transform_operation(make_solid_handle(s), frame);
  if (!turned) return std::nullopt;
  const KernelResult<const Solid*> solid = solid_from_shape(*turned);
  if (!solid) return std::nullopt;
  return span_of(**solid);
}

// The distinct outward normals of the solid's plane faces, each with the
// levels of its faces.
struct PlaneDirection {
  Vector3 normal;
  std::vector<double> levels;
};

std::vector<PlaneDirection> plane_directions(const std::vector<FacePlane>& planes) {
  std::vector<PlaneDirection> directions;
  for (const FacePlane& p : planes) {
    if (!p.plane) continue;
    const double level = core::dot(p.normal, p.point.to_vec());
    auto it = std::find_if(directions.begin(), directions.end(), [&](const PlaneDirection& d) {
      return core::dot(d.normal, p.normal) > kFlushSameDirection;
    });
    if (it == directions.end()) {
      if (directions.size() == kFlushDirections) return {};
      directions.push_back({p.normal, {level}});
    } else {
      it->levels.push_back(level);
    }
  }
  return directions;
}

// Whether a plane face of `own` parts it from `other`: `own` under the
// face's plane, `other` over it.
bool parted_by_a_face_of(const Solid& own, const Solid& other, double size, double eps) {
  for (const PlaneDirection& d : plane_directions(face_planes(own.boundaries()))) {
    const double c = *std::max_element(d.levels.begin(), d.levels.end());
    if (vertex_span(own, d.normal).hi > c + eps || vertex_span(other, d.normal).lo < c - eps)
      continue;
    const std::optional<PlaneSpan> mine = control_span(own, d.normal, size);
    if (!mine || mine->hi > c + eps) continue;
    const std::optional<PlaneSpan> theirs = control_span(other, d.normal, size);
    if (theirs && theirs->lo >= c - eps) return true;
  }
  return false;
}

// Whether a plane face of the body lies in the plane n · x = c (within
// `reach`).
bool body_face_in_plane(const Solid& body, const Vector3& n, double c, double reach) {
  for (const FacePlane& p : face_planes(body.boundaries()))
    if (p.plane && std::abs(core::dot(p.normal, n)) > kFlushSameDirection &&
        std::abs(core::dot(n, p.point.to_vec()) - c) <= reach)
      return true;
  return false;
}

// Whether the tool's caps facing n lie within the body's extent across n
// (their edges' samples within the body's conservative spans along two
// directions across n, and along the two others halfway between them). A
// cap that reaches past the body where the body has a face in its plane
// shares only part of that face, as blocks set side by side with a thin
// overlap do: stretching it would turn the sides that meet there into a
// crossing finer than the pipeline can see, and the overlap would be lost.
bool caps_within_body(const Solid& tool, const Solid& body, const Vector3& n, double size,
                      double eps) {
  const Vector3 side = std::abs(n.x) < 0.5 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 u = core::normalize(core::cross(side, n));
  const Vector3 v = core::cross(n, u);
  const Vector3 across[] = {u, v, core::normalize(u + v), core::normalize(u - v)};
  PlaneSpan body_spans[4];
  for (std::size_t k = 0; k < 4; ++k) {
    const std::optional<PlaneSpan> span = control_span(body, across[k], size);
    if (!span) return false;
    body_spans[k] = *span;
  }
  const std::vector<FacePlane> planes = face_planes(tool.boundaries());
  std::size_t index = 0;
  for (const topology::Shell& shell : tool.boundaries())
    for (const topology::Face& face : shell.faces) {
      const FacePlane& p = planes[index++];
      if (!p.plane || core::dot(p.normal, n) <= kFlushSameDirection) continue;
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          for (const Point3& q : sample_edge_points(edge, kBoxEdgeSamples))
            for (std::size_t k = 0; k < 4; ++k) {
              const double d = core::dot(across[k], q.to_vec());
              if (d < body_spans[k].lo - eps || d > body_spans[k].hi + eps) return false;
            }
    }
  return true;
}

// Whether the body keeps out of the room a stretch of the prism adds, the
// prism's section between the levels c and top along n, for n along an
// axis: no face of the body comes into that room's box (the tool's box
// between c and top along n, shrunk by eps; control boxes hold the faces),
// and the box's middle lies outside the body. The body then meets the box
// nowhere inside, so a flat along the prism's side that only touches a
// round of the body there (a flange cut flush with its top, tangent to the
// shaft above it) leaves the cut as it is.
bool clear_of_stretch(const Solid& body, const Solid& tool, const Vector3& n, double c, double top,
                      double eps) {
  int axis = -1;
  for (int k = 0; k < 3; ++k)
    if (std::abs(n[k]) > kFlushSameDirection) axis = k;
  if (axis < 0) return false;
  const std::optional<BoundingBox> tool_box = shells_control_box(tool.boundaries());
  if (!tool_box) return false;
  BoundingBox room = *tool_box;
  room.min[axis] = std::min(n[axis] * c, n[axis] * top);
  room.max[axis] = std::max(n[axis] * c, n[axis] * top);
  for (int k = 0; k < 3; ++k) {
    room.min[k] += eps;
    room.max[k] -= eps;
    if (!(room.min[k] < room.max[k])) return false;
  }
  for (const topology::Shell& shell : body.boundaries())
    for (const topology::Face& face : shell.faces) {
      // A face of a turned surface has no control net: the box it is
      // shown with holds it, extremes inside it included.
      std::optional<BoundingBox> box = face_control_box(face);
      if (!box)
        box = enclosing_box(std::span<const topology::Shell>(std::vector{topology::Shell{{face}}}));
      if (!box) return false;
      bool apart = false;
      for (int k = 0; k < 3; ++k)
        apart = apart || box->max[k] <= room.min[k] || box->min[k] >= room.max[k];
      if (!apart) return false;
    }
  const Point3 middle((room.min.x + room.max.x) / 2, (room.min.y + room.max.y) / 2,
                      (room.min.z + room.max.z) / 2);
  return !point_inside_mesh(mesh_solids_at_model_tolerance(body.boundaries()), middle, kMiddleRays);
}

}  // namespace

bool flush_plane_may_help(const KernelError& error, api::BooleanKind kind) {
  if (kind == api::BooleanKind::Union || error.kind == KernelErrorKind::Cancelled) return false;
  return error.message.rfind("boolean intersect: the result is empty (", 0) != 0;
}

std::optional<KernelResult<api::ShapeHandle>> plane_parted_boolean(const api::ShapeHandle& body,
                                                                   const Solid& a, const Solid& b,
                                                                   api::BooleanKind kind) {
  if (kind == api::BooleanKind::Union || a.boundaries().empty() || b.boundaries().empty())
    return std::nullopt;
  const double size = std::max({size_of(a), size_of(b), 1.0});
  const double eps = kFlushRounding * size;
  if (!parted_by_a_face_of(b, a, size, eps) && !parted_by_a_face_of(a, b, size, eps))
    return std::nullopt;
  if (kind == api::BooleanKind::Cut) return KernelResult<api::ShapeHandle>(body);
  return KernelResult<api::ShapeHandle>(base::Err(
      KernelError::invalid("boolean intersect: the result is empty (the bodies do not overlap)")));
}

std::optional<Solid> tool_past_flush_cap(const Solid& body, const Solid& tool,
                                         api::BooleanKind kind) {
  if (kind == api::BooleanKind::Union || body.boundaries().empty() || tool.boundaries().empty())
    return std::nullopt;
  const std::vector<FacePlane> planes = face_planes(tool.boundaries());
  const double size = std::max({size_of(body), size_of(tool), 1.0});
  const double eps = kFlushRounding * size;
  // The axes of the tool's faces that are not planes, each of which must be
  // a cylinder.
  std::vector<Vector3> axes;
  std::size_t index = 0;
  for (const topology::Shell& shell : tool.boundaries())
    for (const topology::Face& face : shell.faces) {
      if (index < planes.size() && planes[index++].plane) continue;
      const std::optional<AnalyticForm> form = analytic_face_form(face, size);
      if (!form || form->kind != AnalyticFormKind::Cylinder) return std::nullopt;
      axes.push_back(form->axis);
    }
  // A body wholly under a cap is stretched past first; only where none is,
  // one that reaches past a cap but keeps out of the room the stretch adds.
  const std::vector<PlaneDirection> directions = plane_directions(planes);
  for (std::size_t i = 0; i < 2 * directions.size(); ++i) {
    const bool past = i >= directions.size();
    const PlaneDirection& d = directions[i % directions.size()];
    const Vector3 n = d.normal;
    // One level for the caps facing n, one for those facing −n, every other
    // plane face parallel to n and every cylinder along it.
    const double c = d.levels.front();
    if (std::any_of(d.levels.begin(), d.levels.end(),
                    [&](double l) { return std::abs(l - c) > eps; }))
      continue;
    std::optional<double> g;
    bool prism = std::all_of(axes.begin(), axes.end(), [&](const Vector3& a) {
      return std::abs(core::dot(a, n)) > kFlushSameDirection;
    });
    for (const FacePlane& p : planes) {
      if (!prism) break;
      if (!p.plane) continue;
      const double along = core::dot(p.normal, n);
      if (along > kFlushSameDirection || std::abs(along) <= kFlushAcross) continue;
      const double level = -core::dot(p.normal, p.point.to_vec());
      if (along < -kFlushSameDirection && (!g || std::abs(level - *g) <= eps)) {
        g = g.value_or(level);
        continue;
      }
      prism = false;
    }
    if (!prism || !g || !(c - *g > eps)) continue;
    // The body under the cap's plane, reaching it; or reaching past it but
    // keeping out of the room the stretch adds.
    const PlaneSpan vertices = vertex_span(body, n);
    if (vertices.hi < c - kFlushReach * size) continue;
    const std::optional<PlaneSpan> reach = control_span(body, n, size);
    if (!reach) continue;
    if (vertices.hi > c + eps || reach->hi > c + eps) {
      if (!past || !clear_of_stretch(body, tool, n, c, 2 * c - *g, eps)) continue;
    } else if (past) {
      continue;
    } else if (body_face_in_plane(body, n, c, kFlushReach * size) &&
               !caps_within_body(tool, body, n, size, eps)) {
      continue;
    }
    // x ↦ x + (n · x − g) n: the caps facing n move to 2c − g, the rest of
    // the prism runs on along n.
    const Matrix4 stretch = Matrix4::from_cols(
        {1 + n.x * n.x, n.y * n.x, n.z * n.x, 0}, {n.x * n.y, 1 + n.y * n.y, n.z * n.y, 0},
        {n.x * n.z, n.y * n.z, 1 + n.z * n.z, 0}, {-*g * n.x, -*g * n.y, -*g * n.z, 1});
    const KernelResult<api::ShapeHandle> longer =
        transform_operation(make_solid_handle(tool), stretch);
    if (!longer) return std::nullopt;
    const KernelResult<const Solid*> solid = solid_from_shape(*longer);
    if (!solid) return std::nullopt;
    return **solid;
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter
