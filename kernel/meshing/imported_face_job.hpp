#pragma once
// One face of an imported (STEP) body, meshed: the boundary projection of
// its wires (first from the edges' parameter curves, at the chord tolerance
// and then at up to four halved tolerances, then point by point) and the
// same untrimmed/trimmed decisions as a model face. Stage lines go through
// mesh_trace with the face's number: "untrimmed" (ok), "exact-boundary"
// (per wire), "preboundary" (failed, or loops= points=), "polyboundary"
// (closed_loops= uv_min= uv_max=, or failed), "trimmed" (tris= quads=),
// "face" (surface=true/false).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/boundary_search.hpp"
#include "kernel/meshing/parameter_curve_boundary.hpp"
#include "kernel/meshing/wire_projection.hpp"

namespace vantorel::kernel::meshing {

using StepWire = std::vector<StepEdgeUse>;

struct StepFace {
  StepSurface surface;
  std::vector<StepWire> wires;
  bool orientation = true;  // true when the face follows its surface
};

// The STEP-side geometry of one imported body. A curve's position in
// `curves` is its edge number.
struct StepBodyGeometry {
  std::vector<Point3> points;
  std::vector<StepCurve> curves;
  std::vector<StepFace> faces;
};

// The point searches of imported surfaces (step_geometry::find_parameter and
// nearest_parameter).
SurfaceSearches<StepSurface> step_surface_searches();

// What every face job of one run shares, read only.
struct StepJobContext {
  double tolerance = 0.0;
  const mesh::TessellationOptions* options = nullptr;
  std::span<const std::vector<Point3>> edge_polylines;
  const StepBodyGeometry* geometry = nullptr;
  PointSearchSettings search;  // kStrict or kLenient
  const SurfaceSearches<StepSurface>* searches = nullptr;
  EdgeUvPolyline edge_uv;
};

struct StepFaceResult {
  std::vector<StepWire> wires;
  std::optional<mesh::PolygonMesh> mesh;
  bool orientation = true;
};

// x, then x/2, x/4, x/8, x/16 while they stay above 1e-6.
std::vector<double> halving_ladder(double x);

// One imported wire as a (u, v) polyline, or none (the face then fails).
std::optional<Polyline> project_step_wire(const StepFace& face, const StepWire& wire,
                                          std::uint64_t number, const StepJobContext& context);

StepFaceResult tessellate_step_face(const StepFace& face, std::uint64_t number,
                                    const StepJobContext& context);

}  // namespace vantorel::kernel::meshing
