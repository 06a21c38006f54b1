// The Value source: an object's members arrive in key order, each key once;
// refusals carry no position.
#include <optional>

#include "base/json/internal.hpp"
#include "base/json/value.hpp"

namespace vantorel::base::json {
namespace {

Unexpected unexpected_of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull: return Unexpected::of(Unexpected::Kind::kUnit);
    case Value::Kind::kBool: return Unexpected::boolean(v.as_bool());
    case Value::Kind::kNumber: {
      const Number& n = v.as_number();
      if (n.is_u64()) return Unexpected::unsigned_integer(n.u64());
      if (n.is_i64()) return Unexpected::signed_integer(n.i64());
      return Unexpected::floating(n.f64());
    }
    case Value::Kind::kString: return Unexpected::string(v.as_string());
    case Value::Kind::kArray: return Unexpected::of(Unexpected::Kind::kSeq);
    case Value::Kind::kObject: return Unexpected::of(Unexpected::Kind::kMap);
  }
  return Unexpected::of(Unexpected::Kind::kUnit);
}

class ValueDeserializer;

class ValueSeqAccess final : public SeqAccess {
 public:
  explicit ValueSeqAccess(const Value::Array& a) : a_(a) {}
  bool next_element(ReadFn read) override;
  std::size_t remaining() const { return a_.size() - next_; }

 private:
  const Value::Array& a_;
  std::size_t next_ = 0;
};

class ValueMapAccess final : public MapAccess {
 public:
  explicit ValueMapAccess(const Map& m) : m_(m) {}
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
  std::size_t next_ = 0;
  std::size_t current_ = 0;
};

void visit_array(const Value::Array& a, Visitor& v) {
  ValueSeqAccess access(a);
  v.visit_seq(access);
  if (access.remaining() != 0) refuse_invalid_length(a.size(), "fewer elements in array");
}

void visit_object(const Map& m, Visitor& v) {
  ValueMapAccess access(m);
  v.visit_map(access);
  if (access.remaining() != 0) refuse_invalid_length(m.size(), "fewer elements in map");
}

class ValueEnumAccess final : public EnumAccess {
 public:
  ValueEnumAccess(std::string_view name, const Value* payload) : name_(name), payload_(payload) {}
  void variant(ReadFn read_identifier) override {
    internal::StrDeserializer d(name_);
    read_identifier(d);
  }
  void unit_variant() override;
  void newtype_variant(ReadFn read) override;
  void tuple_variant(Visitor& v) override {
    if (payload_ == nullptr) internal::refuse_unit_variant("tuple variant");
    if (!payload_->is_array()) refuse_invalid_type(unexpected_of(*payload_), "tuple variant");
    if (payload_->as_array().empty()) {
      v.visit_unit();
      return;
    }
    visit_array(payload_->as_array(), v);
  }
  void struct_variant(Visitor& v) override {
    if (payload_ == nullptr) internal::refuse_unit_variant("struct variant");
    if (!payload_->is_object()) refuse_invalid_type(unexpected_of(*payload_), "struct variant");
    visit_object(payload_->as_object(), v);
  }

 private:
  std::string_view name_;
  const Value* payload_;
};

class ValueDeserializer final : public Deserializer {
 public:
  explicit ValueDeserializer(const Value& v) : v_(v) {}

  void any(Visitor& v) override {
    switch (v_.kind()) {
      case Value::Kind::kNull: v.visit_unit(); return;
      case Value::Kind::kBool: v.visit_bool(v_.as_bool()); return;
      case Value::Kind::kNumber: visit_number(v); return;
      case Value::Kind::kString: v.visit_str(v_.as_string()); return;
      case Value::Kind::kArray: visit_array(v_.as_array(), v); return;
      case Value::Kind::kObject: visit_object(v_.as_object(), v); return;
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
    visit_array(v_.as_array(), v);
  }
  void map(Visitor& v) override {
    if (!v_.is_object()) wrong(v);
    visit_object(v_.as_object(), v);
  }
  void structure(Visitor& v) override {
    if (v_.is_array()) {
      visit_array(v_.as_array(), v);
    } else if (v_.is_object()) {
      visit_object(v_.as_object(), v);
    } else {
      wrong(v);
    }
  }
  void enumeration(Visitor& v) override {
    if (v_.is_object()) {
      const Map& m = v_.as_object();
      if (m.size() != 1) refuse_invalid_value(Unexpected::of(Unexpected::Kind::kMap), "map with a single key");
      ValueEnumAccess access(m.members()[0].key, &m.members()[0].value);
      v.visit_enum(access);
    } else if (v_.is_string()) {
      ValueEnumAccess access(v_.as_string(), nullptr);
      v.visit_enum(access);
    } else {
      refuse_invalid_type(unexpected_of(v_), "string or map");
    }
  }
  void identifier(Visitor& v) override { string(v); }
  void ignored() override {}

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
};

bool ValueSeqAccess::next_element(ReadFn read) {
  if (next_ == a_.size()) return false;
  ValueDeserializer d(a_[next_++]);
  read(d);
  return true;
}

void ValueMapAccess::next_value(ReadFn read) {
  ValueDeserializer d(m_.members()[current_].value);
  read(d);
}

void ValueEnumAccess::unit_variant() {
  if (payload_ == nullptr) return;
  internal::UnitVisitor u;
  ValueDeserializer(*payload_).unit(u);
}

void ValueEnumAccess::newtype_variant(ReadFn read) {
  if (payload_ == nullptr) internal::refuse_unit_variant("newtype variant");
  ValueDeserializer d(*payload_);
  read(d);
}

}  // namespace

namespace internal {

std::optional<Error> read_value(const Value& value, ReadFn read) {
  ValueDeserializer d(value);
  return refusal_of([&] { read(d); });
}

}  // namespace internal
}  // namespace vantorel::base::json
