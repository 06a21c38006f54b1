#pragma once
// Test support for the value records: one input read in the three modes a
// record meets (from a parsed value, buffered below a feature's tag, from
// text), each outcome as "ok" or the refusal's text.
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "core/part/values/writing.hpp"

namespace vantorel::core::part::values_testing {

template <class T>
struct Below {
  T v{};
};
template <class T>
using Tagged = std::variant<Below<T>>;

}  // namespace vantorel::core::part::values_testing

namespace vantorel::base::json {

template <class T>
struct Mapping<core::part::values_testing::Below<T>> : RecordMapping<core::part::values_testing::Below<T>> {
  static const Record<core::part::values_testing::Below<T>>& record() {
    using B = core::part::values_testing::Below<T>;
    static const auto r = Record<B>("Below").field("v", &B::v);
    return r;
  }
};

template <class T>
struct Mapping<core::part::values_testing::Tagged<T>> : EnumMapping<core::part::values_testing::Tagged<T>> {
  static const Enum<core::part::values_testing::Tagged<T>>& description() {
    static const Enum<core::part::values_testing::Tagged<T>> e("Tagged", internally_tagged("type"),
                                                               {struct_variant("below")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::part::values_testing {

// From a parsed value: refusals never carry a position.
template <class T>
std::string value_outcome(std::string_view input) {
  auto parsed = json::parse(input);
  if (!parsed) return "unparsable: " + parsed.error().text();
  auto r = json::from_value<T>(parsed.value());
  if (r) return "ok";
  if (r.error().has_position()) return "position in value mode: " + r.error().text();
  return r.error().message;
}

// Buffered below a feature's tag, as a member of a body read from a value.
template <class T>
std::string buffered_outcome(std::string_view input) {
  const std::string wrapped = R"({"type":"below","v":)" + std::string(input) + "}";
  return value_outcome<Tagged<T>>(wrapped);
}

template <class T>
std::string text_outcome(std::string_view input) {
  auto r = json::from_text<T>(input);
  return r ? "ok" : r.error().text();
}

struct Refusal {
  std::string input;
  std::string value;     // outcome from a parsed value
  std::string buffered;  // below a tag; "=" when the same as `value`
};

template <class T>
void expect_refusals(std::initializer_list<Refusal> rows) {
  for (const Refusal& row : rows) {
    EXPECT_EQ(value_outcome<T>(row.input), row.value) << row.input;
    EXPECT_EQ(buffered_outcome<T>(row.input), row.buffered == "=" ? row.value : row.buffered) << row.input;
  }
}

struct Canonical {
  std::string input;
  std::string compact;  // "=" when the input is already canonical
};

// The compact text of the record read (from text and from a value) is the
// expected one, and it reads back to an equal record that writes it again.
template <class T>
void expect_canonical(std::initializer_list<Canonical> rows) {
  for (const Canonical& row : rows) {
    const std::string& expected = row.compact == "=" ? row.input : row.compact;
    auto from_text = json::from_text<T>(row.input);
    ASSERT_TRUE(from_text) << row.input << ": " << from_text.error().text();
    EXPECT_EQ(to_compact_text(from_text.value()), expected) << row.input;
    auto from_value = json::from_value<T>(json::parse(row.input).value());
    ASSERT_TRUE(from_value) << row.input;
    EXPECT_EQ(from_value.value(), from_text.value()) << row.input;
    auto again = json::from_text<T>(expected);
    ASSERT_TRUE(again) << expected;
    EXPECT_EQ(again.value(), from_text.value()) << expected;
    EXPECT_EQ(to_compact_text(again.value()), expected);
  }
}

}  // namespace vantorel::core::part::values_testing
