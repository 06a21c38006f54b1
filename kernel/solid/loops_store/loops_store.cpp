#include "kernel/solid/loops_store/loops_store.hpp"

#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::solid {

namespace {

// The faces' loops are copied on the pool: a face with many holes holds
// most of the operand's edges.
template <class C, class S>
LoopsStore<C> loops_of(const std::vector<topology::BasicFace<C, S>>& faces) {
  LoopsStore<C> store;
  store.faces = parallel_map(faces.size(), [&](std::size_t i) {
    std::vector<BoundaryWire<C>> loops;
    loops.reserve(faces[i].boundaries().size());
    for (const auto& w : faces[i].boundaries()) loops.push_back({w, FaceStatus::Unknown});
    return loops;
  });
  return store;
}

}  // namespace

const LoopRefs* LoopRefsById::find(std::uintptr_t id) const noexcept {
  if (slots_.empty()) return nullptr;
  const Slot& s = slots_[slot_of(id)];
  return s.id == id ? &s.refs : nullptr;
}

std::size_t LoopRefsById::slot_of(std::uintptr_t id) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(id);
  while (slots_[i].id != 0 && slots_[i].id != id) i = (i + 1) & mask;
  return i;
}

LoopRefs& LoopRefsById::at_or_add(std::uintptr_t id) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  Slot& s = slots_[slot_of(id)];
  if (s.id == 0) {
    s.id = id;
    ++count_;
  }
  return s.refs;
}

void LoopRefsById::erase(std::uintptr_t id) {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slot_of(id);
  if (slots_[hole].id != id) return;
  // Each entry of the run behind the hole whose home does not lie in the
  // cyclic range (hole, its slot] moves into the hole, which moves to it.
  for (std::size_t j = (hole + 1) & mask; slots_[j].id != 0; j = (j + 1) & mask) {
    const std::size_t h = home(slots_[j].id);
    const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (stays) continue;
    slots_[hole] = std::move(slots_[j]);
    hole = j;
  }
  slots_[hole] = Slot{};
  --count_;
}

void LoopRefsById::grow() {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t n = old.empty() ? 64 : 2 * old.size();
  slots_ = std::vector<Slot>(n);
  shift_ = 64;
  for (std::size_t k = n; k > 1; k >>= 1) --shift_;
  for (Slot& s : old)
    if (s.id != 0) slots_[slot_of(s.id)] = std::move(s);
}

GeometricStore loops_of_working_faces(const std::vector<WorkingFace>& faces) {
  return loops_of(faces);
}

PolygonStore loops_of_meshed_faces(const std::vector<MeshedFace>& faces) { return loops_of(faces); }

}  // namespace vantorel::kernel::solid
