// The room queue on its own, step by step: waiters of given sizes in a
// given order, room held and given back by others, and who takes room when.
#include "shell/control/server/room_queue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::shell::control {
namespace {

using base::json::MessageBudget;
using Room = MessageBudget::Room;

// A budget of 1000 bytes, the last 100 kept for short requests: ordinary
// waiters reach 900.
constexpr std::size_t kCapacity = 1000;
constexpr std::size_t kReserve = 100;

struct Step {
  enum Kind {
    kOthersHold,  // what requests outside the line hold becomes `bytes`
    kEnter,       // waiter `who` joins the end of the line for `bytes` of ordinary room
    kEnterShort,  // the same, for room that reaches the reserve
    kTake,        // `who` looks for room: `takes` tells whether it gets it
    kKeep,        // `who`, admitted, keeps `bytes` of its room
    kFinish,      // `who`, admitted, gives all of its room back
    kLeave,       // `who` gives up waiting
  } kind;
  char who = ' ';
  std::size_t bytes = 0;
  bool takes = false;
};

// Sets the total the others hold, not a change to it: others(450) after others(500) gives back 50.
Step others(std::size_t bytes) { return {Step::kOthersHold, ' ', bytes}; }
Step enter(char who, std::size_t bytes) { return {Step::kEnter, who, bytes}; }
Step enter_short(char who, std::size_t bytes) { return {Step::kEnterShort, who, bytes}; }
Step takes(char who) { return {Step::kTake, who, 0, true}; }
// The same look for room as takes(), expected to fail. A failed take leaves the waiter in line, so
// a later step may ask for it again.
Step waits(char who) { return {Step::kTake, who, 0, false}; }
Step keep(char who, std::size_t bytes) { return {Step::kKeep, who, bytes}; }
Step finish(char who) { return {Step::kFinish, who}; }
Step leave(char who) { return {Step::kLeave, who}; }

struct Case {
  std::string name;
  std::vector<Step> steps;
};

// HeldRoom can be neither copied nor moved, so it sits behind a pointer to let the waiter go into
// the map.
struct Waiter {
  RoomQueue::Ticket ticket;
  std::unique_ptr<HeldRoom> room;
};

TEST(RoomQueue, AWaiterThatFitsTakesRoomWhenThoseBeforeItCannotAndTheFirstKeepsItsClaim) {
  // In the fifth case 400 of 900 are free, so `a` (450) is out of reach and `b` passes with 100.
  // When the others drop to 450, 350 are free; with the 100 lent to `b` that makes 450, so `a` is
  // within reach and `c` must wait although its 50 would fit. Once `b` finishes, `a` takes its 450
  // and nothing is left for `c`.
  const Case cases[] = {
      {"the first takes when it fits, and nobody passes one that fits",
       {others(300), enter('a', 500), enter('b', 100), waits('b'), takes('a'), takes('b')}},
      {"a later waiter that fits passes the first that cannot",
       {others(500), enter('a', 450), enter('b', 100), takes('b'), waits('a')}},
      {"waiters that fit pass one out of reach, and among themselves keep their order",
       {others(500), enter('a', 450), enter('b', 100), enter('c', 200), waits('c'), takes('b'), takes('c'),
        waits('a')}},
      {"room passers give back is lent again: it never brings the first within reach",
       {others(500), enter('a', 450), enter('b', 100), takes('b'), finish('b'), enter('c', 100), takes('c'),
        finish('c'), enter('d', 300), takes('d'), waits('a')}},
      {"room others give back goes to the first: once passers' room would let it in, nobody passes",
       {others(500), enter('a', 450), enter('b', 100), takes('b'), others(450), enter('c', 50), waits('c'), waits('a'),
        finish('b'), waits('c'), takes('a'), waits('c')}},
      {"the first takes room that frees up at once, though a passer still holds room",
       {others(650), enter('a', 300), enter('b', 100), takes('b'), others(500), enter('c', 100), waits('c'), takes('a'),
        waits('c')}},
      {"a waiter within reach in the middle holds back those after it, not the first it passes",
       {others(650), enter('a', 600), enter('b', 300), enter('c', 100), takes('c'), others(600), enter('d', 50),
        waits('d'), waits('b'), finish('c'), takes('b'), waits('a'), waits('d'), finish('b'), takes('d')}},
      {"a passer that keeps less gives back what it took in passing",
       {others(500), enter('a', 450), enter('b', 300), takes('b'), keep('b', 100), enter('c', 250), takes('c'),
        waits('a')}},
      {"once the first gives up, the next is first",
       {others(300), enter('a', 700), enter('b', 550), enter('c', 50), waits('c'), leave('a'), waits('c'), takes('b'),
        takes('c')}},
      {"a short waiter reaches the reserve that an ordinary one does not",
       {others(850), enter('a', 100), enter_short('b', 120), takes('b'), waits('a'), enter('c', 40), waits('c')}},
      {"the first counts only the room it may reach: the reserve brings no ordinary waiter near",
       {others(850), enter('a', 100), enter('b', 40), takes('b'), waits('a')}},
      {"alone in line, a waiter takes what fits and waits for what does not",
       {others(800), enter('a', 200), waits('a'), others(700), takes('a')}},
  };
  // Each case gets its own budget and queue, so room held or counted in one cannot reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto budget = std::make_shared<MessageBudget>(kCapacity, kReserve);
    auto queue = std::make_shared<RoomQueue>(budget);
    MessageBudget::Share held_by_others;
    // A letter stands for one waiter per case, since emplace would not replace an earlier entry.
    std::map<char, Waiter> waiters;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i) + " (" + std::string(1, step.who) + ")");
      switch (step.kind) {
        case Step::kOthersHold:
          // The old share goes first, or both would count at once: moving from 500 to 450 while
          // `b` holds 100 would need 1050 of the 1000.
          held_by_others = MessageBudget::Share();
          held_by_others = budget->take(step.bytes, Room::kWithReserve);
          ASSERT_TRUE(held_by_others);
          // A bare share does not tell the queue when it is given back, so the step does it, as
          // the holder of such a share has to.
          queue->room_returned();
          break;
        case Step::kEnter:
        case Step::kEnterShort: {
          const Room room = step.kind == Step::kEnter ? Room::kOrdinary : Room::kWithReserve;
          // No wake is given, since the steps themselves decide who looks and when. The room
          // starts as a share of zero bytes, which take() grows on admission.
          Waiter w{queue->enter(step.bytes, room, {}),
                   std::make_unique<HeldRoom>(queue, budget->take(0, Room::kWithReserve))};
          waiters.emplace(step.who, std::move(w));
          break;
        }
        case Step::kTake:
          EXPECT_EQ(queue->take(waiters.at(step.who).ticket, *waiters.at(step.who).room), step.takes);
          break;
        case Step::kKeep:
          // When `b` goes from 300 to 100, the 200 come off the passed count too, leaving 100.
          // Then 300 are free and `a` reaches 400 of its 450, so `c` may pass with 250.
          waiters.at(step.who).room->keep(step.bytes);
          break;
        case Step::kFinish:
          waiters.at(step.who).room->release();
          break;
        case Step::kLeave:
          queue->leave(waiters.at(step.who).ticket);
          break;
      }
    }
    // Whatever was taken goes back whole, and nothing stays counted as lent.
    for (auto& [who, w] : waiters) {
      // Does nothing to the line for a waiter already admitted; one still waiting is taken out, so
      // that the line ends empty. The reset then gives back whatever room is left.
      queue->leave(w.ticket);
      w.room.reset();
    }
    held_by_others = MessageBudget::Share();
    EXPECT_EQ(budget->held(), 0u);
    // The passed count must come down with the budget: a remainder would make earlier waiters seem
    // within reach and hold back those after them.
    EXPECT_EQ(queue->passed(), 0u);
    EXPECT_EQ(queue->waiting(), 0u);
  }
}

TEST(RoomQueue, EveryWaiterLooksAgainWhenRoomComesBackOrTheLineChanges) {
  auto budget = std::make_shared<MessageBudget>(kCapacity, kReserve);
  auto queue = std::make_shared<RoomQueue>(budget);
  // Leaves 200 of the ordinary 900, so none of the 400-byte waiters fits. They are woken all the
  // same: a wake tells them to look again, not that there is room.
  auto others = budget->take(700, Room::kOrdinary);
  std::vector<int> woken(3, 0);
  std::vector<RoomQueue::Ticket> tickets;
  for (int i = 0; i < 3; ++i) tickets.push_back(queue->enter(400, Room::kOrdinary, [&woken, i] { ++woken[i]; }));
  queue->room_returned();
  EXPECT_EQ(woken, (std::vector<int>{1, 1, 1}));
  // The ticket is out of the line before the rest are woken, so its own count stays at 1.
  queue->leave(tickets[0]);
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 2}));
  // A room given back wakes the line too, and so does an admission.
  others = MessageBudget::Share();
  // Declared after `woken`, so its release at the end of the test, which wakes the last waiter
  // once more, still finds the counters alive.
  HeldRoom passer(queue, budget->take(0, Room::kOrdinary));
  // The one wake in this group comes from here: dropping `others` tells the queue nothing, and
  // after release() the destructor finds no share and does not wake again.
  HeldRoom{queue, budget->take(10, Room::kOrdinary)}.release();
  EXPECT_EQ(woken, (std::vector<int>{1, 3, 3}));
  // The admitted waiter leaves the line before the wake, so only the third count rises, from 3 to
  // 4.
  ASSERT_TRUE(queue->take(tickets[1], passer));
  EXPECT_EQ(woken, (std::vector<int>{1, 3, 4}));
}

}  // namespace
}  // namespace vantorel::shell::control
