#include "kernel/adapter/queries/body_extent.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "base/total_order.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/step_export.hpp"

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

// What a shell measures alone: its box and, once asked, its volume as a
// piece of its own.
struct ShellExtent {
  std::optional<BoundingBox> box;
  std::optional<double> volume;
};
using ExtentMemo = ShellFactsMemo<ShellExtent>;

ExtentMemo& extent_memo() {
  thread_local ExtentMemo memo;
  return memo;
}

ShellExtent& extent_of(ExtentMemo::Round& round, const topology::Shell& shell) {
  return round.facts(shell, [](const topology::Shell& s) {
    return ShellExtent{shells_bounding_box(std::span<const topology::Shell>(&s, 1)), std::nullopt};
  });
}

// The box of all the shells is the box of their boxes: the points sampled
// are the same, shell by shell.
std::optional<BoundingBox> solid_box(const topology::Solid& solid) {
  ExtentMemo::Round round(extent_memo());
  std::optional<BoundingBox> box;
  for (const topology::Shell& shell : solid.boundaries()) {
    const std::optional<BoundingBox>& more = extent_of(round, shell).box;
    if (more) box = merged(box, *more);
  }
  return box;
}

// Box t lies within box i, widened so as to answer yes wherever the lump
// split might find t inside i: a yes only sends the body to that split.
bool may_lie_inside(const BoundingBox& t, const BoundingBox& i) {
  const double c = 1e-5 * i.diagonal();
  for (int k = 0; k < 3; ++k)
    if (!(t.min[k] >= i.min[k] - c && t.max[k] <= i.max[k] + c)) return false;
  return true;
}

// Whether some shell's box may lie within another's (so that one may be a
// void or a piece inside the other): boxes by their low x, each compared only
// with those starting within its own x range.
bool any_box_within_another(const std::vector<const BoundingBox*>& boxes) {
  std::vector<std::size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return base::total_order_less(boxes[a]->min.x, boxes[b]->min.x);
  });
  for (std::size_t a = 0; a < order.size(); ++a) {
    const BoundingBox& outer = *boxes[order[a]];
    const double reach = outer.max.x + 1e-5 * outer.diagonal();
    const double from = outer.min.x - 1e-5 * outer.diagonal();
    // Earlier boxes start at or before this one; only those starting
    // within the widened range can lie inside it.
    for (std::size_t b = a; b-- > 0 && boxes[order[b]]->min.x >= from;)
      if (may_lie_inside(*boxes[order[b]], outer)) return true;
    for (std::size_t b = a + 1; b < order.size() && boxes[order[b]]->min.x <= reach; ++b)
      if (may_lie_inside(*boxes[order[b]], outer)) return true;
  }
  return false;
}

void sort_pieces(std::vector<api::PieceInfo>& pieces) {
  std::stable_sort(pieces.begin(), pieces.end(), [](const api::PieceInfo& a, const api::PieceInfo& b) {
    return base::total_order_less(b.volume, a.volume);
  });
}

// A body whose shells' boxes hold none of the others is a lump per shell,
// in shell order: each shell's facts come from the memo, so a body grown by
// separate pieces measures only the new ones.
std::optional<std::vector<api::PieceInfo>> pieces_of_separate_shells(const topology::Solid& solid) {
  ExtentMemo::Round round(extent_memo());
  std::vector<ShellExtent*> extents;
  std::vector<const BoundingBox*> boxes;
  extents.reserve(solid.boundaries().size());
  for (const topology::Shell& shell : solid.boundaries()) {
    ShellExtent& extent = extent_of(round, shell);
    extents.push_back(&extent);
    if (extent.box) boxes.push_back(&*extent.box);
  }
  if (any_box_within_another(boxes)) return std::nullopt;
  std::vector<api::PieceInfo> pieces;
  for (std::size_t s = 0; s < extents.size(); ++s) {
    ShellExtent& extent = *extents[s];
    if (!extent.box) continue;
    const std::span<const topology::Shell> lump(&solid.boundaries()[s], 1);
    if (!extent.volume) extent.volume = solid_signed_volume(lump, piece_tolerance(*extent.box));
    api::PieceInfo piece;
    piece.bounds = interface_box(*extent.box);
    piece.face_count = lump[0].faces.size();
    piece.volume = *extent.volume;
    pieces.push_back(piece);
  }
  sort_pieces(pieces);
  return pieces;
}

std::vector<api::PieceInfo> pieces_of(const topology::Solid& solid) {
  std::vector<api::PieceInfo> pieces;
  if (solid.boundaries().size() <= 1) return pieces;
  if (std::optional<std::vector<api::PieceInfo>> separate = pieces_of_separate_shells(solid))
    return std::move(*separate);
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
  sort_pieces(pieces);
  return pieces;
}

}  // namespace

std::uint64_t body_extent_shells_measured() { return extent_memo().measured(); }

KernelResult<api::BoundingBox> bounding_box_operation(const ShapeHandle& body) {
  if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
    if (mesh->mass.bbox.empty()) return base::Err(KernelError::invalid("empty mesh-only body"));
    return mesh->mass.bbox;
  }
  KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(kBoundingBoxLabel, [&]() -> KernelResult<api::BoundingBox> {
    const std::optional<BoundingBox> box = solid_box(*solid.value());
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
