#pragma once
// The node sources: the Value source's rules over any tree of nodes whose
// objects hold each key once, in key order. For base/json only.
//
// A node is a Value (value_deserializer.cpp) or a value of a checked text
// read where it stands (text_deserializer.cpp), so that a text can be
// mapped as its Value would be without building the Value. Two rule sets:
//   * kValue: the Value source's (json.hpp: from_value);
//   * kBuffered: the buffered tree's (buffered.cpp), for the views a node
//     source lends when asked to buffer: the tree collected from a node
//     source is the node itself, so a view of it reads as that tree would,
//     without the copy.
// An omission (buffered.hpp) applies to the value of the first
// deserializer only: an object less the member of one key, or an array
// less its first element.
//
// A Node offers, for the kind it holds: kind(), boolean(), number(),
// string() (valid while the node lives), size() (elements or members),
// element(i), key(i), member(i), find(key) (the member's index, or size()),
// and lend(out, omit, omitted_key), which makes `out` a view of it.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json/buffered.hpp"
#include "base/json/internal.hpp"
#include "base/json/value.hpp"

namespace vantorel::base::json::internal {

enum class NodeRules { kValue, kBuffered };

// What refusals show for a node.
template <class Node>
Unexpected unexpected_of_node(Node& n) {
  switch (n.kind()) {
    case Value::Kind::kNull: return Unexpected::of(Unexpected::Kind::kUnit);
    case Value::Kind::kBool: return Unexpected::boolean(n.boolean());
    case Value::Kind::kNumber: {
      const Number x = n.number();
      if (x.is_u64()) return Unexpected::unsigned_integer(x.u64());
      if (x.is_i64()) return Unexpected::signed_integer(x.i64());
      return Unexpected::floating(x.f64());
    }
    case Value::Kind::kString: return Unexpected::string(n.string());
    case Value::Kind::kArray: return Unexpected::of(Unexpected::Kind::kSeq);
    case Value::Kind::kObject: return Unexpected::of(Unexpected::Kind::kMap);
  }
  return Unexpected::of(Unexpected::Kind::kUnit);
}

template <class Node, NodeRules R>
class NodeDeserializer;

// The elements of an array from `first` on.
template <class Node, NodeRules R>
class NodeSeqAccess final : public SeqAccess {
 public:
  NodeSeqAccess(Node& array, std::size_t first) : a_(array), first_(first), next_(first) {}
  bool next_element(ReadFn read) override {
    if (next_ >= a_.size()) return false;
    NodeDeserializer<Node, R> d(a_.element(next_++));
    read(d);
    return true;
  }
  std::optional<std::size_t> elements_left() override { return a_.size() - std::min(next_, a_.size()); }
  void end() {
    const std::size_t size = a_.size() - first_;
    if constexpr (R == NodeRules::kValue) {
      if (next_ < a_.size()) refuse_invalid_length(size, "fewer elements in array");
    } else {
      refuse_unread(size, next_ - first_, "sequence");
    }
  }

 private:
  Node& a_;
  std::size_t first_;
  std::size_t next_;
};

// The members of an object but the one at `omitted` (size() for none).
template <class Node, NodeRules R>
class NodeMapAccess final : public MapAccess {
 public:
  NodeMapAccess(Node& object, std::size_t omitted) : m_(object), omitted_(omitted) {}
  bool next_key(KeyFn key) override {
    if (next_ == omitted_) ++next_;
    if (next_ >= m_.size()) return false;
    current_ = next_++;
    ++handed_;
    key(m_.key(current_));
    return true;
  }
  void next_value(ReadFn read) override {
    NodeDeserializer<Node, R> d(m_.member(current_));
    read(d);
  }
  void end() {
    const std::size_t size = m_.size() - (omitted_ < m_.size() ? 1 : 0);
    if constexpr (R == NodeRules::kValue) {
      if (handed_ < size) refuse_invalid_length(size, "fewer elements in map");
    } else {
      refuse_unread(size, handed_, "map");
    }
  }

 private:
  Node& m_;
  std::size_t omitted_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
  std::size_t handed_ = 0;
};

template <class Node, NodeRules R>
void visit_node_seq(Node& array, std::size_t first, Visitor& v) {
  NodeSeqAccess<Node, R> access(array, first);
  v.visit_seq(access);
  access.end();
}

template <class Node, NodeRules R>
void visit_node_map(Node& object, std::size_t omitted, Visitor& v) {
  NodeMapAccess<Node, R> access(object, omitted);
  v.visit_map(access);
  access.end();
}

// An externally tagged value: its name and the payload node (none for a
// name given alone).
template <class Node, NodeRules R>
class NodeEnumAccess final : public EnumAccess {
 public:
  NodeEnumAccess(std::string_view name, Node* payload) : name_(name), payload_(payload) {}
  void variant(ReadFn read_identifier) override {
    StrDeserializer d(name_);
    read_identifier(d);
  }
  void unit_variant() override {
    if (payload_ == nullptr) return;
    UnitVisitor u;
    NodeDeserializer<Node, R>(std::move(*payload_)).unit(u);
  }
  void newtype_variant(ReadFn read) override {
    if (payload_ == nullptr) refuse_unit_variant("newtype variant");
    NodeDeserializer<Node, R> d(std::move(*payload_));
    read(d);
  }
  void tuple_variant(Visitor& v) override {
    if (payload_ == nullptr) refuse_unit_variant("tuple variant");
    if (payload_->kind() != Value::Kind::kArray) refuse_invalid_type(unexpected_of_node(*payload_), "tuple variant");
    if (R == NodeRules::kValue && payload_->size() == 0) {
      v.visit_unit();
      return;
    }
    visit_node_seq<Node, R>(*payload_, 0, v);
  }
  void struct_variant(Visitor& v) override {
    if (payload_ == nullptr) refuse_unit_variant("struct variant");
    if (payload_->kind() == Value::Kind::kObject) {
      visit_node_map<Node, R>(*payload_, payload_->size(), v);
    } else if (R == NodeRules::kBuffered && payload_->kind() == Value::Kind::kArray) {
      visit_node_seq<Node, R>(*payload_, 0, v);
    } else {
      refuse_invalid_type(unexpected_of_node(*payload_), "struct variant");
    }
  }

 private:
  std::string_view name_;
  Node* payload_;
};

template <class Node, NodeRules R>
class NodeDeserializer final : public Deserializer {
 public:
  explicit NodeDeserializer(Node node, Buffered::Omit omit = Buffered::Omit::kNothing,
                            std::string_view omitted_key = {})
      : n_(std::move(node)), omit_(omit), omitted_key_(omitted_key) {}

  void any(Visitor& v) override {
    switch (n_.kind()) {
      case Value::Kind::kNull: v.visit_unit(); return;
      case Value::Kind::kBool: v.visit_bool(n_.boolean()); return;
      case Value::Kind::kNumber: visit_number(v); return;
      case Value::Kind::kString: v.visit_str(n_.string()); return;
      case Value::Kind::kArray: visit_node_seq<Node, R>(n_, first_element(), v); return;
      case Value::Kind::kObject: visit_node_map<Node, R>(n_, omitted_member(), v); return;
    }
  }
  void boolean(Visitor& v) override {
    if (n_.kind() != Value::Kind::kBool) wrong(v);
    v.visit_bool(n_.boolean());
  }
  void number(Visitor& v) override {
    if (n_.kind() != Value::Kind::kNumber) wrong(v);
    visit_number(v);
  }
  void string(Visitor& v) override {
    if (n_.kind() != Value::Kind::kString) wrong(v);
    v.visit_str(n_.string());
  }
  void unit(Visitor& v) override {
    // Under the buffered rules an empty object counts as null.
    const bool empty_object = R == NodeRules::kBuffered && n_.kind() == Value::Kind::kObject && member_count() == 0;
    if (n_.kind() != Value::Kind::kNull && !empty_object) wrong(v);
    v.visit_unit();
  }
  void option(Visitor& v) override {
    if (n_.kind() == Value::Kind::kNull) {
      v.visit_none();
    } else {
      v.visit_some(*this);
    }
  }
  void seq(Visitor& v) override {
    if (n_.kind() != Value::Kind::kArray) wrong(v);
    visit_node_seq<Node, R>(n_, first_element(), v);
  }
  void map(Visitor& v) override {
    if (n_.kind() != Value::Kind::kObject) wrong(v);
    visit_node_map<Node, R>(n_, omitted_member(), v);
  }
  void structure(Visitor& v) override {
    if (n_.kind() == Value::Kind::kArray) {
      visit_node_seq<Node, R>(n_, first_element(), v);
    } else if (n_.kind() == Value::Kind::kObject) {
      visit_node_map<Node, R>(n_, omitted_member(), v);
    } else {
      wrong(v);
    }
  }
  void enumeration(Visitor& v) override {
    if (n_.kind() == Value::Kind::kObject) {
      if (member_count() != 1) refuse_invalid_value(Unexpected::of(Unexpected::Kind::kMap), "map with a single key");
      const std::size_t only = omitted_member() == 0 ? 1 : 0;
      const std::string_view name = n_.key(only);
      Node payload = n_.member(only);
      NodeEnumAccess<Node, R> access(name, &payload);
      v.visit_enum(access);
    } else if (n_.kind() == Value::Kind::kString) {
      NodeEnumAccess<Node, R> access(n_.string(), nullptr);
      v.visit_enum(access);
    } else {
      refuse_invalid_type(unexpected_of_node(n_), "string or map");
    }
  }
  void identifier(Visitor& v) override {
    // Under the buffered rules a variant may be named by its index.
    if (R == NodeRules::kBuffered && n_.kind() == Value::Kind::kNumber && n_.number().is_u64()) {
      v.visit_u64(n_.number().u64());
      return;
    }
    string(v);
  }
  void ignored() override {}

  void buffer(Buffered& out) override { n_.lend(out, omit_, omitted_key_); }
  // The collection of a tagged value (buffered.cpp), as a view: the tag's
  // value is read under these rules, the rest lent. An object holds each
  // key once, so the tag cannot be given twice.
  void buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) override {
    if (omit_ != Buffered::Omit::kNothing) {
      Deserializer::buffer_tagged(rest, tag, expecting, read_tag);
      return;
    }
    if (n_.kind() == Value::Kind::kObject) {
      const std::size_t at = n_.find(tag);
      if (at == n_.size()) refuse_missing_field(tag);
      NodeDeserializer d(n_.member(at));
      read_tag(d);
      n_.lend(rest, Buffered::Omit::kKey, tag);
    } else if (n_.kind() == Value::Kind::kArray) {
      if (n_.size() == 0) refuse_missing_field(tag);
      NodeDeserializer d(n_.element(0));
      read_tag(d);
      n_.lend(rest, Buffered::Omit::kFirst, {});
    } else {
      refuse_invalid_type(unexpected_of_node(n_), expecting());
    }
  }

 private:
  [[noreturn]] void wrong(const Visitor& v) { refuse_invalid_type(unexpected_of_node(n_), v.expecting()); }
  void visit_number(Visitor& v) {
    const Number x = n_.number();
    if (x.is_u64()) {
      v.visit_u64(x.u64());
    } else if (x.is_i64()) {
      v.visit_i64(x.i64());
    } else {
      v.visit_f64(x.f64());
    }
  }
  std::size_t first_element() { return omit_ == Buffered::Omit::kFirst && n_.size() != 0 ? 1 : 0; }
  std::size_t omitted_member() { return omit_ == Buffered::Omit::kKey ? n_.find(omitted_key_) : n_.size(); }
  std::size_t member_count() { return n_.size() - (omitted_member() < n_.size() ? 1 : 0); }

  Node n_;
  Buffered::Omit omit_;
  std::string_view omitted_key_;
};

}  // namespace vantorel::base::json::internal
