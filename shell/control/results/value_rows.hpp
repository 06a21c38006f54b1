#pragma once
// Small pieces the control results build their values from: an optional
// member, a list of plain values and a list of rows written by a function.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::shell::control::results {

// Sets `key` when the value is present; an absent one leaves no member.
template <class T>
void put_if(base::json::Map& out, std::string_view key, const std::optional<T>& value) {
  if (value) out.insert_or_assign(std::string(key), base::json::Value(*value));
}

template <class T>
base::json::Value list_json(const std::vector<T>& items) {
  base::json::Value::Array out;
  out.reserve(items.size());
  for (const T& item : items) out.emplace_back(item);
  return base::json::Value(std::move(out));
}

template <class T, class Write>
base::json::Value rows_json(const std::vector<T>& rows, Write write) {
  base::json::Value::Array out;
  out.reserve(rows.size());
  for (const T& row : rows) out.push_back(write(row));
  return base::json::Value(std::move(out));
}

}  // namespace vantorel::shell::control::results
