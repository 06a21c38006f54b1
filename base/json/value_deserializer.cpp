// The Value source: an object's members arrive in key order, each key once;
// refusals carry no position. A placed read also notes, as a refusal leaves
// each member and element on its way out, where it arose.
//
// A value it is asked to buffer is lent as a view of the Value itself, read
// again under the buffered rules by the node source (node_source.hpp):
// what the buffered tree collected from this source would hold is exactly
// the Value (or, for the rest of an internally tagged value, the Value less
// its tag member or first element), so the view reads as that tree would,
// without the copy, which costs several times the Value. A placed read's
// path ends at such a value, as it ended at the tree it replaces.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/buffered.hpp"
#include "base/json/internal.hpp"
#include "base/json/node_source.hpp"
#include "base/json/value.hpp"
#include "base/json/value_path.hpp"

namespace vantorel::base::json {
namespace {

// A Value's nodes as the node sources read them (node_source.hpp), for the
// views this source lends when asked to buffer.
class ValueNode {
 public:
  explicit ValueNode(const Value& v) : v_(&v) {}

  Value::Kind kind() const { return v_->kind(); }
  bool boolean() const { return v_->as_bool(); }
  Number number() const { return v_->as_number(); }
  std::string_view string() const { return v_->as_string(); }
  std::size_t size() const { return v_->is_array() ? v_->as_array().size() : v_->as_object().size(); }
  ValueNode element(std::size_t i) const { return ValueNode(v_->as_array()[i]); }
  std::string_view key(std::size_t i) const { return v_->as_object().members()[i].key; }
  ValueNode member(std::size_t i) const { return ValueNode(v_->as_object().members()[i].value); }
  std::size_t find(std::string_view key) const {
    const std::vector<Member>& members = v_->as_object().members();
    const auto at = std::lower_bound(members.begin(), members.end(), key,
                                     [](const Member& m, std::string_view k) { return m.key < k; });
    return at != members.end() && at->key == key ? static_cast<std::size_t>(at - members.begin()) : members.size();
  }
  void lend(Buffered& out, Buffered::Omit omit, std::string_view omitted_key) const {
    out.value = v_;
    out.omit = omit;
    out.omitted_key = omitted_key;
  }

 private:
  const Value* v_;
};

Unexpected unexpected_of(const Value& v) {
  ValueNode n(v);
  return internal::unexpected_of_node(n);
}

// Where a refusal arose, gathered as it leaves each member and element:
// the innermost step first. A refusal that a mapping catches and replaces
// by another leaves steps behind, so the steps belong to one message.
class Trace {
 public:
  struct Step {
    std::string text;  // a member's key, or an element's "[index]"
    bool element = false;
  };
  void step_out(const Refusal& r, Step step) {
    if (r.error.message != message_) {
      steps_.clear();
      message_ = r.error.message;
    }
    steps_.push_back(std::move(step));
  }
  // "drag.grab", "items[0].kind", "[2]"; empty for a refusal of the root.
  std::string path(const Error& error) const {
    std::string out;
    if (error.message != message_) return out;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      if (!out.empty() && !it->element) out.push_back('.');
      out += it->text;
    }
    return out;
  }

 private:
  std::string message_;
  std::vector<Step> steps_;
};

// Runs `body`, noting the step `step()` names when a refusal leaves it.
template <class Body, class Step>
void traced(Trace* trace, Body&& body, Step&& step) {
  if (trace == nullptr) {
    body();
    return;
  }
  try {
    body();
  } catch (Refusal& r) {
    trace->step_out(r, step());
    throw;
  }
}

class ValueDeserializer;

class ValueSeqAccess final : public SeqAccess {
 public:
  ValueSeqAccess(const Value::Array& a, Trace* trace) : a_(a), trace_(trace) {}
  bool next_element(ReadFn read) override;
  std::optional<std::size_t> elements_left() override { return remaining(); }
  std::size_t remaining() const { return a_.size() - next_; }

 private:
  const Value::Array& a_;
  Trace* trace_;
  std::size_t next_ = 0;
};

class ValueMapAccess final : public MapAccess {
 public:
  ValueMapAccess(const Map& m, Trace* trace) : m_(m), trace_(trace) {}
  bool next_key(KeyFn key) override {
    if (next_ == m_.size()) return false;
    current_ = next_++;
    key(m_.members()[current_].key);
    return true;
  }
  void next_value(ReadFn read) override;
  std::size_t remaining() const { return m_.size() - next_; }

 private:
  const Map& m_;
  Trace* trace_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
};

void visit_array(const Value::Array& a, Visitor& v, Trace* trace) {
  ValueSeqAccess access(a, trace);
  v.visit_seq(access);
  if (access.remaining() != 0) refuse_invalid_length(a.size(), "fewer elements in array");
}

void visit_object(const Map& m, Visitor& v, Trace* trace) {
  ValueMapAccess access(m, trace);
  v.visit_map(access);
  if (access.remaining() != 0) refuse_invalid_length(m.size(), "fewer elements in map");
}

// A variant given as an object's one member: its payload stands under the
// variant's name, which is the step a refusal of the payload leaves.
class ValueEnumAccess final : public EnumAccess {
 public:
  ValueEnumAccess(std::string_view name, const Value* payload, Trace* trace)
      : name_(name), payload_(payload), trace_(trace) {}
  void variant(ReadFn read_identifier) override {
    internal::StrDeserializer d(name_);
    read_identifier(d);
  }
  void unit_variant() override;
  void newtype_variant(ReadFn read) override;
  void tuple_variant(Visitor& v) override {
    if (payload_ == nullptr) internal::refuse_unit_variant("tuple variant");
    in_payload([&] {
      if (!payload_->is_array()) refuse_invalid_type(unexpected_of(*payload_), "tuple variant");
      if (payload_->as_array().empty()) {
        v.visit_unit();
        return;
      }
      visit_array(payload_->as_array(), v, trace_);
    });
  }
  void struct_variant(Visitor& v) override {
    if (payload_ == nullptr) internal::refuse_unit_variant("struct variant");
    in_payload([&] {
      if (!payload_->is_object()) refuse_invalid_type(unexpected_of(*payload_), "struct variant");
      visit_object(payload_->as_object(), v, trace_);
    });
  }

 private:
  template <class Body>
  void in_payload(Body&& body) {
    traced(trace_, body, [this] { return Trace::Step{std::string(name_), false}; });
  }

  std::string_view name_;
  const Value* payload_;
  Trace* trace_;
};

class ValueDeserializer final : public Deserializer {
 public:
  explicit ValueDeserializer(const Value& v, Trace* trace = nullptr) : v_(v), trace_(trace) {}

  void any(Visitor& v) override {
    switch (v_.kind()) {
      case Value::Kind::kNull: v.visit_unit(); return;
      case Value::Kind::kBool: v.visit_bool(v_.as_bool()); return;
      case Value::Kind::kNumber: visit_number(v); return;
      case Value::Kind::kString: v.visit_str(v_.as_string()); return;
      case Value::Kind::kArray: visit_array(v_.as_array(), v, trace_); return;
      case Value::Kind::kObject: visit_object(v_.as_object(), v, trace_); return;
    }
  }
  void boolean(Visitor& v) override {
    if (!v_.is_bool()) wrong(v);
    v.visit_bool(v_.as_bool());
  }
  void number(Visitor& v) override {
    if (!v_.is_number()) wrong(v);
    visit_number(v);
  }
  void string(Visitor& v) override {
    if (!v_.is_string()) wrong(v);
    v.visit_str(v_.as_string());
  }
  void unit(Visitor& v) override {
    if (!v_.is_null()) wrong(v);
    v.visit_unit();
  }
  void option(Visitor& v) override {
    if (v_.is_null()) {
      v.visit_none();
    } else {
      v.visit_some(*this);
    }
  }
  void seq(Visitor& v) override {
    if (!v_.is_array()) wrong(v);
    visit_array(v_.as_array(), v, trace_);
  }
  void map(Visitor& v) override {
    if (!v_.is_object()) wrong(v);
    visit_object(v_.as_object(), v, trace_);
  }
  void structure(Visitor& v) override {
    if (v_.is_array()) {
      visit_array(v_.as_array(), v, trace_);
    } else if (v_.is_object()) {
      visit_object(v_.as_object(), v, trace_);
    } else {
      wrong(v);
    }
  }
  void enumeration(Visitor& v) override {
    if (v_.is_object()) {
      const Map& m = v_.as_object();
      if (m.size() != 1) refuse_invalid_value(Unexpected::of(Unexpected::Kind::kMap), "map with a single key");
      ValueEnumAccess access(m.members()[0].key, &m.members()[0].value, trace_);
      v.visit_enum(access);
    } else if (v_.is_string()) {
      ValueEnumAccess access(v_.as_string(), nullptr, trace_);
      v.visit_enum(access);
    } else {
      refuse_invalid_type(unexpected_of(v_), "string or map");
    }
  }
  void identifier(Visitor& v) override { string(v); }
  void ignored() override {}

  void buffer(Buffered& out) override { ValueNode(v_).lend(out, Buffered::Omit::kNothing, {}); }
  void buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) override;

 private:
  [[noreturn]] void wrong(const Visitor& v) const { refuse_invalid_type(unexpected_of(v_), v.expecting()); }
  void visit_number(Visitor& v) const {
    const Number& n = v_.as_number();
    if (n.is_u64()) {
      v.visit_u64(n.u64());
    } else if (n.is_i64()) {
      v.visit_i64(n.i64());
    } else {
      v.visit_f64(n.f64());
    }
  }
  const Value& v_;
  Trace* trace_;
};

bool ValueSeqAccess::next_element(ReadFn read) {
  if (next_ == a_.size()) return false;
  const std::size_t index = next_++;
  ValueDeserializer d(a_[index], trace_);
  traced(trace_, [&] { read(d); }, [index] { return Trace::Step{"[" + std::to_string(index) + "]", true}; });
  return true;
}

void ValueMapAccess::next_value(ReadFn read) {
  const Member& member = m_.members()[current_];
  ValueDeserializer d(member.value, trace_);
  traced(trace_, [&] { read(d); }, [&member] { return Trace::Step{member.key, false}; });
}

// The tag is read, and the rest lent, as the node source over the same
// Value does: the path of a refusal there ends at the tagged value.
void ValueDeserializer::buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) {
  internal::NodeDeserializer<ValueNode, internal::NodeRules::kValue>(ValueNode(v_))
      .buffer_tagged(rest, tag, expecting, read_tag);
}

void ValueEnumAccess::unit_variant() {
  if (payload_ == nullptr) return;
  internal::UnitVisitor u;
  ValueDeserializer d(*payload_, trace_);
  in_payload([&] { d.unit(u); });
}

void ValueEnumAccess::newtype_variant(ReadFn read) {
  if (payload_ == nullptr) internal::refuse_unit_variant("newtype variant");
  ValueDeserializer d(*payload_, trace_);
  in_payload([&] { read(d); });
}


}  // namespace

namespace internal {

std::optional<Error> read_value(const Value& value, ReadFn read) {
  ValueDeserializer d(value, nullptr);
  return refusal_of([&] { read(d); });
}

std::optional<PlacedRefusal> read_value_placed(const Value& value, ReadFn read) {
  Trace trace;
  ValueDeserializer d(value, &trace);
  std::optional<Error> error = refusal_of([&] { read(d); });
  if (!error) return std::nullopt;
  std::string path = trace.path(*error);
  return PlacedRefusal{std::move(*error), std::move(path)};
}

void read_value_view(const Buffered& b, ReadFn read) {
  NodeDeserializer<ValueNode, NodeRules::kBuffered> d(ValueNode(*b.value), b.omit, b.omitted_key);
  read(d);
}

}  // namespace internal
}  // namespace vantorel::base::json
