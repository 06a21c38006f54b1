#pragma once
// Test support for the part document records. A record is reached in one of
// three ways, and each has its reader here:
//   - from the value a JSON text parses to (documents, bare sketches), where
//     a refusal never carries a position;
//   - buffered, as a member of a body below a tag (everything inside a
//     feature: sketch entities, profiles, selectors ...);
//   - as a feature body itself: the members after "type", written back as
//     the tag followed by the body's members.
// Each reader gives the record or the refusal's text; the table loops
// compare refusals, write canonical texts and check their fixed points.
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

// A one-member body under a tag: its member is read buffered.
template <class T>
struct Below {
  T value{};
};
template <class T>
using BelowTag = std::variant<Below<T>>;

}  // namespace vantorel::core::part::test_support

namespace vantorel::base::json {

template <class T>
struct Mapping<core::part::test_support::Below<T>>
    : RecordMapping<core::part::test_support::Below<T>> {
  static const Record<core::part::test_support::Below<T>>& record() {
    using B = core::part::test_support::Below<T>;
    static const auto r = Record<B>("Below").field("value", &B::value);
    return r;
  }
};

template <class T>
struct Mapping<core::part::test_support::BelowTag<T>>
    : EnumMapping<core::part::test_support::BelowTag<T>> {
  static const Enum<core::part::test_support::BelowTag<T>>& description() {
    static const Enum<core::part::test_support::BelowTag<T>> e(
        "BelowTag", internally_tagged("type"), {struct_variant("below")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::part::test_support {

// ---- readers: the record, or the refusal's text ----

template <class T>
std::variant<T, std::string> read_from_value(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return "unparsable test input: " + parsed.error().text();
  auto read = json::from_value<T>(parsed.value());
  if (!read) {
    if (read.error().has_position()) return "position in a value refusal: " + read.error().text();
    return read.error().message;
  }
  return std::move(read).value();
}

template <class T>
std::variant<T, std::string> read_below_tag(std::string_view text) {
  auto read = read_from_value<BelowTag<T>>(R"({"type":"below","value":)" + std::string(text) + "}");
  if (read.index() != 0) return std::get<1>(std::move(read));
  return std::move(std::get<0>(std::get<0>(read)).value);
}

// From text, a refusal ends with its position.
template <class T>
std::variant<T, std::string> read_from_text(std::string_view text) {
  auto read = json::from_text<T>(text);
  if (!read) return read.error().text();
  return std::move(read).value();
}

// `text` is a whole feature object; its members after "type" are read as
// the body of `kind`.
template <class T>
std::variant<T, std::string> read_body(std::string_view kind, std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return "unparsable test input: " + parsed.error().text();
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

// "ok" or the refusal's text.
template <class T>
std::string outcome(const std::variant<T, std::string>& read) {
  return read.index() == 0 ? "ok" : std::get<1>(read);
}
template <class T>
std::string value_outcome(std::string_view text) {
  return outcome(read_from_value<T>(text));
}
template <class T>
std::string buffered_outcome(std::string_view text) {
  return outcome(read_below_tag<T>(text));
}
template <class T>
std::string text_outcome(std::string_view text) {
  return outcome(read_from_text<T>(text));
}

// The record, or a test failure and T{}.
template <class T>
T accepted(std::string_view text, std::variant<T, std::string> read) {
  if (read.index() != 0) {
    ADD_FAILURE() << text << ": " << std::get<1>(read);
    return T{};
  }
  return std::get<0>(std::move(read));
}
template <class T>
T read_ok(std::string_view text) {
  return accepted(text, read_from_value<T>(text));
}
template <class T>
T read_below_tag_ok(std::string_view text) {
  return accepted(text, read_below_tag<T>(text));
}
template <class T>
T read_body_ok(std::string_view kind, std::string_view text) {
  return accepted(text, read_body<T>(kind, text));
}

// ---- refusal tables ----

// An input refused with `message`. `buffered` is the text the same input
// gives below a tag: "=" when it is the same, empty when not checked.
struct Refusal {
  std::string input;
  std::string message;
  std::string buffered = {};
};

template <class T>
void expect_refusals(std::initializer_list<Refusal> rows) {
  for (const Refusal& row : rows) {
    EXPECT_EQ(value_outcome<T>(row.input), row.message) << row.input;
    if (!row.buffered.empty()) {
      EXPECT_EQ(buffered_outcome<T>(row.input), row.buffered == "=" ? row.message : row.buffered)
          << row.input;
    }
  }
}

// Rows read from text: the message ends with the position.
template <class T>
void expect_text_refusals(std::initializer_list<Refusal> rows) {
  for (const Refusal& row : rows) EXPECT_EQ(text_outcome<T>(row.input), row.message) << row.input;
}

// Rows read below a tag only (records that live inside a feature).
template <class T>
void expect_buffered_refusals(std::initializer_list<Refusal> rows) {
  for (const Refusal& row : rows) {
    EXPECT_EQ(buffered_outcome<T>(row.input), row.message) << row.input;
  }
}

// Rows read as the body of `kind`.
template <class T>
void expect_refusals(std::string_view kind, std::initializer_list<Refusal> rows) {
  for (const Refusal& row : rows) {
    EXPECT_EQ(outcome(read_body<T>(kind, row.input)), row.message) << row.input;
  }
}

// ---- round-trip tables ----

// An input that reads and writes back as `canonical` (the input itself
// when empty).
struct RoundTrip {
  std::string input;
  std::string canonical = {};
  const std::string& expected() const { return canonical.empty() ? input : canonical; }
};

// Read from a value and from text alike; the compact text is the canonical
// one, which reads back equal and is a fixed point; the sorted pretty form
// reads back equal and is a fixed point too.
template <class T>
void expect_round_trips(std::initializer_list<RoundTrip> rows) {
  for (const RoundTrip& row : rows) {
    SCOPED_TRACE(row.input);
    const T first = read_ok<T>(row.input);
    EXPECT_TRUE(accepted(row.input, read_from_text<T>(row.input)) == first);
    EXPECT_EQ(to_compact_text(first), row.expected());
    const T again = read_ok<T>(row.expected());
    EXPECT_TRUE(again == first);
    EXPECT_EQ(to_compact_text(again), row.expected());
    const std::string sorted = to_sorted_pretty_text(first);
    const T from_sorted = read_ok<T>(sorted);
    EXPECT_TRUE(from_sorted == first) << sorted;
    EXPECT_EQ(to_sorted_pretty_text(from_sorted), sorted);
  }
}

// The same below a tag, in the compact text.
template <class T>
void expect_buffered_round_trips(std::initializer_list<RoundTrip> rows) {
  for (const RoundTrip& row : rows) {
    SCOPED_TRACE(row.input);
    const T first = read_below_tag_ok<T>(row.input);
    EXPECT_EQ(to_compact_text(first), row.expected());
    const T again = read_below_tag_ok<T>(row.expected());
    EXPECT_TRUE(again == first);
    EXPECT_EQ(to_compact_text(again), row.expected());
  }
}

// Feature bodies of `kind`: written as the tag and the body's members.
template <class T>
void expect_round_trips(std::string_view kind, std::initializer_list<RoundTrip> rows) {
  for (const RoundTrip& row : rows) {
    SCOPED_TRACE(row.input);
    const T first = read_body_ok<T>(kind, row.input);
    EXPECT_EQ(write_body(kind, first), row.expected());
    const T again = read_body_ok<T>(kind, row.expected());
    EXPECT_TRUE(again == first);
    EXPECT_EQ(write_body(kind, again), row.expected());
  }
}

// ---- equality ----

// Each variant differs from `base` in one field: every one reads to a body
// unequal to base's, and base equals its copy.
template <class T>
void expect_one_field_changes_unequal(std::string_view kind, std::string_view base,
                                      std::initializer_list<std::string_view> variants) {
  const T b = read_body_ok<T>(kind, base);
  const T copy = b;
  EXPECT_TRUE(copy == b);
  for (std::string_view v : variants) {
    SCOPED_TRACE(std::string(v));
    EXPECT_FALSE(read_body_ok<T>(kind, v) == copy);
  }
}

}  // namespace vantorel::core::part::test_support
