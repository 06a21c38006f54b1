#include "kernel/meshing/trimmed_face.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/mesh/face_mesh_assembly.hpp"
#include "kernel/mesh/quad_structuring.hpp"
#include "kernel/meshing/face_triangulation.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/parameter_division.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// The index of the cell of a division that holds x: (number of values ≤ x)
// − 1, the last cell for x on the last value; none outside the division.
std::optional<std::size_t> cell_index(std::span<const double> values, double x) {
  const std::size_t n = values.size();
  if (n < 2 || !(values.front() <= x && x <= values.back())) return std::nullopt;
  const auto a = static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), x) -
                                          values.begin());
  if (a == 0) return std::nullopt;
  return a == n ? n - 2 : a - 1;
}

// Whether every piece of every loop runs along a parameter line (u or v
// constant within a billionth of the loops' extent that way): a face cut
// out of its surface by iso lines alone, such as a cylinder's side between
// two planes across its axis.
bool iso_trimmed(const mesh::PolyBoundary& boundary) {
  const Point2 lo = boundary.uv_min(), hi = boundary.uv_max();
  const double eu = kIsoLineShare * std::fmax(hi.x - lo.x, 1.0),
               ev = kIsoLineShare * std::fmax(hi.y - lo.y, 1.0);
  if (!std::isfinite(eu) || !std::isfinite(ev)) return false;
  for (const mesh::BoundaryLoop& loop : boundary.loops())
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const mesh::BoundaryPoint& a = loop[k];
      const mesh::BoundaryPoint& b = loop[(k + 1) % loop.size()];
      if (!(std::abs(b.u - a.u) <= eu) && !(std::abs(b.v - a.v) <= ev)) return false;
    }
  return true;
}

// Whether every loop point lies on one of the two ends of the loops' box
// across u, or every one on the two ends across v (within iso_trimmed's
// margin): a face whose sides along one direction have no points between
// their corners, as a cylinder's side between two planes across its axis
// whose seams are straight.
bool ends_only_one_way(const mesh::PolyBoundary& boundary) {
  const Point2 lo = boundary.uv_min(), hi = boundary.uv_max();
  const double eu = kIsoLineShare * std::fmax(hi.x - lo.x, 1.0),
               ev = kIsoLineShare * std::fmax(hi.y - lo.y, 1.0);
  if (!std::isfinite(eu) || !std::isfinite(ev)) return false;
  bool u_ends = true, v_ends = true;
  for (const mesh::BoundaryLoop& loop : boundary.loops())
    for (const mesh::BoundaryPoint& p : loop) {
      u_ends = u_ends && (std::abs(p.u - lo.x) <= eu || std::abs(p.u - hi.x) <= eu);
      v_ends = v_ends && (std::abs(p.v - lo.y) <= ev || std::abs(p.v - hi.y) <= ev);
      if (!u_ends && !v_ends) return false;
    }
  return true;
}

// Display meshes keep cells near square. Measuring meshes of faces trimmed
// by parameter lines alone cut a cell only across its bend along a
// direction in which a rational side is straight by construction (degree
// 1, as a cylinder's along its axis), whatever the cell's shape: their
// triangles are strips between the loop points and the grid's columns, and
// rows along that direction add nothing but points. A loop running across
// both directions (a cylinder cut by a tilted plane or by another
// cylinder) keeps the rows near it, so such faces take the bending rule on
// slender cells only; mass properties' measuring meshes split their cells
// by the shares of their bows there too: an imported loft's trimmed sides,
// bent far more one way than the other, took twice the rows they needed.
//
// The boolean's decision meshes take the ruled grid only where the
// operands ask for it (ruled_chord_grids): their crossings seed a result's
// crossing curves, and the curve two curved faces cross in is sampled along
// the leader their meshes' crossing gives, so that a grid without rows
// along the axis samples it more coarsely (crossing cylinders moved 3e-6 of
// their volume farther from the closed form). Their triangles stay within
// the chord: a decision mesh on a grid that the length minimum would have
// given more rows is refined at half the tolerance (triangulate_run). That
// refinement is why they also ask for sides without points between their
// corners along one direction: loop points along a straight side fan
// triangles across the bend of cells as long as the side, which the
// refinement then splits point by point, into more points than the rows
// it saved (a quarter side with 80 points up each straight side: four
// times the slender grid's).
traits::GridMarking grid_marking(const mesh::TessellationOptions& options,
                                 const mesh::PolyBoundary& boundary) {
  if (!options.bending_grids) return traits::GridMarking::kLongerExtent;
  if (!options.chord_grids && iso_trimmed(boundary))
    return options.ruled_strips ? traits::GridMarking::kBendingShares
                                : traits::GridMarking::kBendingDirection;
  if (options.chord_grids && options.ruled_chord_grids && iso_trimmed(boundary) &&
      ends_only_one_way(boundary))
    return traits::GridMarking::kBendingDirection;
  if (!options.chord_grids && options.ruled_strips)
    return traits::GridMarking::kSlenderBendingShares;
  return traits::GridMarking::kSlenderBendingDirection;
}

traits::RotationSteps rotation_steps(const mesh::TessellationOptions& options) {
  if (!options.chord_rotation) return traits::RotationSteps::kRootRule;
  return options.halved_coarse_grids ? traits::RotationSteps::kHalvedCoarsePass
                                     : traits::RotationSteps::kChordPowerOfTwo;
}

template <TessellationSurface S>
mesh::PolygonMesh oriented_triangulation(const S& surface, const mesh::PolyBoundary& boundary,
                                         double tolerance, const mesh::TessellationOptions& options,
                                         std::uint64_t face,
                                         const PreparedGrid* prepared = nullptr) {
  mesh::PolygonMesh m = triangulate_face(
      surface, boundary, tolerance, options.normal_angle_limit, face,
      grid_marking(options, boundary), !options.chord_grids,
      options.ruled_strips && !options.chord_grids, rotation_steps(options), prepared);
  mesh::invert_when_normals_disagree(m);
  return m;
}

template <TessellationSurface S>
mesh::PolygonMesh iso_grid_face(const S& surface, const mesh::PolyBoundary& boundary,
                                double tolerance, const mesh::TessellationOptions& options,
                                std::uint64_t face) {
  const MeshClock::time_point start = MeshClock::now();
  const ParameterRect rect{boundary.uv_min().x, boundary.uv_max().x, boundary.uv_min().y,
                           boundary.uv_max().y};
  SurfaceDivision division;
  GridSamples samples;
  // Loops without a finite box cover no grid point: nothing to divide.
  if (std::isfinite(rect.u_lo) && std::isfinite(rect.u_hi) && std::isfinite(rect.v_lo) &&
      std::isfinite(rect.v_hi) && rect.u_lo <= rect.u_hi && rect.v_lo <= rect.v_hi) {
    division = surface_division(surface, rect, tolerance);
    division = min_division_by_length(surface, rect, std::move(division), tolerance);
    division = refine_division_by_normals(surface, std::move(division), tolerance,
                                          options.normal_angle_limit, &samples);
  }
  const std::size_t nu = division.u.size(), nv = division.v.size();
  mesh_trace(face, "iso_division", "udiv=" + std::to_string(nu) + " vdiv=" + std::to_string(nv),
             start);
  if (nu < 2 || nv < 2) return oriented_triangulation(surface, boundary, tolerance, options, face);

  mesh::PolygonMesh grid = grid_points(surface, division, std::move(samples));
  const std::vector<std::uint8_t> inside = boundary.contains_grid(division.u, division.v);
  std::vector<std::uint8_t> full((nu - 1) * (nv - 1));
  bool any_full = false;
  for (std::size_t i = 0; i + 1 < nu; ++i)
    for (std::size_t j = 0; j + 1 < nv; ++j) {
      const bool f = cell_is_full(i, j, inside, division.u, division.v, boundary);
      full[i * (nv - 1) + j] = f ? 1 : 0;
      any_full = any_full || f;
    }
  if (!any_full) return oriented_triangulation(surface, boundary, tolerance, options, face);

  for (std::size_t i = 0; i + 1 < nu; ++i)
    for (std::size_t j = 0; j + 1 < nv; ++j)
      if (full[i * (nv - 1) + j]) grid.quad_faces.push_back(grid_quad(i, j, nv));

  mesh::PolygonMesh fill = triangulate_face(surface, boundary, tolerance,
                                            options.normal_angle_limit, face,
                                            grid_marking(options, boundary));
  mesh::MeshFaceLists kept;
  for (const auto& t : fill.tri_faces)
    if (!face_in_full_cell(t, fill.uv_coords, division.u, division.v, full))
      kept.tri_faces.push_back(t);
  for (const auto& q : fill.quad_faces)
    if (!face_in_full_cell(q, fill.uv_coords, division.u, division.v, full))
      kept.quad_faces.push_back(q);
  mesh::finish_mesh_edit(fill, std::move(kept), mesh::MeshIndexCheck::kOff);
  grid.append(std::move(fill));
  mesh::invert_when_normals_disagree(grid);
  return grid;
}

}  // namespace

bool cell_is_full(std::size_t i, std::size_t j, std::span<const std::uint8_t> point_inside,
                  std::span<const double> u, std::span<const double> v,
                  const mesh::PolyBoundary& boundary) {
  const std::size_t nv = v.size();
  const std::array<std::size_t, 4> corners{i * nv + j, i * nv + j + 1, (i + 1) * nv + j + 1,
                                           (i + 1) * nv + j};
  for (std::size_t k : corners)
    if (!point_inside[k]) return false;
  const double um = (u[i] + u[i + 1]) * 0.5, vm = (v[j] + v[j + 1]) * 0.5;
  const std::array<Point2, 5> tests{Point2(um, vm), Point2(um, v[j]), Point2(u[i + 1], vm),
                                    Point2(um, v[j + 1]), Point2(u[i], vm)};
  for (const Point2& p : tests)
    if (!boundary.contains(p.x, p.y)) return false;
  return true;
}

bool face_in_full_cell(std::span<const mesh::StandardVertex> corners,
                       std::span<const core::Vector2> uv_coords, std::span<const double> u,
                       std::span<const double> v, std::span<const std::uint8_t> cell_full) {
  double cu = 0.0, cv = 0.0;
  for (const mesh::StandardVertex& c : corners) {
    if (!c.uv || *c.uv >= uv_coords.size()) return false;
    cu += uv_coords[*c.uv].x;
    cv += uv_coords[*c.uv].y;
  }
  if (v.size() < 2) return false;
  if (corners.size() == 4) {
    cu *= 0.25;
    cv *= 0.25;
  } else {
    cu /= static_cast<double>(corners.size());
    cv /= static_cast<double>(corners.size());
  }
  const std::optional<std::size_t> i = cell_index(u, cu);
  const std::optional<std::size_t> j = cell_index(v, cv);
  if (!i || !j) return false;
  const std::size_t k = *i * (v.size() - 1) + *j;
  return k < cell_full.size() && cell_full[k] != 0;
}

template <TessellationSurface S>
mesh::PolygonMesh mesh_trimmed_face(const S& surface, const mesh::PolyBoundary& boundary,
                                    double tolerance, const mesh::TessellationOptions& options,
                                    std::uint64_t face, const PreparedGrid* prepared) {
  if (options.structuring == mesh::StructuringMode::kIsoGrid)
    return iso_grid_face(surface, boundary, tolerance, options, face);
  mesh::PolygonMesh m =
      oriented_triangulation(surface, boundary, tolerance, options, face, prepared);
  mesh::structure_face_mesh(m, options);
  return m;
}

template <TessellationSurface S>
std::shared_ptr<const PreparedGrid> prepare_rectangle_face_grid(
    const S& surface, const ParameterRect& box, double tolerance,
    const mesh::TessellationOptions& options) {
  // The settings oriented_triangulation takes for a boundary along
  // parameter lines (grid_marking), where they make a measuring mesh.
  if (options.structuring == mesh::StructuringMode::kIsoGrid || options.normal_angle_limit ||
      options.chord_grids || !options.bending_grids)
    return nullptr;
  return prepare_grid(surface, box, tolerance,
                      options.ruled_strips ? traits::GridMarking::kBendingShares
                                           : traits::GridMarking::kBendingDirection,
                      true, options.ruled_strips, rotation_steps(options));
}

template mesh::PolygonMesh mesh_trimmed_face(const ModelSurface&, const mesh::PolyBoundary&, double,
                                             const mesh::TessellationOptions&, std::uint64_t,
                                             const PreparedGrid*);
template mesh::PolygonMesh mesh_trimmed_face(const StepSurface&, const mesh::PolyBoundary&, double,
                                             const mesh::TessellationOptions&, std::uint64_t,
                                             const PreparedGrid*);
template std::shared_ptr<const PreparedGrid> prepare_rectangle_face_grid(
    const ModelSurface&, const ParameterRect&, double, const mesh::TessellationOptions&);

}  // namespace vantorel::kernel::meshing
