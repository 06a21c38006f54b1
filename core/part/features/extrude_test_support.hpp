#pragma once
// Test helpers: read and write one feature body the way the feature list
// does. The body's members are taken from a parsed value below the "type"
// tag and read buffered; the body is written as the tag followed by its
// members, in the compact text.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/json/internal.hpp"
#include "base/json/json.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part::test_support {

// The body, or the refusal's text.
template <class T>
std::variant<T, std::string> read_body(std::string_view kind, std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return parsed.error().text();
  const json::Enum<std::variant<T>> tagged("FeatureKind", json::internally_tagged("type"),
                                           {json::struct_variant(std::string(kind))});
  std::variant<T> out;
  if (auto error = json::internal::read_value(
          parsed.value(), [&](json::Deserializer& d) { tagged.read(d, out); })) {
    return error->text();
  }
  return std::get<0>(std::move(out));
}

template <class T>
std::string write_body(std::string_view kind, const T& body) {
  json::Writer w(compact_options());
  w.begin_object();
  w.key("type");
  w.string(kind);
  json::Mapping<T>::record().write_members(w, body);
  w.end_object();
  return std::move(w).text();
}

// A body text that reads and writes: its canonical text (the input itself
// when `canonical` is empty).
struct RoundTripRow {
  std::string_view input;
  std::string_view canonical = {};
};

// A body text that is refused with `message` (no position: the body is
// read from a value).
struct RefusalRow {
  std::string_view input;
  std::string_view message;
};

// Reads the row, writes it back to its canonical text, and checks that the
// canonical text is a fixed point reading to an equal body.
template <class T>
void expect_round_trip(std::string_view kind, const RoundTripRow& row) {
  const std::string_view canonical = row.canonical.empty() ? row.input : row.canonical;
  SCOPED_TRACE(std::string(row.input));
  auto first = read_body<T>(kind, row.input);
  ASSERT_EQ(first.index(), 0u) << std::get<1>(first);
  EXPECT_EQ(write_body(kind, std::get<0>(first)), canonical);
  auto again = read_body<T>(kind, canonical);
  ASSERT_EQ(again.index(), 0u) << std::get<1>(again);
  EXPECT_TRUE(std::get<0>(again) == std::get<0>(first));
  EXPECT_EQ(write_body(kind, std::get<0>(again)), canonical);
}

template <class T>
void expect_refusal(std::string_view kind, const RefusalRow& row) {
  SCOPED_TRACE(std::string(row.input));
  auto read = read_body<T>(kind, row.input);
  ASSERT_EQ(read.index(), 1u) << "read without refusal";
  EXPECT_EQ(std::get<1>(read), row.message);
}

template <class T>
void expect_round_trips(std::string_view kind, std::initializer_list<RoundTripRow> rows) {
  for (const RoundTripRow& row : rows) expect_round_trip<T>(kind, row);
}

template <class T>
void expect_refusals(std::string_view kind, std::initializer_list<RefusalRow> rows) {
  for (const RefusalRow& row : rows) expect_refusal<T>(kind, row);
}

// Each variant text differs from `base` in one field: every one must read
// to a body unequal to base's, and base must equal its copy.
template <class T>
void expect_one_field_changes_unequal(std::string_view kind, std::string_view base,
                                      std::initializer_list<std::string_view> variants) {
  auto b = read_body<T>(kind, base);
  ASSERT_EQ(b.index(), 0u) << std::get<1>(b);
  const T copy = std::get<0>(b);
  EXPECT_TRUE(copy == std::get<0>(b));
  for (std::string_view v : variants) {
    SCOPED_TRACE(std::string(v));
    auto changed = read_body<T>(kind, v);
    ASSERT_EQ(changed.index(), 0u) << std::get<1>(changed);
    EXPECT_FALSE(std::get<0>(changed) == copy);
  }
}

}  // namespace vantorel::core::part::test_support
