// Display meshes as they come out of decoded buffers, before any check:
// counts, indices, ranges and coordinates (hostile ones included) drawn
// from the input's bytes, the array lengths free to disagree.
//
// Checks for every mesh: the validation words a defect or accepts, the
// measurement never reads outside the arrays (the sanitizers watch) and
// gives an empty or finite box. For an accepted mesh, the repair keeps every
// length and the mesh valid, leaves every position, normal and ranged edge
// point finite, counts exactly the bad positions, collapses exactly the
// triangles that used one, and a second repair finds nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace {

namespace api = vantorel::kernel::api;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

std::uint32_t index_value(Input& in, std::size_t limit) {
  return in.byte() < 8 ? std::numeric_limits<std::uint32_t>::max() - in.byte()
                       : static_cast<std::uint32_t>(in.below(limit + 2));
}

// A length near `n`, now and then off by one or two.
std::size_t near_length(Input& in, std::size_t n) {
  const std::uint8_t b = in.byte();
  if (b < 200) return n;
  return b % 2 ? n + (b % 3) : n - std::min<std::size_t>(n, b % 3);
}

api::DisplayMesh mesh_from(Input& in) {
  api::DisplayMesh m;
  const std::size_t vertices = in.below(10);
  const std::size_t values = near_length(in, 3 * vertices);
  for (std::size_t k = 0; k < values; ++k) m.positions.push_back(static_cast<float>(in.coordinate()));
  for (std::size_t k = 0, n = near_length(in, values); k < n; ++k)
    m.normals.push_back(static_cast<float>(in.coordinate()));
  for (std::size_t k = 0, n = near_length(in, 3 * in.below(8)); k < n; ++k)
    m.indices.push_back(index_value(in, vertices));
  const std::size_t faces = in.below(4);
  for (std::size_t k = 0; k < faces; ++k)
    m.face_ranges.push_back({index_value(in, m.indices.size()), index_value(in, m.indices.size())});
  for (std::size_t k = 0, n = near_length(in, faces); k < n; ++k) m.face_ids.push_back(in.byte());
  const std::size_t points = in.below(8);
  for (std::size_t k = 0, n = near_length(in, 3 * points); k < n; ++k)
    m.edge_points.push_back(static_cast<float>(in.coordinate()));
  const std::size_t edges = in.below(4);
  for (std::size_t k = 0; k < edges; ++k)
    m.edge_ranges.push_back({index_value(in, points), index_value(in, points)});
  for (std::size_t k = 0, n = near_length(in, edges); k < n; ++k) m.edge_ids.push_back(in.byte());
  return m;
}

// Bit for bit: NaN values left outside every range compare equal too.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool finite3(const std::vector<float>& v, std::size_t i) {
  return std::isfinite(v[3 * i]) && std::isfinite(v[3 * i + 1]) && std::isfinite(v[3 * i + 2]);
}

void check_box(const api::DisplayMesh& mesh, std::span<const std::uint8_t> input) {
  const api::MeshMassProperties p = api::mesh_mass_properties(std::span(&mesh, 1));
  if (p.bbox.empty()) return;
  for (const double c : {p.bbox.min.x, p.bbox.min.y, p.bbox.min.z, p.bbox.max.x, p.bbox.max.y, p.bbox.max.z})
    if (!std::isfinite(c)) fail("a measured box with a non-finite corner", input);
}

void check_repair(const api::DisplayMesh& original, std::span<const std::uint8_t> input) {
  api::DisplayMesh mesh = original;
  const api::MeshRepairReport report = api::sanitize_display_mesh(mesh);
  if (mesh.positions.size() != original.positions.size() || mesh.normals.size() != original.normals.size() ||
      mesh.indices.size() != original.indices.size() || mesh.edge_points.size() != original.edge_points.size() ||
      mesh.face_ranges != original.face_ranges || mesh.edge_ranges != original.edge_ranges)
    fail("the repair changed a length or a range", input);
  if (api::validate_display_mesh(mesh)) fail("a repaired mesh fails validation", input);
  const std::size_t vertices = mesh.positions.size() / 3;
  std::vector<bool> bad(vertices);
  std::uint64_t bad_count = 0;
  for (std::size_t k = 0; k < vertices; ++k) {
    bad[k] = !finite3(original.positions, k);
    bad_count += bad[k];
    if (!finite3(mesh.positions, k) || !finite3(mesh.normals, k)) fail("a non-finite vertex stayed", input);
  }
  if (report.bad_vertices != bad_count) fail("bad vertices miscounted", input);
  std::uint64_t hidden = 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t* o = &original.indices[t];
    if (!(bad[o[0]] || bad[o[1]] || bad[o[2]])) continue;
    ++hidden;
    const std::uint32_t* r = &mesh.indices[t];
    if (r[0] != r[1] || r[1] != r[2]) fail("a triangle on a bad vertex kept its area", input);
  }
  if (report.hidden_triangles != hidden) fail("hidden triangles miscounted", input);
  for (const auto& [start, count] : mesh.edge_ranges)
    for (std::size_t p = start; p < std::size_t{start} + count; ++p)
      if (!finite3(mesh.edge_points, p)) fail("a non-finite edge point stayed in a range", input);
  api::DisplayMesh again = mesh;
  if (api::sanitize_display_mesh(again) != api::MeshRepairReport{} || again.indices != mesh.indices ||
      !same_bits(again.positions, mesh.positions) || !same_bits(again.normals, mesh.normals) ||
      !same_bits(again.edge_points, mesh.edge_points))
    fail("a second repair changed something", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mesh_checks) {
  return vantorel::fuzz::run(argc, argv, "mesh_checks", [](std::span<const std::uint8_t> input) {
    Input in(input);
    const api::DisplayMesh mesh = mesh_from(in);
    check_box(mesh, input);
    if (!api::validate_display_mesh(mesh)) check_repair(mesh, input);
  });
}
