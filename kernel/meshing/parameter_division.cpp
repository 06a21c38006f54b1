/*
 * Spaces parameter lists, picks segment counts, inserts bisection midpoints and lays faces over
 * the finished grid. insert_midpoints and kept_indices work as a pair: refine_division_by_normals
 * takes the new list from the first and uses the second to find nodes whose values it already has.
 * The ModelSurface overloads pass evaluation to the geometry grid code. No state is kept between
 * calls.
 */
#include "kernel/meshing/parameter_division.hpp"

#include <algorithm>

#include "kernel/geometry/surface_grid.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {

std::vector<double> ensure_min_segments(std::vector<double> values, double start, double end,
                                        std::size_t n) {
  if (values.size() < 2) {
    values = {start, end};
    if (n < 2) return values;
  }
  if (values.size() - 1 >= n) return values;
  const double a = values.front(), b = values.back();
  // The span is compared by size, so a descending list is divided too.
  if (!std::isfinite(a) || !std::isfinite(b) || !(std::abs(b - a) > kParameterTolerance))
    return values;
  // Interior values are dropped, not kept: {0, 0.1, 1} with n = 4 becomes 0, 0.25, 0.5, 0.75, 1.
  std::vector<double> even;
  even.reserve(n + 1);
  const double span = b - a;
  const double count = static_cast<double>(n);
  for (std::size_t k = 0; k < n; ++k) even.push_back(a + static_cast<double>(k) * span / count);
  even.push_back(a + span * count / count);
  return even;
}

std::size_t segments_for_length(double length, double tol) {
  // The floor keeps d above zero when tol is 0. A NaN tol comes through std::max as the first
  // argument and is caught by the next test.
  const double d = std::max(8.0 * tol, kPointTolerance);
  if (!std::isfinite(length) || !std::isfinite(d)) return 1;
  const double n = std::ceil(length / d);
  if (!(n >= 1.0)) return 1;
  // Compared as a double first, because converting a value too large for std::size_t is undefined.
  if (n >= static_cast<double>(kMaxLengthSegments)) return kMaxLengthSegments;
  return static_cast<std::size_t>(n);
}

namespace division_detail {

// Needs a non-empty list and a mark for each interval: {0, 1, 2} marked {true, false} gives {0,
// 0.5, 1, 2}.
std::vector<double> insert_midpoints(const std::vector<double>& values,
                                     const std::vector<bool>& marked) {
  std::vector<double> out;
  out.reserve(values.size() * 2);
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    out.push_back(values[i]);
    if (marked[i]) out.push_back((values[i] + values[i + 1]) * 0.5);
  }
  out.push_back(values.back());
  return out;
}

// Must walk the list exactly as insert_midpoints does, or carried nodes would take values from the
// wrong line. {0, 1, 2} marked {true, false} gives 0, kNewValue, 1, 2.
std::vector<std::size_t> kept_indices(const std::vector<double>& values,
                                      const std::vector<bool>& marked) {
  std::vector<std::size_t> out;
  out.reserve(values.size() * 2);
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    out.push_back(i);
    if (marked[i]) out.push_back(kNewValue);
  }
  out.push_back(values.size() - 1);
  return out;
}

std::vector<Point3> iso_line_points(const ModelSurface& surface, std::span<const double> values,
                                    int direction, double fixed) {
  const std::span<const double> line(&fixed, 1);
  const auto from_windows = [&](const auto& spline) {
    geometry::SurfaceGridPoints grid = direction == 0 ? geometry::SurfaceGridPoints(spline, values, line)
                                                      : geometry::SurfaceGridPoints(spline, line, values);
    std::vector<Point3> points;
    points.reserve(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
      points.push_back(direction == 0 ? grid.point(k, 0) : grid.point(0, k));
    return points;
  };
  if (const auto* nurbs = std::get_if<geometry::NurbsSurface>(&surface.kind)) return from_windows(*nurbs);
  if (const auto* bspline = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return from_windows(*bspline);
  // The explicit template argument selects the point-by-point template; a plain call would choose
  // this overload again and recurse without end.
  return iso_line_points<ModelSurface>(surface, values, direction, fixed);
}

void evaluate_nodes(const ModelSurface& surface, std::span<const double> us,
                    std::span<const double> vs, std::span<Point3> points,
                    std::span<Vector3> normals) {
  geometry::evaluate_surface_grid(surface, us, vs, points, normals);
}

}  // namespace division_detail

// nv counts grid points, not cells: with nv = 3, cell (0, 0) has the corners 3, 4, 1, 0.
std::array<mesh::StandardVertex, 4> grid_quad(std::size_t i, std::size_t j, std::size_t nv) {
  return {grid_corner(i + 1, j, nv), grid_corner(i + 1, j + 1, nv), grid_corner(i, j + 1, nv),
          grid_corner(i, j, nv)};
}

void add_grid_faces(mesh::PolygonMesh& mesh, std::size_t nu, std::size_t nv, bool quads) {
  if (nu < 2 || nv < 2) return;
  for (std::size_t i = 0; i + 1 < nu; ++i)
    for (std::size_t j = 0; j + 1 < nv; ++j) {
      const auto q = grid_quad(i, j, nv);
      if (quads) {
        mesh.quad_faces.push_back(q);
      } else {
        // With nv = 3, cell (0, 0) gives 4, 1, 0 and 3, 4, 0. The diagonal runs 0 to 4 in one and
        // 4 to 0 in the other, so the two windings agree.
        mesh.tri_faces.push_back({grid_corner(i + 1, j + 1, nv), grid_corner(i, j + 1, nv),
                                  grid_corner(i, j, nv)});
        mesh.tri_faces.push_back({grid_corner(i + 1, j, nv), grid_corner(i + 1, j + 1, nv),
                                  grid_corner(i, j, nv)});
      }
    }
}

}  // namespace vantorel::kernel::meshing
