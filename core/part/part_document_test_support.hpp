#pragma once
// Test helpers for the part document records: read a record from the value
// a JSON text parses to (no position may appear in a refusal), and write it
// back in the compact text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "base/json/json.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part::test_support {

// The record read from the parsed value of `text`, or the refusal's text.
template <class T>
std::variant<T, std::string> read_from_value(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return "parse: " + parsed.error().text();
  auto read = json::from_value<T>(parsed.value());
  if (!read) {
    if (read.error().has_position()) return "position in a value refusal: " + read.error().text();
    return read.error().message;
  }
  return std::move(read).value();
}

// "ok" or the refusal's text.
template <class T>
std::string value_outcome(std::string_view text) {
  auto r = read_from_value<T>(text);
  return r.index() == 0 ? "ok" : std::get<1>(r);
}

template <class T>
T read_ok(std::string_view text) {
  auto r = read_from_value<T>(text);
  if (r.index() != 0) {
    ADD_FAILURE() << text << ": " << std::get<1>(r);
    return T{};
  }
  return std::get<0>(std::move(r));
}

struct Refusal {
  std::string_view input;
  std::string_view message;
};

template <class T>
void expect_refusals(std::initializer_list<Refusal> rows) {
  for (const Refusal& row : rows) EXPECT_EQ(value_outcome<T>(row.input), row.message) << row.input;
}

// Texts that read and write back as `canonical` (the input itself when
// empty), the canonical text being a fixed point, in the compact and the
// sorted pretty form.
struct RoundTrip {
  std::string_view input;
  std::string_view canonical = {};
};

template <class T>
void expect_round_trips(std::initializer_list<RoundTrip> rows) {
  for (const RoundTrip& row : rows) {
    const std::string_view canonical = row.canonical.empty() ? row.input : row.canonical;
    SCOPED_TRACE(std::string(row.input));
    const T first = read_ok<T>(row.input);
    EXPECT_EQ(to_compact_text(first), canonical);
    const T again = read_ok<T>(canonical);
    EXPECT_TRUE(again == first);
    EXPECT_EQ(to_compact_text(again), canonical);
    // The sorted pretty form reads back to the same record and is a fixed
    // point too.
    const std::string sorted = to_sorted_pretty_text(first);
    const T from_sorted = read_ok<T>(sorted);
    EXPECT_TRUE(from_sorted == first) << sorted;
    EXPECT_EQ(to_sorted_pretty_text(from_sorted), sorted);
  }
}

}  // namespace vantorel::core::part::test_support
