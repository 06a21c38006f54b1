#include "kernel/adapter/booleans/exact_seams.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/exact_edges.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {

namespace {

double tolerance_of(const std::optional<BoundingBox>& box) {
  if (!box || box->min.x > box->max.x) return kRelativeLength;
  return kRelativeLength * std::max(1.0, box->diagonal());
}

}  // namespace

double seam_tolerance(std::span<const topology::Shell> shells) {
  return tolerance_of(shells_bounding_box(shells));
}

namespace {

std::pair<double, double> curve_range(const topology::Edge& edge) {
  return edge.curve_handle().read([](const topology::Curve& c) { return c.parameter_range(); });
}

bool same_range(std::pair<double, double> a, std::pair<double, double> b) {
  return std::bit_cast<std::uint64_t>(a.first) == std::bit_cast<std::uint64_t>(b.first) &&
         std::bit_cast<std::uint64_t>(a.second) == std::bit_cast<std::uint64_t>(b.second);
}

bool is_crossing(const topology::Edge& edge) {
  return edge.curve_handle().read(
      [](const topology::Curve& c) { return std::holds_alternative<geometry::IntersectionCurve>(c.kind); });
}

}  // namespace

namespace {

// The copy fillet::copy_shell_faces makes of a shell: new point, curve and
// surface blocks; what the shell shares stays shared in the copy, each use
// with its own flag; edges and faces with stable id 0, vertices with their
// own. `distinct` are the shell's distinct edges (shell_unique_edges); the
// copy's, the same edges in the same directions, come back in `copied`.
// The geometry, most of the cost (a spline's nets and knots in new blocks),
// is copied edge by edge and face by face on the pool; only the vertices,
// which edges share, are made in order on the calling thread.
topology::Shell copied_shell(const topology::Shell& shell, std::span<const topology::Edge> distinct,
                             std::vector<topology::Edge>& copied) {
  std::unordered_map<topology::EdgeId, std::size_t> index;
  index.reserve(distinct.size());
  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  vertices.reserve(distinct.size());
  const auto vertex = [&](const topology::Vertex& source) -> const topology::Vertex& {
    auto it = vertices.find(source.id());
    if (it == vertices.end()) {
      topology::Vertex copy(source.point());
      copy.set_stable_id(source.stable_id());
      it = vertices.emplace(source.id(), std::move(copy)).first;
    }
    return it->second;
  };
  std::vector<std::pair<topology::Vertex, topology::Vertex>> ends;
  ends.reserve(distinct.size());
  for (std::size_t n = 0; n < distinct.size(); ++n) {
    index.emplace(distinct[n].id(), n);
    const topology::Vertex& first = vertex(distinct[n].vertices().first);
    ends.emplace_back(first, vertex(distinct[n].vertices().second));
  }
  // A small shell (a box's) is copied in order on the calling thread.
  const std::vector<topology::Edge> fresh = parallel_map_from(kPoolSmallJobsFrom, distinct.size(), [&](std::size_t n) {
    return topology::Edge(ends[n].first, ends[n].second, distinct[n].curve_handle().get());
  });
  std::vector<topology::Face> faces = parallel_map_from(kPoolSmallJobsFrom, shell.faces.size(), [&](std::size_t i) {
    const topology::Face& face = shell.faces[i];
    std::vector<topology::Wire> wires;
    wires.reserve(face.boundaries().size());
    for (const topology::Wire& wire : face.boundaries()) {
      std::vector<topology::Edge> uses;
      uses.reserve(wire.size());
      for (const topology::Edge& use : wire) {
        const topology::Edge& made = fresh[index.at(use.id())];
        uses.push_back(use.orientation() ? made : made.inverse());
      }
      wires.emplace_back(std::move(uses));
    }
    topology::Face copy = topology::Face::new_unchecked(
        std::move(wires), topology::Shared<topology::Surface>(face.surface_handle().get()));
    if (!face.orientation()) copy.invert();
    return copy;
  });
  copied.clear();
  copied.reserve(distinct.size());
  for (std::size_t n = 0; n < distinct.size(); ++n)
    copied.push_back(distinct[n].orientation() ? fresh[n] : fresh[n].inverse());
  return topology::Shell{std::move(faces)};
}

}  // namespace

topology::Solid finish_seams(const topology::Solid& solid) {
  const auto start = std::chrono::steady_clock::now();
  // The box is kept in its parts: the copies differ from the solid only in
  // the curves replaced below, so their box, which the next boolean on this
  // body asks for, needs only those edges sampled again. An intersection
  // curve's samples are its examined points at the box's parameters and the
  // examination's at once (the crossings found to rounding, which the closed
  // forms give at a fraction of the general search's cost, each started from
  // its neighbour's), which the examination below takes as known points.
  // Such an edge, replaced or not, is sampled again by its own points for
  // the copies' box; the source's box only sizes the tolerance. Every other
  // edge's samples are remembered by its curve: the edges an earlier cut
  // left are sampled once, not at every later cut.
  const std::size_t count = solid.boundaries().size();
  std::vector<ShellBoxParts> parts;
  std::vector<std::vector<std::vector<Point3>>> samples(count);
  std::vector<std::vector<topology::Edge>> source_edges(count);
  parts.reserve(count);
  std::optional<BoundingBox> box;
  // Each shell's box parts and its copy side by side: both walk its
  // distinct edges, and neither needs the other. A copy's distinct edges
  // line up with the source's one for one (the copy is made along them).
  std::vector<topology::Shell> copies;
  copies.reserve(count);
  std::vector<std::vector<topology::Edge>> own_edges(count);
  for (std::size_t s = 0; s < count; ++s) {
    const topology::Shell& shell = solid.boundaries()[s];
    source_edges[s] = shell_unique_edges(shell.faces);
    auto [own_parts, copy] = fork_join(
        [&] { return shell_box_parts(shell, source_edges[s], samples[s], remembered_seam_points); },
        [&] { return copied_shell(shell, source_edges[s], own_edges[s]); });
    parts.push_back(std::move(own_parts));
    copies.push_back(std::move(copy));
    if (const std::optional<BoundingBox> own = parts.back().box()) box = merged(box, *own);
  }
  const double tol = tolerance_of(box);
  // The edges examined are the copies' distinct edges in that order, each
  // in its own direction, once across the shells (as UniqueEdges gives
  // them); only intersection curves can be replaced, so only they are
  // examined. The samples of an intersection edge are points of the copy's
  // curve too (the same curve, copied), at the parameters of its own
  // direction that the examination takes.
  std::vector<std::vector<double>> parameters;  // kept alive for the spans
  std::vector<topology::Edge> edges;
  std::vector<KnownCurvePoints> known_points;
  std::unordered_set<topology::EdgeId> listed;  // across shells only
  std::vector<std::vector<std::uint8_t>> crossing(count);
  for (std::size_t s = 0; s < count; ++s) {
    const std::vector<topology::Edge>& own = own_edges[s];
    const std::vector<topology::Edge>& source = source_edges[s];
    const bool aligned =
        own.size() == parts[s].edges.size() && own.size() == samples[s].size() && own.size() == source.size();
    crossing[s].resize(own.size());
    for (std::size_t n = 0; n < own.size(); ++n) {
      crossing[s][n] = is_crossing(own[n]);
      if (count > 1 && !listed.insert(own[n].id()).second) continue;
      if (!crossing[s][n]) continue;
      edges.push_back(own[n].orientation() ? own[n] : own[n].inverse());
      known_points.emplace_back();
      if (!aligned || samples[s][n].empty()) continue;
      const std::pair<double, double> range = curve_range(source[n]);
      if (!same_range(range, curve_range(own[n]))) continue;
      parameters.push_back(seam_sample_parameters(range, kBoxEdgeSamples));
      if (parameters.back().size() != samples[s][n].size()) continue;
      known_points.back() = KnownCurvePoints{parameters.back(), samples[s][n]};
    }
  }
  // The ends of plane–sphere crossings are settled onto the exact geometry
  // first, so that the arcs below start at them; a line that ends there
  // follows and is sampled again for the box.
  const std::unordered_set<topology::VertexId> moved = settle_plane_sphere_vertices(edges, tol);
  std::vector<std::vector<std::size_t>> redrawn(count);
  for (std::size_t s = 0; s < count; ++s) redrawn[s] = follow_moved_vertices(own_edges[s], moved, tol);
  std::vector<std::optional<topology::Curve>> exact =
      exact_edge_curves(edges, tol, current_cancel_token(), known_points);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!exact[i]) continue;
    topology::Shared<topology::Curve> handle = edges[i].curve_handle();
    handle.set(std::move(*exact[i]));
  }
  // An intersection edge, replaced or not, is sampled again for the box.
  std::vector<std::pair<std::size_t, std::size_t>> resampled;
  for (std::size_t s = 0; s < count; ++s)
    if (own_edges[s].size() == parts[s].edges.size())
      for (std::size_t n = 0; n < own_edges[s].size(); ++n)
        if (crossing[s][n]) resampled.emplace_back(s, n);
  for (std::size_t s = 0; s < count; ++s)
    if (own_edges[s].size() == parts[s].edges.size())
      for (const std::size_t n : redrawn[s]) resampled.emplace_back(s, n);
  const std::vector<std::optional<BoundingBox>> boxes = parallel_map(
      resampled, [&](const std::pair<std::size_t, std::size_t>& at) { return edge_samples_box(own_edges[at.first][at.second]); });
  for (std::size_t k = 0; k < resampled.size(); ++k) parts[resampled[k].first].edges[resampled[k].second] = boxes[k];
  const ShellBoxRound round;  // every copy's box stays, however many shells
  for (std::size_t s = 0; s < copies.size(); ++s) {
    if (own_edges[s].size() != parts[s].edges.size()) {
      remember_shell_box(copies[s], shell_box_parts(copies[s]).box());
      continue;
    }
    remember_shell_box(copies[s], parts[s].box());
  }
  if (topology::ladder_trace_enabled()) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    topology::ladder_trace_line("ADAPTER exact_seams " + base::fixed_number(seconds, 3) + "s");
  }
  return topology::Solid::new_unchecked(std::move(copies));
}

api::ShapeHandle finished_seams_handle(topology::Solid finished) {
  return make_solid_handle(std::move(finished));
}

api::ShapeHandle exact_seams(topology::Solid solid) {
  api::ShapeHandle handle = finished_seams_handle(finish_seams(solid));
  { topology::Solid dropped = std::move(solid); }
  return handle;
}

}  // namespace vantorel::kernel::adapter
