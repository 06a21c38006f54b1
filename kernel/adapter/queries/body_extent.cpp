#include "kernel/adapter/queries/body_extent.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "base/total_order.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/enclosing_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/bodies/shell_row.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/tolerances.hpp"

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

// What a shell measures alone: its box and, once asked, its volume and the
// box that holds it as a piece of its own. The sampled box only decides which
// shells may lie within others; a piece's shown box must hold the piece.
struct ShellExtent {
  std::optional<BoundingBox> box;
  std::optional<double> volume;
  std::optional<BoundingBox> holding;
};
using ExtentMemo = ShellFactsMemo<ShellExtent>;

ExtentMemo& extent_memo() {
  thread_local ExtentMemo memo;
  return memo;
}

ShellExtent& extent_of(ExtentMemo::Round& round, const topology::Shell& shell) {
  return round.facts(shell, [](const topology::Shell& s) {
    return ShellExtent{shells_bounding_box(std::span<const topology::Shell>(&s, 1)), std::nullopt, std::nullopt};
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
  const double c = kLumpBoxWidening * i.diagonal();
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
    const double reach = outer.max.x + kLumpBoxWidening * outer.diagonal();
    const double from = outer.min.x - kLumpBoxWidening * outer.diagonal();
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
    if (!extent.holding) extent.holding = enclosing_box(lump).value_or(*extent.box);
    api::PieceInfo piece;
    piece.bounds = interface_box(*extent.holding);
    piece.face_count = lump[0].faces.size();
    piece.volume = *extent.volume;
    pieces.push_back(piece);
  }
  sort_pieces(pieces);
  return pieces;
}

// ---- bodies of separate pieces held in a row (bodies/shell_row.hpp): each
// query measures the slots added since the last one and answers from the
// facts the row keeps, as the walks above would over the same shells.

// Box t lies clearly apart from every box within `all` (largest diagonal
// `diagonal`) on some side, by more than twice the widening may_lie_inside
// gives either box and far more than rounding: neither can lie in the other.
bool clear_of_all(const BoundingBox& t, const BoundingBox& all, double diagonal) {
  const double c = 2.0 * kLumpBoxWidening * std::max(diagonal, t.diagonal());
  for (int k = 0; k < 3; ++k) {
    if (t.min[k] - all.max[k] > c + kRoundingShare * (std::abs(t.min[k]) + std::abs(all.max[k])))
      return true;
    if (all.min[k] - t.max[k] > c + kRoundingShare * (std::abs(t.max[k]) + std::abs(all.min[k])))
      return true;
  }
  return false;
}

// Whether the slots stay free of boxes within others once slot `slot` is
// added to those before it: any_box_within_another compares every pair its
// sweep cannot rule out, so a new box is compared with each earlier one,
// unless it lies clear of them all.
bool still_separate(const std::vector<ExtentSlot>& slots, const ExtentSlot& slot) {
  if (!slots.empty() && !slots.back().separate) return false;
  if (!slot.own || slots.empty() || !slots.back().prefix.box) return true;
  const BoxPrefix& before = slots.back().prefix;
  if (clear_of_all(*slot.own, *before.box, before.max_diagonal)) return true;
  for (const ExtentSlot& other : slots)
    if (other.own && (may_lie_inside(*slot.own, *other.own) || may_lie_inside(*other.own, *slot.own))) return false;
  return true;
}

// The row's extent boxes of its first `count` slots, measuring the slots
// not known yet outside the row's lock (measuring runs in parallel).
void know_extents(ShellRow& row, std::size_t count) {
  const std::size_t known = row.with_facts([](const RowFacts& f) { return f.extent.size(); });
  if (known >= count) return;
  const std::span<const topology::Shell> shells = row.shells(count);
  std::vector<std::optional<BoundingBox>> boxes;
  boxes.reserve(count - known);
  {
    ExtentMemo::Round round(extent_memo());
    for (std::size_t i = known; i < count; ++i) boxes.push_back(extent_of(round, shells[i]).box);
  }
  row.with_facts([&](RowFacts& f) {
    while (f.extent.size() < count) {
      ExtentSlot slot;
      slot.own = boxes[f.extent.size() - known];
      slot.prefix = extended(f.extent.empty() ? BoxPrefix{} : f.extent.back().prefix, slot.own);
      slot.separate = still_separate(f.extent, slot);
      f.extent.push_back(std::move(slot));
    }
  });
}

std::optional<BoundingBox> row_box(const KernelShape::Solid& body) {
  if (body.count() == 0) return std::nullopt;
  know_extents(*body.row(), body.count());
  return body.row()->with_facts([&](const RowFacts& f) { return f.extent[body.count() - 1].prefix.box; });
}

// The pieces of the last row body counted on this thread, sorted: the next
// body of that row adds its new slots' pieces to them.
struct SortedPieces {
  std::weak_ptr<ShellRow> row;
  std::size_t count = 0;
  std::vector<api::PieceInfo> pieces;
};

SortedPieces& sorted_pieces() {
  thread_local SortedPieces memo;
  return memo;
}

bool volume_before(const api::PieceInfo& a, const api::PieceInfo& b) {
  return base::total_order_less(b.volume, a.volume);
}

// Every slot a lump of its own, as pieces_of_separate_shells lists them;
// none when some box may lie within another (the body is then split whole).
std::optional<std::vector<api::PieceInfo>> row_pieces(const KernelShape::Solid& body) {
  const std::size_t count = body.count();
  if (count <= 1) return std::vector<api::PieceInfo>{};
  ShellRow& row = *body.row();
  know_extents(row, count);
  if (!row.with_facts([&](const RowFacts& f) { return f.extent[count - 1].separate; })) return std::nullopt;

  SortedPieces& memo = sorted_pieces();
  if (memo.row.lock() != body.row() || memo.count > count) {
    memo.row = body.row();
    memo.count = 0;
    memo.pieces.clear();
  }
  const std::size_t from = memo.count;
  // The boxes and volumes of the new slots; volumes not known yet are
  // measured outside the lock.
  std::vector<std::optional<BoundingBox>> boxes(count - from);
  std::vector<std::optional<double>> volumes(count - from);
  std::vector<std::optional<BoundingBox>> holding(count - from);
  row.with_facts([&](const RowFacts& f) {
    for (std::size_t s = from; s < count; ++s) {
      boxes[s - from] = f.extent[s].own;
      volumes[s - from] = f.extent[s].volume;
      holding[s - from] = f.extent[s].holding;
    }
  });
  const std::span<const topology::Shell> shells = row.shells(count);
  for (std::size_t s = from; s < count; ++s) {
    if (!boxes[s - from]) continue;
    if (!volumes[s - from])
      volumes[s - from] = solid_signed_volume(shells.subspan(s, 1), piece_tolerance(*boxes[s - from]));
    if (!holding[s - from]) holding[s - from] = enclosing_box(shells.subspan(s, 1)).value_or(*boxes[s - from]);
  }
  row.with_facts([&](RowFacts& f) {
    for (std::size_t s = from; s < count; ++s)
      if (boxes[s - from]) {
        f.extent[s].volume = volumes[s - from];
        f.extent[s].holding = holding[s - from];
      }
  });

  // Sorting the sorted pieces followed by the new ones in slot order keeps
  // every tie in slot order, as sorting all of them at once does.
  const auto old_end = static_cast<std::ptrdiff_t>(memo.pieces.size());
  for (std::size_t s = from; s < count; ++s) {
    if (!boxes[s - from]) continue;
    api::PieceInfo piece;
    piece.bounds = interface_box(*holding[s - from]);
    piece.face_count = shells[s].faces.size();
    piece.volume = *volumes[s - from];
    memo.pieces.push_back(piece);
  }
  const auto mid = memo.pieces.begin() + old_end;
  std::stable_sort(mid, memo.pieces.end(), volume_before);
  std::inplace_merge(memo.pieces.begin(), mid, memo.pieces.end(), volume_before);
  memo.count = count;
  return memo.pieces;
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
    piece.bounds = interface_box(enclosing_box(lump.boundaries()).value_or(*box));
    for (const topology::Shell& shell : lump.boundaries()) piece.face_count += shell.faces.size();
    piece.volume = solid_signed_volume(lump.boundaries(), piece_tolerance(*box));
    pieces.push_back(piece);
  }
  sort_pieces(pieces);
  return pieces;
}

}  // namespace

std::uint64_t body_extent_shells_measured() { return extent_memo().measured(); }

namespace {

// A body's box as `box_of` finds it on a solid; a mesh-only body answers its
// mesh's box either way.
template <class BoxOf>
KernelResult<api::BoundingBox> extent_operation(const ShapeHandle& body, const BoxOf& box_of) {
  if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
    if (mesh->mass.bbox.empty()) return base::Err(KernelError::invalid("empty mesh-only body"));
    return mesh->mass.bbox;
  }
  KernelResult<const KernelShape::Solid*> solid = solid_shape_from(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(kBoundingBoxLabel, [&]() -> KernelResult<api::BoundingBox> {
    const std::optional<BoundingBox> box = box_of(*solid.value());
    if (!box) return base::Err(KernelError::invalid("empty solid"));
    return interface_box(*box);
  });
}

}  // namespace

KernelResult<api::BoundingBox> bounding_box_operation(const ShapeHandle& body) {
  return extent_operation(body, [](const KernelShape::Solid& held) {
    return held.row() != nullptr ? row_box(held) : solid_box(held.solid());
  });
}

KernelResult<api::BoundingBox> enclosing_box_operation(const ShapeHandle& body) {
  return extent_operation(body, [](const KernelShape::Solid& held) {
    return enclosing_box(held.row() != nullptr ? held.shells() : held.solid().boundaries());
  });
}

KernelResult<std::vector<api::PieceInfo>> piece_count_operation(const ShapeHandle& body) {
  if (mesh_only_body(body) != nullptr) return std::vector<api::PieceInfo>{};
  KernelResult<const KernelShape::Solid*> solid = solid_shape_from(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(kPieceCountLabel, [&] {
    const KernelShape::Solid& held = *solid.value();
    if (held.row() == nullptr) return pieces_of(held.solid());
    if (std::optional<std::vector<api::PieceInfo>> pieces = row_pieces(held)) return std::move(*pieces);
    // Split from a copy of the shells: the body is not kept whole for it.
    const std::span<const topology::Shell> shells = held.shells();
    return pieces_of(topology::Solid::new_unchecked(std::vector<topology::Shell>(shells.begin(), shells.end())));
  });
}

}  // namespace vantorel::kernel::adapter
