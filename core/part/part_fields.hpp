#pragma once
// A part record's questions asked of its typed fields: the expression texts,
// the ids its face and edge selectors list, and the numbers its text would
// spell null. One walk over the record's fields (json::visit_fields, through
// the same descriptions its writer follows) answers them in written order,
// each under the path of its field ("features[3].size[1]",
// "bodyStyles.b0.appearance.opacity"), without writing the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/json/mapping.hpp"

namespace vantorel::core::part {

// What a walk answers; kFieldPaths names the field of each answer (without
// it the paths stay empty, for callers that need only the answers).
enum FieldQuestion : unsigned {
  kExpressionTexts = 1,
  kSelectorIds = 2,
  kNonFiniteNumbers = 4,
  kFieldPaths = 8,
};

struct FieldText {
  std::string path;
  std::string text;
  bool operator==(const FieldText&) const = default;
};

// The ids member of one face or edge selector (written, so set: possibly
// empty).
struct FieldIds {
  std::string path;
  std::vector<std::uint32_t> ids;
  bool operator==(const FieldIds&) const = default;
};

struct PartFields {
  std::vector<FieldText> expression_texts;
  std::vector<FieldIds> selector_ids;
  // Where the text holds null: a number that is not finite (or a none
  // written as null, which no part record writes).
  std::vector<std::string> non_finite_numbers;
};

namespace fields_detail {

class Collector final : public base::json::FieldVisitor {
 public:
  explicit Collector(unsigned questions) : questions_(questions) {}

  void member(std::string_view key) override;
  void element(std::size_t index) override;
  void leave() override;
  void begin_record(const std::type_info& type) override;
  void end_record() override;
  void null() override;
  void unsigned_integer(std::uint64_t v) override;
  void number(double v) override;
  void expression(std::string_view text) override;

  PartFields take() && { return std::move(found_); }

 private:
  bool asks(unsigned question) const { return (questions_ & question) != 0; }
  void note_non_finite();

  struct OpenRecord {
    bool selector = false;
    std::size_t depth = 0;  // the steps open where its members begin
  };

  unsigned questions_;
  PartFields found_;
  std::string path_;
  std::vector<std::size_t> marks_;  // the path's length before each open step
  std::vector<OpenRecord> records_;
  std::size_t ids_depth_ = 0;  // the steps open inside a selector's ids; 0: none
};

// Keeps the expression texts alone: no path, no open steps.
class ExpressionTextList final : public base::json::FieldVisitor {
 public:
  void expression(std::string_view text) override { texts_.emplace_back(text); }
  std::vector<std::string> take() && { return std::move(texts_); }

 private:
  std::vector<std::string> texts_;
};

}  // namespace fields_detail

// The answers of one walk over `record`'s fields.
template <class T>
PartFields part_fields(const T& record, unsigned questions) {
  fields_detail::Collector collect(questions);
  base::json::visit_fields(collect, record);
  return std::move(collect).take();
}

// The expression texts of `record` in written order, as part_fields gives
// them without paths: a walk that keeps no other state, for a caller that
// asks it of every feature (the regeneration's signature).
template <class T>
std::vector<std::string> expression_texts_of(const T& record) {
  fields_detail::ExpressionTextList list;
  base::json::visit_fields(list, record);
  return std::move(list).take();
}

}  // namespace vantorel::core::part
