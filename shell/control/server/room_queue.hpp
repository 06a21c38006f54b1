#pragma once
// The requests that wait for room in the budget of requests in flight, and
// the room an admitted request holds.
//
// Waiters stand in the order they came. A waiter takes its room when it
// fits and every waiter before it is out of reach: one is out of reach when
// it would not fit even if every request let past waiters (a passer) gave
// back what it took in passing. Passing thus never stands between an
// earlier waiter and its room: what passers take and give back changes
// nothing for those they passed, and room that anything else gives back
// goes first to the earliest waiter it brings within reach. So a request
// that fits is not held up by one that waits for room it cannot have yet,
// and the one that waits keeps its place and first claim on what frees up.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/json/budget.hpp"

namespace vantorel::shell::control {

class RoomQueue;

// What an admitted request holds of the budget: its share and, for a
// passer, the part the queue counts as taken in passing. Giving room back
// (keep, release, the end) wakes the waiters. Used by one thread at a time.
class HeldRoom {
 public:
  HeldRoom(std::shared_ptr<RoomQueue> queue, base::json::MessageBudget::Share share);
  ~HeldRoom();
  HeldRoom(const HeldRoom&) = delete;
  HeldRoom& operator=(const HeldRoom&) = delete;
  explicit operator bool() const { return static_cast<bool>(share_); }
  std::size_t bytes() const { return share_.bytes(); }
  // Keeps `bytes` of the room (no more than it holds) and gives the rest back.
  void keep(std::size_t bytes);
  // Gives all of it back.
  void release();

 private:
  friend class RoomQueue;
  void given_back(std::size_t passed);
  std::shared_ptr<RoomQueue> queue_;
  base::json::MessageBudget::Share share_;
  std::size_t passed_ = 0;  // of share_, what was taken in passing
};

class RoomQueue {
 public:
  using Ticket = std::uint64_t;
  using Room = base::json::MessageBudget::Room;
  explicit RoomQueue(std::shared_ptr<base::json::MessageBudget> budget);

  // Joins the end of the line for `bytes` more in `room`; `wake` is called
  // (outside the lock, from any thread) whenever room comes back or the
  // line changes, so that the waiter looks again.
  Ticket enter(std::size_t bytes, Room room, std::function<void()> wake);
  // Grows `held` by the waiter's bytes and takes the waiter out of the line
  // when it fits and every waiter before it is out of reach; false (and
  // nothing taken) otherwise.
  bool take(Ticket ticket, HeldRoom& held);
  // Leaves the line (nothing when the ticket was admitted) and wakes the rest.
  void leave(Ticket ticket);
  // Room came back where no HeldRoom tells (a line being collected given up).
  void room_returned();
  std::size_t waiting() const;
  // What passers hold of what they took in passing.
  std::size_t passed() const;

 private:
  friend class HeldRoom;
  struct Waiter {
    Ticket ticket;
    std::size_t bytes;
    Room room;
    std::function<void()> wake;
  };
  // Whether `w` would fit were the passers' room back; under the lock.
  bool within_reach(const Waiter& w, std::size_t held) const;
  void passed_given_back(std::size_t bytes);
  void wake_all();

  const std::shared_ptr<base::json::MessageBudget> budget_;
  mutable std::mutex lock_;
  Ticket next_ = 0;
  std::vector<Waiter> waiting_;  // in arrival order
  std::size_t passed_ = 0;
};

}  // namespace vantorel::shell::control
