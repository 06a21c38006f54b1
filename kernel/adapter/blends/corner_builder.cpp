/*
 * Replaces the area around a vertex where blended edges meet by patch faces that close the gap
 * between the edge blends. The edges at the vertex are first ordered into a ring, so that index k
 * ties a face, the edge after it, its direction, setback, end vertices and curves together in the
 * later steps. From the ring come corner points on the faces, then setbacks, boundary vertices and
 * boundary curves, and these curves form one closed loop of sides. The loop is filled with a torus
 * patch or a vertex blend, and each patch becomes an oriented face. Failures come back as error
 * results, so the caller receives either a complete corner or none.
 */
#include "kernel/adapter/blends/corner_builder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/corner_utils.hpp"
#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/blends/oriented_face.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/blends/torus_corner.hpp"
#include "kernel/adapter/blends/vertex_blend.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

constexpr const char* kRingText = "the faces around a blended corner do not form a ring";

BlendError unsupported(const char* text) { return blend_unsupported_failure(text); }

// Edge k separates face k from face k + 1, and the last edge leads back to face 0. Face k is
// therefore bounded at the corner by edges k - 1 and k, which the builder's prev and next rely on.
struct Ring {
  std::vector<std::uint64_t> faces;
  std::vector<Edge> edges;
};

// The edge's two faces when it has exactly two different ones.
const std::vector<std::uint64_t>* two_faces(const BlendContext& context, const Edge& e) {
  // The returned pointer refers into the context's map, so it stays usable only while that entry
  // exists.
  auto it = context.edge_faces.find(e.id());
  if (it == context.edge_faces.end()) return nullptr;
  const std::vector<std::uint64_t>& faces = it->second;
  if (faces.size() != 2 || faces[0] == faces[1]) return nullptr;
  return &faces;
}

bool holds(const std::vector<std::uint64_t>& faces, std::uint64_t f) {
  return std::find(faces.begin(), faces.end(), f) != faces.end();
}

// Orders the edges by stepping across each one to its other face, then looking for the one other
// edge that borders that face. With edges AB, CA and BC it starts on A, crosses AB to B, BC to C
// and CA back to A, giving faces A, B, C and edges AB, BC, CA.
base::Result<Ring, BlendError> walk_ring(const BlendContext& context,
                                         const std::vector<Edge>& edges) {
  constexpr const char* kNotBetweenTwo = "an edge at a blended corner is not between two faces";
  if (edges.empty() || two_faces(context, edges[0]) == nullptr)
    return base::Err(unsupported(kNotBetweenTwo));
  Ring ring;
  Edge e = edges[0];
  const std::uint64_t start = (*two_faces(context, e))[0];
  std::uint64_t f = start;
  while (true) {
    const std::vector<std::uint64_t>* faces = two_faces(context, e);
    if (faces == nullptr) return base::Err(unsupported(kNotBetweenTwo));
    const std::uint64_t other = (*faces)[0] != f ? (*faces)[0] : (*faces)[1];
    ring.faces.push_back(f);
    ring.edges.push_back(e);
    // Ends a walk that circles without coming back to the first face; without this cap the loop
    // could run forever.
    if (ring.faces.size() > edges.size()) return base::Err(unsupported(kRingText));
    if (other == start) break;
    std::optional<Edge> next;
    std::size_t candidates = 0;
    for (const Edge& c : edges) {
      if (c.id() == e.id()) continue;
      const std::vector<std::uint64_t>* cf = two_faces(context, c);
      if (cf == nullptr || !holds(*cf, other)) continue;
      if (candidates++ == 0) next = c;
    }
    // Zero candidates means the ring is open at this face; two or more leave the next step
    // ambiguous.
    if (candidates != 1) return base::Err(unsupported("a face meets a blended corner more than once"));
    e = *next;
    f = other;
  }
  // A walk that closes early has left some edges out, for example when the edges form two separate
  // rings. Two faces cannot enclose a corner here, so three is the minimum.
  if (ring.faces.size() != edges.size() || ring.faces.size() < 3)
    return base::Err(unsupported(kRingText));
  return ring;
}

// A line on a face, given by a point and a direction: where a blend touches the face, or the sharp
// edge itself.
struct Rail {
  Point3 point;
  Vector3 direction;
};

// Gives the line that bounds the given face along edge k. The face must be one of the two the
// blend joins, since any face other than face_a is taken to be face_b. The direction of a blend's
// rail may run towards or away from the corner.
Rail rail_of(const CornerFrame& frame, const std::vector<EdgeBlend>& edge_blends, std::size_t k,
             std::uint64_t face) {
  if (const std::optional<std::uint64_t>& index = frame.blends[k]) {
    const EdgeBlend& b = at(edge_blends, *index);
    return {b.face_a == face ? b.contact_a : b.contact_b, b.direction};
  }
  return {frame.corner, frame.directions[k]};
}

// A start vertex, an end vertex and the curve between them.
struct CurveRecord {
  Vertex start;
  Vertex end;
  geometry::Curve curve;
};

// Joins s to t on a face, meeting the rails tangentially where the geometry allows. Both u_in and
// u_out point away from the corner, so the curve leaves s against u_in and arrives at t along
// u_out.
geometry::Curve face_curve(const Point3& s, const Point3& t, const Point3& q, const Vector3& u_in,
                           const Vector3& u_out, double tol10) {
  // With q on top of an end there is no corner to round, and dividing by that distance below would
  // break down.
  if (core::magnitude(q - s) <= tol10 || core::magnitude(q - t) <= tol10)
    return geometry::Curve(geometry::Line<Point3>{s, t});
  // Both ends must lie further out along their edges than q; otherwise a conic with apex q would
  // leave or arrive in the wrong sense.
  if (core::dot(q - s, u_in) < 0.0 && core::dot(q - t, u_out) < 0.0) {
    // The conic with apex q, tangent to both rails; circular when q is as
    // far from both ends.
    const double c = std::clamp(
        core::dot((s - q) / core::magnitude(s - q), (t - q) / core::magnitude(t - q)), -1.0, 1.0);
    // The middle weight is the sine of half the angle at q. A right angle gives c = 0 and w =
    // sin(45°), about 0.707, which is an exact quarter circle when both legs are equal. The middle
    // point is stored already multiplied by w, as homogeneous coordinates need.
    const double w = std::sin(std::acos(c) / 2.0);
    std::vector<Vector4> points{Vector4(s.x, s.y, s.z, 1.0), Vector4(q.x * w, q.y * w, q.z * w, w),
                                Vector4(t.x, t.y, t.z, 1.0)};
    return geometry::Curve(geometry::NurbsCurve<Vector4>(
        geometry::BsplineCurve<Vector4>(geometry::KnotVec::bezier_knots(2), std::move(points))));
  }
  // Cubic fallback with handles a third of the chord long: a chord of 3 puts the inner control
  // points 1 away from s and t. The end tangents follow the rails even though q lies on the wrong
  // side.
  const double length = core::magnitude(t - s);
  return geometry::Curve(geometry::BsplineCurve<Point3>(
      geometry::KnotVec::bezier_knots(3),
      {s, s - u_in * (length / 3.0), t - u_out * (length / 3.0), t}));
}

// Picks a point in the middle of a spline surface's parameter range, or the fallback for other
// kinds of surface.
Point3 probe_point(const geometry::Surface& surface, const Point3& fallback) {
  const auto* spline = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind);
  if (spline == nullptr) return fallback;
  auto middle = [](const geometry::KnotVec& knots, std::size_t p) {
    // The valid range runs from knot p to knot len - p - 1. For degree 3 and knots 0,0,0,0,1,1,1,1
    // these are knots 3 and 4, so the middle is 0.5.
    return (knots[p] + knots[knots.len() - p - 1]) / 2.0;
  };
  return spline->evaluate(middle(spline->u_knot_vec(), spline->u_degree()),
                          middle(spline->v_knot_vec(), spline->v_degree()));
}

}  // namespace

base::Result<BlendCorner, BlendError> build_blend_corner(
    const BlendContext& context, const Vertex& v, const std::vector<EdgeBlend>& edge_blends,
    const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge) {
  const Point3 c = v.point();
  const BlendTolerances tolerances = blend_tolerances(context.model_size);
  const double tol = tolerances.tol;
  const std::vector<Edge>& edges_at_v = entry(context.vertex_edges, v.id());

  for (const Edge& e : edges_at_v)
    if (!edge_is_straight(e)) return base::Err(unsupported("an edge at a blended corner is not straight"));

  auto walked = walk_ring(context, edges_at_v);
  if (!walked.has_value()) return base::Err(std::move(walked).error());
  Ring ring = std::move(walked).value();
  const std::size_t n = ring.faces.size();
  auto prev = [n](std::size_t k) { return (k + n - 1) % n; };
  auto next = [n](std::size_t k) { return (k + 1) % n; };

  for (std::uint64_t f : ring.faces) {
    auto plane = planar_face(context.face_planes, f);
    if (!plane.has_value()) return base::Err(std::move(plane).error());
  }

  CornerFrame frame;
  frame.corner = c;
  for (const Edge& e : ring.edges) {
    auto it = blend_index_of_edge.find(e.id());
    frame.blends.push_back(it == blend_index_of_edge.end() ? std::nullopt
                                                           : std::optional(it->second));
  }
  // Edges k - 1 and k bound face k, so this demands a blend on at least one of them.
  for (std::size_t k = 0; k < n; ++k)
    if (!frame.blends[k] && !frame.blends[prev(k)])
      return base::Err(unsupported("a face at the corner has no blended edge there"));

  // Unit directions pointing away from the corner, whichever way the edge itself runs. Setbacks
  // and tangents below depend on this sense.
  for (const Edge& e : ring.edges) {
    const Vertex& far = e.front().id() == v.id() ? e.back() : e.front();
    frame.directions.push_back(core::normalize(far.point() - c));
  }

  // Corner points Q_k on the faces.
  std::vector<Point3> q(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Q_k is where the two rails on face k cross. If one of the edges is sharp, its rail is the
    // edge itself and Q_k lies on it.
    const Rail in = rail_of(frame, edge_blends, prev(k), ring.faces[k]);
    const Rail out = rail_of(frame, edge_blends, k, ring.faces[k]);
    const std::optional<LineMeeting> meeting =
        line_meeting_point(in.point, in.direction, out.point, out.direction);
    if (!meeting) return base::Err(unsupported("parallel edges at a blended corner"));
    // Written as a negated comparison so that a NaN gap is refused as well.
    if (!(meeting->gap <= tolerances.tol100))
      return base::Err(failed_blend_error("blend lines do not meet on a face at the corner"));
    q[k] = meeting->midpoint;
  }

  // The setback is how far along edge k its blend stops, taken as the larger reach of the corner
  // points on its two faces. Reaches of 2 and 3 give 3, so the cut passes neither corner point too
  // early.
  for (std::size_t k = 0; k < n; ++k) {
    const double near = core::dot(q[k] - c, frame.directions[k]);
    const double far = core::dot(q[next(k)] - c, frame.directions[k]);
    const double d = near < far ? far : near;  // a NaN second distance keeps the first
    if (d <= tolerances.tol10) return base::Err(unsupported("degenerate blended corner"));
    frame.setbacks.push_back(d);
  }

  BlendCorner corner;
  // One pool serves all corner points, so ends that coincide can share a vertex; the id comparison
  // below depends on that.
  std::vector<Vertex> pool;
  for (std::size_t k = 0; k < n; ++k) {
    // The near vertex of edge k is on face k, the far vertex on face k + 1.
    const Point3 p = rail_plane_point(frame, edge_blends, k, ring.faces[k]);
    const Point3 p_far = rail_plane_point(frame, edge_blends, k, ring.faces[next(k)]);
    corner.near_vertices.push_back(pooled_vertex(pool, tol, p));
    corner.far_vertices.push_back(pooled_vertex(pool, tol, p_far));
  }

  std::vector<std::optional<CurveRecord>> face_records(n), section_records(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Vertex& s = corner.far_vertices[prev(k)];
    const Vertex& t = corner.near_vertices[k];
    // The two ends are one vertex, so this face contributes no side to the hole.
    if (s.id() == t.id()) continue;
    face_records[k] = CurveRecord{s, t,
                                  face_curve(s.point(), t.point(), q[k], frame.directions[prev(k)],
                                             frame.directions[k], tolerances.tol10)};
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!frame.blends[k]) continue;
    const EdgeBlend& b = at(edge_blends, *frame.blends[k]);
    const Vector3& u = frame.directions[k];
    // The section curve runs from the blend's face_a to its face_b, which may be against the ring
    // order, so the ends are matched by face id.
    const Vertex& va = b.face_a == ring.faces[k] ? corner.near_vertices[k] : corner.far_vertices[k];
    const Vertex& vb = b.face_b == ring.faces[k] ? corner.near_vertices[k] : corner.far_vertices[k];
    const double d = frame.setbacks[k];
    std::optional<geometry::Curve> curve;
    if (context.chamfer) {
      curve = geometry::Curve(geometry::Line<Point3>{va.point(), vb.point()});
    } else if (context.curvature_continuous) {
      const double station = (d - core::dot(b.front.point() - c, u)) / core::dot(u, b.direction);
      curve = quartic_section_curve(section_polygon(b, station));
    } else {
      // Finds how far to move along the blend's own direction until the distance along u reaches
      // d. If that direction is -u and the centre lies at 1 with d = 3, the station is -2, which
      // moves the centre 2 outwards.
      const double station = (d - core::dot(b.centre - c, u)) / core::dot(u, b.direction);
      curve = arc_curve(b.centre + station * b.direction, context.size * b.arc_u,
                        context.size * b.arc_v, b.arc_angle);
    }
    section_records[k] = CurveRecord{va, vb, std::move(*curve)};
  }

  const auto count = [](const std::vector<std::optional<CurveRecord>>& records) {
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                  [](const auto& r) { return r.has_value(); }));
  };
  // All records must exist before any edge is built, because the split choice depends on the total
  // and applies to every side alike.
  const std::size_t sides_count = count(face_records) + count(section_records);
  if (sides_count <= 2) return base::Err(unsupported("degenerate blended corner"));
  const bool split = sides_count != 4;

  corner.face_edges.resize(n);
  corner.section_edges.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (const auto& r = face_records[k]) corner.face_edges[k] = edges_over_curve(split, r->start, r->end, r->curve);
    if (const auto& r = section_records[k])
      corner.section_edges[k] = edges_over_curve(split, r->start, r->end, r->curve);
  }

  std::vector<HoleSide> sides;
  std::vector<Vector3> normals;
  // Sides are appended head to tail: the face curve goes from far vertex k - 1 to near vertex k,
  // then the section from near vertex k to far vertex k. Each side pushes one normal at the same
  // position.
  for (std::size_t k = 0; k < n; ++k) {
    if (!corner.face_edges[k].empty()) {
      auto plane = planar_face(context.face_planes, ring.faces[k]);
      if (!plane.has_value()) return base::Err(std::move(plane).error());
      const Vector3 nf = plane.value().second;
      const std::optional<Edge> along = find_edge_by_curve(at(context.faces, ring.faces[k]),
                                                           ring.edges[prev(k)]);
      // Tells whether the face's own boundary runs into the corner along edge k - 1. That fixes
      // the sign of the normal in the side's cross rule; an edge that is not found counts as not
      // ending here.
      const bool ends_at_v = along && along->back().id() == v.id();
      sides.push_back(HoleSide{CrossRule{CrossRuleKind::kNormal, ends_at_v ? nf : -nf},
                               corner.face_edges[k]});
      normals.push_back(nf);
    }
    if (const auto& section = corner.section_edges[k]) {
      const EdgeBlend& b = at(edge_blends, *frame.blends[k]);
      // Only this copy is turned into ring order; the run stored in the corner keeps its direction
      // from face_a to face_b.
      std::vector<Edge> run = section->front().front().id() == corner.near_vertices[k].id()
                                  ? *section
                                  : reversed_edge_run(*section);
      sides.push_back(HoleSide{CrossRule{CrossRuleKind::kFixed, -frame.directions[k]}, std::move(run)});
      if (context.chamfer) {
        auto pa = planar_face(context.face_planes, b.face_a);
        if (!pa.has_value()) return base::Err(std::move(pa).error());
        auto pb = planar_face(context.face_planes, b.face_b);
        if (!pb.has_value()) return base::Err(std::move(pb).error());
        Vector3 m = core::normalize(core::cross(b.contact_b - b.contact_a, b.direction));
        // The cross product may point either way, so it is flipped to agree with the sum of the
        // two face normals.
        if (!(core::dot(pa.value().second + pb.value().second, m) > 0.0)) m = -m;
        normals.push_back(m);
      } else {
        // Takes the direction to the middle of the arc, scaled by the convexity. For a 90° arc
        // that is about 0.707 of arc_u plus 0.707 of arc_v.
        const double half = b.arc_angle / 2.0;
        normals.push_back(b.convexity * (std::cos(half) * b.arc_u + std::sin(half) * b.arc_v));
      }
    }
  }

  // Where two rounds run round the end of a round of the other convexity,
  // the ball sweeps a torus: that exact patch in place of the vertex blend.
  std::optional<TorusCorner> torus = torus_corner(context, frame, edge_blends, sides);
  base::Result<std::vector<CornerPatch>, std::string> patches = std::vector<CornerPatch>{};
  if (torus) {
    std::vector<Edge> around;
    for (const HoleSide& side : sides)
      around.insert(around.end(), side.edges.begin(), side.edges.end());
    patches.value().push_back(CornerPatch{std::move(around), torus->surface});
  } else {
    patches = build_vertex_blend(sides, normals);
  }
  if (!patches.has_value()) return base::Err(failed_blend_error(std::move(patches).error()));
  // The summed side normals give the reference direction for orienting vertex blend patches; a
  // torus brings its own.
  Vector3 axis(0.0, 0.0, 0.0);
  for (const Vector3& nv : normals) axis += nv;
  for (CornerPatch& patch : patches.value()) {
    Wire wire(patch.edges);
    // Compares the first edge's start with the last edge's end by vertex id, so merely coincident
    // points do not count as closed.
    const bool closed = wire.empty() || wire.at(0).front().id() == wire.at(wire.size() - 1).back().id();
    if (!edges_are_continuous(std::span<const Edge>(patch.edges)) || !closed)
      return base::Err(failed_blend_error("internal: corner patch is not closed"));
    // Must be computed before the next statement moves the surface out of the patch.
    const Point3 probe = torus ? torus->probe : probe_point(patch.surface, c);
    auto face = oriented_blend_face(std::move(wire), std::move(patch.surface), probe,
                                    torus ? torus->outward : axis);
    if (!face.has_value()) return base::Err(std::move(face).error());
    corner.patch_faces.push_back(std::move(face).value());
  }

  // The ring and blend indices are moved out only now, as the steps above still read them.
  corner.faces = std::move(ring.faces);
  corner.edges = std::move(ring.edges);
  corner.blend_of_edge = std::move(frame.blends);
  return corner;
}

}  // namespace vantorel::kernel::adapter::blend
