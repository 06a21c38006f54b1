/*
 * Builds connected runs of edges for the blend strips. strip_end_edges picks the edges that close
 * a strip at one end according to the kind of corner there, and turns them so that they run from
 * the strip's end on face_a. It reads tables filled by earlier steps, so the blend ends, the
 * vertex corners and the edges for that corner kind must be in place first. Connection is judged
 * by vertex id, not by distance.
 */
#include "kernel/adapter/blends/edge_chains.hpp"

#include <utility>

#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

// An empty run or a single edge counts as continuous. The closing step from the last edge to the
// first is not checked.
template <class Edges>
bool continuous(const Edges& edges) {
  for (std::size_t k = 1; k < edges.size(); ++k)
    if (edges[k].front().id() != edges[k - 1].back().id()) return false;
  return true;
}

// Each edge turned to run on from the one before, the first from `start`.
base::Result<std::vector<Edge>, BlendError> chained(const Vertex& start,
                                                    std::initializer_list<const Edge*> edges) {
  std::vector<Edge> path;
  Vertex at = start;
  for (const Edge* e : edges) {
    // The end of each turned edge is the start required of the next, so an edge out of order gives
    // an error.
    auto turned = edge_starting_at(*e, at);
    if (!turned.has_value()) return base::Err(std::move(turned).error());
    path.push_back(std::move(turned).value());
    at = path.back().back();
  }
  return path;
}

}  // namespace

BlendError failed_blend_error(std::string message) {
  return BlendError{BlendErrorKind::kFailed, std::move(message)};
}

base::Result<Edge, BlendError> edge_starting_at(const Edge& edge, const Vertex& v) {
  // The front is tested first, so an edge that starts and ends at `v` comes back unturned.
  if (edge.front().id() == v.id()) return edge;
  if (edge.back().id() == v.id()) return edge.inverse();
  return base::Err(failed_blend_error("internal: blend edges do not connect"));
}

base::Result<std::vector<Edge>, BlendError> strip_end_edges(const BlendTables& tables,
                                                            const BlendContext& context,
                                                            const EdgeBlend& blend,
                                                            std::uint64_t index, int end) {
  // End 0 is the blend's front; any other value means its back.
  const Vertex& j = end == 0 ? blend.front : blend.back;
  const Vertex& start = entry(tables.blend_ends, VertexBlendFace{j.id(), index, blend.face_a});
  const VertexCorner& corner = entry(tables.vertex_corners, j.id());
  switch (corner.kind) {
    case CornerKind::kEndFace:
      return chained(start, {&entry(tables.end_caps, BlendVertex{index, j.id()})});
    case CornerKind::kSharpEdge:
    case CornerKind::kMitre:
      // Stored per vertex, so both blends at the corner use the same edge, each turned to begin at
      // its own start.
      return chained(start, {&entry(tables.mitre_edges, j.id())});
    case CornerKind::kThreeBlends:
      // A chamfer ends in two edges by way of the apex, first on the side of face_a and then on
      // that of face_b; a fillet ends in a single arc.
      if (context.chamfer)
        return chained(start, {&entry(tables.apex_edges, VertexFace{j.id(), blend.face_a}),
                               &entry(tables.apex_edges, VertexFace{j.id(), blend.face_b})});
      return chained(start, {&entry(tables.corner_arcs, BlendVertex{index, j.id()})});
    case CornerKind::kPatch: {
      const BlendCorner& ring = at(tables.corner_patches, corner.p0);
      for (std::size_t k = 0; k < ring.blend_of_edge.size(); ++k) {
        if (ring.blend_of_edge[k] != index) continue;
        const std::optional<std::vector<Edge>>& section = at(ring.section_edges, k);
        if (!section) return base::Err(failed_blend_error("internal: corner arc"));
        if (section->empty()) throw base::KernelPanic("corner section without edges");
        // Unlike the other kinds, the stored section is not turned here: it must already begin at
        // the strip's end.
        if (section->front().front().id() != start.id())
          return base::Err(failed_blend_error("internal: corner arc does not start on the blend"));
        return *section;
      }
      return base::Err(failed_blend_error("internal: corner ring"));
    }
    case CornerKind::kRunOut: {
      const RunOutRecord& run_out = entry(tables.run_outs, j.id());
      std::vector<Edge> path;
      Vertex at_vertex = start;
      // The number of run-out edges varies, so they are chained in a loop in the order recorded.
      for (const FaceEdge& fe : run_out.edges) {
        auto turned = edge_starting_at(fe.edge, at_vertex);
        if (!turned.has_value()) return base::Err(std::move(turned).error());
        path.push_back(std::move(turned).value());
        at_vertex = path.back().back();
      }
      return path;
    }
  }
  throw base::KernelPanic("unknown corner kind");
}

void append_inverse_path(std::vector<Edge>& target, std::span<const Edge> path) {
  // Inverting the edges alone would break the path; they must also go in last to first. For a–b,
  // b–c this appends c–b, b–a.
  for (std::size_t k = path.size(); k-- > 0;) target.push_back(path[k].inverse());
}

bool edges_are_continuous(const std::deque<Edge>& edges) { return continuous(edges); }
bool edges_are_continuous(std::span<const Edge> edges) { return continuous(edges); }

std::vector<Edge> edges_over_curve(bool split, const Vertex& s, const Vertex& e,
                                   const geometry::Curve& curve) {
  if (!split) return {Edge(s, e, curve)};
  const auto [t0, t1] = curve.parameter_range();
  // The cut is at the middle of the parameter range, which need not be the middle of the length.
  // For the range 0 to 2 it falls at 1.
  const double tm = (t0 + t1) / 2.0;
  geometry::Curve first = curve;
  geometry::Curve second = topology::split_off(first, tm);
  // Both halves get this one vertex, so they connect by id.
  const Vertex middle(curve.evaluate(tm));
  return {Edge(s, middle, std::move(first)), Edge(middle, e, std::move(second))};
}

std::vector<Point3> corner_face_points(const BlendMap<VertexFace, Vertex>& corner_points,
                                       const Vertex& v, std::span<const std::uint64_t> blends,
                                       const std::vector<EdgeBlend>& edge_blends) {
  std::vector<Point3> points;
  // Two points per blend, face_a before face_b, with repeats kept: three blends around three faces
  // give six points, each face's point twice.
  for (std::uint64_t i : blends) {
    const EdgeBlend& b = at(edge_blends, i);
    points.push_back(entry(corner_points, VertexFace{v.id(), b.face_a}).point());
    points.push_back(entry(corner_points, VertexFace{v.id(), b.face_b}).point());
  }
  return points;
}

}  // namespace vantorel::kernel::adapter::blend
