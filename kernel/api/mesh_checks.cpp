/*
 * Checks a display mesh for its first structural defect, and separately rewrites non-finite
 * coordinates in place. Repair runs in steps: vertices are fixed and marked, triangles using a
 * marked vertex are collapsed, then edges are handled on their own points. The marks link the
 * first two steps, and one report gathers the counts. No step changes an array's length, so ranges
 * that fitted before still fit.
 */
#include "kernel/api/mesh_checks.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace vantorel::kernel::api {
namespace {

// Range ends are summed in 64 bits: a start near 2^32 must not wrap round
// to a small end that would pass.
bool range_within(const std::array<std::uint32_t, 2>& range, std::uint64_t limit) {
  return std::uint64_t{range[0]} + std::uint64_t{range[1]} <= limit;
}

// Does no bounds check: the caller must know that first + 2 lies inside the vector.
bool finite3(const std::vector<float>& v, std::size_t first) {
  return std::isfinite(v[first]) && std::isfinite(v[first + 1]) && std::isfinite(v[first + 2]);
}

void set3(std::vector<float>& v, std::size_t first, float x, float y, float z) {
  v[first] = x;
  v[first + 1] = y;
  v[first + 2] = z;
}

// Marks and moves the bad vertices; returns the marks (empty without any).
std::vector<bool> repair_vertices(DisplayMesh& mesh, MeshRepairReport& report) {
  const std::size_t vertices = mesh.positions.size() / 3;
  std::vector<bool> marked;
  if (vertices != 0) marked.assign(vertices, false);
  for (std::size_t k = 0; k < vertices; ++k) {
    if (!finite3(mesh.positions, 3 * k)) {
      marked[k] = true;
      ++report.bad_vertices;
      set3(mesh.positions, 3 * k, 0.0f, 0.0f, 0.0f);
    }
    // Tested per vertex because normals may be shorter than positions; with 3 normal values only
    // vertex 0 has one to repair. A bad vertex loses its normal even if that was finite.
    if (mesh.normals.size() >= 3 * k + 3 && (marked[k] || !finite3(mesh.normals, 3 * k)))
      set3(mesh.normals, 3 * k, 0.0f, 0.0f, 1.0f);
  }
  // An empty result tells the caller that there is no triangle to collapse.
  if (report.bad_vertices == 0) marked.clear();
  return marked;
}

void collapse_triangles(DisplayMesh& mesh, const std::vector<bool>& marked,
                        MeshRepairReport& report) {
  const std::size_t vertices = marked.size();
  // An index past the vertices counts as not bad, which also keeps it from reading outside the
  // marks.
  const auto bad = [&](std::uint32_t i) { return i < vertices && marked[i]; };
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    std::uint32_t* tri = &mesh.indices[t];
    if (!bad(tri[0]) && !bad(tri[1]) && !bad(tri[2])) continue;
    // Stays the choice when no corner is both in range and unmarked.
    std::uint32_t keep = tri[0];
    for (int c = 0; c < 3; ++c)
      if (tri[c] < vertices && !marked[tri[c]]) {
        keep = tri[c];
        break;
      }
    tri[0] = tri[1] = tri[2] = keep;
    ++report.hidden_triangles;
  }
}

void collapse_edges(DisplayMesh& mesh, MeshRepairReport& report) {
  std::vector<float>& points = mesh.edge_points;
  for (const auto& [start, count] : mesh.edge_ranges) {
    const std::uint64_t end = std::uint64_t{start} + count;
    // Skips ranges that do not fit the points, so the loops below stay in bounds. The sum is
    // 64-bit, so neither it nor its triple can wrap.
    if (end > 0xFFFFFFFFull || 3 * end > points.size() || count == 0) continue;
    std::uint64_t bad = 0;
    std::optional<std::size_t> first_good;
    for (std::size_t p = start; p < end; ++p) {
      if (!finite3(points, 3 * p)) {
        ++bad;
      } else if (!first_good) {
        first_good = p;
      }
    }
    if (bad == 0) continue;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (first_good) {
      x = points[3 * *first_good];
      y = points[3 * *first_good + 1];
      z = points[3 * *first_good + 2];
    }
    // Good points move too, otherwise a segment would remain visible: (1,1,1), (inf,0,0), (2,2,2)
    // becomes three times (1,1,1), counted as one bad point.
    for (std::size_t p = start; p < end; ++p) set3(points, 3 * p, x, y, z);
    report.bad_edge_points += bad;
  }
}

}  // namespace

std::optional<std::string> validate_display_mesh(const DisplayMesh& mesh) {
  if (mesh.positions.size() % 3 != 0 || mesh.positions.size() != mesh.normals.size())
    return "positions/normals length mismatch";
  if (mesh.indices.size() % 3 != 0) return "index count not a multiple of 3";
  const std::size_t vertices = mesh.positions.size() / 3;
  for (const std::uint32_t index : mesh.indices)
    if (index >= vertices)
      return "index " + std::to_string(index) + " out of range (" + std::to_string(vertices) +
             " vertices)";
  if (mesh.face_ids.size() != mesh.face_ranges.size()) return "face_ids/face_ranges length mismatch";
  for (const auto& range : mesh.face_ranges)
    if (!range_within(range, mesh.indices.size())) return "face range exceeds index buffer";
  if (mesh.edge_ids.size() != mesh.edge_ranges.size()) return "edge_ids/edge_ranges length mismatch";
  // Edge ranges count points of three floats, unlike face ranges, which count single indices.
  for (const auto& range : mesh.edge_ranges)
    if (!range_within(range, mesh.edge_points.size() / 3)) return "edge range exceeds point buffer";
  return std::nullopt;
}

MeshRepairReport sanitize_display_mesh(DisplayMesh& mesh) {
  MeshRepairReport report;
  // Must come first: afterwards the positions are finite, and the marks are the only record of
  // which vertices were bad.
  const std::vector<bool> marked = repair_vertices(mesh, report);
  if (!marked.empty()) collapse_triangles(mesh, marked, report);
  collapse_edges(mesh, report);
  return report;
}

}  // namespace vantorel::kernel::api
