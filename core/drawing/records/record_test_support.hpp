#pragma once
// Table helpers of the record tests: one row reads a text both ways, from
// the text itself (refusals with line and column) and from the Value it
// parses to (through the record's from_json_value, "invalid <what>: ...").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/result.hpp"

namespace vantorel::core::drawing::testing {

namespace json = base::json;

struct RefusalRow {
  const char* text;
  const char* from_text;   // the refusal with its position
  const char* from_value;  // the whole "invalid <what>: ..." text; "" when a Value reads it
};

template <class T>
void expect_refusals(std::initializer_list<RefusalRow> rows,
                     const std::function<base::Result<T, std::string>(const json::Value&)>& from_value) {
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = json::from_text<T>(row.text);
    ASSERT_FALSE(text) << json::to_text(text.value());
    EXPECT_EQ(text.error().text(), row.from_text);
    auto parsed = json::parse(row.text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto value = from_value(parsed.value());
    if (std::string_view(row.from_value).empty()) {
      EXPECT_TRUE(value) << value.error();
    } else {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error(), row.from_value);
    }
  }
}

struct ReadRow {
  const char* text;
  const char* written;  // the compact written form of what it reads to
};

// Each text reads (both ways) to a record whose written form is `written`,
// and the written form reads back to the same record.
template <class T>
void expect_reads(std::initializer_list<ReadRow> rows,
                  const std::function<base::Result<T, std::string>(const json::Value&)>& from_value) {
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.text);
    auto text = json::from_text<T>(row.text);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(json::to_text(text.value()), row.written);
    auto value = from_value(json::parse(row.text).value());
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value.value(), text.value());
    auto again = json::from_text<T>(row.written);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again.value(), text.value());
  }
}

}  // namespace vantorel::core::drawing::testing
