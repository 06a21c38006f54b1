/*
 * Turns a request into measurements of a solid's faces and edges. After the size checks, the
 * edge-face incidence resolves the request to index lists, and the face list is widened by the
 * neighbours of the chosen edges. One sampling of that widened list then feeds both parallel
 * passes, which share it read-only, so the lists must be complete before sampling starts.
 */
#include "kernel/adapter/queries/surface_analysis.hpp"

#include <algorithm>
#include <string>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/queries/edge_continuity.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/adapter/queries/face_analysis.hpp"
#include "kernel/adapter/queries/sampled_face.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {

using api::SurfaceAnalysis;
using api::SurfaceAnalysisRequest;

std::vector<std::uint32_t> select_indices(const std::optional<std::vector<std::uint32_t>>& indices,
                                          std::uint64_t count) {
  std::vector<std::uint32_t> out;
  if (!indices) {
    out.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(i));
    return out;
  }
  for (const std::uint32_t i : *indices)
    if (i < count) out.push_back(i);
  return out;
}

namespace {

KernelResult<SurfaceAnalysis> analyse(const api::ShapeHandle& body,
                                      const SurfaceAnalysisRequest& request) {
  // The grid holds n² entries per face and every station is a located
  // point on each side, so the two sizes are bounded before any work.
  if (request.grid_size > kMaxGridSize)
    return base::Err(KernelError::invalid("grid size " + std::to_string(request.grid_size) +
                                          " is too large (at most " +
                                          std::to_string(kMaxGridSize) + ")"));
  if (request.samples_per_edge > kMaxSamplesPerEdge)
    return base::Err(KernelError::invalid("samples per edge " +
                                          std::to_string(request.samples_per_edge) +
                                          " is too large (at most " +
                                          std::to_string(kMaxSamplesPerEdge) + ")"));
  auto solid = solid_from_shape(body);
  if (!solid.has_value()) return base::Err(std::move(solid.error()));
  const EdgeFaceIncidence incidence = edge_face_incidence(solid.value()->boundaries());
  const std::uint64_t face_count = incidence.faces.size(), edge_count = incidence.edges.size();

  const std::vector<std::uint32_t> faces = select_indices(request.face_indices, face_count);
  std::vector<std::uint32_t> edges;
  // An explicit edge list wins over edges_of_selected_faces; the flag counts only when no list is
  // given. An empty face selection then marks nothing and gives no edges.
  if (request.edge_indices || !request.edges_of_selected_faces) {
    edges = select_indices(request.edge_indices, edge_count);
  } else {
    std::vector<bool> marked(face_count, false);
    // select_indices has already dropped entries at or above face_count, so this write stays
    // inside marked.
    for (const std::uint32_t f : faces) marked[f] = true;
    for (std::uint32_t e = 0; e < edge_count; ++e)
      if (std::any_of(incidence.edge_faces[e].begin(), incidence.edge_faces[e].end(),
                      [&](std::uint32_t f) { return f < face_count && marked[f]; }))
        edges.push_back(e);
  }

  // The two-sided edge stations need samples of the faces beside an edge, so these join the list
  // even when they were not selected.
  std::vector<std::uint32_t> analysed = faces;
  for (const std::uint32_t e : edges)
    analysed.insert(analysed.end(), incidence.edge_faces[e].begin(), incidence.edge_faces[e].end());
  // unique removes only neighbouring repeats, hence the sort. Faces 3, 3 with an edge between 2
  // and 5 chosen twice give 3, 3, 2, 5, 2, 5 and end as 2, 3, 5, while the edge list keeps its
  // order and repeats.
  std::sort(analysed.begin(), analysed.end());
  analysed.erase(std::unique(analysed.begin(), analysed.end()), analysed.end());

  auto sampled = sample_body(body, analysed);
  if (!sampled.has_value()) return base::Err(std::move(sampled.error()));
  // sb refers into sampled, which therefore has to live until both passes are done.
  const SampledBody& sb = sampled.value();

  SurfaceAnalysis out;
  out.faces = parallel_map(analysed, [&](std::uint32_t f) {
    return analyze_face(f, sb, request.grid_size, request.include_control_net);
  });
  out.edges = parallel_map(edges, [&](std::uint32_t e) {
    return sample_edge_continuity(e, sb, request.samples_per_edge);
  });
  out.model_size = sb.model_size;
  // Both counts cover the whole body, whatever was selected.
  out.face_count = face_count;
  out.edge_count = edge_count;
  return out;
}

}  // namespace

KernelResult<SurfaceAnalysis> surface_analysis_operation(const api::ShapeHandle& body,
                                                         const SurfaceAnalysisRequest& request) {
  return guarded("surface analysis", [&] { return analyse(body, request); });
}

}  // namespace vantorel::kernel::adapter
