#pragma once
// The resolved source of an open drawing: the source model's bodies turned
// into projectable scene bodies (measured, with their edge kinds), the
// part's holes and threads, and the projection caches that live as long as
// the source. It is kept in the drawing and handed out again while the
// source model keeps its id and revision; a new revision builds a new
// source, and with it empty caches.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/drawing/layout/bom_rows.hpp"
#include "core/drawing/layout/source_records.hpp"
#include "core/drawing/ops/scene_sets.hpp"
#include "core/operation/op_error.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::document {

struct DrawingSource {
  std::string model_id;
  std::uint64_t revision = 0;  // a STEP model's is always 1
  std::vector<drawing::CachedHole> holes;      // part sources only
  std::vector<drawing::CachedThread> threads;  // part sources only
  std::optional<drawing::BomRows> bom;         // assembly sources only
  // Bodies, base scene, scene cache and the projections made so far.
  drawing::ProjectionContext projection;
  std::array<double, 3> bbox_min{};  // the base scene's box; all zeros when empty
  std::array<double, 3> bbox_max{};
  // What building the source found worth telling (bodies projected from
  // display meshes, no bodies yet); given again with every later use.
  std::vector<std::string> warnings;
};

struct ResolvedDrawingSource {
  std::shared_ptr<const DrawingSource> source;
  std::vector<std::string> warnings;
};

// The drawing's source, from its cache while the source model's id and
// revision are unchanged, otherwise built anew and cached. A closed source
// model leaves the cached source in use with the warning "the source model
// is not open; the drawing shows its last known state"; with nothing cached
// that is "the drawing's source model is not open" (not_found). On every
// failure the cache keeps what it held.
base::Result<ResolvedDrawingSource, operation::OpError> resolve_drawing_source(const ModelStore& store,
                                                                        const std::shared_ptr<OpenDrawing>& drawing);

// A projectable body made from a display mesh: one face per face range, one
// sampled edge per edge polyline of two or more points.
kernel::api::BodyMeasurement measure_display_mesh(const kernel::meshing::DisplayMesh& mesh);

// The bill-of-materials rows of an assembly drawing's BOM tables and
// balloons, in the three structures, each row's file path cut to its file
// name.
drawing::BomRows drawing_bom_rows(const assembly::AssemblyDocument& document,
                                  const assembly::regen::AssemblyRegenResult& result);

// One byte per edge of an exact body, by edge number: 1 where the edge joins
// two faces smoothly. Empty without modeling operations or when listing fails.
std::vector<std::uint8_t> body_tangent_edge_flags(const kernel::api::Kernel& kernel, const kernel::api::ShapeHandle& body);

}  // namespace vantorel::core::document
