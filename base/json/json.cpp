#include "base/json/json.hpp"

#include <vector>

#include "base/json/internal.hpp"

namespace vantorel::base::json {
namespace {

class ValueVisitor final : public Visitor {
 public:
  explicit ValueVisitor(Value& out) : out_(out) {}
  std::string expecting() const override { return "any valid JSON value"; }
  void visit_bool(bool v) override { out_ = Value(v); }
  void visit_u64(std::uint64_t v) override { out_ = Value(Number::unsigned_integer(v)); }
  void visit_i64(std::int64_t v) override { out_ = Value(Number::signed_integer(v)); }
  void visit_f64(double v) override { out_ = Value(Number::floating(v)); }
  void visit_str(std::string_view v) override { out_ = Value(std::string(v)); }
  void visit_unit() override { out_ = Value(); }
  void visit_none() override { out_ = Value(); }
  void visit_some(Deserializer& d) override { d.any(*this); }
  // Room is made at the first item and what is left over given back at the
  // end: an empty container holds no block, and none holds spare slots
  // (a spare slot costs as much as a value, so a message of many small
  // containers would otherwise hold many times what it reads to).
  void visit_seq(SeqAccess& s) override {
    Value::Array items;
    while (s.next_element([&](Deserializer& d) {
      if (items.empty()) items.reserve(4);  // most arrays of a document are points and short lists
      items.emplace_back();
      ValueVisitor v(items.back());
      d.any(v);
    })) {
    }
    if (items.capacity() != items.size()) items.shrink_to_fit();
    out_ = Value(std::move(items));
  }
  void visit_map(MapAccess& m) override {
    std::vector<Member> members;
    while (m.next_key([&](std::string_view k) {
      if (members.empty()) members.reserve(8);
      members.push_back(Member{std::string(k), Value()});
    })) {
      m.next_value([&](Deserializer& d) {
        ValueVisitor v(members.back().value);
        d.any(v);
      });
    }
    if (members.capacity() != members.size()) members.shrink_to_fit();
    out_ = Value(Map::from_members(std::move(members)));
  }

 private:
  Value& out_;
};

}  // namespace

void Mapping<Value>::read(Deserializer& d, Value& out) {
  ValueVisitor v(out);
  d.any(v);
}

Result<Value, Error> parse(std::string_view text) {
  Value out;
  if (auto error = internal::parse_text(text, out)) return Err(std::move(*error));
  return out;
}

Result<Value, Error> parse(std::string_view text, ParseLimits limits) {
  Value out;
  if (auto error = internal::parse_text(text, out, limits.max_values)) return Err(std::move(*error));
  return out;
}

bool exceeds_limits(const Error& error) {
  std::string_view m = error.message;
  if (!m.starts_with(internal::kValueBudgetPrefix)) return false;
  m.remove_prefix(internal::kValueBudgetPrefix.size());
  const std::size_t digits = m.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos) return false;
  const std::string_view unit = m.substr(digits);
  return unit == " values" || unit == " MiB of values" || unit == " KiB of values" || unit == " bytes of values";
}

std::optional<std::size_t> array_length(std::string_view text) { return internal::array_length(text); }

std::string to_text(const Value& value, WriteOptions options) {
  Writer w(options);
  w.value(value);
  return std::move(w).text();
}

}  // namespace vantorel::base::json
