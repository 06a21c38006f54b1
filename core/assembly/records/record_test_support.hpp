#pragma once
// Table helpers of the assembly record tests: each row reads one text both
// ways, from the text (refusals with line and column) and from the value it
// parses to (refusals without position).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json/json.hpp"

namespace vantorel::core::assembly::testing {

namespace json = base::json;

struct RefusalRow {
  const char* text;
  const char* from_text;   // the refusal with its position
  const char* from_value;  // "" when the value reads
};

template <class T>
void expect_refusals(std::initializer_list<RefusalRow> rows) {
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = json::from_text<T>(row.text);
    ASSERT_FALSE(text) << json::to_text(text.value());
    EXPECT_EQ(text.error().text(), row.from_text);
    auto parsed = json::parse(row.text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto value = json::from_value<T>(parsed.value());
    if (std::string_view(row.from_value).empty()) {
      EXPECT_TRUE(value) << value.error().text();
    } else {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error().text(), row.from_value);
    }
  }
}

struct ReadRow {
  const char* text;
  const char* written;  // the compact written form of what it reads to
};

// Each text reads both ways to the same record, whose written form is
// `written`; the written form reads back equal and writes again unchanged.
template <class T>
void expect_reads(std::initializer_list<ReadRow> rows) {
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = json::from_text<T>(row.text);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(json::to_text(text.value()), row.written);
    auto value = json::from_value<T>(json::parse(row.text).value());
    ASSERT_TRUE(value) << value.error().text();
    EXPECT_EQ(value.value(), text.value());
    auto again = json::from_text<T>(row.written);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again.value(), text.value());
    EXPECT_EQ(json::to_text(again.value()), row.written);
  }
}

}  // namespace vantorel::core::assembly::testing
