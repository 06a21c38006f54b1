#pragma once
// Grids of iso-parameter lines over a rectangle of a surface's parameter
// plane, and the mesh of a face without boundary on such a grid.
//
// Notation. A division is a list of u values (nu of them) and one of v values
// (nv), each ascending. Grid point (i, j) = (u_i, v_j) has the flat index
// i·nv + j (u outer, v inner); cell (i, j), 0 ≤ i < nu − 1, 0 ≤ j < nv − 1,
// has the flat index i·(nv − 1) + j and the corners (i, j), (i, j+1),
// (i+1, j+1), (i+1, j). A grid mesh holds one position, uv pair and normal
// per grid point in flat order, and every face corner uses the flat index of
// its point for pos, uv and nor alike.
//
// The division starts from the surface's tolerance division; two steps
// refine it: min_division_by_length asks for enough segments per direction
// for the 3-D length of the middle iso-line (at most 32), and
// refine_division_by_normals bisects intervals across which the normal turns
// by more than the angle limit (at most 6 passes, grids of at most 60000
// points, lists of at most 256 values). Neither ever bisects a non-finite
// value or an interval whose midpoint equals one of its ends.
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/mesh/face_mesh_assembly.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

inline constexpr std::size_t kMaxLengthSegments = 32;
inline constexpr std::size_t kNormalRefinementPasses = 6;
inline constexpr std::size_t kNormalRefinementMaxPoints = 60000;
inline constexpr std::size_t kNormalRefinementMaxValues = 256;

// The list with at least n segments: fewer than two values become
// [start, end] (returned so when n < 2); a list of at least n segments stays;
// otherwise, when its ends a, b are finite and |b − a| > 1e-6, the n + 1
// values a + k·(b − a)/n (the last one a + (b − a)·n/n), else unchanged.
std::vector<double> ensure_min_segments(std::vector<double> values, double start, double end,
                                        std::size_t n);

// The segment count for an iso-line of length `length`: ceil(length / d)
// with d = max(8·tol, 1e-6), clamped to 1 … 32; 1 when either is not finite.
std::size_t segments_for_length(double length, double tol);

namespace division_detail {

// The points of the iso-line through `values` in `direction` (0: u varies,
// v = fixed; 1: v varies, u = fixed), each exactly what surface_point gives
// there: point by point in general, summed from basis windows shared along
// the line for model spline surfaces.
template <GridSurface S>
std::vector<Point3> iso_line_points(const S& surface, std::span<const double> values, int direction,
                                    double fixed) {
  std::vector<Point3> points;
  points.reserve(values.size());
  for (const double t : values)
    points.push_back(direction == 0 ? surface_point(surface, t, fixed) : surface_point(surface, fixed, t));
  return points;
}

std::vector<Point3> iso_line_points(const ModelSurface& surface, std::span<const double> values,
                                    int direction, double fixed);

}  // namespace division_detail

// The polygonal length of the iso-line through `values` in `direction`
// (0: u varies, v = fixed; 1: v varies, u = fixed); 0 for fewer than two.
template <GridSurface S>
double iso_line_length(const S& surface, std::span<const double> values, int direction,
                       double fixed) {
  if (values.size() < 2) return 0.0;
  const std::vector<Point3> points = division_detail::iso_line_points(surface, values, direction, fixed);
  double length = 0.0;
  for (std::size_t k = 1; k < points.size(); ++k) length += core::distance(points[k - 1], points[k]);
  return length;
}

template <GridSurface S>
SurfaceDivision min_division_by_length(const S& surface, const ParameterRect& rect,
                                       SurfaceDivision division, double tol) {
  const double lu = iso_line_length(surface, division.u, 0, (rect.v_lo + rect.v_hi) / 2.0);
  const double lv = iso_line_length(surface, division.v, 1, (rect.u_lo + rect.u_hi) / 2.0);
  division.u = ensure_min_segments(std::move(division.u), rect.u_lo, rect.u_hi,
                                   segments_for_length(lu, tol));
  division.v = ensure_min_segments(std::move(division.v), rect.v_lo, rect.v_hi,
                                   segments_for_length(lv, tol));
  return division;
}

namespace division_detail {

// The list with the midpoint of every marked interval inserted after the
// interval's first value.
std::vector<double> insert_midpoints(const std::vector<double>& values,
                                     const std::vector<bool>& marked);

// For every value of insert_midpoints(values, marked), the index it had in
// `values`, or kNewValue for an inserted midpoint.
inline constexpr std::size_t kNewValue = static_cast<std::size_t>(-1);
std::vector<std::size_t> kept_indices(const std::vector<double>& values,
                                      const std::vector<bool>& marked);

inline bool splittable(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  const double m = (a + b) * 0.5;
  return a < m && m < b;
}

// Points and normals of every node of us × vs in flat order, each exactly
// what surface_point and surface_normal give there: node by node in
// general, through the spline grid evaluation for model surfaces.
template <GridSurface S>
void evaluate_nodes(const S& surface, std::span<const double> us, std::span<const double> vs,
                    std::span<Point3> points, std::span<Vector3> normals) {
  const std::size_t nv = vs.size();
  for (std::size_t i = 0; i < us.size(); ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      normals[i * nv + j] = surface_normal(surface, us[i], vs[j]);
      points[i * nv + j] = surface_point(surface, us[i], vs[j]);
    }
}

void evaluate_nodes(const ModelSurface& surface, std::span<const double> us,
                    std::span<const double> vs, std::span<Point3> points,
                    std::span<Vector3> normals);

// The view's nodes are the surface's at (u, w / g), the quotient formed as
// the view's own point and normal form it.
template <GridSurface S>
void evaluate_nodes(const StretchedSurface<S>& view, std::span<const double> us,
                    std::span<const double> ws, std::span<Point3> points,
                    std::span<Vector3> normals) {
  std::vector<double> vs;
  vs.reserve(ws.size());
  for (const double w : ws) vs.push_back(w / view.g);
  evaluate_nodes(*view.surface, us, vs, points, normals);
}

// Nodes of the grid `next` that were nodes of the grid `previous` (old
// indices from kept_indices) take the previous values; only the nodes on
// new lines are evaluated.
template <GridSurface S>
void carry_and_evaluate(const S& surface, const SurfaceDivision& next,
                        const std::vector<std::size_t>& old_u, const std::vector<std::size_t>& old_v,
                        std::size_t previous_nv, const std::vector<Point3>& previous_points,
                        const std::vector<Vector3>& previous_normals, std::vector<Point3>& points,
                        std::vector<Vector3>& normals) {
  const std::size_t nu = next.u.size(), nv = next.v.size();
  points.assign(nu * nv, Point3{});
  normals.assign(nu * nv, Vector3{});
  std::vector<std::size_t> fresh_u, kept_u, fresh_v;
  for (std::size_t i = 0; i < nu; ++i) (old_u[i] == kNewValue ? fresh_u : kept_u).push_back(i);
  for (std::size_t j = 0; j < nv; ++j)
    if (old_v[j] == kNewValue) fresh_v.push_back(j);
  for (const std::size_t i : kept_u)
    for (std::size_t j = 0; j < nv; ++j)
      if (old_v[j] != kNewValue) {
        const std::size_t from = old_u[i] * previous_nv + old_v[j];
        points[i * nv + j] = previous_points[from];
        normals[i * nv + j] = previous_normals[from];
      }
  // Whole new u lines, then the new v values on the kept u lines.
  const auto evaluate_block = [&](const std::vector<std::size_t>& rows,
                                  const std::vector<std::size_t>* columns) {
    const std::size_t width = columns ? columns->size() : nv;
    if (rows.empty() || width == 0) return;
    std::vector<double> us, vs;
    for (const std::size_t i : rows) us.push_back(next.u[i]);
    for (std::size_t c = 0; c < width; ++c) vs.push_back(next.v[columns ? (*columns)[c] : c]);
    std::vector<Point3> p(us.size() * width);
    std::vector<Vector3> n(p.size());
    evaluate_nodes(surface, us, vs, p, n);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < width; ++c) {
        const std::size_t to = rows[r] * nv + (columns ? (*columns)[c] : c);
        points[to] = p[r * width + c];
        normals[to] = n[r * width + c];
      }
  };
  evaluate_block(fresh_u, nullptr);
  evaluate_block(kept_u, &fresh_v);
}

}  // namespace division_detail

// Surface points and normals of every grid point of a division, in flat
// order, exactly as grid_points evaluates them; empty when not evaluated.
struct GridSamples {
  std::vector<Point3> points;
  std::vector<Vector3> normals;
  bool covers(const SurfaceDivision& division) const {
    const std::size_t n = division.u.size() * division.v.size();
    return n > 0 && points.size() == n && normals.size() == n;
  }
};

// With `samples`, the grid evaluated by the last pass is handed out there
// when that pass kept the division (the grid returned), so that the mesh
// built on it need not evaluate the same points again; otherwise it is left
// empty.
template <GridSurface S>
SurfaceDivision refine_division_by_normals(const S& surface, SurfaceDivision division, double tol,
                                           std::optional<double> angle_limit,
                                           GridSamples* samples = nullptr) {
  if (samples) *samples = GridSamples{};
  if (!angle_limit) return division;
  const double c = std::cos(*angle_limit);
  const double h = 0.25 * tol;
  // The previous pass's grid, and where its lines went in this pass's lists.
  std::vector<Vector3> normals;
  std::vector<Point3> points;
  std::size_t previous_nv = 0;
  std::vector<std::size_t> old_u, old_v;
  for (std::size_t pass = 0;; ++pass) {
    const std::size_t nu = division.u.size(), nv = division.v.size();
    if (pass >= kNormalRefinementPasses || nu < 2 || nv < 2 || nu * nv > kNormalRefinementMaxPoints)
      break;
    if (pass == 0) {
      points.resize(nu * nv);
      normals.resize(nu * nv);
      division_detail::evaluate_nodes(surface, division.u, division.v, points, normals);
    } else {
      std::vector<Point3> next_points;
      std::vector<Vector3> next_normals;
      division_detail::carry_and_evaluate(surface, division, old_u, old_v, previous_nv, points,
                                          normals, next_points, next_normals);
      points = std::move(next_points);
      normals = std::move(next_normals);
    }
    // A NaN product or distance never compares true, so it never marks.
    const auto marks = [&](std::size_t a, std::size_t b, bool& turned, bool& apart) {
      if (core::dot(normals[a], normals[b]) < c) turned = true;
      if (core::distance(points[a], points[b]) > h) apart = true;
    };
    std::vector<bool> mark_u(nu - 1, false), mark_v(nv - 1, false);
    bool any_u = false, any_v = false;
    for (std::size_t i = 0; i + 1 < nu; ++i) {
      if (!division_detail::splittable(division.u[i], division.u[i + 1])) continue;
      bool turned = false, apart = false;
      for (std::size_t j = 0; j < nv; ++j) marks(i * nv + j, (i + 1) * nv + j, turned, apart);
      mark_u[i] = turned && apart;
      any_u = any_u || mark_u[i];
    }
    for (std::size_t j = 0; j + 1 < nv; ++j) {
      if (!division_detail::splittable(division.v[j], division.v[j + 1])) continue;
      bool turned = false, apart = false;
      for (std::size_t i = 0; i < nu; ++i) marks(i * nv + j, i * nv + j + 1, turned, apart);
      mark_v[j] = turned && apart;
      any_v = any_v || mark_v[j];
    }
    bool replaced = false;
    old_u.resize(nu);
    old_v.resize(nv);
    for (std::size_t i = 0; i < nu; ++i) old_u[i] = i;
    for (std::size_t j = 0; j < nv; ++j) old_v[j] = j;
    previous_nv = nv;
    if (any_u) {
      std::vector<double> next = division_detail::insert_midpoints(division.u, mark_u);
      if (next.size() <= kNormalRefinementMaxValues) {
        old_u = division_detail::kept_indices(division.u, mark_u);
        division.u = std::move(next);
        replaced = true;
      }
    }
    if (any_v) {
      std::vector<double> next = division_detail::insert_midpoints(division.v, mark_v);
      if (next.size() <= kNormalRefinementMaxValues) {
        old_v = division_detail::kept_indices(division.v, mark_v);
        division.v = std::move(next);
        replaced = true;
      }
    }
    if (!replaced) {
      if (samples) *samples = GridSamples{std::move(points), std::move(normals)};
      break;
    }
  }
  return division;
}

// Positions, uv pairs and unit normals of every grid point, in flat order;
// no faces. Samples that cover the division are taken instead of evaluating.
template <GridSurface S>
mesh::PolygonMesh grid_points(const S& surface, const SurfaceDivision& division,
                              GridSamples samples = {}) {
  mesh::PolygonMesh mesh;
  const std::size_t n = division.u.size() * division.v.size();
  mesh.uv_coords.reserve(n);
  for (double u : division.u)
    for (double v : division.v) mesh.uv_coords.emplace_back(u, v);
  if (samples.covers(division)) {
    mesh.positions = std::move(samples.points);
    mesh.normals = std::move(samples.normals);
    return mesh;
  }
  mesh.positions.resize(n);
  mesh.normals.resize(n);
  division_detail::evaluate_nodes(surface, division.u, division.v, mesh.positions, mesh.normals);
  return mesh;
}

// The corner of grid point (i, j), for a grid of nv values in v.
inline mesh::StandardVertex grid_corner(std::size_t i, std::size_t j, std::size_t nv) {
  const std::size_t k = i * nv + j;
  return {k, k, k};
}

// Grid faces run counter-clockwise in (u, v), so that their winding agrees
// with S_u × S_v, the direction of the surface's normal, before the
// orientation step: that step then has nothing to turn round, and the
// normals stay the surface's own. (Wound the other way, the step would
// reverse windings and normals together and leave every grid face with its
// normals pointing against its winding.)
//
// The quad of cell (i, j): (i+1, j), (i+1, j+1), (i, j+1), (i, j).
std::array<mesh::StandardVertex, 4> grid_quad(std::size_t i, std::size_t j, std::size_t nv);

// Every cell of the grid as one quad when `quads` is set, else as the two
// triangles (i+1, j+1), (i, j+1), (i, j) and (i+1, j), (i+1, j+1), (i, j),
// split along (i, j)–(i+1, j+1); cells in flat order.
void add_grid_faces(mesh::PolygonMesh& mesh, std::size_t nu, std::size_t nv, bool quads);

// The mesh of a face without boundary over the rectangle (the surface's
// bounded range): the tolerance division refined by the normals, two
// triangles per cell (one quad when structuring is not kNone), oriented by
// the normals. Fewer than two values in a direction give points only.
template <TessellationSurface S>
mesh::PolygonMesh mesh_untrimmed_face(const S& surface, const ParameterRect& rect, double tol,
                                      const mesh::TessellationOptions& options) {
  SurfaceDivision division = surface_division(surface, rect, tol);
  GridSamples samples;
  division = refine_division_by_normals(surface, std::move(division), tol,
                                        options.normal_angle_limit, &samples);
  mesh::PolygonMesh mesh = grid_points(surface, division, std::move(samples));
  add_grid_faces(mesh, division.u.size(), division.v.size(),
                 options.structuring != mesh::StructuringMode::kNone);
  mesh::invert_when_normals_disagree(mesh);
  return mesh;
}

}  // namespace vantorel::kernel::meshing
