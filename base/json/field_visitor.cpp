/*
 * Replays JSON text as FieldVisitor calls: one Relay hands itself back to the reader at each
 * nested value, so it walks the whole tree.
 */
#include "base/json/field_visitor.hpp"

#include <string>

#include "base/json/deserializer.hpp"
#include "base/json/internal.hpp"

namespace vantorel::base::json {
namespace {

// Hands what a text reader meets on to a field visitor, in the text's order.
class Relay final : public Visitor {
 public:
  explicit Relay(FieldVisitor& out) : out_(out) {}
  std::string expecting() const override { return "any value"; }
  void visit_bool(bool v) override { out_.boolean(v); }
  void visit_u64(std::uint64_t v) override { out_.unsigned_integer(v); }
  void visit_i64(std::int64_t v) override { out_.signed_integer(v); }
  void visit_f64(double v) override { out_.number(v); }
  void visit_str(std::string_view v) override { out_.string(v); }
  // A non-finite float, spelled null in the text, arrives here and not as number().
  void visit_unit() override { out_.null(); }
  void visit_none() override { out_.null(); }
  void visit_some(Deserializer& d) override { d.any(*this); }
  void visit_seq(SeqAccess& s) override {
    // Local to this call, so a nested array counts from 0 without disturbing the outer index.
    std::size_t index = 0;
    while (s.next_element([&](Deserializer& d) {
      out_.element(index);
      d.any(*this);
      out_.leave();
    })) {
      ++index;
    }
  }
  void visit_map(MapAccess& m) override {
    while (m.next_key([&](std::string_view key) { out_.member(key); })) {
      m.next_value([&](Deserializer& d) { d.any(*this); });
      // Closes the step opened in the key callback, after the value: {"a":[7]} gives member a,
      // element 0, 7, leave, leave.
      out_.leave();
    }
  }

 private:
  FieldVisitor& out_;
};

}  // namespace

// Reports no begin_record(), end_record() or expression(), as text carries no types.
void visit_written_text(FieldVisitor& v, std::string_view text) {
  Relay relay(v);
  // The text comes from a writer, so it reads.
  (void)internal::read_text(text, [&](Deserializer& d) { d.any(relay); });
}

}  // namespace vantorel::base::json
