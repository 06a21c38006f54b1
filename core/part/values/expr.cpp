#include "core/part/values/expr.hpp"

#include <cstdint>
#include <string_view>

namespace vantorel::core::part {

void write_expr(json::Writer& w, const Expr& e) {
  if (e.is_number()) {
    write_number(w, e.number());
  } else {
    w.string(e.text());
  }
}

}  // namespace vantorel::core::part

namespace vantorel::base::json {

namespace {

// Takes a number or a string; any other value is read through to its end
// and only marked, so that the refusal is raised after the value, where an
// untagged alternative's refusal stands (the value is never buffered).
class ExprVisitor final : public Visitor {
 public:
  explicit ExprVisitor(core::part::Expr& out) : out_(out) {}
  std::string expecting() const override { return "untagged enum Expr"; }
  void visit_u64(std::uint64_t v) override { out_.value = static_cast<double>(v); }
  void visit_i64(std::int64_t v) override { out_.value = static_cast<double>(v); }
  void visit_f64(double v) override { out_.value = v; }
  void visit_str(std::string_view v) override { out_.value = std::string(v); }
  void visit_bool(bool) override { matched_ = false; }
  void visit_unit() override { matched_ = false; }
  void visit_none() override { matched_ = false; }
  void visit_some(Deserializer& d) override {
    matched_ = false;
    d.ignored();
  }
  void visit_seq(SeqAccess& s) override {
    matched_ = false;
    while (s.next_element([](Deserializer& e) { e.ignored(); })) {
    }
  }
  void visit_map(MapAccess& m) override {
    matched_ = false;
    while (m.next_key([](std::string_view) {})) m.next_value([](Deserializer& e) { e.ignored(); });
  }
  void visit_enum(EnumAccess&) override { matched_ = false; }
  bool matched() const { return matched_; }

 private:
  core::part::Expr& out_;
  bool matched_ = true;
};

}  // namespace

void Mapping<core::part::Expr>::read(Deserializer& d, core::part::Expr& out) {
  ExprVisitor v(out);
  d.any(v);
  if (!v.matched()) refuse("data did not match any variant of untagged enum Expr");
}

const Record<core::part::Parameter>& Mapping<core::part::Parameter>::record() {
  using core::part::kPlainRule;
  using core::part::kWhenSet;
  using P = core::part::Parameter;
  static const auto r = Record<P>("Parameter")
                            .field("name", &P::name)
                            .field("value", &P::value)
                            .field("unit", &P::unit, kWhenSet)
                            .field("min", &P::min, kWhenSet | kPlainRule)
                            .field("max", &P::max, kWhenSet | kPlainRule)
                            .field("description", &P::description, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
