#include "shell/control/server/room_queue.hpp"

#include <algorithm>
#include <utility>

namespace vantorel::shell::control {

HeldRoom::HeldRoom(std::shared_ptr<RoomQueue> queue, base::json::MessageBudget::Share share)
    : queue_(std::move(queue)), share_(std::move(share)) {}

HeldRoom::~HeldRoom() { release(); }

void HeldRoom::keep(std::size_t bytes) {
  if (!share_ || bytes >= share_.bytes()) return;
  // What a parse did not need comes off what was taken for it, which is
  // what a passer took in passing.
  const std::size_t trimmed = share_.bytes() - bytes;
  share_.keep(bytes);
  const std::size_t passed = std::min(passed_, trimmed);
  passed_ -= passed;
  given_back(passed);
}

void HeldRoom::release() {
  if (!share_) return;
  // The budget first: a waiter that looks in between sees the room back
  // while it is still counted as lent, and only waits a moment longer.
  share_ = base::json::MessageBudget::Share();
  given_back(std::exchange(passed_, 0));
}

void HeldRoom::given_back(std::size_t passed) {
  if (queue_) queue_->passed_given_back(passed);
}

RoomQueue::RoomQueue(std::shared_ptr<base::json::MessageBudget> budget) : budget_(std::move(budget)) {}

RoomQueue::Ticket RoomQueue::enter(std::size_t bytes, Room room, std::function<void()> wake) {
  std::lock_guard lock(lock_);
  waiting_.push_back(Waiter{next_, bytes, room, std::move(wake)});
  return next_++;
}

bool RoomQueue::within_reach(const Waiter& w, std::size_t held) const {
  const std::size_t limit =
      w.room == Room::kWithReserve ? budget_->capacity() : budget_->capacity() - budget_->reserve();
  const std::size_t free = limit > held ? limit - held : 0;
  return w.bytes <= free + passed_;
}

bool RoomQueue::take(Ticket ticket, HeldRoom& held) {
  {
    std::lock_guard lock(lock_);
    const auto it =
        std::find_if(waiting_.begin(), waiting_.end(), [ticket](const Waiter& w) { return w.ticket == ticket; });
    if (it == waiting_.end()) return false;
    const std::size_t in_flight = budget_->held();
    if (std::any_of(waiting_.begin(), it, [&](const Waiter& w) { return within_reach(w, in_flight); })) return false;
    if (!held.share_.grow(it->bytes, it->room)) return false;
    if (it != waiting_.begin()) {
      held.passed_ += it->bytes;
      passed_ += it->bytes;
    }
    waiting_.erase(it);
  }
  // Those it stood before may pass now, or be first.
  wake_all();
  return true;
}

void RoomQueue::leave(Ticket ticket) {
  {
    std::lock_guard lock(lock_);
    std::erase_if(waiting_, [ticket](const Waiter& w) { return w.ticket == ticket; });
  }
  wake_all();
}

void RoomQueue::room_returned() { wake_all(); }

void RoomQueue::passed_given_back(std::size_t bytes) {
  {
    std::lock_guard lock(lock_);
    passed_ -= std::min(passed_, bytes);
  }
  wake_all();
}

std::size_t RoomQueue::waiting() const {
  std::lock_guard lock(lock_);
  return waiting_.size();
}

std::size_t RoomQueue::passed() const {
  std::lock_guard lock(lock_);
  return passed_;
}

void RoomQueue::wake_all() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(lock_);
    wakes.reserve(waiting_.size());
    for (const Waiter& w : waiting_) wakes.push_back(w.wake);
  }
  for (const auto& wake : wakes) {
    if (wake) wake();
  }
}

}  // namespace vantorel::shell::control
