/*
 * Works out where the contact lines of blends end at each corner and joins those ends into contact
 * edges. place_corner_points dispatches on the corner's kind to fill corner_points, then looks up
 * both ends of every blend on both of its faces, and finally builds one straight edge per blend
 * and face. The blends, corners, mitres, run-outs and corner patches in the tables are read here,
 * so they must be filled beforehand. The first failure ends the work and leaves the entries
 * written so far in the tables.
 */
#include "kernel/adapter/blends/corner_points.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/edge_chains.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

using Status = base::Result<void, BlendError>;

// A blend's contact line on one of its faces.
struct ContactLine {
  Point3 point;
  Vector3 direction;
};

// The face must be one of the blend's two: whatever is not face_a gets contact_b. The point only
// fixes the line and is not one of its ends.
ContactLine contact_line_on(const EdgeBlend& blend, std::uint64_t face) {
  return {blend.face_a == face ? blend.contact_a : blend.contact_b, blend.direction};
}

std::uint64_t other_face(const EdgeBlend& blend, std::uint64_t face) {
  return blend.face_a == face ? blend.face_b : blend.face_a;
}

// unsupported reports a configuration that is not handled, such as parallel lines; failed reports
// lines that miss each other, a size too large or inconsistent tables.
Status unsupported(const char* message) { return base::Err(blend_unsupported_failure(message)); }
Status failed(const char* message) { return base::Err(failed_blend_error(message)); }

// Both contact lines cut by the end face's plane.
Status end_face_points(const BlendContext& context, BlendTables& tables, const Vertex& v,
                       const VertexCorner& corner) {
  // For this kind p0 is a blend index and p1 the id of the face the blend ends on.
  const EdgeBlend& b = at(tables.edge_blends, corner.p0);
  auto plane = planar_face(context.face_planes, corner.p1);
  if (!plane.has_value()) return base::Err(std::move(plane).error());
  const auto [o, n] = plane.value();
  const Vector3 d = b.direction;
  const double k = core::dot(n, d);
  // t below divides by k, which goes to zero as the blend direction turns parallel to the face.
  // The negated test also refuses a NaN.
  if (!(std::abs(k) >= kParallelSine))
    return unsupported("a blend runs parallel to the face it ends on");
  for (const auto& [q, face] : {std::pair{b.contact_a, b.face_a}, std::pair{b.contact_b, b.face_b}}) {
    // Solves n · (q + t d - o) = 0. With o at the origin, n = d = (1, 0, 0) and q = (3, 1, 0), t
    // is -3 and the vertex lands on (0, 1, 0).
    const double t = core::dot(n, o - q) / k;
    put(tables.corner_points, VertexFace{v.id(), face}, Vertex(q + t * d));
  }
  return {};
}

// Two blends with a common face f whose third edge at v stays sharp.
Status sharp_edge_points(const BlendContext& context, BlendTables& tables, const Vertex& v,
                         const VertexCorner& corner) {
  const BlendTolerances tols = blend_tolerances(context.model_size);
  // Here p0 is the id of the shared face, while p1 and p2 are blend indices.
  const std::uint64_t f = corner.p0;
  const EdgeBlend& a = at(tables.edge_blends, corner.p1);
  const EdgeBlend& b = at(tables.edge_blends, corner.p2);
  const ContactLine la = contact_line_on(a, f), lb = contact_line_on(b, f);
  const auto shared = line_meeting_point(la.point, la.direction, lb.point, lb.direction);
  if (!shared) return unsupported("parallel blends at a corner");
  if (!(shared->gap <= tols.tol10)) return failed("blend lines do not meet on the shared face");

  const Edge* sharp = nullptr;
  // The first edge at v without a blend is taken as the sharp one.
  for (const Edge& e : entry(context.vertex_edges, v.id())) {
    if (tables.blend_index_of_edge.count(e.id()) == 0) {
      sharp = &e;
      break;
    }
  }
  if (sharp == nullptr) return failed("internal: no sharp edge");
  const Point3 p = v.point();
  // Only the line matters, so the edge's sense is irrelevant; a chord between its vertices stands
  // for the edge.
  const Vector3 sharp_direction = sharp->vertices().second.point() - sharp->vertices().first.point();

  std::array<LineMeeting, 2> hits{};
  for (int k = 0; k < 2; ++k) {
    const EdgeBlend& x = k == 0 ? a : b;
    // On its face other than f, each blend's contact line has to reach the sharp edge; where it
    // does is that blend's hit.
    const ContactLine other = contact_line_on(x, other_face(x, f));
    const auto hit = line_meeting_point(other.point, other.direction, p, sharp_direction);
    if (!hit) return unsupported("blend parallel to the sharp edge");
    hits[k] = *hit;
  }
  constexpr const char* kUnequal = "two blends meet a sharp edge at different points (unequal angles)";
  if (!(hits[0].gap <= tols.tol10) || !(hits[1].gap <= tols.tol10)) return unsupported(kUnequal);
  // Each line may touch the sharp edge and still do so at its own height, for instance 2 and 3
  // from v, which one common vertex cannot serve.
  if (!(core::magnitude(hits[1].midpoint - hits[0].midpoint) <= tols.tol100))
    return unsupported(kUnequal);

  put(tables.corner_points, VertexFace{v.id(), f}, Vertex(shared->midpoint));
  // One vertex at the mean of the two hits is stored under both faces, so the two sides do not get
  // separate coincident vertices.
  const Vertex on_sharp(hits[0].midpoint + (hits[1].midpoint - hits[0].midpoint) * 0.5);
  put(tables.corner_points, VertexFace{v.id(), other_face(a, f)}, on_sharp);
  put(tables.corner_points, VertexFace{v.id(), other_face(b, f)}, on_sharp);
  return {};
}

// Three blends of one convexity: the ball's feet (fillets) or the pairwise
// meets of the chamfer lines and the apex (chamfers).
Status three_blend_points(const BlendContext& context, BlendTables& tables, const Vertex& v,
                          const VertexCorner& corner) {
  const std::array<std::uint64_t, 3> ids{corner.p0, corner.p1, corner.p2};
  std::vector<std::uint64_t> faces;
  for (std::uint64_t i : ids) {
    // Three blends name six faces with repeats; at a proper corner each face occurs twice and
    // three remain.
    const EdgeBlend& x = at(tables.edge_blends, i);
    for (std::uint64_t g : {x.face_a, x.face_b})
      if (std::find(faces.begin(), faces.end(), g) == faces.end()) faces.push_back(g);
  }
  if (faces.size() != 3) return unsupported("three blends at a corner do not bound three faces");

  if (!context.chamfer) {
    std::array<Vector3, 3> normals;
    for (std::size_t k = 0; k < 3; ++k) {
      auto plane = planar_face(context.face_planes, faces[k]);
      if (!plane.has_value()) return base::Err(std::move(plane).error());
      normals[k] = plane.value().second;
    }
    const double c = at(tables.edge_blends, ids[0]).convexity;
    const double r = context.size;
    // The corner v lies on all three face planes, so the ball centre x relative to v satisfies n ·
    // x = -c r for each normal. With the axes as normals, c = 1 and r = 2, x is (-2, -2, -2).
    const double rhs = -c * r;
    const auto x = three_plane_point(normals[0], normals[1], normals[2], Vector3(rhs, rhs, rhs));
    if (!x) return unsupported("corner faces do not meet in a point");
    const Point3 ball = v.point() + Vector3(x->x, x->y, x->z);
    put(tables.corner_centres, v.id(), ball);
    // Moving from the centre by c r along a face normal brings n · x back to 0, which puts the
    // foot on that face. In the example above, the foot for normal (1, 0, 0) is (0, -2, -2) from
    // v.
    for (std::size_t k = 0; k < 3; ++k)
      put(tables.corner_points, VertexFace{v.id(), faces[k]}, Vertex(ball + c * r * normals[k]));
    return {};
  }

  const BlendTolerances tols = blend_tolerances(context.model_size);
  for (std::uint64_t g : faces) {
    std::vector<ContactLine> lines;
    for (std::uint64_t i : ids) {
      const EdgeBlend& x = at(tables.edge_blends, i);
      if (x.face_a == g || x.face_b == g) lines.push_back(contact_line_on(x, g));
    }
    // Only two blends that share a pair of faces leave a face touched once;
    // no corner of three faces is bounded that way.
    if (lines.size() < 2) return unsupported("three blends at a corner do not bound three faces");
    const auto meet = line_meeting_point(lines[0].point, lines[0].direction, lines[1].point,
                                         lines[1].direction);
    if (!meet) return unsupported("parallel chamfers");
    if (!(meet->gap <= tols.tol10)) return failed("chamfer lines do not meet");
    put(tables.corner_points, VertexFace{v.id(), g}, Vertex(meet->midpoint));
  }
  const auto planes = chamfer_planes(ids, tables.edge_blends);
  // These offsets are solved for the point itself, not relative to v as for fillets.
  // corner_centres thus holds a ball centre for fillets and the apex for chamfers.
  const auto apex = three_plane_point(planes[0].first, planes[1].first, planes[2].first,
                                      Vector3(planes[0].second, planes[1].second, planes[2].second));
  if (!apex) return unsupported("chamfer planes do not meet in a point");
  put(tables.corner_centres, v.id(), *apex);
  return {};
}

// Uses the first blend that starts or ends at v. The vertices come ready-made from the run-out
// record, whose entry 0 belongs to face_a and entry 1 to face_b.
Status run_out_points(BlendTables& tables, const Vertex& v) {
  const EdgeBlend* blend = nullptr;
  for (const EdgeBlend& b : tables.edge_blends) {
    if (b.front.id() == v.id() || b.back.id() == v.id()) {
      blend = &b;
      break;
    }
  }
  if (blend == nullptr) return failed("internal: run-out blend");
  const RunOutRecord& run_out = entry(tables.run_outs, v.id());
  put(tables.corner_points, VertexFace{v.id(), blend->face_a}, run_out.side_vertices[0]);
  put(tables.corner_points, VertexFace{v.id(), blend->face_b}, run_out.side_vertices[1]);
  return {};
}

// The meaning of p0, p1 and p2 depends on the kind, so a corner must reach the function that
// matches it.
Status corner_points_at(const BlendContext& context, BlendTables& tables, const Vertex& v,
                        const VertexCorner& corner) {
  switch (corner.kind) {
    case CornerKind::kEndFace:
      return end_face_points(context, tables, v, corner);
    case CornerKind::kSharpEdge:
      return sharp_edge_points(context, tables, v, corner);
    case CornerKind::kThreeBlends:
      return three_blend_points(context, tables, v, corner);
    case CornerKind::kPatch:
      return {};  // the corner builder holds its own points
    case CornerKind::kMitre:
      for (const auto& [face, cut] : entry(tables.mitres, v.id()).cuts)
        put(tables.corner_points, VertexFace{v.id(), face}, cut);
      return {};
    case CornerKind::kRunOut:
      return run_out_points(tables, v);
  }
  // Each listed case returns, so only a kind not listed gets here.
  throw base::KernelPanic("unknown corner kind");
}

// Where blend i's boundary line on face f ends at its end vertex j.
base::Result<Vertex, BlendError> blend_end(const BlendTables& tables, const Vertex& j,
                                           std::uint64_t i, std::uint64_t f) {
  // Patch corners have no entry in corner_points, so their ends come from the ring instead.
  const VertexCorner& corner = entry(tables.vertex_corners, j.id());
  if (corner.kind != CornerKind::kPatch) return entry(tables.corner_points, VertexFace{j.id(), f});
  const BlendCorner& ring = at(tables.corner_patches, corner.p0);
  for (std::size_t k = 0; k < ring.blend_of_edge.size(); ++k) {
    if (ring.blend_of_edge[k] != i) continue;
    // Any face other than faces[k] yields the far vertex, so f must be one of the blend's two
    // faces.
    return at(ring.faces, k) == f ? at(ring.near_vertices, k) : at(ring.far_vertices, k);
  }
  return base::Err(failed_blend_error("internal: corner ring"));
}

}  // namespace

base::Result<void, BlendError> place_corner_points(const BlendContext& context,
                                                   BlendTables& tables) {
  // Has to finish before the next loop, because blend_end reads the corner_points written here.
  for (const auto& [id, corner] : tables.vertex_corners) {
    Status placed = corner_points_at(context, tables, corner.vertex, corner);
    if (!placed.has_value()) return placed;
  }

  for (std::uint64_t i = 0; i < tables.edge_blends.size(); ++i) {
    const EdgeBlend& blend = tables.edge_blends[i];
    for (const Vertex* j : {&blend.front, &blend.back}) {
      for (std::uint64_t f : {blend.face_a, blend.face_b}) {
        auto end = blend_end(tables, *j, i, f);
        if (!end.has_value()) return base::Err(std::move(end).error());
        // The blend index is part of the key because at a patch corner the vertex depends on the
        // blend as well as on the face.
        put(tables.blend_ends, VertexBlendFace{j->id(), i, f}, std::move(end).value());
      }
    }
  }

  const double tol10 = blend_tolerances(context.model_size).tol10;
  for (std::uint64_t i = 0; i < tables.edge_blends.size(); ++i) {
    const EdgeBlend& blend = tables.edge_blends[i];
    for (std::uint64_t f : {blend.face_a, blend.face_b}) {
      const Vertex& at_front = entry(tables.blend_ends, VertexBlendFace{blend.front.id(), i, f});
      const Vertex& at_back = entry(tables.blend_ends, VertexBlendFace{blend.back.id(), i, f});
      // Measures the remaining length along the blend, which turns negative once the ends have
      // passed each other: a 10 long edge cut back by 6 at both ends leaves -2.
      if (!(core::dot(at_back.point() - at_front.point(), blend.direction) >= tol10))
        return failed("the size is too large for the edge length");
      // Running from front to back, the contact edge points along the blend's direction, as the
      // check above guarantees.
      put(tables.contact_edges, BlendFace{i, f}, line_edge(at_front, at_back));
    }
  }
  return {};
}

}  // namespace vantorel::kernel::adapter::blend
