/*
 * Turns the callbacks of one field walk into answers. Each member or element step saves the path's
 * length and leave() cuts the path back to it, so steps and records must close in reverse order of
 * opening. The open records tell a selector's own ids member from other keys, and the saved depth
 * tells which integers are its ids.
 */
#include "core/part/part_fields.hpp"

#include <cmath>
#include <typeinfo>

#include "core/part/features/edge_selector.hpp"
#include "core/part/values/face_selector.hpp"

namespace vantorel::core::part::fields_detail {

void Collector::member(std::string_view key) {
  // Taken before the push: the key belongs to the innermost record only if no step has opened
  // since that record began.
  const bool own_member = !records_.empty() && records_.back().depth == marks_.size();
  marks_.push_back(path_.size());
  if (asks(kFieldPaths)) {
    if (!path_.empty()) path_ += '.';
    path_ += key;
  }
  if (asks(kSelectorIds) && own_member && records_.back().selector && key == "ids") {
    ids_depth_ = marks_.size();
    found_.selector_ids.push_back(FieldIds{path_, {}});
  }
}

void Collector::element(std::size_t index) {
  marks_.push_back(path_.size());
  if (asks(kFieldPaths)) {
    path_ += '[';
    path_ += std::to_string(index);
    path_ += ']';
  }
}

void Collector::leave() {
  // Must run before the pop, while the depth still equals the one member() stored.
  if (marks_.size() == ids_depth_) ids_depth_ = 0;
  path_.resize(marks_.back());
  marks_.pop_back();
}

void Collector::begin_record(const std::type_info& type) {
  const bool selector = type == typeid(FaceSelector) || type == typeid(EdgeSelector);
  records_.push_back(OpenRecord{selector, marks_.size()});
}

void Collector::end_record() { records_.pop_back(); }

void Collector::null() { note_non_finite(); }

void Collector::unsigned_integer(std::uint64_t v) {
  // The ids are u32 (their reader refuses any other number).
  if (ids_depth_ != 0 && marks_.size() == ids_depth_ + 1)
    found_.selector_ids.back().ids.push_back(static_cast<std::uint32_t>(v));
}

void Collector::number(double v) {
  if (!std::isfinite(v)) note_non_finite();
}

void Collector::expression(std::string_view text) {
  if (asks(kExpressionTexts))
    found_.expression_texts.push_back(FieldText{path_, std::string(text)});
}

void Collector::note_non_finite() {
  if (asks(kNonFiniteNumbers)) found_.non_finite_numbers.push_back(path_);
}

}  // namespace vantorel::core::part::fields_detail
