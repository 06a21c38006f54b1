/*
 * Counts the memory a parsed value holds from its shape, bounds a parse by that count, and shares
 * a fixed number of bytes among messages in flight. A caller can reserve most_held_bytes() through
 * take(), parse with parse_within(), then trim the share to the real size with keep(). Shares and
 * budget meet in one atomic counter, held_: additions go through take_bytes(), while keep() and
 * the share's destructor subtract.
 */
#include "base/json/budget.hpp"

#include <algorithm>
#include <utility>

#include "base/freed_memory.hpp"
#include "base/json/internal.hpp"

namespace vantorel::base::json {
namespace {

// What the items of a value hold beyond its own slot.
std::size_t items_held(const Value& value) {
  // The value's own slot is left out because its container counts it: "[0,1]" gives one block
  // overhead and two slots here, and held_bytes() adds the root's slot.
  switch (value.kind()) {
    case Value::Kind::kString: return internal::text_block_bytes(value.as_string().size());
    case Value::Kind::kArray: {
      const Value::Array& items = value.as_array();
      std::size_t n = items.empty() ? 0 : internal::kAllocationOverhead;
      for (const Value& item : items) n += internal::value_slot_bytes() + items_held(item);
      return n;
    }
    case Value::Kind::kObject: {
      const Map& members = value.as_object();
      std::size_t n = members.empty() ? 0 : internal::kAllocationOverhead;
      for (const Member& m : members) {
        // The member slot already includes the slot of its value, so only what that value holds
        // beyond it is added.
        n += internal::member_slot_bytes() + internal::text_block_bytes(m.key.size()) + items_held(m.value);
      }
      return n;
    }
    default: return 0;
  }
}

}  // namespace

std::size_t held_bytes(const Value& value) { return internal::value_slot_bytes() + items_held(value); }

Result<Value, Error> parse_within(std::string_view text, std::size_t max_bytes) {
  Value out;
  if (auto error = internal::parse_text(text, out, SIZE_MAX, max_bytes)) return Err(std::move(*error));
  return out;
}

bool exceeds_depth(const Error& error) { return error.message == internal::kRecursionLimitText; }

std::size_t depth_limit() { return internal::kRecursionLimit - 1; }

std::size_t most_held_bytes(std::size_t text_bytes, std::size_t max_bytes) {
  // The densest text is nesting: "[[[0]]]," holds a value slot for every
  // two bytes and a block overhead for every bracket pair, which stays
  // below (40 + 16) / 2 = 28 bytes per byte of text; flatter text, members
  // and strings hold less.
  const std::size_t per_byte = (internal::value_slot_bytes() + internal::kAllocationOverhead + 1) / 2;
  const std::size_t root = internal::value_slot_bytes();
  // Comparing by division keeps the product and the sum from wrapping; a text too long for them
  // counts as SIZE_MAX, which leaves max_bytes to decide.
  const std::size_t densest = text_bytes > (SIZE_MAX - root) / per_byte ? SIZE_MAX : text_bytes * per_byte + root;
  return std::min(densest, max_bytes);
}

std::optional<Value> member_of(std::string_view text, std::string_view key, std::size_t max_bytes) {
  return internal::member_of(text, key, max_bytes);
}

MessageBudget::Share::Share(Share&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}

MessageBudget::Share& MessageBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    // The old share moves into a local, whose end gives its bytes back once the new ones are in
    // place.
    Share gone(std::move(*this));
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

MessageBudget::Share::~Share() {
  if (!budget_) return;
  budget_->held_.fetch_sub(bytes_);
  give_back_freed_memory(Freed::kBlock, bytes_);
}

void MessageBudget::Share::keep(std::size_t bytes) {
  if (!budget_ || bytes >= bytes_) return;
  budget_->held_.fetch_sub(bytes_ - bytes);
  bytes_ = bytes;
}

bool MessageBudget::Share::grow(std::size_t bytes, Room room) {
  if (!budget_ || !budget_->take_bytes(bytes, room)) return false;
  bytes_ += bytes;
  return true;
}

bool MessageBudget::take_bytes(std::size_t bytes, Room room) {
  const std::size_t limit = room == Room::kWithReserve ? capacity_ : capacity_ - reserve_;
  std::size_t held = held_.load();
  do {
    // Testing bytes > limit first keeps limit - bytes from wrapping. With capacity 100, reserve 30
    // and 60 held, an ordinary 11 is refused because 60 > 59. A failed exchange reloads held, so
    // the test runs again on the current count.
    if (bytes > limit || held > limit - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return true;
}

MessageBudget::Share MessageBudget::take(std::size_t bytes, Room room) {
  if (!take_bytes(bytes, room)) return Share();
  // shared_from_this() needs a budget owned by a shared_ptr; the share then keeps that budget
  // alive.
  return Share(shared_from_this(), bytes);
}

}  // namespace vantorel::base::json
