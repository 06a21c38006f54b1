#include "core/part/non_finite.hpp"

#include <cstddef>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/part_fields.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part {
namespace {

namespace json = base::json;

// The written text holds `null` exactly where a number was not finite:
// absent members are left out, never written as null. A document's guard
// walks its typed fields through the descriptions its writer follows; the
// text of another record's writer is read back, tracking the path of each
// value.
struct NullPath {
  std::optional<std::string> found;
};

class PathVisitor final : public json::Visitor {
 public:
  PathVisitor(std::string& path, std::optional<std::string>& found) : path_(path), found_(found) {}
  std::string expecting() const override { return "any value"; }
  void visit_bool(bool) override {}
  void visit_u64(std::uint64_t) override {}
  void visit_i64(std::int64_t) override {}
  void visit_f64(double) override {}
  void visit_str(std::string_view) override {}
  void visit_unit() override { note(); }
  void visit_none() override { note(); }
  void visit_some(json::Deserializer& d) override { d.any(*this); }
  void visit_seq(json::SeqAccess& s) override {
    std::size_t index = 0;
    while (s.next_element([&](json::Deserializer& d) {
      const std::size_t mark = path_.size();
      path_ += '[';
      path_ += std::to_string(index);
      path_ += ']';
      d.any(*this);
      path_.resize(mark);
    })) {
      ++index;
    }
  }
  void visit_map(json::MapAccess& m) override {
    std::size_t mark = path_.size();
    while (m.next_key([&](std::string_view key) {
      mark = path_.size();
      if (!path_.empty()) path_ += '.';
      path_ += key;
    })) {
      m.next_value([&](json::Deserializer& d) { d.any(*this); });
      path_.resize(mark);
    }
  }

 private:
  void note() {
    if (!found_) found_ = path_;
  }
  std::string& path_;
  std::optional<std::string>& found_;
};

}  // namespace
}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::NullPath> {
  static void read(Deserializer& d, core::part::NullPath& out) {
    std::string path;
    core::part::PathVisitor v(path, out.found);
    d.any(v);
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::part {

std::optional<std::string> find_non_finite_number(const PartDocument& document) {
  PartFields fields = part_fields(document, kNonFiniteNumbers | kFieldPaths);
  if (fields.non_finite_numbers.empty()) return std::nullopt;
  return std::move(fields.non_finite_numbers.front());
}

std::optional<std::string> find_null_path(std::string_view text) {
  auto probe = json::from_text<NullPath>(text);
  // The writer's own text always reads; a refusal here would be a writer
  // fault, reported as the whole document.
  if (!probe) return std::string();
  return probe.value().found;
}

}  // namespace vantorel::core::part
