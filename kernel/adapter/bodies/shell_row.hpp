#pragma once
// The shells of bodies grown a separate piece at a time. A union of operands
// that lie apart is their shells side by side; made as a new solid each
// time, a body of n pieces would copy all n shells at every union, and a
// regeneration that keeps every feature's body would hold n²/2 of them. So
// such bodies share one row: a body is the first `count` shells of its row,
// and the union that grows the latest body of a row writes the new shells
// into the row's free slots instead of copying the old ones. A body that
// is not the latest (an earlier feature's, grown again after an edit)
// starts a new row with its shells.
//
// Beside each shell the row keeps what the union test and the extent
// queries measure of it, and those facts gathered over the shells before it
// (their box, their largest diagonal), so that a union, a box or a piece
// count on a body of the row asks only about the shells added since the
// last one.
//
// Slots below a body's count are written before the body is handed out and
// never again, so they are read without a lock; the slots beyond it and the
// facts belong to the row's lock.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Boxes of slots 0 to i: merged in slot order (slots without a box are
// left out), the largest diagonal among them, and whether every slot has
// one.
struct BoxPrefix {
  std::optional<BoundingBox> box;
  double max_diagonal = 0.0;
  bool every_slot = true;
};

// The next prefix after `before` for a slot with box `own`.
BoxPrefix extended(const BoxPrefix& before, const std::optional<BoundingBox>& own);

// What the union test knows of a slot: the conservative (control) box it
// compares, and the prefix of those boxes.
struct ControlSlot {
  std::optional<BoundingBox> own;
  BoxPrefix prefix;
};

// What the box and piece queries know of a slot: its extent box and their
// prefix, whether no extent box of slots 0 to i may lie within another (a
// false stays false: the queries then measure the body whole), and the
// slot's volume as a piece of its own, once asked.
struct ExtentSlot {
  std::optional<BoundingBox> own;
  BoxPrefix prefix;
  bool separate = true;
  std::optional<double> volume;
  std::optional<BoundingBox> holding;  // the box that holds the slot's piece
};

// The facts measured so far, slot by slot from the first: control[i] and
// extent[i] for every slot below their sizes.
struct RowFacts {
  std::vector<ControlSlot> control;
  std::vector<ExtentSlot> extent;
};

class ShellRow {
 public:
  // A row holding `shells` with room for at least `room` shells in all.
  static std::shared_ptr<ShellRow> make(std::span<const topology::Shell> shells, std::size_t room);
  // A new row with the first `count` shells of `from` and the facts known of
  // them, with room for at least `room`.
  static std::shared_ptr<ShellRow> copy_of(ShellRow& from, std::size_t count, std::size_t room);

  // Slots [0, count) of a body of this row.
  std::span<const topology::Shell> shells(std::size_t count) const { return {slots_.data(), count}; }

  // Writes `more` after the first `count` shells when no body holds slots
  // beyond them and there is room (always for nothing to write); false
  // (nothing written) otherwise.
  bool try_append(std::size_t count, std::span<const topology::Shell> more);

  // Runs fn(facts) under the row's lock; fn may extend either list in slot
  // order. Nothing that may wait on other work (a parallel loop) belongs in
  // fn: measure first, then record.
  template <class Fn>
  decltype(auto) with_facts(Fn&& fn) {
    const std::lock_guard lock(mutex_);
    return fn(facts_);
  }

 private:
  ShellRow() = default;

  std::mutex mutex_;
  // Sized to the row's room when made and never resized.
  std::vector<topology::Shell> slots_;
  std::size_t used_ = 0;
  RowFacts facts_;
};

}  // namespace vantorel::kernel::adapter
