// Sketch edit objects under mutation: every parsed value (and each element
// of a parsed array, as the batch reader takes them) is read as one edit.
//
// Checks: a refusal is one sentence of the reader's family; reading the same
// value twice gives the same outcome.
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/sketch/edit/sketch_edit.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
using vantorel::core::sketch::edit::SketchEdit;

bool in_family(std::string_view m) {
  for (std::string_view prefix : {"missing field `", "unknown field `", "unknown variant `", "duplicate field `",
                                  "invalid type: ", "invalid value: ", "invalid length "}) {
    if (m.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

void read_one(const json::Value& value, std::span<const std::uint8_t> input) {
  auto first = SketchEdit::deserialize(value);
  auto second = SketchEdit::deserialize(value);
  if (first.has_value() != second.has_value()) vantorel::fuzz::fail("two readings disagree", input);
  if (first.has_value()) {
    if (first.value().kind.index() != second.value().kind.index()) vantorel::fuzz::fail("kind changed", input);
    return;
  }
  const std::string& m = first.error();
  // Keys and variant names are quoted as given, control characters too.
  if (!in_family(m)) vantorel::fuzz::fail("refusal outside the family: " + m, input);
  if (m != second.error()) vantorel::fuzz::fail("refusal changed on a second reading", input);
}

void one(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto value = json::parse(text);
  if (!value) return;
  read_one(value.value(), data);
  if (value.value().is_array()) {
    for (const json::Value& element : value.value().as_array()) read_one(element, data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(sketch_edit) { return vantorel::fuzz::run(argc, argv, "sketch_edit", one); }
