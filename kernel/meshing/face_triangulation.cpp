#include "kernel/meshing/face_triangulation.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/huge_pages.hpp"
#include "base/total_order.hpp"
#include "base/trace.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/chord_refinement.hpp"
#include "kernel/meshing/face_triangulation_grid.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/parameter_division.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// A face's mesh is written once straight after its lists are reserved
// (base/huge_pages.hpp says why that costs).
void advise_mesh_pages(const mesh::PolygonMesh& mesh) {
  base::advise_huge_pages(mesh.positions);
  base::advise_huge_pages(mesh.uv_coords);
  base::advise_huge_pages(mesh.normals);
}

// ---- the sorted boundary vertex list and split constraints

struct SortedVertex {
  CdtVertex vertex;
  double u, v;
};

// Every vertex present after the boundary stage, by u ascending (total order),
// vertices of equal u in index order. Sorted as (key, index) pairs, which
// order every vertex alone: the order a stable sort by u gives, at the cost
// of integer comparisons instead of a merge through a buffer.
std::vector<SortedVertex> sorted_vertices(const ConstrainedTriangulation& cdt) {
  const std::size_t n = cdt.vertex_count();
  std::vector<std::pair<std::int64_t, CdtVertex>> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<CdtVertex>(i);
    order[i] = {base::total_order_key(cdt.position(v).x), v};
  }
  std::sort(order.begin(), order.end());
  std::vector<SortedVertex> list;
  list.reserve(n);
  for (const auto& [key, v] : order) {
    const PlanePoint p = cdt.position(v);
    list.push_back({v, p.x, p.y});
  }
  return list;
}

double min_ignoring_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_ignoring_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Buffers for add_split_constraint, reused from one constraint to the next.
struct SplitScratch {
  std::vector<std::pair<double, CdtVertex>> found;
  std::vector<CdtVertex> path;
};

// Appends to `out` the listed vertices other than a and b lying on the
// segment a–b within 1e-9, in their order from a to b. Segments of squared
// length ≤ 1e-6 are never split.
void append_vertices_on_segment(const ConstrainedTriangulation& cdt,
                                const std::vector<SortedVertex>& list, CdtVertex a, CdtVertex b,
                                SplitScratch& scratch, std::vector<CdtVertex>& out) {
  if (list.empty()) return;
  const PlanePoint pa = cdt.position(a), pb = cdt.position(b);
  const double u_lo = min_ignoring_nan(pa.x, pb.x) - kOnSegmentBoxMargin,
               u_hi = max_ignoring_nan(pa.x, pb.x) + kOnSegmentBoxMargin;
  const double v_lo = min_ignoring_nan(pa.y, pb.y) - kOnSegmentBoxMargin,
               v_hi = max_ignoring_nan(pa.y, pb.y) + kOnSegmentBoxMargin;
  const double du = pb.x - pa.x, dv = pb.y - pa.y;
  const double length2 = du * du + dv * dv;
  if (length2 <= kParameterTolerance2) return;
  auto it = std::partition_point(list.begin(), list.end(), [&](const SortedVertex& e) {
    return base::total_order_less(e.u, u_lo);
  });
  std::vector<std::pair<double, CdtVertex>>& found = scratch.found;
  found.clear();
  for (; it != list.end() && it->u <= u_hi; ++it) {
    if (!(it->v >= v_lo && it->v <= v_hi) || it->vertex == a || it->vertex == b) continue;
    const double w = ((it->v - pa.y) * dv + (it->u - pa.x) * du) / length2;
    if (!(w > 0.0 && w < 1.0)) continue;
    const double fu = pa.x + w * du - it->u, fv = pa.y + w * dv - it->v;
    if (std::sqrt(fu * fu + fv * fv) <= kSameUv) found.emplace_back(w, it->vertex);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& f : found) out.push_back(f.second);
}

struct ConstraintCounts {
  std::size_t constraints = 0;
  std::size_t skipped = 0;
};

// The constraint a–b split at the listed vertices on it; pieces that would
// cross a constraint are left out. With counts, every piece adds its created
// edges to `constraints`, or 1 to `skipped` when it created none.
void add_split_constraint(ConstrainedTriangulation& cdt, const std::vector<SortedVertex>& list,
                          CdtVertex a, CdtVertex b, ConstraintCounts* counts,
                          SplitScratch& scratch) {
  if (a == b) return;
  std::vector<CdtVertex>& path = scratch.path;
  path.clear();
  path.push_back(a);
  append_vertices_on_segment(cdt, list, a, b, scratch, path);
  path.push_back(b);
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    const CdtVertex p = path[k], q = path[k + 1];
    if (p == q) continue;
    // add_constraint_count checks can_add_constraint itself and refuses with none.
    const std::optional<std::size_t> created = cdt.add_constraint_count(p, q);
    if (!counts) continue;
    if (created && *created > 0) {
      counts->constraints += *created;
    } else {
      counts->skipped += 1;
    }
  }
}

// ---- stage cdt_boundary

struct BoundaryStage {
  BoundaryPointMap points;
  std::vector<SortedVertex> sorted;
  ConstraintCounts counts;
  // A loop point the triangulation could not take even after snapping
  // (non-finite, or beyond the predicates' range): joining its neighbours
  // would cut a corner off the face, so the face gets no triangles.
  bool refused_point = false;
};

// The order in which a loop of n points is inserted when spread: the
// indices by their bit-reversed value within the next power of two, so that
// every point lands between points already in place instead of at the end
// of a fan of slivers along a straight side.
std::vector<std::size_t> spread_order(std::size_t n) {
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < n) ++bits;
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t k = 0; k < (std::size_t{1} << bits); ++k) {
    std::size_t r = 0;
    for (std::size_t b = 0; b < bits; ++b)
      if (k & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
    if (r < n) order.push_back(r);
  }
  return order;
}

// With `spread`, each loop's points go in in spread order instead of loop
// order (ties between cocircular points may then fall the other way).
BoundaryStage insert_boundary_constraints(ConstrainedTriangulation& cdt,
                                          const mesh::PolyBoundary& loops, bool spread = false) {
  BoundaryStage stage;
  std::vector<std::vector<std::optional<CdtVertex>>> accepted;
  accepted.reserve(loops.loops().size());
  std::size_t loop_points = 0;
  for (const mesh::BoundaryLoop& loop : loops.loops()) loop_points += loop.size();
  cdt.reserve(loop_points);
  for (const mesh::BoundaryLoop& loop : loops.loops()) {
    auto& row = accepted.emplace_back(loop.size());
    const auto take = [&](std::size_t k) {
      const mesh::BoundaryPoint& p = loop[k];
      const std::optional<CdtVertex> v = cdt.insert(snap_tiny_coordinates({p.u, p.v}));
      if (v) stage.points.set(*v, Point3(p.x, p.y, p.z));
      if (!v) stage.refused_point = true;
      row[k] = v;
    };
    if (spread) {
      for (const std::size_t k : spread_order(loop.size())) take(k);
    } else {
      for (std::size_t k = 0; k < loop.size(); ++k) take(k);
    }
  }
  if (stage.refused_point) return stage;
  stage.sorted = sorted_vertices(cdt);
  SplitScratch scratch;
  for (const auto& row : accepted) {
    const std::size_t n = row.size();
    if (n == 0) continue;
    std::size_t anchor = 0;
    bool from_anchor = false;
    // Joins p0–p1, p1–p2, …, p(n−1)–p0.
    for (std::size_t k = 1; k <= n; ++k) {
      const std::size_t q = k % n;
      if (!row[q]) continue;
      const std::size_t from = from_anchor ? anchor : k - 1;
      if (!row[from]) continue;
      if (*row[from] == *row[q]) {
        anchor = from;
        from_anchor = true;
        continue;
      }
      add_split_constraint(cdt, stage.sorted, *row[from], *row[q], &stage.counts, scratch);
      from_anchor = false;
    }
  }
  return stage;
}

std::string box_text(double u0, double u1, double v0, double v1) {
  return "range=(" + fixed(u0, 6) + "," + fixed(u1, 6) + ")x(" + fixed(v0, 6) + "," +
         fixed(v1, 6) + ")";
}

// ---- stage insert_surface

struct GridEntry {
  bool inserted = false;
  CdtVertex vertex = 0;
};

// The grid sample (flat index) that each vertex's evaluation can take, for
// vertices that sit bit for bit at a grid point; kNoSample for the others.
constexpr std::uint32_t kNoSample = std::numeric_limits<std::uint32_t>::max();

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::size_t insert_grid(ConstrainedTriangulation& cdt, const mesh::PolyBoundary& loops,
                        const SurfaceDivision& division, const std::vector<SortedVertex>& sorted,
                        bool sampled, std::vector<std::uint32_t>& sample_of_vertex) {
  std::vector<std::vector<GridEntry>> rows;
  rows.reserve(division.u.size());
  std::size_t inserted = 0;
  const std::vector<std::uint8_t> inside = loops.contains_grid(division.u, division.v);
  cdt.reserve(cdt.vertex_count() +
              static_cast<std::size_t>(std::count_if(inside.begin(), inside.end(),
                                                      [](std::uint8_t in) { return in != 0; })));
  for (std::size_t i = 0; i < division.u.size(); ++i) {
    const double u = division.u[i];
    cancel_checkpoint();
    auto& row = rows.emplace_back(division.v.size());
    for (std::size_t j = 0; j < division.v.size(); ++j) {
      const double v = division.v[j];
      if (!inside[i * division.v.size() + j]) continue;
      if (const std::optional<CdtVertex> x = cdt.insert(snap_tiny_coordinates({u, v}))) {
        row[j] = {true, *x};
        ++inserted;
        const PlanePoint at = cdt.position(*x);
        if (sampled && same_bits(at.x, u) && same_bits(at.y, v) &&
            i * division.v.size() + j < kNoSample) {
          if (sample_of_vertex.size() <= *x) sample_of_vertex.resize(cdt.vertex_count(), kNoSample);
          sample_of_vertex[*x] = static_cast<std::uint32_t>(i * division.v.size() + j);
        }
      }
    }
  }
  const std::size_t nv = division.v.size();
  SplitScratch scratch;
  for (std::size_t r = 0; r + 1 < rows.size() && nv > 0; ++r) {
    const auto& row = rows[r];
    const auto& next = rows[r + 1];
    for (std::size_t k = 0; k + 1 < nv; ++k) {
      if (!row[k].inserted) continue;
      if (row[k + 1].inserted) add_split_constraint(cdt, sorted, row[k].vertex, row[k + 1].vertex, nullptr, scratch);
      if (next[k].inserted) add_split_constraint(cdt, sorted, row[k].vertex, next[k].vertex, nullptr, scratch);
    }
    if (row[nv - 1].inserted && next[nv - 1].inserted)
      add_split_constraint(cdt, sorted, row[nv - 1].vertex, next[nv - 1].vertex, nullptr,
                           scratch);
  }
  return inserted;
}

// ---- direct grid cells

// Grid rows evaluated between two cancellation checks' worth of work.
constexpr std::size_t kRowsPerGridBlock = 16;

constexpr CdtVertex kNoVertex = std::numeric_limits<CdtVertex>::max();

// A grid whose inner cells are made directly: the cells, the triangulation
// vertex of every node that went into it (kNoVertex for the others), and the
// points and normals of every node (GridSamples order).
struct DirectGrid {
  DirectCells cells;
  std::vector<CdtVertex> node_vertex;
  std::vector<std::uint8_t> on_ring;  // DirectCells::on_ring per node
  const GridSamples* samples = nullptr;
};

// The grid's points and normals at the nodes inside the loops, the only
// ones a mesh reads (a direct cell's corners are all inside, and a node goes
// into the triangulation only when inside); the others are left at zero.
// A block of rows is evaluated over the columns from its first inside node
// to its last: every node is a function of its own two parameters, so the
// nodes evaluated take the bits a whole-grid evaluation gives them, and a
// face that fills half its box (a lune whose pole points widen the box)
// evaluates half the grid.
template <GridSurface V>
GridSamples evaluate_grid(const V& view, const SurfaceDivision& division,
                          std::span<const std::uint8_t> inside) {
  GridSamples samples;
  const std::size_t nv = division.v.size();
  samples.points.resize(division.u.size() * nv);
  samples.normals.resize(division.u.size() * nv);
  const std::span<const double> us(division.u), vs(division.v);
  std::vector<Point3> points;
  std::vector<Vector3> normals;
  for (std::size_t i0 = 0; i0 < us.size(); i0 += kRowsPerGridBlock) {
    const std::size_t rows = std::min(kRowsPerGridBlock, us.size() - i0);
    cancel_checkpoint();
    std::size_t j0 = nv, j1 = 0;
    for (std::size_t i = i0; i < i0 + rows; ++i) {
      const std::uint8_t* row = inside.data() + i * nv;
      std::size_t a = 0;
      while (a < nv && !row[a]) ++a;
      if (a == nv) continue;
      std::size_t b = nv;
      while (!row[b - 1]) --b;
      j0 = std::min(j0, a);
      j1 = std::max(j1, b);
    }
    if (j0 >= j1) continue;
    const std::size_t width = j1 - j0;
    if (width == nv) {
      division_detail::evaluate_nodes(view, us.subspan(i0, rows), vs,
                                      std::span(samples.points).subspan(i0 * nv, rows * nv),
                                      std::span(samples.normals).subspan(i0 * nv, rows * nv));
      continue;
    }
    points.resize(rows * width);
    normals.resize(rows * width);
    division_detail::evaluate_nodes(view, us.subspan(i0, rows), vs.subspan(j0, width), points, normals);
    for (std::size_t r = 0; r < rows; ++r) {
      std::copy_n(points.begin() + static_cast<std::ptrdiff_t>(r * width), width,
                  samples.points.begin() + static_cast<std::ptrdiff_t>((i0 + r) * nv + j0));
      std::copy_n(normals.begin() + static_cast<std::ptrdiff_t>(r * width), width,
                  samples.normals.begin() + static_cast<std::ptrdiff_t>((i0 + r) * nv + j0));
    }
  }
  return samples;
}

// Whether the triangle's corner points' mean lies more than `threshold`
// from the surface point at its (u, v) centroid: the chord refinement's test.
template <GridSurface V>
bool cuts_through(const V& view, std::array<PlanePoint, 3> uv, std::array<Point3, 3> at,
                  double threshold) {
  if (!(std::abs(doubled_uv_area(uv[0], uv[1], uv[2])) > kMinDoubledUvArea)) return false;
  const PlanePoint c = uv_centroid(uv[0], uv[1], uv[2]);
  const Point3 q = surface_point(view, c.x, c.y);
  if (!std::isfinite(q.x)) return false;
  const Point3 mean = Point3::from_vec((at[0].to_vec() + at[1].to_vec() + at[2].to_vec()) / 3.0);
  return core::distance(mean, q) > threshold;
}

// The two triangles of cell (i, j), split along (i+1, j)–(i, j+1), as flat
// node indices, counter-clockwise in (u, v).
std::array<std::array<std::size_t, 3>, 2> cell_triangles(std::size_t i, std::size_t j, std::size_t nv) {
  const std::size_t a = i * nv + j, b = (i + 1) * nv + j, c = (i + 1) * nv + j + 1, d = i * nv + j + 1;
  return {{{a, b, d}, {b, c, d}}};
}

// Cells whose own triangles the refinement would split go back to the
// triangulation, so that the refinement meets them as it always has.
template <GridSurface V>
void return_cells_cutting_through(DirectCells& cells, const V& view, const GridSamples& samples,
                                  double threshold) {
  const std::size_t nu = cells.nu(), nv = cells.nv();
  for (std::size_t i = 0; i + 1 < nu; ++i) {
    if (i % kRowsPerGridBlock == 0) cancel_checkpoint();
    for (std::size_t j = 0; j + 1 < nv; ++j) {
      if (!cells.is_direct(i, j)) continue;
      for (const std::array<std::size_t, 3>& t : cell_triangles(i, j, nv)) {
        std::array<PlanePoint, 3> uv;
        std::array<Point3, 3> at;
        for (int k = 0; k < 3; ++k) {
          uv[k] = {cells.u[t[k] / nv], cells.v[t[k] % nv]};
          at[k] = samples.points[t[k]];
        }
        if (cuts_through(view, uv, at, threshold)) {
          cells.direct[i * (nv - 1) + j] = 0;
          --cells.count;
          break;
        }
      }
    }
  }
}

// Inserts the grid nodes inside the loops that are corners of a cell not
// made directly, in the order insert_grid takes them, and the constraints
// between grid neighbours: as insert_grid adds them, except that edges
// between two direct cells get none, and every edge beside a direct cell
// must become exactly one constraint edge. False when one could not (a
// vertex on it or a constraint across it): the caller then meshes the face
// without direct cells.
bool insert_ring_grid(ConstrainedTriangulation& cdt, const SurfaceDivision& division,
                      const std::vector<std::uint8_t>& inside, const std::vector<SortedVertex>& sorted,
                      DirectGrid& grid, std::vector<std::uint32_t>& sample_of_vertex,
                      std::size_t& inserted) {
  const DirectCells& cells = grid.cells;
  const std::size_t nu = division.u.size(), nv = division.v.size();
  grid.node_vertex.assign(nu * nv, kNoVertex);
  grid.on_ring = cells.ring_nodes();
  std::vector<std::size_t> ring;  // the nodes to insert, in row order
  for (std::size_t node = 0; node < nu * nv; ++node)
    if (grid.on_ring[node] && inside[node]) ring.push_back(node);
  cdt.reserve(cdt.vertex_count() + ring.size());
  for (std::size_t k = 0; k < ring.size(); ++k) {
    if (k % 1024 == 0) cancel_checkpoint();
    {
      const std::size_t node = ring[k];
      const std::size_t i = node / nv, j = node % nv;
      const double u = division.u[i], v = division.v[j];
      if (const std::optional<CdtVertex> x = cdt.insert(snap_tiny_coordinates({u, v}))) {
        grid.node_vertex[node] = *x;
        ++inserted;
        const PlanePoint at = cdt.position(*x);
        if (same_bits(at.x, u) && same_bits(at.y, v) && node < kNoSample) {
          if (sample_of_vertex.size() <= *x) sample_of_vertex.resize(cdt.vertex_count(), kNoSample);
          sample_of_vertex[*x] = static_cast<std::uint32_t>(node);
        }
      } else {
        // A node a direct cell needs that the triangulation refused.
        for (std::size_t a = i == 0 ? 0 : i - 1; a <= i; ++a)
          for (std::size_t b = j == 0 ? 0 : j - 1; b <= j; ++b)
            if (cells.is_direct(a, b)) return false;
      }
    }
  }
  SplitScratch scratch;
  // The edge between nodes p and q with the cells beside it; `old_rule`
  // says whether insert_grid would have joined them.
  const auto join = [&](std::size_t p, std::size_t q, bool beside_a, bool beside_b, bool old_rule) {
    const CdtVertex a = grid.node_vertex[p], b = grid.node_vertex[q];
    if (beside_a && beside_b) return true;
    if (beside_a || beside_b) {
      if (a == kNoVertex || b == kNoVertex) return false;
      const std::optional<std::size_t> created = cdt.add_constraint_count(a, b);
      return created && *created == 1;
    }
    if (old_rule && a != kNoVertex && b != kNoVertex)
      add_split_constraint(cdt, sorted, a, b, nullptr, scratch);
    return true;
  };
  for (std::size_t i = 0; i < nu; ++i) {
    for (std::size_t j = 0; j < nv; ++j) {
      const std::size_t node = i * nv + j;
      // A node off the ring has four direct cells around it: both its edges
      // below lie between two direct cells, which join leaves alone.
      if (!grid.on_ring[node]) continue;
      // Along v at u[i]: cells (i−1, j) and (i, j) beside it.
      if (j + 1 < nv &&
          !join(node, node + 1, i > 0 && cells.is_direct(i - 1, j), cells.is_direct(i, j), i + 1 < nu))
        return false;
      // Along u at v[j]: cells (i, j−1) and (i, j).
      if (i + 1 < nu &&
          !join(node, node + nv, j > 0 && cells.is_direct(i, j - 1), cells.is_direct(i, j), true))
        return false;
    }
  }
  return true;
}

// ---- output

// A vertex at a grid point takes the point and normal the division's last
// pass evaluated there (the same calls on the same pair, so the same bits).
struct VertexSamples {
  const GridSamples* grid = nullptr;
  const std::vector<std::uint32_t>* of_vertex = nullptr;
  std::uint32_t at(std::size_t vertex) const {
    return grid && vertex < of_vertex->size() ? (*of_vertex)[vertex] : kNoSample;
  }
};

// The nodes only the direct cells use (none of them went into the
// triangulation).
std::size_t own_nodes(const DirectGrid& direct) {
  std::size_t own = 0;
  for (std::size_t i = 0; i < direct.cells.nu(); ++i)
    for (std::size_t j = 0; j < direct.cells.nv(); ++j)
      if (!direct.on_ring[i * direct.cells.nv() + j]) ++own;
  return own;
}

// The direct cells' triangles, and as vertices after the triangulation's
// the nodes only they use (the grid's point, normal and (u, v)). The
// vertex lists are grown once and written in place: a node appended one by
// one cost more than the values written. A node's (u, v) snaps each of its
// coordinates on its own, so each grid line's is snapped once.
void append_direct_cells(DirectGrid& direct, mesh::PolygonMesh& out) {
  const DirectCells& cells = direct.cells;
  const std::size_t nu = cells.nu(), nv = cells.nv();
  std::vector<double> snapped_u(nu), snapped_v(nv);
  for (std::size_t i = 0; i < nu; ++i) snapped_u[i] = snap_tiny_coordinates({cells.u[i], 0.0}).x;
  for (std::size_t j = 0; j < nv; ++j) snapped_v[j] = snap_tiny_coordinates({0.0, cells.v[j]}).y;
  // Every node a direct cell uses gets its vertex: the triangulation's, or
  // a new one after it, in node order.
  std::vector<CdtVertex>& vertex = direct.node_vertex;
  std::size_t own = 0;
  for (std::size_t node = 0; node < nu * nv; ++node)
    if (vertex[node] == kNoVertex && !direct.on_ring[node]) ++own;
  const std::size_t first = out.positions.size();
  out.positions.resize(first + own);
  out.uv_coords.resize(first + own);
  out.normals.resize(first + own);
  std::size_t next = first;
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      const std::size_t node = i * nv + j;
      if (vertex[node] != kNoVertex || direct.on_ring[node]) continue;
      vertex[node] = static_cast<CdtVertex>(next);
      out.positions[next] = direct.samples->points[node];
      out.uv_coords[next] = {snapped_u[i], snapped_v[j]};
      out.normals[next] = direct.samples->normals[node];
      ++next;
    }
  const auto corner = [](std::size_t x) { return mesh::StandardVertex{x, x, x}; };
  // A row's triangles are made in a buffer and appended as one range: the
  // triangles are plain values, so the range is copied as a block, where
  // appending them one by one cost several times the values written.
  std::vector<std::array<mesh::StandardVertex, 3>> row_triangles(2 * (nv - 1));
  for (std::size_t i = 0; i + 1 < nu; ++i) {
    const double du = cells.u[i + 1] - cells.u[i];
    const std::uint8_t* direct_row = cells.direct.data() + i * (nv - 1);
    const CdtVertex* lower = vertex.data() + i * nv;  // nodes (i, ·)
    const CdtVertex* upper = lower + nv;              // nodes (i + 1, ·)
    std::size_t made = 0;
    for (std::size_t j = 0; j + 1 < nv; ++j) {
      if (!direct_row[j]) continue;
      // Both triangles have the cell's (u, v) area.
      if (!(std::abs(du * (cells.v[j + 1] - cells.v[j])) > kMinDoubledUvArea)) continue;
      // cell_triangles(i, j, nv): a = (i, j), b = (i+1, j), c = (i+1, j+1), d = (i, j+1).
      const std::size_t a = lower[j], b = upper[j], c = upper[j + 1], d = lower[j + 1];
      row_triangles[made++] = {corner(a), corner(b), corner(d)};
      row_triangles[made++] = {corner(b), corner(c), corner(d)};
    }
    out.tri_faces.insert(out.tri_faces.end(), row_triangles.begin(),
                         row_triangles.begin() + static_cast<std::ptrdiff_t>(made));
  }
}

// A plane's normal is one vector wherever it is asked (its parameters take
// no part in it), so a planar face's vertices take it from one call; none
// for every other surface.
template <GridSurface V>
std::optional<Vector3> parameter_free_normal(const V& view) {
  if constexpr (std::is_same_v<V, ModelSurface>) {
    if (std::holds_alternative<geometry::Plane>(view.kind)) return surface_normal(view, 0.0, 0.0);
  }
  return std::nullopt;
}

// `unrefined`, when given, is the chord refinement's first pass over this
// very triangulation (it inserted nothing): its triangles, inside flags and
// corner points are what the calls below would compute again.
template <GridSurface V>
mesh::PolygonMesh collect_mesh(const ConstrainedTriangulation& cdt, const V& view,
                               const mesh::PolyBoundary& loops, const BoundaryPointMap& boundary,
                               VertexSamples samples = {},
                               const UnrefinedTriangulation* unrefined = nullptr,
                               DirectGrid* direct = nullptr) {
  mesh::PolygonMesh out;
  const std::size_t n = cdt.vertex_count();
  const std::size_t all = n + (direct ? own_nodes(*direct) : 0);
  out.positions.reserve(all);
  out.uv_coords.reserve(all);
  out.normals.reserve(all);
  advise_mesh_pages(out);
  // Vertices have distinct positions (a point inserted at a vertex's
  // position gets that vertex), so each parameter pair is evaluated once; a
  // boundary vertex takes its boundary point, so the surface point is
  // evaluated only for the others.
  const std::optional<Vector3> plane_normal = parameter_free_normal(view);
  for (std::size_t i = 0; i < n; ++i) {
    const PlanePoint p = cdt.position(static_cast<CdtVertex>(i));
    const Point3* b = boundary.find(static_cast<CdtVertex>(i));
    const std::uint32_t k = samples.at(i);
    const bool sampled = k != kNoSample;
    const Point3* measured =
        unrefined && i < unrefined->corner_points.size() && unrefined->corner_points[i]
            ? &*unrefined->corner_points[i]
            : nullptr;
    out.positions.push_back(b          ? *b
                            : sampled  ? samples.grid->points[k]
                            : measured ? *measured
                                       : surface_point(view, p.x, p.y));
    out.uv_coords.emplace_back(p.x, p.y);
    out.normals.push_back(sampled        ? samples.grid->normals[k]
                          : plane_normal ? *plane_normal
                                         : surface_normal(view, p.x, p.y));
  }
  std::vector<CdtTriangle> made;
  std::vector<std::uint8_t> made_inside;
  if (!unrefined) {
    made = cdt.triangles();
    if (direct) {
      // The triangles in the direct cells' hole (or without area) are left
      // out below whatever the loops say: only the others are asked.
      std::vector<CdtTriangle> asked;
      std::vector<std::size_t> asked_at;
      asked.reserve(made.size());
      asked_at.reserve(made.size());
      for (std::size_t k = 0; k < made.size(); ++k) {
        const PlanePoint p0 = cdt.position(made[k].vertices[0]);
        const PlanePoint p1 = cdt.position(made[k].vertices[1]);
        const PlanePoint p2 = cdt.position(made[k].vertices[2]);
        if (!(std::abs(doubled_uv_area(p0, p1, p2)) > kMinDoubledUvArea) ||
            direct->cells.covers(uv_centroid(p0, p1, p2)))
          continue;
        asked.push_back(made[k]);
        asked_at.push_back(k);
      }
      const std::vector<std::uint8_t> answers = centroids_inside(cdt, asked, loops);
      made_inside.assign(made.size(), 0);
      for (std::size_t k = 0; k < asked_at.size(); ++k) made_inside[asked_at[k]] = answers[k];
    } else {
      made_inside = centroids_inside(cdt, made, loops);
    }
  }
  const std::vector<CdtTriangle>& triangles = unrefined ? unrefined->triangles : made;
  const std::vector<std::uint8_t>& inside = unrefined ? unrefined->inside : made_inside;
  out.tri_faces.reserve(static_cast<std::size_t>(std::count_if(
                            inside.begin(), inside.end(), [](std::uint8_t in) { return in != 0; })) +
                        (direct ? 2 * direct->cells.count : 0));
  base::advise_huge_pages(out.tri_faces);
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    const CdtTriangle& t = triangles[k];
    const PlanePoint p0 = cdt.position(t.vertices[0]);
    const PlanePoint p1 = cdt.position(t.vertices[1]);
    const PlanePoint p2 = cdt.position(t.vertices[2]);
    if (!inside[k] || !(std::abs(doubled_uv_area(p0, p1, p2)) > kMinDoubledUvArea)) continue;
    // The direct cells' hole: their own triangles follow (without
    // `unrefined`, the inside flags above already leave those out).
    if (direct && unrefined && direct->cells.covers(uv_centroid(p0, p1, p2))) continue;
    std::array<mesh::StandardVertex, 3> tri;
    for (int k = 0; k < 3; ++k) {
      const std::size_t v = t.vertices[k];
      tri[k] = {v, v, v};
    }
    out.tri_faces.push_back(tri);
  }
  if (direct) append_direct_cells(*direct, out);
  return out;
}

bool finite_box(const mesh::PolyBoundary& loops) {
  const Point2 lo = loops.uv_min(), hi = loops.uv_max();
  return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y);
}

// ---- rectangle faces

// The values of a list strictly between its ends.
std::vector<double> inner_values(const std::vector<double>& values, double lo, double hi) {
  std::vector<double> inner;
  inner.reserve(values.size());
  for (const double x : values)
    if (x > lo && x < hi) inner.push_back(x);
  return inner;
}

// The u and v lists of the grid nodes `nodes`, `row` nodes per u line,
// when every node is exactly (u_i, v_j) of them.
std::optional<SurfaceDivision> node_lists(std::span<const PlanePoint> nodes, std::size_t row) {
  const std::size_t count = nodes.size();
  if (row == 0 || count == 0 || count % row != 0) return std::nullopt;
  SurfaceDivision lists;
  for (std::size_t i = 0; i < count / row; ++i) lists.u.push_back(nodes[i * row].x);
  for (std::size_t j = 0; j < row; ++j) lists.v.push_back(nodes[j].y);
  for (std::size_t k = 0; k < count; ++k)
    if (!same_bits(nodes[k].x, lists.u[k / row]) || !same_bits(nodes[k].y, lists.v[k % row]))
      return std::nullopt;
  return lists;
}

// Points and normals of the nodes of the grid u × v (flat order i·|v| + j)
// that an earlier stage evaluated through division_detail::evaluate_nodes
// on the same view: every node is a function of its two parameters alone,
// so a mesh whose nodes all lie on these lines reads them here instead of
// asking the surface again, and gets the same bits.
struct CarriedNodes {
  std::vector<double> u, v;
  std::vector<Point3> points;
  std::vector<Vector3> normals;
};

// The index of a value equal to x bit for bit in an ascending list; none
// otherwise.
std::optional<std::size_t> carried_index(const std::vector<double>& values, double x) {
  const auto it = std::lower_bound(values.begin(), values.end(), x);
  if (it == values.end() || !same_bits(*it, x)) return std::nullopt;
  return static_cast<std::size_t>(it - values.begin());
}

// Per value of `wanted`, its index in `carried`; none when one is missing.
std::optional<std::vector<std::size_t>> carried_indices(const std::vector<double>& carried,
                                                        const std::vector<double>& wanted) {
  std::vector<std::size_t> at;
  at.reserve(wanted.size());
  for (const double x : wanted) {
    const std::optional<std::size_t> k = carried_index(carried, x);
    if (!k) return std::nullopt;
    at.push_back(*k);
  }
  return at;
}

// Whether the carried nodes hold every node of `lists`; copies them out.
bool read_carried(const CarriedNodes* carried, const SurfaceDivision& lists,
                  std::vector<Point3>& points, std::vector<Vector3>& normals) {
  if (!carried || carried->points.size() != carried->u.size() * carried->v.size() ||
      carried->normals.size() != carried->points.size())
    return false;
  const std::optional<std::vector<std::size_t>> at_u = carried_indices(carried->u, lists.u);
  const std::optional<std::vector<std::size_t>> at_v = carried_indices(carried->v, lists.v);
  if (!at_u || !at_v) return false;
  const std::size_t nv = lists.v.size(), carried_nv = carried->v.size();
  for (std::size_t i = 0; i < lists.u.size(); ++i) {
    if (i % kRowsPerGridBlock == 0) cancel_checkpoint();
    for (std::size_t j = 0; j < nv; ++j) {
      const std::size_t from = (*at_u)[i] * carried_nv + (*at_v)[j];
      points[i * nv + j] = carried->points[from];
      normals[i * nv + j] = carried->normals[from];
    }
  }
  return true;
}

// Points and normals of the nodes of the grid lists.u × lists.v (flat
// order i·|v| + j), from `carried` when it holds them all, else through
// the grid evaluation (the same values as node by node).
template <GridSurface V>
void list_node_values(const V& view, const SurfaceDivision& lists, std::vector<Point3>& points,
                      std::vector<Vector3>& normals, const CarriedNodes* carried = nullptr) {
  const std::size_t row = lists.v.size();
  points.resize(lists.u.size() * row);
  normals.resize(lists.u.size() * row);
  if (read_carried(carried, lists, points, normals)) return;
  const std::span<const double> us(lists.u), vs(lists.v);
  for (std::size_t i0 = 0; i0 < us.size(); i0 += kRowsPerGridBlock) {
    const std::size_t rows = std::min(kRowsPerGridBlock, us.size() - i0);
    cancel_checkpoint();
    division_detail::evaluate_nodes(view, us.subspan(i0, rows), vs,
                                    std::span(points).subspan(i0 * row, rows * row),
                                    std::span(normals).subspan(i0 * row, rows * row));
  }
}

// Points and normals of the grid nodes `nodes`, in their order, through the
// grid evaluation when the nodes form one (the same values as node by node),
// or from `carried` when it holds them all.
template <GridSurface V>
void grid_node_values(const V& view, std::span<const PlanePoint> nodes, std::size_t row,
                      std::vector<Point3>& points, std::vector<Vector3>& normals,
                      const CarriedNodes* carried = nullptr) {
  if (const std::optional<SurfaceDivision> lists = node_lists(nodes, row))
    return list_node_values(view, *lists, points, normals, carried);
  const std::size_t count = nodes.size();
  points.resize(count);
  normals.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (row == 0 || k % row == 0) cancel_checkpoint();
    const PlanePoint p = nodes[k];
    points[k] = surface_point(view, p.x, p.y);
    normals[k] = surface_normal(view, p.x, p.y);
  }
}

// The grid nodes of a rectangle mesh on the inner values u × v (flat order
// i·|v| + j), each coordinate snapped as rectangle_grid places the nodes:
// evaluated once, before the fan test along the box's sides, so that the
// test reads the first inner lines' points that the mesh then takes.
struct GridNodes {
  SurfaceDivision lists;
  std::vector<Point3> points;
  std::vector<Vector3> normals;
};

template <GridSurface V>
GridNodes rectangle_grid_nodes(const V& view, std::span<const double> u, std::span<const double> v,
                               const CarriedNodes* carried) {
  GridNodes nodes;
  nodes.lists.u.reserve(u.size());
  nodes.lists.v.reserve(v.size());
  for (const double x : u) nodes.lists.u.push_back(snap_tiny_coordinates({x, 0.0}).x);
  for (const double y : v) nodes.lists.v.push_back(snap_tiny_coordinates({0.0, y}).y);
  list_node_values(view, nodes.lists, nodes.points, nodes.normals, carried);
  return nodes;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_bits);
}

// Whether the surface's normals are unit vectors wherever they are asked
// (a NURBS surface's normal is normalised or a unit fallback), so that a
// corner's normal moves a face's orientation vote by at most its area.
// Other kinds keep every normal.
template <GridSurface V>
bool unit_normals(const V&) {
  return false;
}
bool unit_normals(const ModelSurface& surface) {
  return std::holds_alternative<geometry::NurbsSurface>(surface.kind);
}

// The sum of a vector's absolute coordinates: at least its length.
double abs_sum(const Vector3& x) { return std::abs(x.x) + std::abs(x.y) + std::abs(x.z); }

// Whether the orientation vote of a mesh (invert_when_normals_disagree: the
// sign of the sum, over its triangles, of each one's area vector dotted with
// its corners' normals) provably takes the same sign with the loop vertices'
// normals left out as with them, the grid nodes' normals alone given. A unit
// normal moves a triangle's term by at most its area vector's length, and a
// triangle left out of the total for a non-finite term by at most three
// times that, so the terms of triangles touching the loop move the total by
// at most B = Σ 3·|area|; when the total without the loop's normals exceeds
// B, with a margin far beyond the rounding of either sum (relative to the
// areas, and to the corners' reach from the origin times the edges for the
// vote's area vectors taken about each triangle's centre), both totals have
// its sign. Lengths are bounded by coordinate sums. Not provable when a
// term is not finite, a corner is too far out for that margin to hold, or
// there are too many triangles.
// `triangles` as vertex indices, in the order the mesh takes them.
bool vote_without_loop_normals(const std::vector<Point3>& positions,
                               const std::vector<Vector3>& node_normals, std::size_t nb,
                               const std::vector<std::array<std::uint32_t, 3>>& triangles) {
  if (triangles.size() > 1'000'000) return false;
  double reach = 0.0;
  for (const Point3& p : positions) reach = std::max(reach, abs_sum(p.to_vec()));
  if (!(reach < 1e100)) return false;
  double total = 0.0, moved = 0.0, scale = 0.0, edges = 0.0;
  for (const std::array<std::uint32_t, 3>& t : triangles) {
    const Point3& a = positions[t[0]];
    const Vector3 ab = positions[t[1]] - a, ac = positions[t[2]] - a;
    const Vector3 area = core::cross(ab, ac);
    const double size = abs_sum(area);
    Vector3 normal_sum(0, 0, 0);
    bool on_loop = false;
    for (const std::uint32_t v : t) {
      if (v < nb)
        on_loop = true;
      else
        normal_sum += node_normals[v - nb];
    }
    total += core::dot(area, normal_sum);
    scale += size;
    if (on_loop) moved += size;
    edges += 2.0 * (abs_sum(ab) + abs_sum(ac));
  }
  if (!std::isfinite(total) || !std::isfinite(scale) || !std::isfinite(edges)) return false;
  return std::abs(total) > 3.0 * moved * (1.0 + kVoteMovedSlack) + kVoteAreaRounding * scale +
                               kVoteReachRounding * reach * edges;
}

// Where a side point lies in space: the surface's point at its (u, v)
// dropped onto the straight segment between its piece's two loop points
// (clamped to the segment). On a straight edge that the surface follows the
// surface's point is that foot already; on a chord of a curved edge the
// foot keeps the face's mesh on the chord its neighbours share.
Point3 side_point_position(const Point3& surface_point, const Point3& from, const Point3& to) {
  const Vector3 d = to - from;
  const double length2 = core::dot(d, d);
  if (!(length2 > 0.0) || !std::isfinite(length2)) return from;
  const double t = core::dot(surface_point - from, d) / length2;
  if (!(t > 0.0)) return from;
  if (!(t < 1.0)) return to;
  return from + d * t;
}

// Grid lines this close to a piece's end, relative to the box's extent
// (to 1 when it is smaller), count as passing through it: a loop point of
// an edge that the grid's lines follow lands on them within rounding.
constexpr double kPieceEndMargin = 1e-8;

// How far, relative to the chord tolerance, the surface's point at a
// piece's (u, v) middle may lie off the piece in space for the piece to
// count as straight: an edge that is a straight line on the surface (to
// rounding), where the chord of a curved edge stands up to the tolerance
// off its curve.
constexpr double kStraightPieceFraction = 1e-3;

// Whether the surface bends along a piece that runs along a grid line (u
// or v fixed): on the neighbouring grid line of that direction, either
// side, over the piece's span, the middle point stands off the chord of
// the span's ends by more than kStraightPieceFraction of the tolerance. A
// cylinder's straight seam has straight rulings beside it, and the strip
// between them is flat: a fan across it lies in the cells' own plane.
// The piece's ends need only agree in the fixed parameter within the grid
// lines' margin: a loop's points are found on the surface, and an edge
// that starts on the boundary line may end a rounding off it (v = 4e-32
// for 0 on a loft side from its section's second side).
template <GridSurface V>
bool bends_beside(const V& view, const SurfaceDivision& division, const mesh::BoundaryPoint& a,
                  const mesh::BoundaryPoint& b, double tolerance) {
  if (division.u.empty() || division.v.empty()) return false;
  const double margin_u = kPieceEndMargin * std::max(1.0, division.u.back() - division.u.front());
  const double margin_v = kPieceEndMargin * std::max(1.0, division.v.back() - division.v.front());
  const bool along_u = std::abs(b.v - a.v) <= margin_v, along_v = std::abs(b.u - a.u) <= margin_u;
  if (along_u == along_v) return false;
  const std::vector<double>& across = along_u ? division.v : division.u;
  const double margin = along_u ? margin_v : margin_u;
  const double at = along_u ? a.v : a.u;
  const double lo = along_u ? a.u : a.v, hi = along_u ? b.u : b.v;
  const auto point = [&](double s, double t) {
    return along_u ? surface_point(view, s, t) : surface_point(view, t, s);
  };
  // The nearest lines either side beyond the margin.
  const auto below = std::lower_bound(across.begin(), across.end(), at - margin);
  const auto above = std::upper_bound(below, across.end(), at + margin);
  for (const auto line : {below == across.begin() ? across.end() : below - 1, above}) {
    if (line == across.end()) continue;
    const Point3 p0 = point(lo, *line), p1 = point(hi, *line), pm = point(0.5 * (lo + hi), *line);
    if (core::distance(pm, side_point_position(pm, p0, p1)) > kStraightPieceFraction * tolerance)
      return true;
  }
  return false;
}

// Whether a decision mesh's loops hold a straight piece across two or more
// grid lines of one direction, beside which the surface bends along it. A
// loop's points are its edges' polylines, divided for each edge's own
// curve, so a straight edge is one piece however many grid lines it runs
// across (a loft's side from a rectangle's edge to a circle's arc, a spline
// top's side where its height stays level), and the triangulation fans the
// nodes of the grid line beside it from the piece's two ends instead of
// following the grid's cells up to it. The fan keeps within the chord, but
// not to the surface's lines: where another face leaves the side at a few
// degrees along that edge, the meshes' crossing ran through the fan's
// corner, and the crossing curve started at the edge's end instead of at
// the foot of the ruling it leaves along (a loft side leaving a block's
// face at 4.3° came out 6.4e-5 of its volume short). A curved edge's pieces
// are a chord of the tolerance long, as the grid's cells are; a piece across
// at most one line fans no further than a cell; a grid without inner lines
// both ways has no nodes inside for a piece to fan to; a piece collapsed
// into a point in space (a side along a pole) fans nothing.
template <GridSurface V>
bool fans_from_a_straight_piece(const V& view, const mesh::PolyBoundary& loops,
                                const SurfaceDivision& division, double tolerance) {
  const std::vector<double>& u = division.u;
  const std::vector<double>& v = division.v;
  if (u.size() < 3 || v.size() < 3) return false;
  const double margin_u = kPieceEndMargin * std::max(1.0, u.back() - u.front());
  const double margin_v = kPieceEndMargin * std::max(1.0, v.back() - v.front());
  // How many inner lines of `lines` lie strictly between a and b, beyond
  // the margin.
  const auto spanned = [](const std::vector<double>& lines, double a, double b, double margin) {
    const double lo = std::min(a, b) + margin, hi = std::max(a, b) - margin;
    const auto first = std::upper_bound(lines.begin() + 1, lines.end() - 1, lo);
    return std::lower_bound(first, lines.end() - 1, hi) - first;
  };
  for (const mesh::BoundaryLoop& loop : loops.loops()) {
    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < n && n > 1; ++k) {
      const mesh::BoundaryPoint& a = loop[k];
      const mesh::BoundaryPoint& b = loop[(k + 1) % n];
      const double du = b.u - a.u, dv = b.v - a.v;
      if (spanned(u, a.u, b.u, margin_u) < 2 && spanned(v, a.v, b.v, margin_v) < 2) continue;
      const Point3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
      if (!(core::distance(from, to) > kShortSideShare * (1.0 + abs_sum(from.to_vec())))) continue;
      const Point3 middle = surface_point(view, a.u + 0.5 * du, a.v + 0.5 * dv);
      if (!(core::distance(middle, side_point_position(middle, from, to)) <=
            kStraightPieceFraction * tolerance))
        continue;
      if (bends_beside(view, division, a, b, tolerance)) return true;
    }
  }
  return false;
}

// The mesh of a triangulation made straight from the loop and grid,
// vertices and triangles as collect_mesh gives them: loop vertices keep
// their loop points and parameters, side points lie on their pieces
// (side_point_position), grid nodes take the surface's points,
// every vertex the surface's normal; triangles of doubled (u, v) area up to
// 1e-12 are left out. With `lean_loop_normals` (measuring meshes, whose
// normals only orient them), the loop vertices and side points get no
// normal where the
// orientation vote provably comes out the same without them: a loop's
// normals are evaluated point by point, a grid's along shared lines.
// `evaluated`, when its lists are the grid nodes', gives their values (and
// is emptied).
template <GridSurface V>
mesh::PolygonMesh direct_mesh(const V& view, const mesh::PolyBoundary& loops,
                              const DirectTriangulation& made, std::size_t row,
                              bool lean_loop_normals = false, const CarriedNodes* carried = nullptr,
                              GridNodes* evaluated = nullptr) {
  const mesh::BoundaryLoop& loop = loops.loops().front();
  mesh::PolygonMesh out;
  // Loop vertices, then side points: the vertices on the loop. Then the
  // grid nodes, `row` per u line, and the cell centres, a line more each
  // way (the cells between the sides and the grid lines).
  const std::size_t n = made.uv.size(), nb = made.boundary.size();
  const std::size_t nl = nb + made.side_points.size();
  const std::size_t centres = std::min(made.cell_centres, n - std::min(nl, n));
  out.positions.reserve(n);
  out.uv_coords.reserve(n);
  advise_mesh_pages(out);
  std::vector<Point3> node_points;
  std::vector<Vector3> node_normals;
  const std::span<const PlanePoint> vertices(made.uv);
  const std::span<const PlanePoint> grid_nodes = vertices.subspan(nl, n - nl - centres);
  const std::optional<SurfaceDivision> lists =
      evaluated ? node_lists(grid_nodes, row) : std::nullopt;
  if (lists && same_values(lists->u, evaluated->lists.u) &&
      same_values(lists->v, evaluated->lists.v)) {
    node_points = std::move(evaluated->points);
    node_normals = std::move(evaluated->normals);
  } else {
    grid_node_values(view, grid_nodes, row, node_points, node_normals, carried);
  }
  if (centres > 0) {
    std::vector<Point3> centre_points;
    std::vector<Vector3> centre_normals;
    grid_node_values(view, vertices.subspan(n - centres), row + 1, centre_points, centre_normals);
    node_points.insert(node_points.end(), centre_points.begin(), centre_points.end());
    node_normals.insert(node_normals.end(), centre_normals.begin(), centre_normals.end());
  }
  const auto loop_point = [&](std::uint32_t vertex) {
    const mesh::BoundaryPoint& b = loop[made.boundary[vertex]];
    return Point3(b.x, b.y, b.z);
  };
  for (std::size_t k = 0; k < n; ++k) {
    PlanePoint p = made.uv[k];
    if (k < nb) {
      // A loop vertex keeps its own parameters: merging onto a side only
      // places it in the triangulation.
      const mesh::BoundaryPoint& b = loop[made.boundary[k]];
      p = snap_tiny_coordinates({b.u, b.v});
      out.positions.emplace_back(b.x, b.y, b.z);
    } else if (k < nl) {
      const SidePoint& side = made.side_points[k - nb];
      out.positions.push_back(side_point_position(surface_point(view, p.x, p.y),
                                                  loop_point(side.from), loop_point(side.to)));
    } else {
      out.positions.push_back(node_points[k - nl]);
    }
    out.uv_coords.emplace_back(p.x, p.y);
  }
  // The triangles kept, voted on before the mesh's corners are made, so
  // that each corner is made once with the normal it keeps.
  std::vector<std::array<std::uint32_t, 3>> kept;
  kept.reserve(made.triangles.size());
  for (const std::array<std::uint32_t, 3>& t : made.triangles)
    if (std::abs(doubled_uv_area(made.uv[t[0]], made.uv[t[1]], made.uv[t[2]])) > kMinDoubledUvArea)
      kept.push_back(t);
  out.tri_faces.reserve(kept.size());
  base::advise_huge_pages(out.tri_faces);
  if (lean_loop_normals && unit_normals(view) &&
      vote_without_loop_normals(out.positions, node_normals, nl, kept)) {
    for (const std::array<std::uint32_t, 3>& t : kept) {
      std::array<mesh::StandardVertex, 3> tri;
      for (int k = 0; k < 3; ++k) {
        const std::size_t x = t[k];
        tri[k] = {x, x, x < nl ? std::nullopt : std::optional<std::size_t>(x - nl)};
      }
      out.tri_faces.push_back(tri);
    }
    out.normals = std::move(node_normals);
    return out;
  }
  for (const std::array<std::uint32_t, 3>& t : kept) {
    std::array<mesh::StandardVertex, 3> tri;
    for (int k = 0; k < 3; ++k) {
      const std::size_t x = t[k];
      tri[k] = {x, x, x};
    }
    out.tri_faces.push_back(tri);
  }
  out.normals.reserve(n);
  base::advise_huge_pages(out.normals);
  for (std::size_t k = 0; k < nl; ++k)
    out.normals.push_back(surface_normal(view, out.uv_coords[k].x, out.uv_coords[k].y));
  out.normals.insert(out.normals.end(), node_normals.begin(), node_normals.end());
  return out;
}

// How far, in chord tolerances, a ring triangle fanning from a side piece
// may leave the surface before the piece is cut at the grid lines it spans:
// the chord refinement's "cuts through", twice the tolerance. A cylinder's
// straight seam fanning to the first column keeps within the column's own
// chord (below the tolerance) and stays whole.
constexpr double kFanCutThroughFactor = 2.0;

// The side pieces whose ring triangles would cut through the surface. The
// loop's points along a side are its edges' polylines, divided for each
// edge's own curve: a straight edge is one piece however much the surface
// bends along it (a loft's side from a rectangle's edge to a circle's arc),
// and its ring triangles fan from the two ends to every grid node of the
// first inner line. Those triangles stand off the surface by about the
// first line's distance times the bend along the piece, which no finer
// chord shrinks (the length minimum's rows keep their distance), so a face
// measured so kept the same error at every tolerance. Per piece spanning
// grid lines the triangles the ring would fan from its ends are tested:
// one from the nearer end to each two neighbouring nodes of the inner line
// the piece spans, and the piece's own with the middle one.
// The nodes' points are the mesh's own (`grid`, on u × v) wherever a node
// sits at its grid point bit for bit.
template <GridSurface V>
SideSplits fanning_side_pieces(const V& view, const mesh::BoundaryLoop& loop,
                               const RectangleSides& sides, std::span<const double> u,
                               std::span<const double> v, double tolerance, const GridNodes& grid) {
  SideSplits splits;
  const std::size_t nv = grid.lists.v.size();
  const double threshold = kFanCutThroughFactor * tolerance;
  for (int side = kBottom; side <= kLeft; ++side) {
    const std::vector<std::uint32_t>& points = sides.side[side];
    splits[side].assign(points.empty() ? 0 : points.size() - 1, 0);
    const bool ascending = side == kBottom || side == kRight;
    // The node of the first inner line at grid line g.
    const auto node = [&](std::size_t g) -> PlanePoint {
      switch (side) {
        case kBottom: return {u[g], v.front()};
        case kRight: return {u.back(), v[g]};
        case kTop: return {u[g], v.back()};
        default: return {u.front(), v[g]};
      }
    };
    // Its point p: the grid's, unless snapping moved the grid's node.
    const auto node_point = [&](std::size_t g, PlanePoint p) {
      const std::size_t i = side == kBottom || side == kTop ? g : side == kRight ? u.size() - 1 : 0;
      const std::size_t j = side == kRight || side == kLeft ? g : side == kTop ? v.size() - 1 : 0;
      if (same_bits(p.x, grid.lists.u[i]) && same_bits(p.y, grid.lists.v[j]))
        return grid.points[i * nv + j];
      return surface_point(view, p.x, p.y);
    };
    const auto key = [&](PlanePoint p) { return along(side, p); };
    const std::vector<std::pair<std::size_t, std::size_t>> spans =
        side_spanned_grid_lines(sides, side, u, v);
    std::vector<PlanePoint> nodes;
    std::vector<Point3> node_points;
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const auto [first, last] = spans[k];
      if (first == last) continue;
      cancel_checkpoint();
      const PlanePoint a = sides.uv[points[k]], b = sides.uv[points[k + 1]];
      const mesh::BoundaryPoint& pa = loop[sides.points[points[k]]];
      const mesh::BoundaryPoint& pb = loop[sides.points[points[k + 1]]];
      const Point3 at_a(pa.x, pa.y, pa.z), at_b(pb.x, pb.y, pb.z);
      nodes.clear();
      node_points.clear();
      for (std::size_t n = 0; n < last - first; ++n) {
        const std::size_t g = ascending ? first + n : last - 1 - n;
        nodes.push_back(node(g));
        node_points.push_back(node_point(g, nodes.back()));
      }
      const double middle = key(a) + key(b);
      const std::size_t m = nodes.size() / 2;
      bool cuts = cuts_through(view, {a, b, nodes[m]}, {at_a, at_b, node_points[m]}, threshold);
      for (std::size_t n = 0; !cuts && n + 1 < nodes.size(); ++n) {
        const bool from_a = key(nodes[n]) + key(nodes[n + 1]) <= middle;
        cuts = cuts_through(view, {from_a ? a : b, nodes[n], nodes[n + 1]},
                            {from_a ? at_a : at_b, node_points[n], node_points[n + 1]}, threshold);
      }
      splits[side][k] = cuts ? 1 : 0;
    }
  }
  return splits;
}

// The mesh of a rectangle face built on its grid; none when the grid has
// no node inside (beyond the sides' merging margin). A grid line closer to
// a side than the loops' inside test resolves (about 1e-6), which the
// Delaunay path leaves out, is kept: its strip is as valid as any other.
// Side pieces whose ring triangles would cut through the surface are cut
// at the grid lines they span (fanning_side_pieces); with `centred`, every
// piece is, and every cell between the sides and the grid lines is fanned
// about its centre (ruled_strip_division).
// `lean_loop_normals` and `carried` as for direct_mesh.
template <GridSurface V>
std::optional<mesh::PolygonMesh> rectangle_mesh(const V& view, const mesh::PolyBoundary& loops,
                                                const RectangleSides& sides,
                                                const SurfaceDivision& division,
                                                const ParameterRect& box, double tolerance,
                                                bool lean_loop_normals, bool centred,
                                                const CarriedNodes* carried = nullptr) {
  const std::vector<double> u = inner_values(division.u, box.u_lo, box.u_hi);
  const std::vector<double> v = inner_values(division.v, box.v_lo, box.v_hi);
  if (u.empty() || v.empty()) return std::nullopt;
  // Centred cells split every side piece at the grid lines it spans.
  if (centred) {
    const SideSplits none;
    const std::optional<DirectTriangulation> grid = rectangle_grid(sides, u, v, &none, true);
    if (!grid) return std::nullopt;
    return direct_mesh(view, loops, *grid, v.size(), lean_loop_normals, carried);
  }
  GridNodes nodes = rectangle_grid_nodes(view, u, v, carried);
  const SideSplits splits =
      fanning_side_pieces(view, loops.loops().front(), sides, u, v, tolerance, nodes);
  const std::optional<DirectTriangulation> grid = rectangle_grid(sides, u, v, &splits, false);
  if (!grid) return std::nullopt;
  return direct_mesh(view, loops, *grid, v.size(), lean_loop_normals, carried, &nodes);
}

// The division of a face's box as the Delaunay path makes it.
struct BoxDivision {
  SurfaceDivision division;
  // Whether the length minimum would have added rows to the grid.
  bool rows_skipped = false;
  // Per direction (u, v): whether the tolerance division found it straight
  // (its two ends alone) and every inner value is the length minimum's.
  std::array<bool, 2> minimum_only{false, false};
};

template <GridSurface V, class FirstDivision>
BoxDivision divide_box(const V& view, const ParameterRect& box, double tolerance,
                       bool length_minimum, const FirstDivision& first_division) {
  BoxDivision out;
  out.division = first_division(box);
  SurfaceDivision with_minimum = min_division_by_length(view, box, out.division, tolerance);
  out.rows_skipped = with_minimum.u.size() != out.division.u.size() ||
                     with_minimum.v.size() != out.division.v.size();
  out.minimum_only = {out.division.u.size() == 2 && with_minimum.u.size() > 2,
                      out.division.v.size() == 2 && with_minimum.v.size() > 2};
  if (length_minimum) out.division = std::move(with_minimum);
  return out;
}

// How far, relative to the chord tolerance, a probe of a ruling or of a
// pair of neighbouring rulings may leave a straight line or a plane for the
// strips between them to count as flat: far below the chord, so that the
// lean grid measures what the full one does to rounding.
constexpr double kRuledStripSlack = 1e-6;

// How the surface is ruled along direction d (0: u varies, 1: v varies)
// between the values a and b at the values of `across`: flat strips when
// each ruling is straight (its point at m on the chord between a and b) and
// each two neighbouring rulings lie in one plane (their quad's diagonals'
// normal across both), all within `slack`; skew when the rulings are
// straight but two neighbours are not in one plane; not ruled otherwise.
//
// The probes are the nodes of the grid of the three values by `across`,
// evaluated a block of lines at a time as the mesh's own nodes are
// (division_detail::evaluate_nodes), so that a rectangle mesh on the lean
// grid reads its nodes on the rows a and b from `carried` (the whole grid,
// in (u, v) order) instead of evaluating them again. `carried` is left
// empty when the strips are not flat.
enum class RuledStrips : std::uint8_t { kFlat, kSkew, kNotRuled };

// The tests of ruled_strips_between on the ruling from pa to pb: it has a
// length (a number above zero); the point pm lies within `slack` of it.
bool ruling_has_length(const Point3& pa, const Point3& pb) {
  const double length = core::magnitude(pb - pa);
  return length > 0.0 && std::isfinite(length);
}
bool ruling_through(const Point3& pa, const Point3& pm, const Point3& pb, double slack) {
  const Vector3 ruling = pb - pa;
  return core::magnitude(core::cross(pm - pa, ruling)) / core::magnitude(ruling) <= slack;
}
// Whether the neighbouring rulings a0–b0 and a1–b1 leave their plane by
// more than `slack` (the normal of their quad's diagonals); none when that
// normal is not a number.
std::optional<bool> rulings_skew(const Point3& a0, const Point3& b0, const Point3& a1,
                                 const Point3& b1, double slack) {
  const Vector3 normal = core::cross(b1 - a0, b0 - a1);
  const double size = core::magnitude(normal);
  if (!std::isfinite(size)) return std::nullopt;
  return size > 0.0 && !(std::abs(core::dot(normal, a1 - a0)) / size <= slack);
}

template <GridSurface V>
RuledStrips ruled_strips_between(const V& view, int d, double a, double m, double b,
                                 std::span<const double> across, double slack,
                                 CarriedNodes& carried) {
  carried = {};
  bool skew = false;
  const std::size_t n = across.size();
  const std::vector<double> along{a, m, b};
  std::vector<Point3> points(3 * n);
  std::vector<Vector3> normals(3 * n);
  std::vector<Point3> block_points;
  std::vector<Vector3> block_normals;
  // The probe at along[k] on the line across[i].
  const auto at = [&](std::size_t k, std::size_t i) -> const Point3& {
    return d == 0 ? points[k * n + i] : points[i * 3 + k];
  };
  Point3 previous_a, previous_b;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kRowsPerGridBlock == 0) {
      cancel_checkpoint();
      const std::size_t lines = std::min(kRowsPerGridBlock, n - i);
      const std::span<const double> block = across.subspan(i, lines);
      if (d == 1) {
        division_detail::evaluate_nodes(view, block, along, std::span(points).subspan(i * 3, lines * 3),
                                        std::span(normals).subspan(i * 3, lines * 3));
      } else {
        block_points.resize(3 * lines);
        block_normals.resize(3 * lines);
        division_detail::evaluate_nodes(view, along, block, block_points, block_normals);
        for (std::size_t k = 0; k < 3; ++k)
          for (std::size_t r = 0; r < lines; ++r) {
            points[k * n + i + r] = block_points[k * lines + r];
            normals[k * n + i + r] = block_normals[k * lines + r];
          }
      }
    }
    const Point3 &pa = at(0, i), &pm = at(1, i), &pb = at(2, i);
    if (!ruling_has_length(pa, pb) || !ruling_through(pa, pm, pb, slack))
      return RuledStrips::kNotRuled;
    if (i > 0 && !skew) {
      const std::optional<bool> apart = rulings_skew(previous_a, previous_b, pa, pb, slack);
      if (!apart) return RuledStrips::kNotRuled;
      skew = *apart;
    }
    previous_a = pa;
    previous_b = pb;
  }
  if (skew) return RuledStrips::kSkew;
  carried.u = d == 0 ? along : std::vector<double>(across.begin(), across.end());
  carried.v = d == 0 ? std::vector<double>(across.begin(), across.end()) : along;
  carried.points = std::move(points);
  carried.normals = std::move(normals);
  return RuledStrips::kFlat;
}

// The points of the rulings' two ends a and b of direction d, one per value
// of `across`, each what surface_point gives there.
struct RulingEnds {
  std::vector<Point3> a, b;
};

// Whether ruled_strips_between(view, d, a, m, b, across, slack) finds the
// rulings skew, for a direction whose flat strips keep every row: there
// only skew rulings change the grid, and nothing is carried (a and b are
// the box's sides, which the mesh takes from its loop). Two neighbouring
// rulings are skew or not by their ends alone, so the ends are asked
// first, points only, and the middle points that prove every ruling
// straight only once two neighbours are skew: a cylinder's or cone's side
// asks two lines of points where the whole test asks three lines of points
// and normals. The answer is ruled_strips_between's: it finds skew rulings
// only when none of its tests refuses, and each of them is made here on
// the same points. `ends` gets the ends' points.
template <GridSurface V>
bool skew_rulings(const V& view, int d, double a, double m, double b,
                  std::span<const double> across, double slack, RulingEnds& ends) {
  const std::size_t n = across.size();
  // A line across the rulings runs along the other direction.
  const int line = d == 0 ? 1 : 0;
  const auto block_at = [&](std::size_t i) {
    return across.subspan(i, std::min(kRowsPerGridBlock, n - i));
  };
  ends.a.clear();
  ends.b.clear();
  ends.a.reserve(n);
  ends.b.reserve(n);
  bool skew = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kRowsPerGridBlock == 0) {
      cancel_checkpoint();
      const std::vector<Point3> at_a = division_detail::iso_line_points(view, block_at(i), line, a);
      const std::vector<Point3> at_b = division_detail::iso_line_points(view, block_at(i), line, b);
      ends.a.insert(ends.a.end(), at_a.begin(), at_a.end());
      ends.b.insert(ends.b.end(), at_b.begin(), at_b.end());
    }
    if (!ruling_has_length(ends.a[i], ends.b[i])) return false;
    if (i > 0 && !skew) {
      const std::optional<bool> apart =
          rulings_skew(ends.a[i - 1], ends.b[i - 1], ends.a[i], ends.b[i], slack);
      if (!apart) return false;
      skew = *apart;
    }
  }
  if (!skew) return false;
  for (std::size_t i = 0; i < n; i += kRowsPerGridBlock) {
    cancel_checkpoint();
    const std::vector<Point3> middle = division_detail::iso_line_points(view, block_at(i), line, m);
    for (std::size_t r = 0; r < middle.size(); ++r)
      if (!ruling_through(ends.a[i + r], middle[r], ends.b[i + r], slack)) return false;
  }
  return true;
}

// How far, relative to the chord tolerance, the cells of a measuring grid
// along a straight direction with skew rulings may twist (cell_twist). Their
// fans about their centres cancel what the twist does to the volume, to
// first order; what is left is the area their tilt adds, of the order of
// the twist squared. At a quarter of the tolerance both passes measure a
// loft from a rectangle to a circle from below, as the chord does, and its
// extrapolated area and volume come within 1e-8 of its surfaces' own
// integrals; at the whole tolerance its coarse pass took an area 7e-5 high.
constexpr double kSkewTwistFraction = 0.25;
// The most steps the twist gives a straight direction: enough for columns
// that twist by 256 tolerances, a bound on the grid as the length
// minimum's 32 steps are one; beyond it the cells twist by more.
constexpr std::size_t kMaxSkewRows = 1024;

// How far the two triangles of the cell with corners p00, p01 (along one
// direction) and p10, p11 stand off its bilinear blend at its middle: a
// quarter of the twist p00 + p11 − p01 − p10 along the normal of the two
// diagonals (half the distance between them). Zero for a planar cell
// whatever its shape (a cylinder's or cone's between two rulings), for
// parallel diagonals and where it is not a number.
double cell_twist(const Point3& p00, const Point3& p01, const Point3& p10, const Point3& p11) {
  const Vector3 normal = core::cross(p11 - p00, p01 - p10);
  const double size = core::magnitude(normal);
  if (!(size > 0.0) || !std::isfinite(size)) return 0.0;
  const double twist = std::abs(core::dot((p00 - p01) + (p11 - p10), normal)) / size * 0.25;
  return std::isfinite(twist) ? twist : 0.0;
}

// The lines of a straight direction d (0: u varies along it) between `lo`
// and `hi` whose rulings are skew: a power of two of equal steps, the
// fewest (at least two, at most kMaxSkewRows) whose cells between the
// neighbouring lines of `across` twist within kSkewTwistFraction of the
// tolerance. A ruled cell's twist is proportional to its extent along the
// rulings, so the cells one step long are measured and the step count
// follows. The bending direction's steps halve from the coarse pass to the
// fine one (they follow the root of the tolerance), the twist of a whole
// column with them, and a fourth of the tolerance then asks for half the
// rows again: the passes' rows keep the ratio their extrapolation assumes,
// where the length minimum's kept the same rows at every tolerance.
// `ends`, when given, holds the points at lo and hi (skew_rulings').
template <GridSurface V>
std::vector<double> skew_ruling_lines(const V& view, int d, double lo, double hi,
                                      std::span<const double> across, double tolerance,
                                      const RulingEnds* ends = nullptr) {
  const bool known = ends && ends->a.size() == across.size() && ends->b.size() == across.size();
  // The point at lo (end 0) or hi (end 1) on the line across[i].
  const auto at = [&](int end, std::size_t i) {
    if (known) return end == 0 ? ends->a[i] : ends->b[i];
    const double a = end == 0 ? lo : hi, c = across[i];
    return d == 0 ? surface_point(view, a, c) : surface_point(view, c, a);
  };
  double worst = 0.0;
  for (std::size_t i = 0; i + 1 < across.size(); ++i)
    worst = std::fmax(worst, cell_twist(at(0, i), at(1, i), at(0, i + 1), at(1, i + 1)));
  const double allowed = kSkewTwistFraction * tolerance;
  std::size_t steps = 2;
  while (steps < kMaxSkewRows && worst / static_cast<double>(steps) > allowed) steps *= 2;
  std::vector<double> lines;
  lines.reserve(steps + 1);
  for (std::size_t k = 0; k < steps; ++k)
    lines.push_back(lo + (hi - lo) * static_cast<double>(k) / steps);
  lines.push_back(hi);
  return lines;
}

// The division of a rectangle face's measuring grid with the rows the
// length minimum adds along a straight direction, all but its first and
// last inner ones, left out where the strips between neighbouring rulings
// are flat (a cylinder's, cone's or extrusion's side). The ring to the loop
// meets only the rows kept, and each column strip of the full grid between
// them is one plane cut into cells: two triangles of it measure the same.
// The nodes the check evaluated on the rows kept go to `carried` (see
// ruled_strips_between).
//
// Where the rulings along such a direction are straight but skew (a loft's
// side from a straight edge to an arc), `skew` is set and
// the direction takes its lines from the rulings' twist instead
// (skew_ruling_lines). A cell split along a diagonal stands off the surface
// to one side by its twist, the product of its two extents, in both
// triangles; on the length minimum's rows, the same at every tolerance,
// that error shrank only with the bending direction's steps (the root of
// the tolerance), and the measuring passes' extrapolation, which takes
// every error to follow the tolerance, left two thirds of it. The mesh is
// then made of cells fanned about their centres (rectangle_grid).
template <GridSurface V>
SurfaceDivision ruled_strip_division(const V& view, const BoxDivision& divided, double tolerance,
                                     CarriedNodes& carried, bool& skew) {
  SurfaceDivision out = divided.division;
  const double slack = kRuledStripSlack * tolerance;
  skew = false;
  for (int d = 0; d < 2; ++d) {
    std::vector<double>& along = d == 0 ? out.u : out.v;
    const std::vector<double>& across = d == 0 ? out.v : out.u;
    const std::size_t n = along.size();
    if (!divided.minimum_only[d] || n < 3) continue;
    if (n < 6) {
      // Every row stays where the strips are flat.
      RulingEnds ends;
      if (skew_rulings(view, d, along[0], along[n / 2], along[n - 1], across, slack, ends)) {
        skew = true;
        along = skew_ruling_lines(view, d, along.front(), along.back(), across, tolerance, &ends);
      }
      continue;
    }
    CarriedNodes probed;
    const RuledStrips strips =
        ruled_strips_between(view, d, along[1], along[n / 2], along[n - 2], across, slack, probed);
    if (strips == RuledStrips::kFlat) {
      along = {along[0], along[1], along[n - 2], along[n - 1]};
      carried = std::move(probed);
    } else if (strips == RuledStrips::kSkew) {
      skew = true;
      along = skew_ruling_lines(view, d, along.front(), along.back(), across, tolerance);
    }
  }
  return out;
}

// What the rectangle branch of triangulate_run works out of a box: its
// division, and with ruled strips the lean grid and its nodes.
struct RectangleGridParts {
  BoxDivision divided;
  SurfaceDivision grid;
  CarriedNodes carried;
  bool skew = false;
};

template <GridSurface V, class FirstDivision>
RectangleGridParts rectangle_grid_parts(const V& view, const ParameterRect& box, double tolerance,
                                        bool length_minimum, bool ruled_strips,
                                        const FirstDivision& first_division) {
  RectangleGridParts parts;
  parts.divided = divide_box(view, box, tolerance, length_minimum, first_division);
  parts.grid = ruled_strips
                   ? ruled_strip_division(view, parts.divided, tolerance, parts.carried, parts.skew)
                   : parts.divided.division;
  return parts;
}

// Whether the rulings of direction d (0: u varies along them) through the
// division's values across are straight, each two neighbours in one plane
// and the normal the same all along each, at every node of the division
// and within `slack` of the lines and planes (kRulingNormalSpread of the
// normals): a cylinder's, cone's or extrusion's side.
template <GridSurface V>
bool flat_strips_along(const V& view, int d, const SurfaceDivision& division, double slack) {
  const std::vector<double>& along = d == 0 ? division.u : division.v;
  const std::vector<double>& across = d == 0 ? division.v : division.u;
  const std::size_t n = along.size(), m = across.size();
  if (n < 3 || m < 2) return false;
  cancel_checkpoint();
  std::vector<Point3> points(n * m);
  std::vector<Vector3> normals(n * m);
  division_detail::evaluate_nodes(view, division.u, division.v, points, normals);
  // Node k along ruling i, in the grid's flat order (u outer).
  const auto node = [&](std::size_t k, std::size_t i) { return d == 0 ? k * m + i : i * n + k; };
  for (std::size_t i = 0; i < m; ++i) {
    const Point3 &pa = points[node(0, i)], &pb = points[node(n - 1, i)];
    if (!ruling_has_length(pa, pb)) return false;
    for (std::size_t k = 1; k + 1 < n; ++k)
      if (!ruling_through(pa, points[node(k, i)], pb, slack)) return false;
    for (std::size_t k = 1; k < n; ++k)
      if (!(1.0 - core::dot(normals[node(k, i)], normals[node(0, i)]) <= kRulingNormalSpread))
        return false;
    if (i > 0) {
      const std::optional<bool> skew =
          rulings_skew(points[node(0, i - 1)], points[node(n - 1, i - 1)], pa, pb, slack);
      if (!skew || *skew) return false;
    }
  }
  return true;
}

// Whether the loop's two sides along direction d (0: u varies along them)
// are single pieces, corner to corner.
bool sides_along_uncut(const RectangleSides& sides, int d) {
  const std::array<Side, 2> along = d == 0 ? std::array{kBottom, kTop} : std::array{kRight, kLeft};
  for (const Side s : along)
    if (sides.side[static_cast<std::size_t>(s)].size() != 2) return false;
  return true;
}

// Whether no triangle of `m` has two corners whose normals turn by more
// than `limit` (radians); a normal that is not a number counts as a turn.
bool within_normal_turn(const mesh::PolygonMesh& m, double limit) {
  const double c = std::cos(limit);
  for (const auto& t : m.tri_faces)
    for (int a = 0; a < 3; ++a) {
      const auto& p = t[static_cast<std::size_t>(a)];
      const auto& q = t[static_cast<std::size_t>((a + 1) % 3)];
      if (!p.nor || !q.nor) continue;
      if (!(core::dot(m.normals[*p.nor], m.normals[*q.nor]) >= c)) return false;
    }
  return true;
}

// A display mesh's division of a rectangle face without the rows along a
// straight direction whose strips between neighbouring rulings are flat
// (flat_strips_along). Each strip is then one plane, which its two
// triangles span exactly, and a vertex's normal is the same all along its
// ruling, so the rows, whether the length minimum or the near-square cells
// of the tolerance division put them there, add points that neither place
// the surface nor shade it any closer: the normals they would carry are
// the ones the strip's corners blend to. Only the chord tolerance and the
// angle limit divide such a face; the walls of a plate's 96 holes took 140k
// of its 146k triangles on such rows.
//
// The loop's sides along the rulings must be single pieces: dense points
// there would fan triangles across several columns of the bend. The
// triangulation of the loop alone then joins the points of its two sides
// across the rulings; where they do not face each other closely enough for
// the angle limit, the caller meshes the face with its rows again
// (within_normal_turn).
template <GridSurface V>
SurfaceDivision display_division(const V& view, const mesh::PolyBoundary& loops,
                                 const SurfaceDivision& division, double tolerance) {
  SurfaceDivision out = division;
  if (division.u.size() < 3 && division.v.size() < 3) return out;
  const std::optional<RectangleSides> sides = rectangle_sides(loops);
  if (!sides) return out;
  const double slack = kRuledStripSlack * tolerance;
  for (int d = 0; d < 2; ++d) {
    if (!sides_along_uncut(*sides, d) || !flat_strips_along(view, d, division, slack)) continue;
    std::vector<double>& along = d == 0 ? out.u : out.v;
    along = {along.front(), along.back()};
    break;
  }
  return out;
}

}  // namespace

struct PreparedGrid {
  ParameterRect box;
  double tolerance = 0.0;
  traits::GridMarking marking = traits::GridMarking::kLongerExtent;
  bool length_minimum = true;
  bool ruled_strips = false;
  traits::RotationSteps rotation = traits::RotationSteps::kRootRule;
  RectangleGridParts parts;
};

namespace {

bool same_rect(const ParameterRect& a, const ParameterRect& b) {
  return same_bits(a.u_lo, b.u_lo) && same_bits(a.u_hi, b.u_hi) && same_bits(a.v_lo, b.v_lo) &&
         same_bits(a.v_hi, b.v_hi);
}

// The prepared grid's division when it was made for `box`; none otherwise.
std::optional<BoxDivision> prepared_division(const PreparedGrid* prepared,
                                             const ParameterRect& box) {
  if (!prepared || !same_rect(prepared->box, box)) return std::nullopt;
  return prepared->parts.divided;
}

// Whether the points of a grid over the loops' box lie in the plane through
// the centre's point with the centre's normal, within kPlanarPatchFlatness
// of their farthest distance from it. Agreeing normals alone let through a
// loft side leaving two equal square sections upright through a circle as
// wide between them: its corners' and centre's normals are all one while
// it bulges 6 mm between them, and measured by its loop alone the loft came
// out 17 % short.
template <GridSurface S>
bool lies_in_centre_plane(const S& surface, const mesh::PolyBoundary& loops) {
  const Point2 lo = loops.uv_min(), hi = loops.uv_max();
  const double uc = (lo.x + hi.x) * 0.5, vc = (lo.y + hi.y) * 0.5;
  const Vector3 nc = surface_normal(surface, uc, vc);
  const Point3 pc = surface_point(surface, uc, vc);
  double farthest = 0.0, off_plane = 0.0;
  for (int i = 0; i <= kPlanarPatchIntervals; ++i)
    for (int j = 0; j <= kPlanarPatchIntervals; ++j) {
      const double u = lo.x + ((hi.x - lo.x) * i) / kPlanarPatchIntervals;
      const double v = lo.y + ((hi.y - lo.y) * j) / kPlanarPatchIntervals;
      const Vector3 d = surface_point(surface, u, v) - pc;
      farthest = std::fmax(farthest, core::magnitude(d));
      off_plane = std::fmax(off_plane, std::abs(core::dot(d, nc)));
    }
  return off_plane <= kPlanarPatchFlatness * farthest;
}

// Steps 6 to 13 on the surface or its stretched view. `first_division(rect)`
// gives the tolerance division of the (view's) rectangle. `prepared`, when
// given, was made with this call's settings on the unstretched surface.
template <GridSurface V, class FirstDivision>
mesh::PolygonMesh triangulate_run(const V& view, const mesh::PolyBoundary& loops, double tolerance,
                                  std::optional<double> angle_limit, std::uint64_t face,
                                  bool length_minimum, bool measuring, bool ruled_strips,
                                  const FirstDivision& first_division,
                                  const PreparedGrid* prepared = nullptr,
                                  const mesh::PolyBoundary* admission = nullptr) {
  MeshClock::time_point start = MeshClock::now();
  const Point2 lo = loops.uv_min(), hi = loops.uv_max();
  const ParameterRect box{lo.x, hi.x, lo.y, hi.y};
  // A rectangle face of a measuring mesh (the length minimum on, no angle
  // limit, bending grids: no refinement stage follows) is meshed on its
  // grid directly: the
  // same grid, cells split along a diagonal as the Delaunay path's
  // constraints split them, the ring to the loop zipped instead of filled
  // point by point (with ruled strips and skew rulings, every cell fanned
  // about its centre instead). The boolean's decision meshes do not take this path:
  // their volumes at the chord tolerance and the crossing curves seeded
  // from them would move with the strips' triangles; they take the direct
  // cells below, whose diagonals are the Delaunay insertion's.
  std::optional<BoxDivision> early;
  // Six normal evaluations; asked by up to three of the paths below. A
  // measuring mesh (ruled strips) asks its points to lie in the plane too:
  // a face taken for planar is measured by its loop alone. So does a display
  // mesh (an angle limit): a face taken for planar gets no grid, and the
  // chord refinement's eight passes of edge splits left the sides of a loft
  // from a square through a circle to a wide rectangle, both ends upright,
  // 4e-3 over their area at every tolerance. The boolean's decision meshes
  // keep the normals' answer.
  std::optional<bool> planar_patch;
  const auto planar = [&] {
    if (!planar_patch)
      planar_patch = is_planar_patch(view, loops) &&
                     (!(ruled_strips || angle_limit) || lies_in_centre_plane(view, loops));
    return *planar_patch;
  };
  // A planar cap of a measuring mesh bounded by one convex loop: any
  // triangulation of its loop points measures the same, so a strip does.
  if (measuring && loops.loops().size() == 1 && finite_box(loops) && planar()) {
    if (const std::optional<DirectTriangulation> strip = convex_loop_strip(loops)) {
      mesh::PolygonMesh out = direct_mesh(view, loops, *strip, 1);
      mesh_trace_lazy(face, "convex_loop", [&] {
        return "vertices=" + std::to_string(out.positions.size()) +
               " triangles=" + std::to_string(out.tri_faces.size());
      }, start);
      return out;
    }
  }
  if (measuring) {
    if (const std::optional<RectangleSides> sides = rectangle_sides(loops);
        sides && !planar()) {
      // The box of the points kept (a pole's points past its corner left
      // out), which the Delaunay path's division serves only when equal.
      const ParameterRect kept{sides->box.u_lo, sides->box.u_hi, sides->box.v_lo, sides->box.v_hi};
      // A grid prepared for this box is read in place.
      const bool ready_made = prepared && same_rect(prepared->box, kept);
      std::optional<RectangleGridParts> own;
      if (!ready_made)
        own = rectangle_grid_parts(view, kept, tolerance, length_minimum, ruled_strips,
                                   first_division);
      const RectangleGridParts& parts = ready_made ? prepared->parts : *own;
      const SurfaceDivision& grid = parts.grid;
      if (std::optional<mesh::PolygonMesh> direct =
              rectangle_mesh(view, loops, *sides, grid, kept, tolerance, ruled_strips, parts.skew,
                             &parts.carried)) {
        mesh_trace_lazy(
            face, "parameter_division",
            [&] {
              return box_text(kept.u_lo, kept.u_hi, kept.v_lo, kept.v_hi) +
                     " udiv=" + std::to_string(grid.u.size()) +
                     " vdiv=" + std::to_string(grid.v.size()) +
                     (ready_made ? " prepared=true" : "");
            },
            start);
        mesh_trace_lazy(face, "rectangle_grid", [&] {
          return "vertices=" + std::to_string(direct->positions.size()) +
                 " triangles=" + std::to_string(direct->tri_faces.size());
        }, start);
        return std::move(*direct);
      }
      if (kept.u_lo == box.u_lo && kept.u_hi == box.u_hi && kept.v_lo == box.v_lo &&
          kept.v_hi == box.v_hi)
        early = own ? std::move(own->divided) : parts.divided;
    }
  }
  // The boolean's decision meshes (no angle limit, grids for the chord
  // alone) make the grid's inner cells directly: their decisions read only
  // the mesh's closeness to the surface, which does not depend on which of
  // a cell's diagonals is taken, and the Delaunay insertion of tens of
  // thousands of cocircular grid nodes cost most of a curved boolean.
  const bool decision_mesh = !angle_limit && !length_minimum;
  // Mass properties' measuring meshes (ruled strips), which no refinement
  // follows either, do the same: a trimmed spline side of a few hundred
  // thousand grid nodes spent most of its measuring time restoring the
  // Delaunay property node by node, and only the sums are read from these
  // meshes, which the cells' diagonals leave to rounding. The adapter's
  // other meshes keep their triangles and vertex order.
  const bool direct_grid = decision_mesh || (measuring && ruled_strips);
  std::optional<BoxDivision> divided_box;
  // A decision mesh with a straight piece that its triangulation would fan
  // across the surface's bend (fans_from_a_straight_piece) is made as the
  // reference decision meshes make it, below, on the surfaces that can be
  // divided afresh (decision meshes are never stretched).
  constexpr bool kRemeshable = requires(const V& x, const ParameterRect& r) {
    surface_division(x, r, 0.0, traits::GridMarking::kBendingDirection);
  };
  bool straight_fans = false;
  // A display mesh's rows along a straight direction are left out
  // (display_division) unless the mesh without them turned out to turn
  // beyond the angle limit in some triangle.
  bool keep_rows = false, rows_left_out = false;
  const auto attempt = [&](bool allow_direct) -> std::optional<mesh::PolygonMesh> {
    ConstrainedTriangulation cdt;
    MeshClock::time_point division_start = MeshClock::now();
    GridSamples grid_samples;
    std::vector<std::uint32_t> sample_of_vertex;
    std::optional<DirectGrid> direct;
    // Whether the length minimum would have added rows to this face's grid.
    bool rows_skipped = false;
    const bool planar_skip = finite_box(loops) && planar();
    SurfaceDivision division;
    std::vector<std::uint8_t> inside;
    // Without a finite, ordered box no grid point can lie inside the loops:
    // there is nothing to divide.
    if (!planar_skip && finite_box(loops) && box.u_lo <= box.u_hi && box.v_lo <= box.v_hi) {
      if (!divided_box && early) divided_box = std::move(*early);
      if (!divided_box) divided_box = prepared_division(prepared, box);
      if (!divided_box)
        divided_box = divide_box(view, box, tolerance, length_minimum, first_division);
      division = angle_limit && !keep_rows
                     ? display_division(view, loops, divided_box->division, tolerance)
                     : divided_box->division;
      rows_left_out = division != divided_box->division;
      rows_skipped = divided_box->rows_skipped;
      division = refine_division_by_normals(view, std::move(division), tolerance, angle_limit,
                                            &grid_samples);
      if (allow_direct && division.u.size() >= 2 && division.v.size() >= 2) {
        inside = loops.contains_grid(division.u, division.v);
        DirectCells cells = direct_cells(loops, division.u, division.v, inside);
        if (cells.count > 0) {
          grid_samples = evaluate_grid(view, division, inside);
          // Only the refinement below asks the cells whether they cut
          // through; a grid with the length minimum's rows is not refined.
          if (rows_skipped && !length_minimum)
            return_cells_cutting_through(cells, view, grid_samples, tolerance);
          if (cells.count > 0) direct = DirectGrid{std::move(cells), {}, {}, &grid_samples};
        }
      }
    }
    if (kRemeshable && decision_mesh && !planar_skip &&
        fans_from_a_straight_piece(view, loops, division, tolerance)) {
      straight_fans = true;
      return std::nullopt;
    }
    const double division_ms = elapsed_ms(division_start);

    start = MeshClock::now();
    BoundaryStage boundary = insert_boundary_constraints(cdt, loops, direct.has_value());
    mesh_trace_lazy(face, "cdt_boundary", [&] {
      return "loops=" + std::to_string(loops.loops().size()) +
             " boundary_vertices=" + std::to_string(boundary.points.size()) +
             " constraints=" + std::to_string(boundary.counts.constraints) +
             " skipped_constraints=" + std::to_string(boundary.counts.skipped) +
             (boundary.refused_point ? " refused_point=true" : "");
    }, start);
    if (boundary.refused_point) return mesh::PolygonMesh{};
    const MeshClock::time_point surface_start = MeshClock::now();

    if (planar_skip) {
      mesh_trace(face, "parameter_division",
                 box_text(box.u_lo, box.u_hi, box.v_lo, box.v_hi) + " planar_skip=true",
                 MeshClock::now());
      mesh_trace(face, "insert_surface", "inserted_points=0", MeshClock::now());
    } else {
      if (mesh_trace_enabled())
        base::trace_line(mesh_trace_line(face, "parameter_division", division_ms,
                                         box_text(box.u_lo, box.u_hi, box.v_lo, box.v_hi) +
                                             " udiv=" + std::to_string(division.u.size()) +
                                             " vdiv=" + std::to_string(division.v.size())));
      start = MeshClock::now();
      std::size_t inserted = 0;
      if (direct && !insert_ring_grid(cdt, division, inside, boundary.sorted, *direct, sample_of_vertex,
                                      inserted))
        return std::nullopt;
      if (!direct)
        inserted = insert_grid(cdt, admission ? *admission : loops, division, boundary.sorted,
                               grid_samples.covers(division), sample_of_vertex);
      mesh_trace_lazy(face, "insert_surface", [&] {
        return "inserted_points=" + std::to_string(inserted) +
               (direct ? " direct_cells=" + std::to_string(direct->cells.count) : "");
      }, start);
    }
    mesh_trace_lazy(face, "cdt_surface", [&] { return "vertices=" + std::to_string(cdt.vertex_count()); },
                    surface_start);

    start = MeshClock::now();
    std::uint64_t refined = 0;
    std::optional<UnrefinedTriangulation> unrefined;
    const DirectCells* cells = direct ? &direct->cells : nullptr;
    if (angle_limit) {
      refined = refine_chords(cdt, view, loops, boundary.points, tolerance, &unrefined, cells,
                              admission);
    } else if (!length_minimum && rows_skipped) {
      // Without rows along a straight direction, the triangles fanning out
      // from dense boundary points there can span several grid columns and
      // cut through the bend; refining at half the tolerance (the stage
      // tests twice its argument) brings every centroid back within it. A
      // grid the minimum would not have changed is meshed as it always was.
      refined = refine_chords(cdt, view, loops, boundary.points, 0.5 * tolerance, &unrefined, cells);
    }
    mesh_trace_lazy(face, "chord_refine", [&] { return "inserted_points=" + std::to_string(refined); }, start);

    return collect_mesh(cdt, view, loops, boundary.points,
                        VertexSamples{&grid_samples, &sample_of_vertex},
                        unrefined ? &*unrefined : nullptr, direct ? &*direct : nullptr);
  };
  std::optional<mesh::PolygonMesh> out = attempt(direct_grid);
  if constexpr (kRemeshable) {
    if (straight_fans) {
      // The mesh the reference decision meshes make of the face: its grid
      // with the length minimum's rows and the measuring meshes' marking, a
      // rectangle face on its grid directly, its straight side pieces cut
      // at the grid lines where their ring would fan (fanning_side_pieces).
      const traits::GridMarking marking = rectangle_sides(loops) ? traits::GridMarking::kBendingDirection
                                                                 : traits::GridMarking::kSlenderBendingDirection;
      // One function type for every such run (a lambda of its own would
      // instantiate this function again without end).
      const std::function<SurfaceDivision(const ParameterRect&)> division_of =
          [&](const ParameterRect& r) { return surface_division(view, r, tolerance, marking); };
      return triangulate_run(view, loops, tolerance, angle_limit, face, true, true, false, division_of,
                             nullptr, admission);
    }
  }
  if (!out) out = attempt(false);
  if (rows_left_out && !within_normal_turn(*out, *angle_limit)) {
    keep_rows = true;
    out = attempt(direct_grid);
    if (!out) out = attempt(false);
  }
  return std::move(*out);
}


// ---- admission loops
//
// A loop segment a–b is a straight line in (u, v), while the face's edge
// between its two points is the 3-D chord P_a–P_b. Where the surface's
// parameters bend strongly (beside a pole, where a short chord sweeps
// through a wide range of the angle), the surface point of the segment's
// (u, v) midpoint stands far off the chord, and grid or refinement points
// between the segment and the chord's own (u, v) image lie on the surface
// but outside the face. The admission loops add, for each such segment, the
// (u, v) of the chord's points (a foot-point search from the segment's
// midpoint), bisecting while the segment still bends; the triangulation
// keeps the loops' own segments as its constraints and admits new points
// only inside both.

// Bisection levels of one loop segment (at most 2^depth pieces).
constexpr int kAdmissionDepth = 8;
// Gauss–Newton steps of the foot-point search of one chord point.
constexpr int kFootSteps = 12;

// The (u, v) near `start` whose surface point is nearest `target`, when the
// search settles (its last step below the parameter tolerance).
template <TessellationSurface S>
std::optional<Point2> chord_foot(const S& surface, Point2 start, const Point3& target) {
  Point2 uv = start;
  for (int step = 0; step < kFootSteps; ++step) {
    const Vector3 r = target - surface_point(surface, uv.x, uv.y);
    const Vector3 su = surface_u_derivative(surface, uv.x, uv.y);
    const Vector3 sv = surface_v_derivative(surface, uv.x, uv.y);
    const double a = core::dot(su, su), b = core::dot(su, sv), c = core::dot(sv, sv);
    const double det = a * c - b * b;
    if (!(std::abs(det) > 0.0) || !std::isfinite(det)) return std::nullopt;
    const double gu = core::dot(su, r), gv = core::dot(sv, r);
    const double du = (c * gu - b * gv) / det, dv = (a * gv - b * gu) / det;
    if (!std::isfinite(du) || !std::isfinite(dv)) return std::nullopt;
    uv = Point2(uv.x + du, uv.y + dv);
    if (std::abs(du) <= kSameUv && std::abs(dv) <= kSameUv) return uv;
  }
  return std::nullopt;
}

// Appends to `out` the admission points strictly between a and b, in order.
template <TessellationSurface S>
void admit_segment(const S& surface, const mesh::BoundaryPoint& a, const mesh::BoundaryPoint& b,
                   double tolerance, int depth, std::vector<mesh::BoundaryPoint>& out) {
  if (depth >= kAdmissionDepth) return;
  const Point2 mid((a.u + b.u) * 0.5, (a.v + b.v) * 0.5);
  const Point3 chord((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
  const Point3 at = surface_point(surface, mid.x, mid.y);
  if (!(core::distance(at, chord) > tolerance)) return;
  const std::optional<Point2> foot = chord_foot(surface, mid, chord);
  // A foot farther from the midpoint than the segment is long belongs to
  // another sheet of the parameters (across a seam): the segment is kept.
  const double du = b.u - a.u, dv = b.v - a.v;
  if (!foot || !(core::distance(*foot, mid) <= std::sqrt(du * du + dv * dv))) return;
  const Point3 p = surface_point(surface, foot->x, foot->y);
  const mesh::BoundaryPoint m{foot->x, foot->y, p.x, p.y, p.z};
  admit_segment(surface, a, m, tolerance, depth + 1, out);
  out.push_back(m);
  admit_segment(surface, m, b, tolerance, depth + 1, out);
}

// The admission loops of `loops`, none when no segment bends off its chord
// by more than the tolerance.
template <TessellationSurface S>
std::optional<mesh::PolyBoundary> admission_loops(const S& surface, const mesh::PolyBoundary& loops,
                                                  double tolerance) {
  std::vector<mesh::BoundaryLoop> out;
  out.reserve(loops.loops().size());
  bool bent = false;
  std::vector<mesh::BoundaryPoint> between;
  for (const mesh::BoundaryLoop& loop : loops.loops()) {
    mesh::BoundaryLoop& copy = out.emplace_back();
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const mesh::BoundaryPoint& a = loop[k];
      const mesh::BoundaryPoint& b = loop[(k + 1) % loop.size()];
      copy.push_back(a);
      if (loop.size() < 2) continue;
      between.clear();
      admit_segment(surface, a, b, tolerance, 0, between);
      bent = bent || !between.empty();
      copy.insert(copy.end(), between.begin(), between.end());
    }
  }
  if (!bent) return std::nullopt;
  return mesh::PolyBoundary(std::move(out));
}

mesh::PolyBoundary stretched_loops(const mesh::PolyBoundary& loops, double g) {
  std::vector<mesh::BoundaryLoop> copy = loops.loops();
  for (mesh::BoundaryLoop& loop : copy)
    for (mesh::BoundaryPoint& p : loop) p.v *= g;
  return mesh::PolyBoundary(std::move(copy));
}

}  // namespace

template <GridSurface S>
bool is_planar_patch(const S& surface, const mesh::PolyBoundary& loops) {
  const Point2 lo = loops.uv_min(), hi = loops.uv_max();
  const double uc = (lo.x + hi.x) * 0.5, vc = (lo.y + hi.y) * 0.5;
  const Vector3 nc = surface_normal(surface, uc, vc);
  const std::array<Point2, 5> samples{Point2(lo.x, lo.y), Point2(hi.x, lo.y), Point2(lo.x, hi.y),
                                      Point2(hi.x, hi.y), Point2(uc, vc)};
  for (const Point2& s : samples)
    if (!(core::dot(surface_normal(surface, s.x, s.y), nc) > kPlanarPatchNormalCosine))
      return false;
  return true;
}

template <TessellationSurface S>
double surface_anisotropy(const S& surface, const mesh::PolyBoundary& loops) {
  const Point2 lo = loops.uv_min(), hi = loops.uv_max();
  const double du = hi.x - lo.x, dv = hi.y - lo.y;
  double su = 0.0, sv = 0.0;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const double u = lo.x + (i * du) * 0.25, v = lo.y + (j * dv) * 0.25;
      su += core::magnitude(surface_u_derivative(surface, u, v));
      sv += core::magnitude(surface_v_derivative(surface, u, v));
    }
  return sv / su;
}

template <TessellationSurface S>
mesh::PolygonMesh triangulate_face(const S& surface, const mesh::PolyBoundary& loops,
                                   double tolerance, std::optional<double> angle_limit,
                                   std::uint64_t face, traits::GridMarking marking,
                                   bool length_minimum, bool ruled_strips,
                                   traits::RotationSteps rotation, const PreparedGrid* prepared) {
  const Point2 lo = loops.uv_min(), hi = loops.uv_max();
  double g = 1.0;
  bool stretch = false;
  if (angle_limit && finite_box(loops) && lo.x < hi.x && lo.y < hi.y) {
    g = surface_anisotropy(surface, loops);
    stretch = std::isfinite(g) && g > 0.0 && !(g > 0.25 && g < 4.0);
  }
  // Display meshes only: the other meshes are read for their sums, which
  // the sliver beside a bent segment moves by far less than its points.
  const std::optional<mesh::PolyBoundary> admission =
      angle_limit && finite_box(loops) ? admission_loops(surface, loops, tolerance) : std::nullopt;
  if (!stretch) {
    // Measuring meshes: no angle limit, the length minimum on and bending
    // grids (display-style grids keep their Delaunay triangles).
    const bool measuring =
        !angle_limit && length_minimum && marking != traits::GridMarking::kLongerExtent;
    if (prepared && !(same_bits(prepared->tolerance, tolerance) && prepared->marking == marking &&
                      prepared->length_minimum == length_minimum &&
                      prepared->ruled_strips == ruled_strips && prepared->rotation == rotation))
      prepared = nullptr;
    return triangulate_run(
        surface, loops, tolerance, angle_limit, face, length_minimum, measuring, ruled_strips,
        [&](const ParameterRect& box) {
          return surface_division(surface, box, tolerance, marking, rotation);
        },
        prepared, admission ? &*admission : nullptr);
  }
  const mesh::PolyBoundary copy = stretched_loops(loops, g);
  mesh_trace(face, "anisotropy", "v_stretch=" + fixed(g, 3), MeshClock::now());
  const StretchedSurface<S> view{&surface, g};
  const std::optional<mesh::PolyBoundary> stretched_admission =
      admission ? std::optional(stretched_loops(*admission, g)) : std::nullopt;
  mesh::PolygonMesh out = triangulate_run(
      view, copy, tolerance, angle_limit, face, length_minimum, false, false, [&](const ParameterRect& box) {
        SurfaceDivision d = surface_division(
            surface, ParameterRect{box.u_lo, box.u_hi, box.v_lo / g, box.v_hi / g}, tolerance,
            marking);
        for (double& v : d.v) v *= g;
        return d;
      },
      nullptr, stretched_admission ? &*stretched_admission : nullptr);
  for (Vector2& uv : out.uv_coords) uv.y /= g;
  return out;
}

const SurfaceDivision& prepared_grid_division(const PreparedGrid& grid) { return grid.parts.grid; }

template <TessellationSurface S>
std::shared_ptr<const PreparedGrid> prepare_grid(const S& surface, const ParameterRect& box,
                                                 double tolerance, traits::GridMarking marking,
                                                 bool length_minimum, bool ruled_strips,
                                                 traits::RotationSteps rotation) {
  return std::make_shared<const PreparedGrid>(PreparedGrid{
      box, tolerance, marking, length_minimum, ruled_strips, rotation,
      rectangle_grid_parts(surface, box, tolerance, length_minimum, ruled_strips,
                           [&](const ParameterRect& b) {
                             return surface_division(surface, b, tolerance, marking, rotation);
                           })});
}

template mesh::PolygonMesh triangulate_face(const ModelSurface&, const mesh::PolyBoundary&, double,
                                            std::optional<double>, std::uint64_t,
                                            traits::GridMarking, bool, bool, traits::RotationSteps,
                                            const PreparedGrid*);
template mesh::PolygonMesh triangulate_face(const StepSurface&, const mesh::PolyBoundary&, double,
                                            std::optional<double>, std::uint64_t,
                                            traits::GridMarking, bool, bool, traits::RotationSteps,
                                            const PreparedGrid*);
template std::shared_ptr<const PreparedGrid> prepare_grid(const ModelSurface&, const ParameterRect&,
                                                          double, traits::GridMarking, bool, bool,
                                                          traits::RotationSteps);
template std::shared_ptr<const PreparedGrid> prepare_grid(const StepSurface&, const ParameterRect&,
                                                          double, traits::GridMarking, bool, bool,
                                                          traits::RotationSteps);
template double surface_anisotropy(const ModelSurface&, const mesh::PolyBoundary&);
template double surface_anisotropy(const StepSurface&, const mesh::PolyBoundary&);
template bool is_planar_patch(const ModelSurface&, const mesh::PolyBoundary&);
template bool is_planar_patch(const StepSurface&, const mesh::PolyBoundary&);

}  // namespace vantorel::kernel::meshing
