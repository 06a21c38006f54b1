#pragma once
// Fixtures of the part operation tests: documents and operations from JSON
// texts, and a short summary of a document's feature order and marker.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/ops/op.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen::testing {

inline base::json::Value parse_value(std::string_view text) {
  auto value = base::json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(value).value() : base::json::Value();
}

inline part::PartDocument document_from(std::string_view text) {
  auto read = part::read_part_document(parse_value(text));
  EXPECT_TRUE(read) << (read ? std::string() : read.error());
  return read ? std::move(read).value() : part::PartDocument();
}

// "A B C" with " | <marker>" when the rollback marker is set.
inline std::string feature_order(const part::PartDocument& document) {
  std::string out;
  for (const part::Feature& f : document.features) out += (out.empty() ? "" : " ") + f.id;
  if (document.rollback) out += " | " + *document.rollback;
  return out;
}

// Applies the operation text; the touched id ("-" for none) or "error: <message>".
inline std::string apply_text(part::PartDocument& document, std::string_view op_text) {
  auto op = read_op(parse_value(op_text));
  if (!op) return "unreadable: " + op.error();
  auto applied = apply_part_op(document, op.value());
  if (!applied) return "error: " + applied.error();
  return applied.value().value_or("-");
}

// Three boxes A, B, C named "Box 1".."Box 3", the marker on B, a parameter
// w = 10.
inline constexpr std::string_view kThreeBoxes = R"({"schema":"vantorel.part/1","name":"Plate",
  "parameters":[{"name":"w","value":10}],
  "features":[{"id":"A","name":"Box 1","type":"box","size":[1,1,1]},
              {"id":"B","name":"Box 2","type":"box","size":["w",1,1]},
              {"id":"C","name":"Box 3","type":"box","size":[1,1,1]}],
  "rollback":"B"})";

}  // namespace vantorel::core::regen::testing
