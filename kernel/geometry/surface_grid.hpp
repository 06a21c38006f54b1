#pragma once
// Points and unit normals of a model surface over a grid of parameter lines.
//
// A grid is a list of u values (nu) and one of v values (nv); node (i, j) is
// (us[i], vs[j]) with the flat index i·nv + j (u outer, v inner), the order
// the meshing stores its grids in. Every node's point and normal equal, bit
// for bit, what Surface::evaluate and geometry::normal give at that node
// alone; spline kinds only evaluate them faster, everything else is asked
// node by node.
#include <array>
#include <cstddef>
#include <span>
#include <variant>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

struct Surface;

// How a grid was evaluated: nodes summed from basis windows shared along
// their lines, nodes asked one by one, and line nodes whose cross product
// was too short for the quick normal (those take the single-node rule).
struct SurfaceGridCounts {
  std::size_t line_nodes = 0;
  std::size_t single_nodes = 0;
  std::size_t normal_fallbacks = 0;
};

// Writes the point and unit normal of every node into points[i·nv + j] and
// normals[i·nv + j]; both spans must hold nu·nv entries (checked). Stops
// where the single-node calls stop.
SurfaceGridCounts evaluate_surface_grid(const Surface& surface, std::span<const double> us,
                                        std::span<const double> vs, std::span<core::Point3> points,
                                        std::span<core::Vector3> normals);

// The points of a spline surface at the nodes of a grid, each summed when
// asked from the point-basis windows of its two lines, a line's window
// computed the first time a node on it is asked: every point equals the
// surface's own evaluate(us[i], vs[j]) bit for bit. Where the windows cannot
// reproduce that (constant directions, very high degrees, a window that
// cannot be built) the surface is asked node by node. Holds the surface and
// the lists by reference.
class SurfaceGridPoints {
 public:
  SurfaceGridPoints(const NurbsSurface& surface, std::span<const double> us,
                    std::span<const double> vs);
  SurfaceGridPoints(const BsplineSurface<core::Point3>& surface, std::span<const double> us,
                    std::span<const double> vs);

  // Hands its lists to the next grid on this thread.
  ~SurfaceGridPoints();
  SurfaceGridPoints(SurfaceGridPoints&&) = default;
  SurfaceGridPoints& operator=(SurfaceGridPoints&&) = default;
  SurfaceGridPoints(const SurfaceGridPoints&) = delete;
  SurfaceGridPoints& operator=(const SurfaceGridPoints&) = delete;

  // i < us.size(), j < vs.size() (checked). Nodes whose windows are whole
  // in the grid are summed here (their windows computed the first time a
  // node on their line is asked); the rest, and the check's stop, are
  // checked_point's.
  core::Point3 point(std::size_t i, std::size_t j) {
    if (whole_window_ && i < us_.size() && j < vs_.size() &&
        (known(u_, i) || window(*u_knots_, u_, us_, i)) &&
        (known(v_, j) || window(*v_knots_, v_, vs_, j))) {
      const auto [u_start, u_width] = spans_[u_.first + i];
      const auto [v_start, v_width] = spans_[v_.first + j];
      if (whole(u_start, u_width, v_start, v_width))
        return whole_window_(grid_, u_start, v_start,
                             values_.data() + u_.offset + i * (u_.degree + 1),
                             values_.data() + v_.offset + j * (v_.degree + 1));
    }
    return checked_point(i, j);
  }

 private:
  // A direction's windows, each computed the first time a node on its line
  // is asked: value k's first control point and width at spans_[first + k]
  // (kUnknown in front until computed) and its degree + 1 values from
  // values_[offset + k·(degree + 1)]. Both directions share the two lists,
  // filled afresh when the first window is asked: grids are often one
  // parameter line, so their allocations count against few nodes, and the
  // lists come from the grids this thread finished before (their room only).
  struct Windows {
    std::size_t degree = 0;
    std::size_t first = 0;
    std::size_t offset = 0;
  };
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  bool known(const Windows& w, std::size_t k) const {
    return !spans_.empty() && spans_[w.first + k][0] != kUnknown;
  }
  bool window(const KnotVec& knots, const Windows& w, std::span<const double> ts, std::size_t k);
  void set_degrees(std::size_t u_degree, std::size_t v_degree);
  template <class Spline>
  void set_whole_windows(const Spline& surface);
  // Whether windows from (u_start, v_start) of these widths have their full
  // widths and lie whole in a grid with whole_window_ set.
  bool whole(std::size_t u_start, std::size_t u_width, std::size_t v_start,
             std::size_t v_width) const {
    return u_width == u_.degree + 1 && v_width == v_.degree + 1 && u_start <= rows_ &&
           rows_ - u_start >= u_width && v_start <= row_length_ &&
           row_length_ - v_start >= v_width;
  }
  // point() for a node its whole-window path did not take, range checked:
  // by the windows where they reproduce the surface's point and by the
  // surface's own evaluation elsewhere; out of line, so that the nodes of
  // whole windows pay none of its set-up.
  [[gnu::noinline]] core::Point3 checked_point(std::size_t i, std::size_t j);

  // The point of a whole window of degrees 1 … 3 from its first control
  // point and its two windows' values; see point.
  using WholeWindowPoint = core::Point3 (*)(const void* grid, std::size_t u_start,
                                            std::size_t v_start, const double* a,
                                            const double* b);

  std::variant<const NurbsSurface*, const BsplineSurface<core::Point3>*> surface_;
  std::span<const double> us_, vs_;
  bool by_windows_ = false;
  Windows u_, v_;
  std::vector<std::array<std::size_t, 2>> spans_;
  std::vector<double> values_;
  // Set where both degrees are 1 … 3 and every row of the control grid is
  // as long (rows_ rows of row_length_ points at grid_): a window of full
  // widths then lies whole in the grid exactly when its first row and
  // column leave room for it, so its point is summed without the checks
  // and dispatch of the general path.
  WholeWindowPoint whole_window_ = nullptr;
  const void* grid_ = nullptr;
  const KnotVec* u_knots_ = nullptr;
  const KnotVec* v_knots_ = nullptr;
  std::size_t rows_ = 0, row_length_ = 0;
};

}  // namespace vantorel::kernel::geometry
