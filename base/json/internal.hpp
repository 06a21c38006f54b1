#pragma once
// Pieces shared by the three sources inside base/json; not for callers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/deserializer.hpp"

namespace vantorel::base::json {
class Value;
}

namespace vantorel::base::json::internal {

// The nesting depth at which the text reader refuses, and its refusal.
inline constexpr int kRecursionLimit = 128;
inline constexpr std::string_view kRecursionLimitText = "recursion limit exceeded";

// A variant without payload, or a value that must be null.
class UnitVisitor final : public Visitor {
 public:
  std::string expecting() const override { return "unit"; }
  void visit_unit() override {}
};

// A variant without payload asked for the payload form `form`.
[[noreturn]] inline void refuse_unit_variant(std::string_view form) {
  refuse_invalid_type(Unexpected::of(Unexpected::Kind::kUnitVariant), form);
}

// An enum given by its variant name alone: only the form without payload
// reads.
class UnitVariantAccess : public EnumAccess {
 public:
  void unit_variant() override {}
  void newtype_variant(ReadFn) override { refuse_unit_variant("newtype variant"); }
  void tuple_variant(Visitor&) override { refuse_unit_variant("tuple variant"); }
  void struct_variant(Visitor&) override { refuse_unit_variant("struct variant"); }

 protected:
  ~UnitVariantAccess() = default;
};

// Runs `body`; the refusal it raised, if any.
template <class F>
std::optional<Error> refusal_of(F&& body) {
  try {
    body();
  } catch (Refusal& r) {
    return std::move(r.error);
  }
  return std::nullopt;
}

// A source holding one string: a map key or a variant name.
class StrDeserializer final : public Deserializer {
 public:
  explicit StrDeserializer(std::string_view s) : s_(s) {}
  void any(Visitor& v) override { v.visit_str(s_); }
  void boolean(Visitor& v) override { v.visit_str(s_); }
  void number(Visitor& v) override { v.visit_str(s_); }
  void string(Visitor& v) override { v.visit_str(s_); }
  void unit(Visitor& v) override { v.visit_str(s_); }
  void option(Visitor& v) override { v.visit_str(s_); }
  void seq(Visitor& v) override { v.visit_str(s_); }
  void map(Visitor& v) override { v.visit_str(s_); }
  void structure(Visitor& v) override { v.visit_str(s_); }
  void enumeration(Visitor& v) override;
  void identifier(Visitor& v) override { v.visit_str(s_); }
  void ignored() override {}

 private:
  std::string_view s_;
};

std::optional<Error> read_text(std::string_view text, ReadFn read);
std::optional<Error> read_value(const Value& value, ReadFn read);
// parse()'s refusal of the text, or `read` over the text as read_value
// over its Value (with the root object's member `left_out` erased; none
// when empty) would read it, without building the Value; given
// `set_aside`, that member is built there while the text is checked (none
// when there is none).
std::optional<Error> read_text_in_key_order(std::string_view text, std::string_view left_out, ReadFn read,
                                            std::optional<Value>* set_aside);
// The text read into a Value (the same outcome as read_text with the Value
// mapping, without the visitor protocol), refused once it would build more
// than `max_values` values or hold more than `max_bytes` (held_bytes).
std::optional<Error> parse_text(std::string_view text, Value& out, std::size_t max_values = SIZE_MAX,
                                std::size_t max_bytes = SIZE_MAX);
// The refusals of a parse that met its bound: "more than 1000 values",
// "more than 40 MiB of values" (or "... 96 KiB ...", "... 1000 bytes ...").
inline constexpr std::string_view kValueBudgetPrefix = "more than ";
std::string value_budget_text(std::size_t max_values);
std::string byte_budget_text(std::size_t max_bytes);
std::optional<std::size_t> array_length(std::string_view text);
// The first member `key` of the object that `text` begins, the members
// before it checked but not built and nothing after it read; none when the
// text breaks or ends before that member is whole, or it is over the bound.
std::optional<Value> member_of(std::string_view text, std::string_view key, std::size_t max_bytes);

// What a parsed value holds, as held_bytes and the reader count it: the
// slot a value takes in its array (or as the root), the slot a member takes
// in its object (key and value), a string's or key's own block once it is
// too long to sit in the slot, and one block's header and rounding for each
// container that has any item. glibc's malloc rounds a block up to 16 bytes
// after an 8-byte header, with 32 bytes at least.
inline constexpr std::size_t kAllocationOverhead = 16;
std::size_t value_slot_bytes();
std::size_t member_slot_bytes();
inline std::size_t text_block_bytes(std::size_t length) {
  constexpr std::size_t kInlineChars = 15;  // libstdc++ keeps up to 15 bytes in the string itself
  if (length <= kInlineChars) return 0;
  const std::size_t block = (length + 1 + 8 + 15) & ~std::size_t{15};
  return block < 32 ? 32 : block;
}

// Reads a value whose variant is named by member `tag` (or, in array form,
// by the first element). `read_tag` reads that member's value;
// `read_rest` then reads the remaining members (or elements), buffered.
void read_internally_tagged(Deserializer& d, std::string_view tag, TextFn expecting, ReadFn read_tag,
                            ReadFn read_rest);
// Tries `read` on a buffered value; false when it refused.
bool try_read_buffered(const Buffered& b, ReadFn read);
// Refuses the items of a buffered container of `size` that a visitor left
// unread after reading `read`: "invalid length 3, expected 2 elements in
// map" ("sequence" or "map" is the container).
void refuse_unread(std::size_t size, std::size_t read, const char* container);

}  // namespace vantorel::base::json::internal
