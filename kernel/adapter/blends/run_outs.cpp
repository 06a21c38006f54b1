/*
 * Decides whether a fillet can end at a vertex by running on into the two faces beyond it, and
 * computes the bounding curves if it can. Topology is checked first, then geometry, each step
 * relying on the faces, planes and points found before it. The distance at which the fillet
 * cylinder crosses the end edge then selects two curves meeting on that edge or three curves that
 * pass over a further face. Tables are written after the last refusal of either branch, so a
 * refused vertex leaves them as they were.
 */
#include "kernel/adapter/blends/run_outs.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/mitre_tests.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

bool holds(const std::vector<std::uint64_t>& faces, std::uint64_t f) {
  return std::find(faces.begin(), faces.end(), f) != faces.end();
}

// v must be an end of e: if the front is not v, the front is returned without checking the back.
const Vertex& far_end(const Edge& e, const Vertex& v) {
  return e.front().id() == v.id() ? e.back() : e.front();
}

}  // namespace

RuleOutcome run_out_rule(const BlendContext& context, BlendTables& tables, const Vertex& v,
                         std::uint64_t pi) {
  const EdgeBlend& p = at(tables.edge_blends, pi);
  const BlendTolerances t = blend_tolerances(context.model_size);
  const auto blended = [&](const Edge& e) { return tables.blend_index_of_edge.count(e.id()) != 0; };
  const Point3 vp = v.point();
  // 1–2. Straight edges, three of them unblended.
  const std::vector<Edge>& at_v = entry(context.vertex_edges, v.id());
  std::vector<const Edge*> free_edges;
  for (const Edge& e : at_v) {
    // The points and offsets below treat each edge as a segment, so one curved edge at v, blended
    // or not, refuses the vertex.
    if (!edge_is_straight(e)) return RuleOutcome::kRefused;
    if (!blended(e)) free_edges.push_back(&e);
  }
  if (free_edges.size() != 3) return RuleOutcome::kRefused;
  // 3–4. The side edges and the end faces beyond them.
  const Edge* side[2] = {nullptr, nullptr};
  std::uint64_t end_face[2] = {0, 0};
  const std::uint64_t blend_faces[2] = {p.face_a, p.face_b};
  // For each face of the blend, takes the first unblended edge at v that lies on it, then steps
  // across that edge to the face on its other side. With blend face 2 and users {2, 4}, the end
  // face is 4.
  for (int k = 0; k < 2; ++k) {
    for (const Edge* e : free_edges)
      if (holds(entry(context.edge_faces, e->id()), blend_faces[k])) {
        side[k] = e;
        break;
      }
    if (side[k] == nullptr) return RuleOutcome::kRefused;
    const std::vector<std::uint64_t>& users = entry(context.edge_faces, side[k]->id());
    // With exactly two users, the one that is not the blend face is the end face; an open or
    // non-manifold edge would leave that choice undefined.
    if (users.size() != 2) return RuleOutcome::kRefused;
    end_face[k] = users[0] == blend_faces[k] ? users[1] : users[0];
  }
  if (end_face[0] == end_face[1]) return RuleOutcome::kRefused;
  // This also rejects one edge serving as both sides: it would lie on face_a and face_b, making
  // each the other's end face.
  for (std::uint64_t x : end_face)
    if (x == p.face_a || x == p.face_b) return RuleOutcome::kRefused;
  // 5. The end edge between the end faces.
  const Edge* end_edge = nullptr;
  // Neither side edge can match here, since each lies on one blend face and one end face, so a
  // match is the third free edge.
  for (const Edge* e : free_edges) {
    const std::vector<std::uint64_t>& users = entry(context.edge_faces, e->id());
    if (holds(users, end_face[0]) && holds(users, end_face[1])) {
      end_edge = e;
      break;
    }
  }
  if (end_edge == nullptr) return RuleOutcome::kRefused;
  // 6–7. Where the contact lines pierce the end faces, on the side edges.
  Point3 origin[2];
  Vector3 normal[2];
  Vector3 side_vector[2];
  Point3 r_point[2];
  const Point3 contact[2] = {p.contact_a, p.contact_b};
  const Vector3& d = p.direction;
  // Both end faces must be planar, because the points below come from intersecting a line with a
  // plane.
  for (int k = 0; k < 2; ++k) {
    const auto plane = planar_face(context.face_planes, end_face[k]);
    if (!plane.has_value()) return RuleOutcome::kRefused;
    std::tie(origin[k], normal[k]) = plane.value();
  }
  for (int k = 0; k < 2; ++k) {
    const double nd = core::dot(normal[k], d);
    // A contact line nearly parallel to the end face has no stable crossing, and nd is divided by
    // next. The negated comparison also refuses a NaN, as do the similar tests below.
    if (!(std::abs(nd) >= kParallelSine)) return RuleOutcome::kRefused;
    // Slides the contact point along d until it lies in the plane. For contact (1, 0, 2), d = (1,
    // 0, 0) and the plane x = 4, nd is 1 and the step is 3, giving (4, 0, 2).
    const Point3 h = contact[k] + (core::dot(origin[k] - contact[k], normal[k]) / nd) * d;
    const Vector3 s = far_vertex_offset(v, vp, *side[k]);
    // The fraction of s at which h projects onto the side edge: with s of length 3 and h 0.5 along
    // it, 0.5 · 3 / 9 = 1/6. It must fall inside the edge, or there would be no side edge left to
    // shorten to h.
    const double sigma = core::dot(h - vp, s) / core::dot(s, s);
    if (!(sigma > kInsideSegmentLow && sigma < kInsideSegmentHigh)) return RuleOutcome::kRefused;
    // The projection alone would accept a point beside the edge, so h must also lie on the edge
    // within tolerance.
    if (!(core::magnitude(h - (vp + sigma * s)) <= t.tol10)) return RuleOutcome::kRefused;
    side_vector[k] = s;
    r_point[k] = h;
  }
  // 8. Where the fillet cylinder crosses the end edge.
  const Vertex& w = far_end(*end_edge, v);
  const Point3 wp = w.point();
  const Vector3 e = wp - vp;
  const double length = core::magnitude(e);
  const Vector3 u = e / length;
  const std::optional<double> r = ball_cylinder_hit(p, vp, u, context.size, t.tol);
  if (!r) return RuleOutcome::kRefused;
  // 9. The side vertices.
  const Vertex r0(r_point[0]), r1(r_point[1]);
  // The index selects one of the two end faces' planes; the angles bound the part of the fillet's
  // arc that the curve covers.
  const auto arc = [&](std::size_t face_plane, double a0, double a1, const Point3& from,
                       const Point3& to, const Point3& corner, const Vector3& b, const Vector3& c) {
    return run_out_arc(p, context.size, t.tol, origin[face_plane], normal[face_plane], a0, a1, from,
                       to, corner, b, c);
  };
  // The crossing must lie before the far vertex by more than tol10. With length 2, a crossing at
  // 0.5 gives two curves, while one at 2.3, or within tol10 of 2, goes to the other branch.
  if (length - t.tol10 > *r) {
    // 10. Variant 2: the run-out curves meet on the end edge.
    const Point3 ep = vp + *r * u;
    const double theta = angle_about_blend(p, ep);
    // The split angle must leave a real span on both sides, as the two curves cover 0 to theta and
    // theta to arc_angle.
    if (!(theta > kSmallestAngle && theta < p.arc_angle - kSmallestAngle))
      return RuleOutcome::kRefused;
    std::optional<geometry::Curve> c0 = arc(0, 0.0, theta, r_point[0], ep, vp, side_vector[0], e);
    std::optional<geometry::Curve> c1 = arc(1, theta, p.arc_angle, ep, r_point[1], vp, side_vector[1], e);
    if (!c0 || !c1) return RuleOutcome::kRefused;
    const Vertex end_vertex(ep);
    RunOutRecord record{2,
                        {FaceEdge{end_face[0], v.id(), Edge(r0, end_vertex, std::move(*c0))},
                         FaceEdge{end_face[1], v.id(), Edge(end_vertex, r1, std::move(*c1))}},
                        2,
                        {},
                        {r0, r1},
                        end_vertex,
                        end_edge->id()};
    put(tables.run_outs, v.id(), std::move(record));
  } else {
    // 11. Variant 3: over the face beyond the end edge's far vertex.
    const std::vector<Edge>& at_w = entry(context.vertex_edges, w.id());
    // Besides the end edge, w must have exactly one further edge for each end face.
    if (at_w.size() != 3) return RuleOutcome::kRefused;
    for (const Edge& x : at_w)
      if (!edge_is_straight(x) || blended(x)) return RuleOutcome::kRefused;
    std::vector<Edge> far_edges;
    std::optional<std::uint64_t> z;
    for (int k = 0; k < 2; ++k) {
      const Edge* f = nullptr;
      for (const Edge& x : at_w)
        if (x.id() != end_edge->id() && holds(entry(context.edge_faces, x.id()), end_face[k])) {
          f = &x;
          break;
        }
      if (f == nullptr) return RuleOutcome::kRefused;
      const std::vector<std::uint64_t>& users = entry(context.edge_faces, f->id());
      if (users.size() != 2) return RuleOutcome::kRefused;
      const std::uint64_t other = users[0] == end_face[k] ? users[1] : users[0];
      // Both far edges must border the same face z. This also refuses one edge lying on both end
      // faces, since its other face would differ between the two passes.
      if (z && *z != other) return RuleOutcome::kRefused;
      z = other;
      // The run-out puts a new point on this edge, so no blend may touch the edge's other end.
      for (const Edge& y : entry(context.vertex_edges, far_end(*f, w).id()))
        if (blended(y)) return RuleOutcome::kRefused;
      far_edges.push_back(*f);
    }
    // z has to be a fifth face; otherwise two of the curves would land on a face already involved
    // at v.
    if (*z == p.face_a || *z == p.face_b || *z == end_face[0] || *z == end_face[1])
      return RuleOutcome::kRefused;
    const auto z_plane = planar_face(context.face_planes, *z);
    if (!z_plane.has_value()) return RuleOutcome::kRefused;
    Point3 s_point[2];
    Vector3 f_vector[2];
    for (int k = 0; k < 2; ++k) {
      const Vector3 f = far_end(far_edges[k], w).point() - wp;
      const double l = core::magnitude(f);
      const std::optional<double> rk = ball_cylinder_hit(p, wp, f / l, context.size, t.tol);
      // The fillet must cross each far edge before its far vertex; a crossing beyond it would need
      // yet another face.
      if (!rk || !(*rk < l - t.tol10)) return RuleOutcome::kRefused;
      // f is not a unit vector, so the distance is scaled by its length: a hit at 1 on an edge of
      // length 4 takes a quarter of f.
      s_point[k] = wp + (*rk / l) * f;
      f_vector[k] = f;
    }
    const double theta0 = angle_about_blend(p, s_point[0]);
    const double theta1 = angle_about_blend(p, s_point[1]);
    // The angles must rise strictly from 0 through theta0 and theta1 to arc_angle. With an arc
    // angle of 1.5, the pair 0.5 and 1.0 passes, while 1.0 and 0.5 would make the middle curve run
    // backwards.
    if (!(theta0 > kSmallestAngle && theta1 - kSmallestAngle > theta0 &&
          p.arc_angle - kSmallestAngle > theta1))
      return RuleOutcome::kRefused;
    std::optional<geometry::Curve> c0 = arc(0, 0.0, theta0, r_point[0], s_point[0], vp, side_vector[0], e);
    // Calls run_out_arc directly because the helper above knows only the two end planes, and this
    // curve lies in the plane of z with its corner at w.
    std::optional<geometry::Curve> c1 =
        run_out_arc(p, context.size, t.tol, z_plane.value().first, z_plane.value().second, theta0,
                    theta1, s_point[0], s_point[1], wp, f_vector[0], f_vector[1]);
    std::optional<geometry::Curve> c2 =
        arc(1, theta1, p.arc_angle, s_point[1], r_point[1], vp, side_vector[1], e);
    if (!c0 || !c1 || !c2) return RuleOutcome::kRefused;
    const Vertex s0(s_point[0]), s1(s_point[1]);
    const Vertex news[] = {s0, s1};
    // The three edges chain r0, s0, s1, r1 through shared vertices. The middle one is filed under
    // w, where z meets the old corner, and no vertex on the end edge is recorded.
    RunOutRecord record{3,
                        {FaceEdge{end_face[0], v.id(), Edge(r0, s0, std::move(*c0))},
                         FaceEdge{*z, w.id(), Edge(s0, s1, std::move(*c1))},
                         FaceEdge{end_face[1], v.id(), Edge(s1, r1, std::move(*c2))}},
                        3,
                        shortened_far_edges(far_edges, news, 0, 2, w),
                        {r0, r1},
                        std::nullopt,
                        end_edge->id()};
    put(tables.run_outs, v.id(), std::move(record));
  }
  // 12. The corner record.
  put(tables.vertex_corners, v.id(), VertexCorner{v, CornerKind::kRunOut, 0, 0, 0});
  return RuleOutcome::kAccepted;
}

}  // namespace vantorel::kernel::adapter::blend
