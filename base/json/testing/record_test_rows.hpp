#pragma once
// Table helpers for tests of records read through the typed mapper: each row
// reads one text both ways, from the text itself (refusals with line and
// column) and from the Value it parses to (refusals without a position, or
// through a record's own Value reader when it words them its own way).
// Header-only; test programs include it, libraries never do.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/result.hpp"

namespace vantorel::base::json::testing {

struct RefusalRow {
  const char* text;
  const char* from_text;   // the refusal with its position
  const char* from_value;  // the refusal of the Value reader; "" when the Value reads
};

struct ReadRow {
  const char* text;
  const char* written;  // the compact written form of what it reads to
};

// The mapper's own Value reader, its refusal as text.
template <class T>
Result<T, std::string> mapped_value(const Value& value) {
  auto read = from_value<T>(value);
  if (!read) return Result<T, std::string>::err(read.error().text());
  return Result<T, std::string>::ok(std::move(read).value());
}

template <class T, class FromValue>
void expect_refusals(std::initializer_list<RefusalRow> rows, const FromValue& read_value) {
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = from_text<T>(row.text);
    ASSERT_FALSE(text) << to_text(text.value());
    EXPECT_EQ(text.error().text(), row.from_text);
    auto parsed = parse(row.text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto value = read_value(parsed.value());
    if (std::string_view(row.from_value).empty()) {
      EXPECT_TRUE(value) << value.error();
    } else {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error(), row.from_value);
    }
  }
}

template <class T>
void expect_refusals(std::initializer_list<RefusalRow> rows) {
  expect_refusals<T>(rows, mapped_value<T>);
}

// Each text reads both ways to the same record, whose written form is
// `written`; the written form reads back equal and writes again unchanged.
template <class T, class FromValue>
void expect_reads(std::initializer_list<ReadRow> rows, const FromValue& read_value) {
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = from_text<T>(row.text);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(to_text(text.value()), row.written);
    auto value = read_value(parse(row.text).value());
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value.value(), text.value());
    auto again = from_text<T>(row.written);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again.value(), text.value());
    EXPECT_EQ(to_text(again.value()), row.written);
  }
}

template <class T>
void expect_reads(std::initializer_list<ReadRow> rows) {
  expect_reads<T>(rows, mapped_value<T>);
}

}  // namespace vantorel::base::json::testing
