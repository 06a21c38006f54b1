// Display meshes and surface-query requests drawn from the input's bytes
// (hostile coordinates, face ranges that wrap around or run past the
// indices, indices beyond the vertices, face ids beyond the body, index
// lists beyond the counts) against a box body.
//
// Checks: the curvature map answers one entry per vertex, each (0, 0) on
// the box's planes or unknown (NaN); the analysis answers its faces in
// ascending order without repeats, every face and edge index inside the
// body, one edge record per selected index in range; the combs refuse
// exactly when an index names no edge, with "no edge <i>" for the first
// such index, and otherwise give one comb per index with at most the
// requested samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/queries/curvature_combs.hpp"
#include "kernel/adapter/queries/surface_analysis.hpp"
#include "kernel/adapter/queries/surface_curvature.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

constexpr std::uint32_t kFaces = 6, kEdges = 12;

const vantorel::kernel::api::ShapeHandle& box_body() {
  static const auto body = adapter::make_solid_handle(topology::Solid::new_unchecked(
      {topology::Shell{topology::testing::unit_cube().faces}}));
  return body;
}

std::uint32_t u32(Input& in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in.byte()) << (8 * i);
  return v;
}

// Mostly small values near the counts, sometimes any 32-bit value.
std::uint32_t index(Input& in, std::uint32_t near) {
  return in.below(8) == 0 ? u32(in) : static_cast<std::uint32_t>(in.below(near + 3));
}

std::optional<std::vector<std::uint32_t>> index_list(Input& in, std::uint32_t near) {
  if (in.flag()) return std::nullopt;
  std::vector<std::uint32_t> out(in.below(8));
  for (auto& i : out) i = index(in, near);
  return out;
}

void curvature_map(Input& in, std::span<const std::uint8_t> data) {
  vantorel::kernel::meshing::DisplayMesh mesh;
  mesh.positions.resize(in.below(40));
  for (float& p : mesh.positions) p = static_cast<float>(in.coordinate());
  const auto vertices = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  mesh.indices.resize(in.below(40));
  for (auto& i : mesh.indices) i = index(in, vertices);
  const std::size_t ranges = in.below(6);
  for (std::size_t r = 0; r < ranges; ++r) {
    const std::uint32_t start = index(in, static_cast<std::uint32_t>(mesh.indices.size()));
    mesh.face_ranges.push_back({start, index(in, 8)});
  }
  for (std::size_t r = 0, n = in.below(8); r < n; ++r) mesh.face_ids.push_back(index(in, kFaces));
  const auto answer = adapter::surface_curvature_operation(box_body(), mesh);
  if (!answer.has_value()) fail("the curvature map refused a box", data);
  if (answer.value().size() != vertices) fail("not one entry per vertex", data);
  for (const auto& k : answer.value()) {
    const bool flat = k.k_max == 0.0 && k.k_min == 0.0;
    if (!flat && !(std::isnan(k.k_max) && std::isnan(k.k_min))) fail("a box vertex curves", data);
  }
}

void analysis(Input& in, std::span<const std::uint8_t> data) {
  vantorel::kernel::api::SurfaceAnalysisRequest request;
  request.face_indices = index_list(in, kFaces);
  request.edge_indices = index_list(in, kEdges);
  request.samples_per_edge = in.below(6);
  request.grid_size = in.below(6);
  request.edges_of_selected_faces = in.flag();
  request.include_control_net = in.flag();
  const auto answer = adapter::surface_analysis_operation(box_body(), request);
  if (!answer.has_value()) fail("the analysis refused a box", data);
  const auto& a = answer.value();
  if (a.face_count != kFaces || a.edge_count != kEdges) fail("wrong counts", data);
  for (std::size_t i = 0; i < a.faces.size(); ++i) {
    if (a.faces[i].face_index >= kFaces) fail("a face beyond the body", data);
    if (i > 0 && a.faces[i - 1].face_index >= a.faces[i].face_index)
      fail("faces not ascending and distinct", data);
  }
  for (const auto& e : a.edges)
    if (e.edge_index >= kEdges) fail("an edge beyond the body", data);
  if (request.edge_indices) {
    std::size_t in_range = 0;
    for (const std::uint32_t e : *request.edge_indices) in_range += e < kEdges;
    if (a.edges.size() != in_range) fail("not one record per selected edge", data);
  }
}

void combs(Input& in, std::span<const std::uint8_t> data) {
  std::vector<std::uint32_t> edges(in.below(6));
  for (auto& e : edges) e = index(in, kEdges);
  const std::uint64_t samples = in.below(7);
  const auto answer = adapter::curvature_combs_operation(box_body(), edges, samples);
  std::optional<std::uint32_t> bad;
  for (const std::uint32_t e : edges)
    if (e >= kEdges && !bad) bad = e;
  if (bad) {
    if (answer.has_value() || answer.error().message != "no edge " + std::to_string(*bad))
      fail("an edge beyond the body not refused by its number", data);
    return;
  }
  if (!answer.has_value()) fail("combs refused edges of the body", data);
  if (answer.value().size() != edges.size()) fail("not one comb per edge", data);
  for (const auto& comb : answer.value())
    if (comb.points.size() > std::max<std::uint64_t>(samples, 2) ||
        comb.points.size() != comb.curvature.size() || comb.points.size() != comb.dirs.size())
      fail("a comb's lists disagree", data);
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  curvature_map(in, data);
  analysis(in, data);
  combs(in, data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(surface_queries) { return vantorel::fuzz::run(argc, argv, "surface_queries", one); }
