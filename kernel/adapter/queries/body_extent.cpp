#include "kernel/adapter/queries/body_extent.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/total_order.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/bounding_box.hpp"
#include "kernel/adapter/guard.hpp"
#include "kernel/adapter/solid_validity.hpp"

namespace vantorel::kernel::adapter {

namespace {

api::BoundingBox interface_box(const BoundingBox& box) {
  api::BoundingBox answer;
  answer.min = box.min;
  answer.max = box.max;
  return answer;
}

double piece_tolerance(const BoundingBox& box) {
  const double t = 0.005 * box.diagonal();
  return t >= 0.001 ? t : 0.001;
}

std::vector<api::PieceInfo> pieces_of(const topology::Solid& solid) {
  std::vector<api::PieceInfo> pieces;
  const std::optional<LumpSplit> split = split_into_lumps(solid);
  if (!split) return pieces;
  for (const topology::Solid& lump : split->lumps) {
    const std::optional<BoundingBox> box = shells_bounding_box(lump.boundaries());
    if (!box) continue;
    api::PieceInfo piece;
    piece.bounds = interface_box(*box);
    for (const topology::Shell& shell : lump.boundaries()) piece.face_count += shell.faces.size();
    piece.volume = solid_signed_volume(lump.boundaries(), piece_tolerance(*box));
    pieces.push_back(piece);
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const api::PieceInfo& a, const api::PieceInfo& b) {
    return base::total_order_less(b.volume, a.volume);
  });
  return pieces;
}

}  // namespace

KernelResult<api::BoundingBox> bounding_box_operation(const ShapeHandle& body) {
  if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
    if (mesh->mass.bbox.empty()) return base::Err(KernelError::invalid("empty mesh-only body"));
    return mesh->mass.bbox;
  }
  KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(kBoundingBoxLabel, [&]() -> KernelResult<api::BoundingBox> {
    const std::optional<BoundingBox> box = shells_bounding_box(solid.value()->boundaries());
    if (!box) return base::Err(KernelError::invalid("empty solid"));
    return interface_box(*box);
  });
}

KernelResult<std::vector<api::PieceInfo>> piece_count_operation(const ShapeHandle& body) {
  if (mesh_only_body(body) != nullptr) return std::vector<api::PieceInfo>{};
  KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(kPieceCountLabel, [&] { return pieces_of(*solid.value()); });
}

}  // namespace vantorel::kernel::adapter
