#pragma once
// Test support: reads a record the way a part file reaches it, nested in a
// feature body (parsed to a Value first, then buffered below the feature's
// tag), and writes it in the compact text.
#include <string>
#include <string_view>
#include <variant>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part::testing {

template <class T>
struct Nested {
  T value{};
};

template <class T>
using NestedBody = std::variant<Nested<T>>;

}  // namespace vantorel::core::part::testing

namespace vantorel::base::json {

template <class T>
struct Mapping<core::part::testing::Nested<T>> : RecordMapping<core::part::testing::Nested<T>> {
  static const Record<core::part::testing::Nested<T>>& record() {
    static const auto r = Record<core::part::testing::Nested<T>>("Nested").field(
        "value", &core::part::testing::Nested<T>::value);
    return r;
  }
};

template <class T>
struct Mapping<core::part::testing::NestedBody<T>>
    : EnumMapping<core::part::testing::NestedBody<T>> {
  static const Enum<core::part::testing::NestedBody<T>>& description() {
    static const Enum<core::part::testing::NestedBody<T>> e("NestedBody", internally_tagged("type"),
                                                            {newtype_variant("nested")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::part::testing {

// `text` is the JSON of one T; the result is the record or the refusal's
// message (which, read this way, never carries a position).
template <class T>
base::Result<T, std::string> read_nested(std::string_view text) {
  auto value =
      base::json::parse(std::string("{\"type\":\"nested\",\"value\":") + std::string(text) + "}");
  if (!value) return base::Err(value.error().message);
  auto body = base::json::from_value<NestedBody<T>>(value.value());
  if (!body) {
    if (body.error().has_position())
      return base::Err("unexpected position: " + body.error().text());
    return base::Err(body.error().message);
  }
  return std::get<0>(std::move(body).value()).value;
}

// The message of a refused nested read, or "accepted".
template <class T>
std::string refusal_of(std::string_view text) {
  auto r = read_nested<T>(text);
  return r ? std::string("accepted") : r.error();
}

}  // namespace vantorel::core::part::testing
