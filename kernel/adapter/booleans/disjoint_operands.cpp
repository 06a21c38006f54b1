#include "kernel/adapter/booleans/disjoint_operands.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/bodies/shell_row.hpp"
#include "kernel/adapter/booleans/face_prefilters.hpp"
#include "kernel/adapter/modeling/merge_bodies.hpp"

namespace vantorel::kernel::adapter {
namespace {

thread_local std::uint64_t t_disjoint_count = 0;

// The control box of each shell met by the last test on this thread: the
// tool of a union is measured once, and the row of its result takes its box
// from here.
using BoxMemo = ShellFactsMemo<std::optional<BoundingBox>>;
BoxMemo& box_memo() {
  thread_local BoxMemo memo;
  return memo;
}

std::optional<BoundingBox> shell_box(BoxMemo::Round& round, const topology::Shell& shell) {
  return round.facts(shell, [](const topology::Shell& s) {
    return shells_control_box(std::span<const topology::Shell>(&s, 1));
  });
}

// The boxes are apart along some axis by more than the gap.
bool apart(const BoundingBox& p, const BoundingBox& q) {
  const double gap = kDisjointGap * std::max(p.diagonal(), q.diagonal());
  return p.max.x + gap < q.min.x || q.max.x + gap < p.min.x || p.max.y + gap < q.min.y ||
         q.max.y + gap < p.min.y || p.max.z + gap < q.min.z || q.max.z + gap < p.min.z;
}

// Whether every box within `all` (whose largest diagonal is `diagonal`) is
// apart from `q` by the test above. The gap taken is at least each box's
// own, and each box lies within `all`, so a side on which `all` clears `q`
// is one on which every box does: rounding cannot turn the answer, as a sum
// rounds up or down with its terms.
bool all_apart(const BoundingBox& all, double diagonal, const BoundingBox& q) {
  const double gap = kDisjointGap * std::max(diagonal, q.diagonal());
  return all.max.x + gap < q.min.x || q.max.x + gap < all.min.x || all.max.y + gap < q.min.y ||
         q.max.y + gap < all.min.y || all.max.z + gap < q.min.z || q.max.z + gap < all.min.z;
}

// The row's control boxes of its first `count` slots, measuring the slots
// not known yet (outside the row's lock: measuring may run in parallel).
void know_control_boxes(ShellRow& row, std::size_t count, BoxMemo::Round& round) {
  const std::size_t known = row.with_facts([](const RowFacts& f) { return f.control.size(); });
  if (known >= count) return;
  const std::span<const topology::Shell> shells = row.shells(count);
  std::vector<std::optional<BoundingBox>> boxes;
  boxes.reserve(count - known);
  for (std::size_t i = known; i < count; ++i) boxes.push_back(shell_box(round, shells[i]));
  row.with_facts([&](RowFacts& f) {
    while (f.control.size() < count) {
      const std::size_t i = f.control.size();
      const BoxPrefix before = i == 0 ? BoxPrefix{} : f.control.back().prefix;
      const std::optional<BoundingBox>& own = boxes[i - known];
      f.control.push_back({own, extended(before, own)});
    }
  });
}

// Every shell of the body has a box apart from the tool's.
bool body_apart(const KernelShape::Solid& body, const BoundingBox& tool_box, BoxMemo::Round& round) {
  if (body.row() == nullptr) {
    for (const topology::Shell& shell : body.shells()) {
      const std::optional<BoundingBox> box = shell_box(round, shell);
      if (!box || !apart(*box, tool_box)) return false;
    }
    return true;
  }
  ShellRow& row = *body.row();
  const std::size_t count = body.count();
  know_control_boxes(row, count, round);
  return row.with_facts([&](const RowFacts& f) {
    const BoxPrefix& all = f.control[count - 1].prefix;
    if (all.every_slot && all.box && all_apart(*all.box, all.max_diagonal, tool_box)) return true;
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<BoundingBox>& box = f.control[i].own;
      if (!box || !apart(*box, tool_box)) return false;
    }
    return true;
  });
}

bool solids_apart(const KernelShape::Solid& body, const KernelShape::Solid& tool, BoxMemo::Round& round) {
  if (body.shells().empty() || tool.shells().empty()) return false;
  std::optional<BoundingBox> tool_box;
  for (const topology::Shell& shell : tool.shells()) {
    const std::optional<BoundingBox> box = shell_box(round, shell);
    if (!box) return false;
    tool_box = merged(tool_box, *box);
  }
  return body_apart(body, *tool_box, round);
}

// Room for a row to grow by doubling: a body that keeps growing copies its
// shells a few times in all, not at every union.
std::size_t room_for(std::size_t count) { return std::max<std::size_t>(16, 2 * count); }

// A row whose first `count` slots hold the body's shells and whose slot
// `count` is free for the shells that follow.
std::shared_ptr<ShellRow> row_to_extend(const KernelShape::Solid& body, std::size_t more) {
  const std::size_t count = body.shells().size();
  if (body.row() == nullptr) return ShellRow::make(body.shells(), room_for(count + more));
  return ShellRow::copy_of(*body.row(), count, room_for(count + more));
}

// The body's shells followed by the tool's (none for a cut), as
// merge_solids would put them: the larger next stable id, the body's
// attributes before the tool's.
api::ShapeHandle side_by_side(const KernelShape::Solid& body, const KernelShape::Solid* tool,
                              BoxMemo::Round& round) {
  const std::size_t count = body.shells().size();
  const std::span<const topology::Shell> more =
      tool != nullptr ? tool->shells() : std::span<const topology::Shell>();
  std::shared_ptr<ShellRow> row = body.row();
  if (row == nullptr || !row->try_append(count, more)) {
    row = row_to_extend(body, more.size());
    row->try_append(count, more);
  }
  know_control_boxes(*row, count + more.size(), round);
  std::uint64_t next = std::max<std::uint64_t>(1, body.id_allocator());
  std::shared_ptr<const topology::SolidAttributes> attributes = body.shared_attributes();
  if (tool != nullptr) {
    next = std::max(next, tool->id_allocator());
    if (!tool->attributes().empty()) {
      auto both = std::make_shared<topology::SolidAttributes>(*attributes);
      merge_attributes(*both, tool->attributes());
      attributes = std::move(both);
    }
  }
  return make_row_solid_handle(std::move(row), count + more.size(), next, std::move(attributes));
}

}  // namespace

std::optional<KernelResult<api::ShapeHandle>> disjoint_boolean(const KernelShape::Solid& body,
                                                               const KernelShape::Solid& tool,
                                                               api::BooleanKind kind) {
  if (kind == api::BooleanKind::Intersect) return std::nullopt;
  BoxMemo::Round round(box_memo());
  if (!solids_apart(body, tool, round)) return std::nullopt;
  ++t_disjoint_count;
  return KernelResult<api::ShapeHandle>(
      side_by_side(body, kind == api::BooleanKind::Cut ? nullptr : &tool, round));
}

std::uint64_t disjoint_boolean_count() { return t_disjoint_count; }

std::uint64_t disjoint_boxes_measured() { return box_memo().measured(); }

}  // namespace vantorel::kernel::adapter
