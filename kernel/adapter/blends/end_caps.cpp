/*
 * Walks the corner records and gives each vertex the edges that close its blends, choosing by the
 * corner's kind. The numbers p0, p1 and p2 change meaning with the kind: blend and end face for an
 * end cap, common face and two blends at a sharp edge, three blends where three meet. Corner
 * points, corner centres and mitre records must be in the tables beforehand; the new edges end on
 * those same vertices, so neighbouring faces share them by id. Curves come from carrying a blend's
 * section along its direction onto a plane.
 */
#include "kernel/adapter/blends/end_caps.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "kernel/adapter/blends/ball_corner.hpp"
#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/blends/mitre_tests.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

using Status = base::Result<void, BlendError>;
using CurveResult = base::Result<geometry::Curve, BlendError>;

// Shared by the fillet and the quartic mitre, so both refuse with the same text; the tests compare
// it literally.
constexpr const char* kUnequalMitre = "two blends do not meet in a planar mitre (unequal angles)";

// Gives the stored vertex itself and not a new one at the same place, because edges connect by
// vertex id.
const Vertex& point_on(const BlendTables& tables, const Vertex& v, std::uint64_t face) {
  return entry(tables.corner_points, VertexFace{v.id(), face});
}

// The blend's cross-section carried along its direction onto the end plane.
CurveResult end_cap_curve(const BlendContext& context, const EdgeBlend& b, std::uint64_t face) {
  auto plane = planar_face(context.face_planes, face);
  if (!plane.has_value()) return base::Err(std::move(plane).error());
  const auto [o, n] = plane.value();
  if (context.curvature_continuous) {
    const auto projected = project_polygon(section_polygon(b, 0.0), b.direction, o, n);
    // Empty when the blend's direction lies almost in the end plane, since sliding along it would
    // then never reach the plane.
    if (!projected)
      return base::Err(blend_unsupported_failure("a blend runs parallel to the face it ends on"));
    return quartic_section_curve(*projected);
  }
  const Vector3 d = b.direction;
  // Sliding along d leaves the fillet's cylinder unchanged as a set, so the carried section stays
  // on it. Dividing by k = n·d makes the centre land on the plane and makes u and w perpendicular
  // to n. With d = (1,0,0), n = (2,0,−1)/√5 and arc_u = (0,0,1), u becomes size·(0.5,0,1): longer
  // than the radius, so the circle turns into an ellipse.
  const double k = core::dot(n, d);
  const Point3 c = b.centre + d * (core::dot(n, o - b.centre) / k);
  const Vector3 u = context.size * (b.arc_u - d * (core::dot(n, b.arc_u) / k));
  const Vector3 w = context.size * (b.arc_v - d * (core::dot(n, b.arc_v) / k));
  return arc_curve(c, u, w, b.arc_angle);
}

// The fillet mitre of two blends with a common face f: A's section carried
// onto the plane through the meeting of both axes that best joins the two
// corner points.
CurveResult fillet_mitre_curve(const BlendContext& context, const EdgeBlend& a, const EdgeBlend& b,
                               std::uint64_t f, const Point3& va, const Point3& vb) {
  const BlendTolerances tols = blend_tolerances(context.model_size);
  const auto axes = line_meeting_point(a.centre, a.direction, b.centre, b.direction);
  if (!axes) return base::Err(blend_unsupported_failure("parallel blend axes"));
  // Written as a negation so that a NaN gap is refused as well; the same form is used for the
  // tests below.
  if (!(axes->gap <= tols.tol10))
    return base::Err(failed_blend_error("blend axes do not meet at a corner"));
  const Point3 q = axes->midpoint;
  auto plane = planar_face(context.face_planes, f);
  if (!plane.has_value()) return base::Err(std::move(plane).error());
  const Vector3 n = plane.value().second;

  struct Candidate {
    Vector3 u, w;
    double error;
  };
  std::optional<Candidate> best;
  // The edges' directions may run towards the corner or away from it, so either the sum or the
  // difference can be the wanted bisector. For directions (1,0,0) and (0,1,0) with n = (0,0,1),
  // the sum gives the plane x = y and the difference x = −y; the distance to the corner points
  // decides.
  for (const Vector3& c : {a.direction + b.direction, a.direction - b.direction}) {
    // With parallel directions one of the two vectors vanishes and defines no plane.
    if (!(core::magnitude(c) >= kFineParallelSine)) continue;
    const Vector3 m = core::normalize(core::cross(n, c));
    const double k = core::dot(m, a.direction);
    // A plane that runs along A's axis cannot cut its section, and k is a divisor below.
    if (!(std::abs(k) >= kFineParallelSine)) continue;
    const Vector3 u = context.size * (a.arc_u - a.direction * (core::dot(m, a.arc_u) / k));
    const Vector3 w = context.size * (a.arc_v - a.direction * (core::dot(m, a.arc_v) / k));
    // Angle 0 is A's end on face_a and arc_angle its end on face_b, so va and vb must be given in
    // that order.
    const double error = core::magnitude(ellipse_point(q, u, w, 0.0) - va) +
                         core::magnitude(ellipse_point(q, u, w, a.arc_angle) - vb);
    if (!best || error < best->error) best = Candidate{u, w, error};
  }
  if (!best) return base::Err(blend_unsupported_failure("no mitre plane"));
  if (!(best->error <= tols.tol100)) return base::Err(blend_unsupported_failure(kUnequalMitre));
  return arc_curve(q, best->u, best->w, a.arc_angle);
}

CurveResult sharp_edge_mitre_curve(const BlendContext& context, const BlendTables& tables,
                                   const Vertex& v, const VertexCorner& corner, const Vertex& va,
                                   const Vertex& vb) {
  const EdgeBlend& a = at(tables.edge_blends, corner.p1);
  const EdgeBlend& b = at(tables.edge_blends, corner.p2);
  if (context.curvature_continuous) {
    const auto polygon = mitre_polygon(context, a, b, corner.p0, v.point());
    if (!polygon) return base::Err(blend_unsupported_failure(kUnequalMitre));
    // mitre_polygon compares the two carried sections only with each other. Whether the ends of
    // the result, points 0 and 4, also reach the corner points is tested here.
    const double miss = core::magnitude((*polygon)[0] - va.point()) +
                        core::magnitude((*polygon)[4] - vb.point());
    if (!(miss <= blend_tolerances(context.model_size).tol100))
      return base::Err(blend_unsupported_failure(kUnequalMitre));
    return quartic_section_curve(*polygon);
  }
  return fillet_mitre_curve(context, a, b, corner.p0, va.point(), vb.point());
}

Status three_blend_corner(const BlendContext& context, BlendTables& tables, const Vertex& v,
                          const VertexCorner& corner) {
  const std::array<std::uint64_t, 3> ids{corner.p0, corner.p1, corner.p2};
  if (context.chamfer) {
    // Made once before the loops, so the edges from all faces end at one and the same vertex.
    const Vertex apex(entry(tables.corner_centres, v.id()));
    for (std::uint64_t i : ids) {
      const EdgeBlend& x = at(tables.edge_blends, i);
      // Three blends with two faces each make six calls, but neighbouring blends share a face, so
      // each face comes up twice and still ends up with one edge.
      for (std::uint64_t g : {x.face_a, x.face_b})
        apex_edge(tables.apex_edges, tables.corner_points, v, g, apex);
    }
    return {};
  }
  const Point3 ball = entry(tables.corner_centres, v.id());
  const double r = context.size;
  for (std::uint64_t i : ids) {
    const EdgeBlend& x = at(tables.edge_blends, i);
    // The arc uses the ball's centre instead of the blend's own, with the blend's section axes, so
    // it lies both on the ball and on the fillet. The arcs must be stored before ball_corner_face,
    // which takes its boundary from this table.
    put(tables.corner_arcs, BlendVertex{i, v.id()},
        Edge(point_on(tables, v, x.face_a), point_on(tables, v, x.face_b),
             arc_curve(ball, r * x.arc_u, r * x.arc_v, x.arc_angle)));
  }
  auto face = ball_corner_face(r, v, ball, ids, tables.edge_blends, tables.corner_points,
                               tables.corner_arcs);
  if (!face.has_value()) return base::Err(std::move(face).error());
  tables.ball_corner_faces.push_back(std::move(face).value());
  return {};
}

Status close_corner(const BlendContext& context, BlendTables& tables, const Vertex& v,
                    const VertexCorner& corner) {
  switch (corner.kind) {
    case CornerKind::kEndFace: {
      const EdgeBlend& b = at(tables.edge_blends, corner.p0);
      const Vertex& va = point_on(tables, v, b.face_a);
      const Vertex& vb = point_on(tables, v, b.face_b);
      if (context.chamfer) {
        // A straight section is fixed by its two ends, so no plane is needed. The key holds the
        // blend as well as the vertex, as a blend can have a cap at both ends.
        put(tables.end_caps, BlendVertex{corner.p0, v.id()}, line_edge(va, vb));
        return {};
      }
      CurveResult curve = end_cap_curve(context, b, corner.p1);
      if (!curve.has_value()) return base::Err(std::move(curve).error());
      put(tables.end_caps, BlendVertex{corner.p0, v.id()}, Edge(va, vb, std::move(curve).value()));
      return {};
    }
    case CornerKind::kSharpEdge: {
      const EdgeBlend& a = at(tables.edge_blends, corner.p1);
      const Vertex& va = point_on(tables, v, a.face_a);
      const Vertex& vb = point_on(tables, v, a.face_b);
      if (context.chamfer) {
        // Keyed by the vertex alone: both blends share this one edge, which runs from face_a to
        // face_b of the first blend (p1).
        put(tables.mitre_edges, v.id(), line_edge(va, vb));
        return {};
      }
      CurveResult curve = sharp_edge_mitre_curve(context, tables, v, corner, va, vb);
      if (!curve.has_value()) return base::Err(std::move(curve).error());
      put(tables.mitre_edges, v.id(), Edge(va, vb, std::move(curve).value()));
      return {};
    }
    case CornerKind::kThreeBlends:
      return three_blend_corner(context, tables, v, corner);
    case CornerKind::kMitre: {
      const MitreRecord& mitre = entry(tables.mitres, v.id());
      put(tables.mitre_edges, v.id(),
          Edge(mitre.new_vertices[0], mitre.new_vertices[1], geometry::Curve(mitre.section)));
      return {};
    }
    case CornerKind::kPatch:
    case CornerKind::kRunOut:
      return {};  // their edges exist already
  }
  // Every known kind returns above, so only a value outside the enumeration gets here.
  throw base::KernelPanic("unknown corner kind");
}

}  // namespace

base::Result<void, BlendError> build_end_caps(const BlendContext& context, BlendTables& tables) {
  for (const auto& [id, corner] : tables.vertex_corners) {
    Status closed = close_corner(context, tables, corner.vertex, corner);
    // Edges already stored for earlier corners stay in the tables, so after a failure these are
    // only partly filled.
    if (!closed.has_value()) return closed;
  }
  return {};
}

}  // namespace vantorel::kernel::adapter::blend
