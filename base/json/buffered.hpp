#pragma once
// A value collected whole for the enum forms that must look at it before
// mapping it (internally tagged and untagged enums, an adjacent payload
// given before its tag); for the sources inside base/json only.
//
// It is one of three things:
//   * a view (is_span): the bytes of one value of a text that the text
//     reader has already checked, read again under the buffered rules
//     (buffered.cpp) by the span source (text_deserializer.cpp). The text
//     outlives every read of its views.
//   * a view of a Value (value): the Value a reader maps from, read again
//     under the buffered rules (value_deserializer.cpp), so that a record
//     buffered whole (a feature with its sketch) costs no copy of its tree.
//     The Value outlives every read of its views.
//   * an owned tree, for sources that have neither to lend: an object's
//     members in source order with repeated keys kept.
// The rest of an internally tagged value is its object without the tag
// member, or its array without the first element: a tree holds that rest
// itself, a view names what it leaves out (omit).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/deserializer.hpp"

namespace vantorel::base::json {

class Value;

class Buffered {
 public:
  enum class Kind { kUnit, kBool, kU64, kI64, kF64, kStr, kSeq, kMap };
  enum class Omit { kNothing, kKey, kFirst };

  // The tree.
  Kind kind = Kind::kUnit;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string s;
  std::vector<Buffered> seq;
  std::vector<std::pair<std::string, Buffered>> map;

  // The view.
  bool is_span = false;
  std::string_view span;
  Omit omit = Omit::kNothing;
  std::string_view omitted_key;  // kKey: the members of this key are left out
  // A span read in key order, each key once (the text node source's view,
  // node_source.hpp), where other spans are read in text order.
  bool ordered = false;

  // The view of a Value (omit and omitted_key as for a span).
  const Value* value = nullptr;
};

namespace internal {

// Reads a view through the span source.
void read_span(const Buffered& b, ReadFn read);
// Reads a view of a Value under the buffered rules.
void read_value_view(const Buffered& b, ReadFn read);
// Reads an ordered span under the buffered rules.
void read_ordered_span(const Buffered& b, ReadFn read);

}  // namespace internal
}  // namespace vantorel::base::json
