/*
 * Makes the strip faces one blend at a time from the tables filled by earlier stages. For each
 * blend the boundary is assembled and checked first, because the fillet and quartic surfaces are
 * sized by sampling it. One of three builders then returns a surface together with a probe point
 * on it and the direction the face should look there. oriented_blend_face joins boundary and
 * surface using that pair. Errors pass straight up, so a caller gets either a face for every blend
 * or none.
 */
#include "kernel/adapter/blends/blend_faces.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/blends/oriented_face.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

// What oriented_blend_face needs besides the boundary.
struct StripSurface {
  geometry::Surface surface;
  // A point on the surface near the middle of the strip, where the facing is decided.
  Point3 probe;
  // The side the finished face should look towards at the probe; its sign matters.
  Vector3 direction;
};

// Collects the boundary in walking order: contact edge on face_a from front to back, the back end
// from a to b, the contact edge on face_b reversed, then the front end reversed from b to a. An
// end may consist of several edges.
base::Result<std::vector<Edge>, BlendError> strip_boundary(const BlendContext& context,
                                                           const BlendTables& tables,
                                                           std::uint64_t i) {
  const EdgeBlend& b = tables.edge_blends[i];
  std::vector<Edge> wire{entry(tables.contact_edges, BlendFace{i, b.face_a})};
  auto back = strip_end_edges(tables, context, b, i, 1);
  if (!back.has_value()) return base::Err(std::move(back).error());
  auto front = strip_end_edges(tables, context, b, i, 0);
  if (!front.has_value()) return base::Err(std::move(front).error());
  for (Edge& e : back.value()) wire.push_back(std::move(e));
  wire.push_back(entry(tables.contact_edges, BlendFace{i, b.face_b}).inverse());
  // Both ends are looked up running from face_a to face_b, so the front one has to be walked
  // backwards to return to the start.
  append_inverse_path(wire, front.value());

  // The continuity check covers neighbours in the list; the step from the last edge to the first
  // needs its own test, by vertex id.
  const bool closed = wire.front().front().id() == wire.back().back().id();
  if (!edges_are_continuous(std::span<const Edge>(wire)) || !closed)
    return base::Err(failed_blend_error("internal: blend face boundary is not closed"));
  return wire;
}

// The least and greatest station (point − from)·d over nine samples of every
// boundary edge, widened by 5 % of their distance plus the blend size.
std::pair<double, double> strip_extent(const std::vector<Edge>& wire, const Point3& from,
                                       const Vector3& d, double size) {
  // Starting from infinities lets the first ordinary station set both bounds.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const Edge& e : wire) {
    const geometry::Curve curve = e.curve();
    const auto [t0, t1] = curve.parameter_range();
    for (int k = 0; k <= 8; ++k) {
      const double s = core::dot(curve.evaluate(t0 + k * (t1 - t0) * 0.125) - from, d);
      // A NaN station widens nothing.
      if (s < lo) lo = s;
      if (s > hi) hi = s;
    }
  }
  // For a strip of length 4 and blend size 0.5 the margin is 0.2 + 0.5 = 0.7, so stations 0 to 4
  // become −0.7 to 4.7. The blend size keeps a margin even for a very short strip.
  const double margin = (hi - lo) * 0.05 + size;
  return {lo - margin, hi + margin};
}

// Direction from the arc's centre to the middle of the arc, at half the arc angle between the
// first contact (arc_u) and the second.
Vector3 arc_middle(const EdgeBlend& b) {
  return std::cos(b.arc_angle / 2.0) * b.arc_u + std::sin(b.arc_angle / 2.0) * b.arc_v;
}

base::Result<StripSurface, BlendError> chamfer_surface(const BlendContext& context,
                                                       const EdgeBlend& b) {
  auto plane_a = planar_face(context.face_planes, b.face_a);
  if (!plane_a.has_value()) return base::Err(std::move(plane_a).error());
  auto plane_b = planar_face(context.face_planes, b.face_b);
  if (!plane_b.has_value()) return base::Err(std::move(plane_b).error());
  const Vector3 d = b.direction;
  // Normal to both the chord between the contacts and the edge direction, hence normal to the
  // chamfer plane; its sign is still arbitrary here.
  const Vector3 m = core::normalize(core::cross(b.contact_b - b.contact_a, d));
  const Vector3 sum = plane_a.value().second + plane_b.value().second;
  // The sum of the two face normals points out of the shell at convex and concave edges alike, so
  // no convexity factor is needed, unlike in the two curved cases.
  const Vector3 out = core::dot(m, sum) > 0.0 ? m : -m;
  const double half = core::magnitude(b.back.point() - b.front.point()) / 2.0;
  const Point3 probe = b.contact_a + (b.contact_b - b.contact_a) * 0.5 + d * half;
  return StripSurface{geometry::Plane{b.contact_a, b.contact_a + d, b.contact_b}, probe, out};
}

// Stations here are measured from the front vertex, both for the extent and for the end stations,
// because section_polygon takes them from there.
StripSurface quartic_surface(const BlendContext& context, const BlendTables& tables,
                             const EdgeBlend& b, std::uint64_t i, const std::vector<Edge>& wire) {
  const Point3 front = b.front.point();
  const auto [s0, s1] = strip_extent(wire, front, b.direction, context.size);
  // Five control points across (degree 4) and two along (degree 1), the latter being the sections
  // at the two widened stations.
  geometry::BsplineSurface<Point3> surface(
      geometry::KnotVec::bezier_knots(4), geometry::KnotVec::bezier_knots(1),
      pair_section_polygons(section_polygon(b, s0), section_polygon(b, s1), 0, 5));
  const double sf = end_station_from_front(tables.blend_ends, b, i, 0, front);
  const double sb = end_station_from_front(tables.blend_ends, b, i, 1, front);
  // The probe sits midway between the real ends of the blend, not between the widened ones, at the
  // middle of the section.
  const Point3 probe = quartic_section_curve(section_polygon(b, (sf + sb) / 2.0)).evaluate(0.5);
  return StripSurface{std::move(surface), probe, b.convexity * arc_middle(b)};
}

// Stations here are measured from b.centre on the arc's axis, so the extent, the extrusion and the
// end stations must all use that origin.
StripSurface fillet_surface(const BlendContext& context, const BlendTables& tables,
                            const EdgeBlend& b, std::uint64_t i, const std::vector<Edge>& wire) {
  const double r = context.size;
  const auto [s0, s1] = strip_extent(wire, b.centre, b.direction, r);
  // The arc is built about the origin; the extrusion moves it to the centre line.
  const RationalArc arc =
      rational_arc(Point3(0, 0, 0), r * b.arc_u, r * b.arc_v, 0.0, b.arc_angle);
  geometry::NurbsSurface surface(arc.knots, geometry::KnotVec::bezier_knots(1),
                                 extruded_control_net(arc.points, b.centre, b.direction, s0, s1));
  const double middle = (end_station_from_centre(tables.blend_ends, b, i, 0) +
                         end_station_from_centre(tables.blend_ends, b, i, 1)) /
                        2.0;
  const Point3 probe = b.centre + middle * b.direction + r * arc_middle(b);
  // At a convex edge the face looks away from the axis, at a concave one towards it.
  return StripSurface{std::move(surface), probe, b.convexity * arc_middle(b)};
}

}  // namespace

base::Result<std::vector<Face>, BlendError> build_blend_faces(const BlendContext& context,
                                                              const BlendTables& tables) {
  std::vector<Face> faces;
  faces.reserve(tables.edge_blends.size());
  for (std::uint64_t i = 0; i < tables.edge_blends.size(); ++i) {
    const EdgeBlend& b = tables.edge_blends[i];
    auto wire = strip_boundary(context, tables, i);
    if (!wire.has_value()) return base::Err(std::move(wire).error());
    // The chamfer flag is tested first and wins if curvature_continuous is set as well.
    base::Result<StripSurface, BlendError> strip =
        context.chamfer ? chamfer_surface(context, b)
        : context.curvature_continuous
            ? base::Result<StripSurface, BlendError>(quartic_surface(context, tables, b, i, wire.value()))
            : base::Result<StripSurface, BlendError>(fillet_surface(context, tables, b, i, wire.value()));
    if (!strip.has_value()) return base::Err(std::move(strip).error());
    StripSurface s = std::move(strip).value();
    // The surface builders have finished reading the wire by now, so it can be moved into the
    // face.
    auto face = oriented_blend_face(Wire(std::move(wire).value()), std::move(s.surface), s.probe,
                                    s.direction);
    if (!face.has_value()) return base::Err(std::move(face).error());
    faces.push_back(std::move(face).value());
  }
  return faces;
}

}  // namespace vantorel::kernel::adapter::blend
