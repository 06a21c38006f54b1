#include "kernel/adapter/bodies/shell_row.hpp"

#include <algorithm>

namespace vantorel::kernel::adapter {

BoxPrefix extended(const BoxPrefix& before, const std::optional<BoundingBox>& own) {
  BoxPrefix next = before;
  if (!own) {
    next.every_slot = false;
    return next;
  }
  next.box = merged(before.box, *own);
  next.max_diagonal = std::max(before.max_diagonal, own->diagonal());
  return next;
}

std::shared_ptr<ShellRow> ShellRow::make(std::span<const topology::Shell> shells, std::size_t room) {
  std::shared_ptr<ShellRow> row(new ShellRow());
  row->slots_.resize(std::max(room, shells.size()));
  std::copy(shells.begin(), shells.end(), row->slots_.begin());
  row->used_ = shells.size();
  return row;
}

std::shared_ptr<ShellRow> ShellRow::copy_of(ShellRow& from, std::size_t count, std::size_t room) {
  std::shared_ptr<ShellRow> row = make(from.shells(count), room);
  from.with_facts([&](RowFacts& facts) {
    const auto control = facts.control.begin();
    const auto extent = facts.extent.begin();
    row->facts_.control.assign(control, control + static_cast<std::ptrdiff_t>(std::min(count, facts.control.size())));
    row->facts_.extent.assign(extent, extent + static_cast<std::ptrdiff_t>(std::min(count, facts.extent.size())));
    // The row copied from is seldom grown again: it is full, or the body
    // grown now is not its latest. Its lists were doubled as they grew, and
    // a regeneration cache keeps such a row for every feature an edit
    // regenerated from.
    facts.control.shrink_to_fit();
    facts.extent.shrink_to_fit();
  });
  return row;
}

bool ShellRow::try_append(std::size_t count, std::span<const topology::Shell> more) {
  if (more.empty()) return true;
  const std::lock_guard lock(mutex_);
  if (used_ != count || slots_.size() - count < more.size()) return false;
  std::copy(more.begin(), more.end(), slots_.begin() + static_cast<std::ptrdiff_t>(count));
  used_ = count + more.size();
  return true;
}

}  // namespace vantorel::kernel::adapter
