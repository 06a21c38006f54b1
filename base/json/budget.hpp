#pragma once
// Reading messages from peers within a budget of memory: what a parsed
// value holds, a parse bounded by it, and a budget that the messages a
// process holds at once share.
//
// What a value holds is counted from its shape alone (held_bytes), so that
// two processes that read the same text count the same: the slot of every
// value in its array (or as the root) and of every member in its object, the
// block of each key and string too long to sit in its slot, and each
// container's block overhead.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::base::json {

// The memory `value` holds, as parse_within counts it.
std::size_t held_bytes(const Value& value);
// parse() refused, as soon as the value would hold more than `max_bytes`,
// with "more than 40 MiB of values" (or "... N bytes of values") and the
// position where it stopped; exceeds_limits() knows that refusal.
Result<Value, Error> parse_within(std::string_view text, std::size_t max_bytes);
// Whether `error` is the refusal of a value nested deeper than a parse
// goes (more than depth_limit() arrays and objects inside each other): a
// limit of the reader, like the bound above, and no fault of the text.
bool exceeds_depth(const Error& error);
std::size_t depth_limit();
// The most parse_within(text, max_bytes) can hold for a text of
// `text_bytes` bytes: `max_bytes`, or less for a short text. A caller that
// keeps a budget of memory in flight takes this much before it parses.
std::size_t most_held_bytes(std::size_t text_bytes, std::size_t max_bytes);
// The first member `key` of the object that `text` begins, built within
// `max_bytes` while the members before it are only checked and nothing
// after it is read: none when the text is no object, breaks or ends before
// that member is whole, or the member is over the bound. A refusal of a
// whole message (too large, or no room for it) still carries the request's
// id this way, at the cost of reading up to it.
std::optional<Value> member_of(std::string_view text, std::string_view key, std::size_t max_bytes);

// Bytes that the messages in flight share: a message takes its share before
// it is parsed and gives it back once it is answered, so that however many
// peers send at once the process holds at most the budget.
//
// The last `reserve` bytes of the capacity are kept for short messages (a
// status, a cancellation): a share taken or grown for an ordinary message
// stops short of them, so large messages held at once, or lines of peers
// that went silent, never leave a short one without room.
class MessageBudget : public std::enable_shared_from_this<MessageBudget> {
 public:
  explicit MessageBudget(std::size_t capacity, std::size_t reserve = 0)
      : capacity_(capacity), reserve_(reserve < capacity ? reserve : capacity) {}

  // What a share may reach: the capacity less the reserve, or all of it.
  enum class Room { kOrdinary, kWithReserve };

  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    // Gives the share back; one of at least base::kFreedBlockBytes also hands
    // the memory freed before to the system (glibc keeps large freed blocks
    // for reuse), so free what the message held first.
    ~Share();
    explicit operator bool() const { return budget_ != nullptr; }
    std::size_t bytes() const { return bytes_; }
    // Keeps `bytes` of the share (no more than it has) and gives the rest back.
    void keep(std::size_t bytes);
    // Takes `bytes` more from the budget; false (and nothing taken) when
    // less than that is left in `room`.
    bool grow(std::size_t bytes, Room room = Room::kOrdinary);

   private:
    friend class MessageBudget;
    Share(std::shared_ptr<MessageBudget> budget, std::size_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
    std::shared_ptr<MessageBudget> budget_;
    std::size_t bytes_ = 0;
  };

  // A share of `bytes`, or an empty share when less than that is left in `room`.
  Share take(std::size_t bytes, Room room = Room::kOrdinary);
  std::size_t capacity() const { return capacity_; }
  std::size_t reserve() const { return reserve_; }
  std::size_t held() const { return held_.load(); }

 private:
  bool take_bytes(std::size_t bytes, Room room);
  const std::size_t capacity_;
  const std::size_t reserve_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace vantorel::base::json
