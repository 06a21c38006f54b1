#pragma once
// JsonOut: the one-pass writer of the direct answer records. Members go
// into one text buffer in the order the caller writes them; a record the
// core already writes in its own declaration order (an embedded part
// document, a material, a mate reference) is spliced in as text, which the
// value-tree writer cannot do.
//
// Numbers: `f64` in the JSON layer's default spelling (whole values keep
// ".0", not finite: null); `expr_number` by the expression rule (integral
// and below 9e15 in magnitude: an integer, -0 as 0; else as `f64`).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/part/values/expr.hpp"

namespace vantorel::shell::commands::records {

class JsonOut {
 public:
  JsonOut() { out_.reserve(128); }

  // The key of the next member of the open object.
  JsonOut& key(std::string_view k);
  JsonOut& begin_object();
  JsonOut& end_object();
  JsonOut& begin_array();
  JsonOut& end_array();

  JsonOut& string(std::string_view s);
  JsonOut& f64(double x);
  JsonOut& u64(std::uint64_t x);
  JsonOut& boolean(bool b);
  JsonOut& null();
  JsonOut& expr_number(double x);
  JsonOut& expr(const core::part::Expr& e);
  // A complete JSON value already written as text.
  JsonOut& raw(std::string_view json);

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();
  void quoted(std::string_view s);

  std::string out_;
  std::string has_item_;  // per open container: '0' or '1'
  bool after_key_ = false;
};

}  // namespace vantorel::shell::commands::records
