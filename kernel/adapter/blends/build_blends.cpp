/*
 * Works out a cross-section for each selected edge, a corner record for each vertex where a blend
 * ends, and from these the faces of the blended shell. edge_section is pure geometry on one edge;
 * classify_blend_vertices collects its results and then lets classify_vertex pick a rule by
 * counting edges, faces and blends. All sections must be stored before the first vertex is
 * classified, since star_of finds blends through blend_index_of_edge. The later stages share the
 * same BlendTables in a fixed order, and any error is returned at once.
 */
#include "kernel/adapter/blends/build_blends.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_faces.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/corner_builder.hpp"
#include "kernel/adapter/blends/corner_points.hpp"
#include "kernel/adapter/blends/end_caps.hpp"
#include "kernel/adapter/blends/mitres.hpp"
#include "kernel/adapter/blends/run_outs.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/blends/trimmed_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

BlendError unsupported(const char* message) { return blend_unsupported_failure(message); }

// What meets at one end vertex of a blend.
struct VertexStar {
  // Borrowed from the context, so a star must not outlive it.
  const std::vector<Edge>* edges = nullptr;
  std::vector<std::uint64_t> faces;   // distinct, in order of first appearance
  std::vector<std::uint64_t> blends;  // in the order of the vertex's edges
  bool mixed = false;                 // blends of both convexities meet here
};

VertexStar star_of(const BlendContext& context, const BlendTables& tables, const Vertex& v) {
  VertexStar star;
  star.edges = &entry(context.vertex_edges, v.id());
  for (const Edge& e : *star.edges) {
    for (std::uint64_t f : entry(context.edge_faces, e.id()))
      if (std::find(star.faces.begin(), star.faces.end(), f) == star.faces.end())
        star.faces.push_back(f);
    const auto blend = tables.blend_index_of_edge.find(e.id());
    if (blend != tables.blend_index_of_edge.end()) star.blends.push_back(blend->second);
  }
  // Comparing with the first blend is enough, since two that differ cannot both equal it. With no
  // blends the loop body never runs and blends[0] is not read.
  for (std::uint64_t b : star.blends)
    if (at(tables.edge_blends, b).convexity != at(tables.edge_blends, star.blends[0]).convexity)
      star.mixed = true;
  return star;
}

// One blend ending at a three-edge, three-face vertex: its end face is the
// third face there.
base::Result<void, BlendError> record_end_face(const BlendContext& context, BlendTables& tables,
                                               const Vertex& v, const VertexStar& star) {
  // classify_vertex calls this with exactly one blend, so blends[0] exists; two of the three faces
  // are the blend's own and the search finds the remaining one.
  const std::uint64_t index = star.blends[0];
  const EdgeBlend& blend = at(tables.edge_blends, index);
  const auto end_face = std::find_if(star.faces.begin(), star.faces.end(), [&](std::uint64_t f) {
    return f != blend.face_a && f != blend.face_b;
  });
  if (end_face == star.faces.end())
    return base::Err(BlendError{BlendErrorKind::kFailed, "internal: no side face"});
  if (auto plane = planar_face(context.face_planes, *end_face); !plane.has_value())
    return base::Err(plane.error());
  for (const Edge& e : *star.edges)
    if (e.id() != blend.edge.id() && !edge_is_straight(e))
      return base::Err(unsupported("an edge next to a blend end is not straight"));
  // p0 holds the blend's index, p1 the end face. The record is written after the checks, so a
  // refused vertex leaves none.
  put(tables.vertex_corners, v.id(), VertexCorner{v, CornerKind::kEndFace, index, *end_face, 0});
  return {};
}

base::Result<void, BlendError> record_patch(const BlendContext& context, BlendTables& tables,
                                            const Vertex& v) {
  base::Result<BlendCorner, BlendError> corner =
      build_blend_corner(context, v, tables.edge_blends, tables.blend_index_of_edge);
  if (!corner.has_value()) return base::Err(std::move(corner).error());
  tables.corner_patches.push_back(std::move(corner).value());
  // The patch is appended first, so size() - 1 is its own index: the first patch gets 0.
  put(tables.vertex_corners, v.id(),
      VertexCorner{v, CornerKind::kPatch, tables.corner_patches.size() - 1, 0, 0});
  return {};
}

// The corner record of v: an inline rule where one accepts the vertex,
// otherwise the corner builder's ring.
base::Result<void, BlendError> classify_vertex(const BlendContext& context, BlendTables& tables,
                                               const Vertex& v) {
  const VertexStar star = star_of(context, tables, v);
  const std::size_t e = star.edges->size(), f = star.faces.size(), b = star.blends.size();
  // A rule that declines is no error: control leaves the chain and reaches record_patch. Opposite
  // edges at a square pyramid's apex give 4 edges, 4 faces and 2 blends and so try the mitre.
  if (e == 4 && f == 4 && b == 2) {
    if (!star.mixed &&
        mitre_rule(context, tables, v, star.blends[0], star.blends[1]) == RuleOutcome::kAccepted)
      return {};
  } else if (e == 4 && f == 4 && b == 1) {
    // A chamfer or curvature-continuous blend skips the run-out and goes to the corner builder.
    if (!context.chamfer && !context.curvature_continuous &&
        run_out_rule(context, tables, v, star.blends[0]) == RuleOutcome::kAccepted)
      return {};
  } else if (e == 3 && f == 3 && !(star.mixed && b >= 2)) {
    if (b == 1) return record_end_face(context, tables, v, star);
    if (b == 2) {
      base::Result<RuleOutcome, BlendError> outcome =
          sharp_edge_rule(context, tables, v, star.blends[0], star.blends[1]);
      // This rule has three endings: an error stops the classification, acceptance returns, and a
      // refusal goes on to the patch.
      if (!outcome.has_value()) return base::Err(std::move(outcome).error());
      if (outcome.value() == RuleOutcome::kAccepted) return {};
    } else if (b == 3 && !context.curvature_continuous) {
      put(tables.vertex_corners, v.id(),
          VertexCorner{v, CornerKind::kThreeBlends, star.blends[0], star.blends[1],
                       star.blends[2]});
      return {};
    }
  }
  return record_patch(context, tables, v);
}

}  // namespace

base::Result<EdgeBlend, BlendError> edge_section(const BlendContext& context,
                                                  const Edge& selected) {
  // 1. The edge as stored: front to back along its curve.
  const Edge edge = selected.orientation() ? selected : selected.inverse();
  const Vertex front = edge.front(), back = edge.back();
  // 2.–3. A straight edge between exactly two faces.
  if (!edge_is_straight(edge)) return base::Err(unsupported("a selected edge is not straight"));
  const auto users = context.edge_faces.find(edge.id());
  if (users == context.edge_faces.end() || users->second.size() != 2)
    return base::Err(unsupported("a selected edge is not between exactly two faces"));
  // The listing order of the faces fixes which is a and which is b, and with it the way the arc
  // runs.
  const std::uint64_t face_a = users->second[0], face_b = users->second[1];
  // 4. Not shorter than the tolerance (a length of exactly tol is kept).
  const Point3 p0 = front.point(), p1 = back.point();
  const double length = core::magnitude(p1 - p0);
  // The negated `>=` catches a NaN length too, before the division by length below.
  if (!(length >= blend_tolerances(context.model_size).tol))
    return base::Err(unsupported("a selected edge has zero length"));
  // 5.–6. Two planes that are not tangent.
  const auto plane_a = planar_face(context.face_planes, face_a);
  if (!plane_a.has_value()) return base::Err(plane_a.error());
  const auto plane_b = planar_face(context.face_planes, face_b);
  if (!plane_b.has_value()) return base::Err(plane_b.error());
  const Vector3 na = plane_a.value().second, nb = plane_b.value().second;
  // For unit normals the cross product's magnitude is the sine of their angle, so faces folded
  // back on each other are refused as well as flat ones.
  if (!(core::magnitude(core::cross(na, nb)) >= kParallelSine))
    return base::Err(unsupported("a selected edge is between tangent faces"));
  // 7.–8. The in-face directions decide convexity; both faces must agree.
  const auto wa = in_face_normal(context.faces, face_a, edge, na);
  if (!wa.has_value()) return base::Err(wa.error());
  const auto wb = in_face_normal(context.faces, face_b, edge, nb);
  if (!wb.has_value()) return base::Err(wb.error());
  // Convex when the way into face a points against b's normal. At a box's bottom front edge (0, 1,
  // 0) · (0, -1, 0) = -1, hence convex.
  const bool convex_a = core::dot(wa.value(), nb) < 0.0;
  if (convex_a != (core::dot(wb.value(), na) < 0.0))
    return base::Err(unsupported("inconsistent edge convexity"));
  const double convexity = convex_a ? 1.0 : -1.0;
  // 9.–10. The section at the front vertex.
  const Vector3 direction = (p1 - p0) / length;
  const double size = context.size;
  Point3 centre = p0, contact_a, contact_b;
  if (context.chamfer) {
    contact_a = p0 + size * wa.value();
    contact_b = p0 + size * wb.value();
  } else {
    // The centre lies at this signed distance from both planes, inside the material for a convex
    // edge. Size 1 at the box corner (4, 0, 0), with normals (0, 0, -1) and (0, -1, 0), gives -1,
    // so the centre is (4, 1, 1) and the contacts are (4, 1, 0) and (4, 0, 1).
    const double offset = -convexity * size;
    const std::optional<Point3> c =
        three_plane_point(na, nb, direction, Vector3(offset, offset, 0.0));
    if (!c) return base::Err(unsupported("degenerate edge frame"));
    centre = p0 + (*c - Point3());
    contact_a = centre + convexity * size * na;
    contact_b = centre + convexity * size * nb;
  }
  // 11. The arc frame: from convexity·n_a towards convexity·n_b.
  const Vector3 arc_u = convexity * na, v = convexity * nb;
  const double x = core::dot(arc_u, v);
  // Removing the part of v along arc_u leaves a vector that is not zero, because parallel normals
  // were turned away above.
  const Vector3 arc_v = core::normalize(v - x * arc_u);
  const double arc_angle = std::atan2(core::dot(v, arc_v), x);
  return EdgeBlend{front,     back,      face_a, face_b, contact_a, contact_b, direction,
                   convexity, centre,    arc_u,  arc_v,  arc_angle, edge};
}

base::Result<void, BlendError> classify_blend_vertices(const BlendContext& context,
                                                       std::span<const Edge> selected,
                                                       BlendTables& tables) {
  for (const Edge& e : selected) {
    // A second selection of one edge would build a second strip over the
    // first and leave the shell open: the first section stands.
    if (tables.blend_index_of_edge.count(e.id()) != 0) continue;
    base::Result<EdgeBlend, BlendError> blend = edge_section(context, e);
    if (!blend.has_value()) return base::Err(std::move(blend).error());
    // Taken before push_back, the size is the index the new blend is about to get.
    tables.blend_index_of_edge.emplace(e.id(), tables.edge_blends.size());
    tables.edge_blends.push_back(std::move(blend).value());
  }
  for (std::size_t i = 0; i < tables.edge_blends.size(); ++i) {
    for (int end = 0; end < 2; ++end) {
      const EdgeBlend& blend = tables.edge_blends[i];
      const Vertex v = end == 0 ? blend.front : blend.back;
      // The first blend to reach a shared vertex settles it for all blends there; a second pass
      // could add a second patch.
      if (tables.vertex_corners.find(v.id()) != nullptr) continue;
      base::Result<void, BlendError> done = classify_vertex(context, tables, v);
      if (!done.has_value()) return done;
    }
  }
  return {};
}

base::Result<BlendResult, BlendError> build_blends(const BlendContext& context,
                                                   std::span<const Edge> edges) {
  // Every record lives in these tables and goes with them on any return.
  BlendTables tables;
  if (auto done = classify_blend_vertices(context, edges, tables); !done.has_value())
    return base::Err(std::move(done).error());
  using Stage = base::Result<void, BlendError> (*)(const BlendContext&, BlendTables&);
  // The stages run in the order listed, on the same tables. An empty selection still passes
  // through them.
  for (const Stage stage : {place_corner_points, trim_neighbouring_edges, build_end_caps}) {
    base::Result<void, BlendError> done = stage(context, tables);
    if (!done.has_value()) return base::Err(std::move(done).error());
  }
  base::Result<std::vector<Face>, BlendError> blend_faces = build_blend_faces(context, tables);
  if (!blend_faces.has_value()) return base::Err(std::move(blend_faces).error());
  return close_blended_shell(context, tables, std::move(blend_faces).value());
}

}  // namespace vantorel::kernel::adapter::blend
