#include "kernel/adapter/booleans/exact_seams.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/exact_edges.hpp"
#include "kernel/adapter/bounding_box.hpp"
#include "kernel/fillet/conversion/shell_conversion.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {

double seam_tolerance(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = shells_bounding_box(shells);
  if (!box || box->min.x > box->max.x) return 1e-6;
  return 1e-6 * std::max(1.0, box->diagonal());
}

topology::Solid finish_seams(const topology::Solid& solid) {
  const auto start = std::chrono::steady_clock::now();
  const double tol = seam_tolerance(solid.boundaries());
  std::vector<topology::Shell> copies;
  copies.reserve(solid.boundaries().size());
  for (const topology::Shell& shell : solid.boundaries()) {
    fillet::ShellCopyMaps<topology::Curve> maps;
    copies.push_back(topology::Shell{fillet::copy_shell_faces(shell.faces, maps)});
  }
  const std::vector<topology::Edge> edges = UniqueEdges(copies).collect();
  std::vector<std::optional<topology::Curve>> exact =
      exact_edge_curves(edges, tol, current_cancel_token());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!exact[i]) continue;
    topology::Shared<topology::Curve> handle = edges[i].curve_handle();
    handle.set(std::move(*exact[i]));
  }
  if (topology::ladder_trace_enabled()) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    topology::ladder_trace_line("ADAPTER exact_seams " + base::fixed_number(seconds, 3) + "s");
  }
  return topology::Solid::new_unchecked(std::move(copies));
}

api::ShapeHandle finished_seams_handle(topology::Solid finished) {
  return make_solid_handle(std::move(finished));
}

api::ShapeHandle exact_seams(topology::Solid solid) {
  api::ShapeHandle handle = finished_seams_handle(finish_seams(solid));
  { topology::Solid dropped = std::move(solid); }
  return handle;
}

}  // namespace vantorel::kernel::adapter
