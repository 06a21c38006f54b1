/*
 * Decides whether two blends that end at one vertex can be closed by a single planar cut, and
 * records the cut if so. Both rules first intersect the blends' contact lines with the straight
 * unblended edges at the vertex, then compare the two cross-sections in the way the blend type
 * needs: chamfer, curvature-continuous or, failing both, fillet. The tables are written only after
 * the last check, so a refusal or an error leaves them as they were.
 */
#include "kernel/adapter/blends/mitres.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/mitre_tests.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

// A face other than face_a is taken to be face_b without a check, so pass only a face that belongs
// to the blend; the same holds for the two helpers below.
const Point3& contact_on(const EdgeBlend& b, std::uint64_t face) {
  return b.face_a == face ? b.contact_a : b.contact_b;
}
std::uint64_t other_face(const EdgeBlend& b, std::uint64_t face) {
  return b.face_a == face ? b.face_b : b.face_a;
}
// The number doubles as the end of the section: side 0 is where the profile starts, side 1 where
// it ends.
int side_of(const EdgeBlend& b, std::uint64_t face) { return b.face_a == face ? 0 : 1; }

// The midpoint of two lines' meeting when their gap is at most `gap`.
std::optional<Point3> meet_within(const Point3& p1, const Vector3& d1, const Point3& p2,
                                  const Vector3& d2, double gap) {
  const std::optional<LineMeeting> m = line_meeting_point(p1, d1, p2, d2);
  // Written as a negated `<=` so that a NaN gap counts as no meeting.
  if (!m || !(m->gap <= gap)) return std::nullopt;
  return m->midpoint;
}

bool within(const Point3& a, const Point3& b, double d) { return core::magnitude(a - b) <= d; }

// The chord from first to last point, which gives the edge's line only if the edge is straight.
// Its sign depends on the edge's orientation and its length is not 1.
Vector3 edge_vector(const Edge& e) { return e.back().point() - e.front().point(); }

}  // namespace

// For unit fillets along +x and +y at (0, 0, 1), the contact lines on the top meet at (1, 1, 1),
// the other two cross the vertical edge at the origin, and the ball axes meet at (1, 1, 0), so
// every meeting needed below exists.
base::Result<RuleOutcome, BlendError> sharp_edge_rule(const BlendContext& context,
                                                      BlendTables& tables, const Vertex& v,
                                                      std::uint64_t pi, std::uint64_t qi) {
  const EdgeBlend& p = at(tables.edge_blends, pi);
  const EdgeBlend& q = at(tables.edge_blends, qi);
  const BlendTolerances t = blend_tolerances(context.model_size);
  // 1. The shared face.
  std::uint64_t s;
  // P's face_a is tried first, so it wins if the blends have both faces in common.
  if (p.face_a == q.face_a || p.face_a == q.face_b) {
    s = p.face_a;
  } else if (p.face_b == q.face_a || p.face_b == q.face_b) {
    s = p.face_b;
  } else {
    return base::Err(blend_unsupported_failure("two blends meet without a common face"));
  }
  // 2. Every unblended edge at v straight.
  const std::vector<Edge>& at_v = entry(context.vertex_edges, v.id());
  // This must come before the meetings below, which replace the third edge by the line through V
  // along its chord.
  for (const Edge& e : at_v)
    if (!tables.blend_index_of_edge.count(e.id()) && !edge_is_straight(e))
      return base::Err(blend_unsupported_failure("an edge next to a blend corner is not straight"));
  // 3. The contact lines on S meet.
  const Point3 vp = v.point();
  const std::optional<LineMeeting> on_s =
      line_meeting_point(contact_on(p, s), p.direction, contact_on(q, s), q.direction);
  if (!on_s || !(on_s->gap <= t.tol10)) return RuleOutcome::kRefused;
  // 4. The third edge and its line.
  const Edge* third = nullptr;
  for (const Edge& e : at_v)
    if (!tables.blend_index_of_edge.count(e.id())) {
      third = &e;
      break;
    }
  // Reached when every edge at v carries a blend, so there is no sharp edge to end the cut on.
  if (third == nullptr) return RuleOutcome::kRefused;
  const Vector3 third_dir = edge_vector(*third);
  // 5. Both other contact lines cross it at one point.
  const std::uint64_t sp = other_face(p, s), sq = other_face(q, s);
  const std::optional<Point3> hp = meet_within(contact_on(p, sp), p.direction, vp, third_dir, t.tol10);
  const std::optional<Point3> hq = meet_within(contact_on(q, sq), q.direction, vp, third_dir, t.tol10);
  // Each point is already the middle of a small gap between two lines, hence the wider allowance
  // when the two are compared with each other.
  if (!hp || !hq || !within(*hp, *hq, t.tol100)) return RuleOutcome::kRefused;
  bool accepted = false;
  if (context.chamfer) {
    // A chamfer's section is a straight segment, fixed by its two ends, and both ends have just
    // been shown to meet.
    accepted = true;
  } else if (context.curvature_continuous) {
    const std::optional<SectionPolygon> mitre = mitre_polygon(context, p, q, s, vp);
    accepted = mitre && mitre_polygon_ends_ok(side_of(p, s), on_s->midpoint, t.tol, *hp, *hq, *mitre);
  } else {
    // A carried arc's centre lies on its ball axis, so the two arcs can coincide in one plane only
    // if the axes meet.
    const std::optional<Point3> k = meet_within(p.centre, p.direction, q.centre, q.direction, t.tol10);
    if (!k) return RuleOutcome::kRefused;
    const auto plane = planar_face(context.face_planes, s);
    if (!plane.has_value()) return RuleOutcome::kRefused;
    // Sum first, then difference: +x and +y give (1, 1, 0) and (1, −1, 0). For equal directions
    // the difference is the zero vector.
    const Vector3 bisectors[] = {p.direction + q.direction, p.direction - q.direction};
    accepted = planar_mitre_ok(bisectors, plane.value().second, p, q, side_of(p, s), side_of(q, s),
                               context.size, *k, *hp, *hq, t.tol);
  }
  if (!accepted) return RuleOutcome::kRefused;
  put(tables.vertex_corners, v.id(), VertexCorner{v, CornerKind::kSharpEdge, s, pi, qi});
  return RuleOutcome::kAccepted;
}

// Each of P's two faces must lead across its own sharp edge to a face of Q. The two points where
// the blends cross those edges, together with V, fix the cutting plane, and the sections of both
// blends must then agree in it.
RuleOutcome mitre_rule(const BlendContext& context, BlendTables& tables, const Vertex& v,
                       std::uint64_t pi, std::uint64_t qi) {
  const EdgeBlend& p = at(tables.edge_blends, pi);
  const EdgeBlend& q = at(tables.edge_blends, qi);
  const BlendTolerances t = blend_tolerances(context.model_size);
  // 1. Equal convexity, four different faces.
  if (p.convexity != q.convexity) return RuleOutcome::kRefused;
  const std::uint64_t faces[] = {p.face_a, p.face_b, q.face_a, q.face_b};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (faces[i] == faces[j]) return RuleOutcome::kRefused;
  // 2. Exactly two sharp edges, both straight.
  std::vector<const Edge*> sharp;
  for (const Edge& e : entry(context.vertex_edges, v.id()))
    if (!tables.blend_index_of_edge.count(e.id())) sharp.push_back(&e);
  // The count is tested first, so both elements exist when they are read.
  if (sharp.size() != 2 || !edge_is_straight(*sharp[0]) || !edge_is_straight(*sharp[1]))
    return RuleOutcome::kRefused;
  // 3. Where both blends cross each sharp edge.
  const Point3 vp = v.point();
  std::vector<Vertex> made;
  std::vector<std::pair<std::uint64_t, Vertex>> cuts;
  std::optional<std::size_t> used;
  // face_a goes first, so made[0] belongs to the start of P's section and made[1] to its end; step
  // 5 relies on this order.
  for (std::uint64_t k : {p.face_a, p.face_b}) {
    std::optional<std::size_t> which;
    for (std::size_t i = 0; i < 2 && !which; ++i) {
      const std::vector<std::uint64_t>& users = entry(context.edge_faces, sharp[i]->id());
      if (std::find(users.begin(), users.end(), k) != users.end()) which = i;
    }
    // `used` is empty in the first round and so equals no index; in the second round it stops both
    // faces from claiming the same edge.
    if (!which || which == used) return RuleOutcome::kRefused;
    used = which;
    const Edge& edge = *sharp[*which];
    const std::vector<std::uint64_t>& users = entry(context.edge_faces, edge.id());
    if (users.size() != 2) return RuleOutcome::kRefused;
    const std::uint64_t g = users[0] == k ? users[1] : users[0];
    // The face across the edge must be one of Q's, otherwise the two blends are not neighbours
    // there.
    if (g != q.face_a && g != q.face_b) return RuleOutcome::kRefused;
    const Vector3 e = far_vertex_offset(v, vp, edge);
    const std::optional<Point3> hp = meet_within(contact_on(p, k), p.direction, vp, e, t.tol10);
    const std::optional<Point3> hq = meet_within(contact_on(q, g), q.direction, vp, e, t.tol10);
    if (!hp || !hq || !within(*hp, *hq, t.tol100)) return RuleOutcome::kRefused;
    const Point3 m = *hp + (*hq - *hp) * 0.5;
    // The new vertex must lie beyond V on the edge's own side. With e = (0, 0, −4) and m one unit
    // below V, the product is 4 against 4·tol10, which compares the distance 1 with tol10.
    if (!(core::dot(m - vp, e) > t.tol10 * core::magnitude(e))) return RuleOutcome::kRefused;
    const Vertex n(m);
    made.push_back(n);
    // One vertex is entered under both faces beside the edge, so the two share the same corner
    // point; the finished list has four entries.
    cuts.emplace_back(k, n);
    cuts.emplace_back(g, n);
  }
  // 4. The mitre plane.
  const Point3 n0 = made[0].point(), n1 = made[1].point();
  const Vector3 raw = core::cross(n0 - vp, n1 - vp);
  // Compares the sine of the angle between the two offsets with kFineRelative, whatever their
  // lengths. It also keeps the division below away from zero.
  if (!(core::magnitude(raw) > kFineRelative * core::magnitude(n0 - vp) * core::magnitude(n1 - vp)))
    return RuleOutcome::kRefused;
  const Vector3 m = raw / core::magnitude(raw);
  // 5. The section in it.
  std::optional<geometry::Curve> section;
  if (context.chamfer) {
    section = geometry::Curve(geometry::Line<Point3>{n0, n1});
  } else if (context.curvature_continuous) {
    const auto a = project_polygon(section_polygon(p, 0.0), p.direction, vp, m);
    const auto b = project_polygon(section_polygon(q, 0.0), q.direction, vp, m);
    if (!a || !b) return RuleOutcome::kRefused;
    // Q may run either way, since its face_a can lie at either sharp edge. Its ends need no test
    // of their own once it coincides with P's profile.
    if (!polygons_coincide(t.tol, *a, *b, false) && !polygons_coincide(t.tol, *a, *b, true))
      return RuleOutcome::kRefused;
    if (!within((*a)[0], n0, t.tol100) || !within((*a)[4], n1, t.tol100)) return RuleOutcome::kRefused;
    section = quartic_section_curve(*a);
  } else {
    const auto cp = section_arc_on_plane(m, vp, context.size, p);
    const auto cq = section_arc_on_plane(m, vp, context.size, q);
    if (!cp || !cq) return RuleOutcome::kRefused;
    // u and v need not be unit vectors once carried: the quarter arc about (0, 1, 0), carried
    // along +x onto x = y, gets centre (1, 1, 0), u = (0, 0, 1) and v = (−1, −1, 0).
    const auto at_angle = [](const CarriedArc& c, double a) {
      return c.centre + std::cos(a) * c.u + std::sin(a) * c.v;
    };
    const Point3 ps = at_angle(*cp, 0), pe = at_angle(*cp, p.arc_angle);
    const Point3 qs = at_angle(*cq, 0), qe = at_angle(*cq, q.arc_angle);
    if (!within(ps, n0, t.tol100) || !within(pe, n1, t.tol100)) return RuleOutcome::kRefused;
    const bool q_joins = (within(qs, n0, t.tol100) && within(qe, n1, t.tol100)) ||
                         (within(qs, n1, t.tol100) && within(qe, n0, t.tol100));
    if (!q_joins) return RuleOutcome::kRefused;
    // Arcs with common ends can still bulge differently, so the middles are compared too. Half the
    // angle is the middle whichever way Q runs.
    if (!within(at_angle(*cp, p.arc_angle / 2), at_angle(*cq, q.arc_angle / 2), t.tol100))
      return RuleOutcome::kRefused;
    section = arc_curve(cp->centre, cp->u, cp->v, p.arc_angle);
  }
  // 6. Kept for the later stages.
  put(tables.mitres, v.id(),
      MitreRecord{std::move(*section), {made[0], made[1]}, std::move(cuts)});
  // The zeros name no face or blend: a mitre's data is found in `mitres` under the same vertex id.
  put(tables.vertex_corners, v.id(), VertexCorner{v, CornerKind::kMitre, 0, 0, 0});
  return RuleOutcome::kAccepted;
}

}  // namespace vantorel::kernel::adapter::blend
