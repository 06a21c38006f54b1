#pragma once
// The last phase of a boundary skin: the finished geometry (section curves,
// one patch per outline or hole segment, the compatible curves across the
// sections, the guide corrections) turned into the closed solid: vertices
// and edges of the two end sections, side edges, patch faces, planar caps.
#include <cstddef>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/boundary/boundary_conditions.hpp"
#include "kernel/adapter/boundary/boundary_guides.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct BoundaryPatch {
  geometry::KnotVec u_knots;
  std::vector<double> column_params;  // in [0, 1], one per column
  std::size_t loop = 0;
  std::size_t curve = 0;
  std::size_t first_column = 0;  // position in the list of curves across the sections
  std::size_t columns = 0;
};

struct BoundaryGeometry {
  const SectionCurves* section_curves = nullptr;
  const SectionLayout* layout = nullptr;
  std::vector<BoundaryPatch> patches;
  std::vector<HomogeneousCurve> v_curves;            // compatible: columns, sides, guides
  std::vector<std::vector<std::size_t>> side_index;  // per loop, per vertex
  geometry::KnotVec v_knots;
  CorrectionTable corrections;
  double coordinate_scale = 1.0;
};

// Refusals (kind 5, no hint): "section <s> loop <j> has only one curve",
// "section <s> loop <j> is not closed at segment <k>", "boundary surface:
// <text>", the cap plane's and the checked solid's messages (label
// "boundary"). The solid is oriented outward.
KernelResult<topology::Solid> assemble_boundary_solid(const BoundaryGeometry& geometry);

}  // namespace vantorel::kernel::adapter
