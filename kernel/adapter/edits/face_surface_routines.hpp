#pragma once
// Face and surface routines the direct edits share: a coarse seed for
// nearest-point searches that failed, the part of a surface's parameter plane
// a face uses, and the two ways of reshaping a revolved line (a cylinder or
// cone) that edits need.
//
// Parameter ranges here are the edits' view: a plane extends forever in both
// directions (no seed, no box), every other kind has the range its surface
// reports.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The rectangle [u_lo, u_hi] × [v_lo, v_hi] of a surface's parameter plane.
struct ParameterBox {
  double u_lo = 0.0;
  double u_hi = 0.0;
  double v_lo = 0.0;
  double v_hi = 0.0;

  friend bool operator==(const ParameterBox&, const ParameterBox&) = default;
};

// The surface's parameter range with a plane unbounded in u and v.
geometry::SurfaceParameterBounds edit_parameter_range(const geometry::Surface& surface);

// The (u, v) of the nearest of 25 × 25 samples over the surface's parameter
// range (both ends included; the first of equally near samples in u-outer,
// v-inner order). None for an open u range, an open v range (a revolution
// samples its angle over [0, 2π] instead), or when no sample is at a finite
// distance. A surface listed by a SeedGridScope of this thread keeps its
// samples for the scope's lifetime; the identity is the surface's address.
std::optional<core::Point2> nearest_grid_seed(const geometry::Surface& surface,
                                              const core::Point3& point);

// Lists every B-spline and NURBS surface among `surfaces` in this thread's
// seed-grid cache for the scope's lifetime, so that repeated seeds on one of
// them sample it once; the previous list is put back afterwards and the
// grids built meanwhile are released. The surfaces must outlive the scope.
class SeedGridScope {
 public:
  explicit SeedGridScope(std::span<const geometry::Surface* const> surfaces);
  ~SeedGridScope();
  SeedGridScope(const SeedGridScope&) = delete;
  SeedGridScope& operator=(const SeedGridScope&) = delete;

  // How many of this scope's surfaces have had their samples built.
  std::size_t grids_built() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The part of its surface's parameter plane the face uses: the (u, v) of 17
// points on every boundary edge, widened by 3 % on each side and kept within
// the surface's range. A parameter where its direction collapses (a pole)
// does not widen the box in that direction. None when the range is open or
// the points do not span both directions.
std::optional<ParameterBox> face_parameter_box(const topology::Face& face);

// A cylinder or cone (a revolved line) lengthened along its axis until it
// covers every point, with a margin of 0.1 % of the covered span, never
// through a cone's apex. A copy of the input when nothing needs covering, or
// when the surface is not a revolved line with an invertible placement, an
// axis and a line extent along it.
geometry::Surface extend_revolved_line(const geometry::Surface& surface,
                                       std::span<const core::Point3> points);

// The revolution with the line from p0 to p1 as its generating curve (the
// axis direction normalised, placement and orientation kept); a copy of any
// other surface.
geometry::Surface revolution_with_line(const geometry::Surface& surface, const core::Point3& p0,
                                       const core::Point3& p1);

}  // namespace vantorel::kernel::adapter
