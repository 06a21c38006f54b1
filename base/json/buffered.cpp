// The buffered source: a value collected whole before it is mapped, with an
// object's members in text order and repeated keys kept. Its refusals carry
// no position, and a few rules differ from the other sources: an empty
// object counts as null where a unit is expected, a variant name may be given
// by its index, and a sequence longer than the record reads is refused with
// "invalid length N, expected M elements in sequence".
//
// This file holds the owned tree (buffered.hpp) and the collection that
// every source gets by default; the span source in text_deserializer.cpp
// follows the same rules over a view of the text.
#include "base/json/buffered.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json/internal.hpp"

namespace vantorel::base::json {

// Defined here, where Buffered is complete: deserializer.hpp only declares the class, and the
// delete has to run the destructors of its strings and vectors.
void BufferedDeleter::operator()(Buffered* b) const { delete b; }

namespace {

// Names what a tree node holds for a refusal. The text of a string is borrowed from the node, so
// the node must outlive the result.
Unexpected unexpected_of(const Buffered& c) {
  switch (c.kind) {
    case Buffered::Kind::kUnit: return Unexpected::of(Unexpected::Kind::kUnit);
    case Buffered::Kind::kBool: return Unexpected::boolean(c.b);
    case Buffered::Kind::kU64: return Unexpected::unsigned_integer(c.u);
    case Buffered::Kind::kI64: return Unexpected::signed_integer(c.i);
    case Buffered::Kind::kF64: return Unexpected::floating(c.f);
    case Buffered::Kind::kStr: return Unexpected::string(c.s);
    case Buffered::Kind::kSeq: return Unexpected::of(Unexpected::Kind::kSeq);
    case Buffered::Kind::kMap: return Unexpected::of(Unexpected::Kind::kMap);
  }
  return Unexpected::of(Unexpected::Kind::kUnit);
}

// Copies whatever a source reports into one tree node. Containers recurse: each child is appended
// first, and a fresh Collector on the same source fills it in place. For [1,[2]] the root gets a
// kU64 or kI64 node, as the source reports the 1, and then a kSeq node with one child.
class Collector final : public Visitor {
 public:
  explicit Collector(Buffered& out) : out_(out) {}
  std::string expecting() const override { return "any value"; }
  void visit_bool(bool v) override { out_.kind = Buffered::Kind::kBool; out_.b = v; }
  void visit_u64(std::uint64_t v) override { out_.kind = Buffered::Kind::kU64; out_.u = v; }
  void visit_i64(std::int64_t v) override { out_.kind = Buffered::Kind::kI64; out_.i = v; }
  void visit_f64(double v) override { out_.kind = Buffered::Kind::kF64; out_.f = v; }
  void visit_str(std::string_view v) override { out_.kind = Buffered::Kind::kStr; out_.s = v; }
  void visit_unit() override { out_.kind = Buffered::Kind::kUnit; }
  void visit_none() override { out_.kind = Buffered::Kind::kUnit; }
  // An option that is present leaves no trace in the tree; its content is collected into the same
  // node.
  void visit_some(Deserializer& d) override { d.any(*this); }
  void visit_seq(SeqAccess& s) override {
    out_.kind = Buffered::Kind::kSeq;
    while (s.next_element([&](Deserializer& d) {
      // The slot is added inside the callback, so the end of the sequence leaves no empty element
      // behind. The reference to back() stays valid while the child is filled, since that only
      // grows the child's own vectors.
      out_.seq.emplace_back();
      Collector c(out_.seq.back());
      d.any(c);
    })) {
    }
  }
  void visit_map(MapAccess& m) override {
    out_.kind = Buffered::Kind::kMap;
    // Each key is appended without a lookup, so {"a":1,"a":2} becomes two pairs in that order. The
    // value starts as a unit, and next_value fills the pair just added.
    while (m.next_key([&](std::string_view k) { out_.map.emplace_back(std::string(k), Buffered{}); })) {
      m.next_value([&](Deserializer& d) {
        Collector c(out_.map.back().second);
        d.any(c);
      });
    }
  }

 private:
  Buffered& out_;
};

using internal::refuse_unread;

// Walks the elements of a tree node by index. The nodes are only read, so another access over the
// same vector starts again at the first element.
class BufferedSeqAccess final : public SeqAccess {
 public:
  explicit BufferedSeqAccess(const std::vector<Buffered>& items) : items_(items) {}
  bool next_element(ReadFn read) override;
  void end() const { refuse_unread(items_.size(), next_, "sequence"); }

 private:
  const std::vector<Buffered>& items_;
  std::size_t next_ = 0;
};

// Walks the members of a tree node. next_key() moves on and remembers the member in current_, so
// next_value() may be called only after a next_key() that returned true. A member counts as read
// once its key is handed out, even if its value is not asked for.
class BufferedMapAccess final : public MapAccess {
 public:
  explicit BufferedMapAccess(const std::vector<std::pair<std::string, Buffered>>& items) : items_(items) {}
  bool next_key(KeyFn key) override {
    if (next_ == items_.size()) return false;
    current_ = next_++;
    key(items_[current_].first);
    return true;
  }
  void next_value(ReadFn read) override;
  void end() const { refuse_unread(items_.size(), next_, "map"); }

 private:
  const std::vector<std::pair<std::string, Buffered>>& items_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
};

void visit_seq_of(const std::vector<Buffered>& items, Visitor& v) {
  BufferedSeqAccess access(items);
  v.visit_seq(access);
  // Checked only after the visitor returns: one that stops early is refused for the elements it
  // left, while a refusal it throws itself passes through unchanged.
  access.end();
}

void visit_map_of(const std::vector<std::pair<std::string, Buffered>>& items, Visitor& v) {
  BufferedMapAccess access(items);
  v.visit_map(access);
  access.end();
}

// Presents an enum to its visitor as a variant name and a payload. A null payload_ means that the
// enum was given as a bare string; name and payload both point into the tree, which must outlive
// this object.
class BufferedEnumAccess final : public EnumAccess {
 public:
  BufferedEnumAccess(std::string_view name, const Buffered* payload) : name_(name), payload_(payload) {}
  void variant(ReadFn read_identifier) override {
    internal::StrDeserializer d(name_);
    read_identifier(d);
  }
  void unit_variant() override;
  void newtype_variant(ReadFn read) override;
  void tuple_variant(Visitor& v) override {
    // The null case has to be refused first, because the next line reads through payload_.
    if (payload_ == nullptr) internal::refuse_unit_variant("tuple variant");
    if (payload_->kind != Buffered::Kind::kSeq) refuse_invalid_type(unexpected_of(*payload_), "tuple variant");
    visit_seq_of(payload_->seq, v);
  }
  // The fields may come as an object or, in order, as an array; both are checked for unread items.
  void struct_variant(Visitor& v) override {
    if (payload_ == nullptr) internal::refuse_unit_variant("struct variant");
    if (payload_->kind == Buffered::Kind::kMap) {
      visit_map_of(payload_->map, v);
    } else if (payload_->kind == Buffered::Kind::kSeq) {
      visit_seq_of(payload_->seq, v);
    } else {
      refuse_invalid_type(unexpected_of(*payload_), "struct variant");
    }
  }

 private:
  std::string_view name_;
  const Buffered* payload_;
};

// Reads one tree node in the form a mapping asks for. It keeps no read position, so the same node
// can be read repeatedly and handed on, as option() does with itself.
class BufferedDeserializer final : public Deserializer {
 public:
  explicit BufferedDeserializer(const Buffered& c) : c_(c) {}

  void any(Visitor& v) override {
    switch (c_.kind) {
      case Buffered::Kind::kUnit: v.visit_unit(); return;
      case Buffered::Kind::kBool: v.visit_bool(c_.b); return;
      case Buffered::Kind::kU64: v.visit_u64(c_.u); return;
      case Buffered::Kind::kI64: v.visit_i64(c_.i); return;
      case Buffered::Kind::kF64: v.visit_f64(c_.f); return;
      case Buffered::Kind::kStr: v.visit_str(c_.s); return;
      case Buffered::Kind::kSeq: visit_seq_of(c_.seq, v); return;
      case Buffered::Kind::kMap: visit_map_of(c_.map, v); return;
    }
  }
  void boolean(Visitor& v) override {
    if (c_.kind != Buffered::Kind::kBool) wrong(v);
    v.visit_bool(c_.b);
  }
  // Hands over the number in the kind it was collected in; no conversion between integers and
  // floats happens here.
  void number(Visitor& v) override {
    switch (c_.kind) {
      case Buffered::Kind::kU64: v.visit_u64(c_.u); return;
      case Buffered::Kind::kI64: v.visit_i64(c_.i); return;
      case Buffered::Kind::kF64: v.visit_f64(c_.f); return;
      default: wrong(v);
    }
  }
  void string(Visitor& v) override {
    if (c_.kind != Buffered::Kind::kStr) wrong(v);
    v.visit_str(c_.s);
  }
  void unit(Visitor& v) override {
    if (c_.kind == Buffered::Kind::kUnit || (c_.kind == Buffered::Kind::kMap && c_.map.empty())) {
      v.visit_unit();
      return;
    }
    wrong(v);
  }
  // Only a collected null is none. An empty object, which unit() would take, goes to visit_some()
  // here.
  void option(Visitor& v) override {
    if (c_.kind == Buffered::Kind::kUnit) {
      v.visit_none();
    } else {
      v.visit_some(*this);
    }
  }
  void seq(Visitor& v) override {
    if (c_.kind != Buffered::Kind::kSeq) wrong(v);
    visit_seq_of(c_.seq, v);
  }
  void map(Visitor& v) override {
    if (c_.kind != Buffered::Kind::kMap) wrong(v);
    visit_map_of(c_.map, v);
  }
  void structure(Visitor& v) override {
    if (c_.kind == Buffered::Kind::kSeq) {
      visit_seq_of(c_.seq, v);
    } else if (c_.kind == Buffered::Kind::kMap) {
      visit_map_of(c_.map, v);
    } else {
      wrong(v);
    }
  }
  // {"a":5} is variant a with payload 5, and the string "a" is variant a without payload. An
  // object with no member or several is refused as an invalid value, any other kind as an invalid
  // type.
  void enumeration(Visitor& v) override {
    if (c_.kind == Buffered::Kind::kMap) {
      if (c_.map.size() != 1) refuse_invalid_value(Unexpected::of(Unexpected::Kind::kMap), "map with a single key");
      BufferedEnumAccess access(c_.map[0].first, &c_.map[0].second);
      v.visit_enum(access);
    } else if (c_.kind == Buffered::Kind::kStr) {
      BufferedEnumAccess access(c_.s, nullptr);
      v.visit_enum(access);
    } else {
      refuse_invalid_type(unexpected_of(c_), "string or map");
    }
  }
  // Only kU64 is taken as an index; a kI64 is refused whatever its value.
  void identifier(Visitor& v) override {
    if (c_.kind == Buffered::Kind::kStr) {
      v.visit_str(c_.s);
    } else if (c_.kind == Buffered::Kind::kU64) {
      v.visit_u64(c_.u);
    } else {
      wrong(v);
    }
  }
  // Nothing needs skipping in a tree: the access that handed out this node has already moved past
  // it.
  void ignored() override {}

 private:
  // Does not return, which lets the callers above go on to the matching field without an else. The
  // expected text is built only here, when a refusal needs it.
  [[noreturn]] void wrong(const Visitor& v) const { refuse_invalid_type(unexpected_of(c_), v.expecting()); }
  const Buffered& c_;
};

// Defined after BufferedDeserializer because it creates one, while that class in turn uses the
// access classes. The index moves before the read, so an element counts as read whatever `read`
// does with it.
bool BufferedSeqAccess::next_element(ReadFn read) {
  if (next_ == items_.size()) return false;
  BufferedDeserializer d(items_[next_++]);
  read(d);
  return true;
}

void BufferedMapAccess::next_value(ReadFn read) {
  BufferedDeserializer d(items_[current_].second);
  read(d);
}

// A unit variant may still carry a payload if unit() accepts it: {"a":null} and {"a":{}} pass,
// {"a":5} is refused.
void BufferedEnumAccess::unit_variant() {
  if (payload_ == nullptr) return;
  internal::UnitVisitor u;
  BufferedDeserializer(*payload_).unit(u);
}

void BufferedEnumAccess::newtype_variant(ReadFn read) {
  if (payload_ == nullptr) internal::refuse_unit_variant("newtype variant");
  BufferedDeserializer d(*payload_);
  read(d);
}

// A string read as an enum: a variant without payload.
class StrEnumAccess final : public internal::UnitVariantAccess {
 public:
  explicit StrEnumAccess(std::string_view s) : s_(s) {}
  void variant(ReadFn read_identifier) override {
    internal::StrDeserializer d(s_);
    read_identifier(d);
  }

 private:
  std::string_view s_;
};

// Splits an internally tagged value while it is being read: the tag goes to read_tag_ and
// everything else into rest_. With tag "t", {"t":"x","a":1} leaves {"a":1}, and ["x",1,2] leaves
// [1,2]. The callables are held by reference and must live as long as the collector.
class TaggedCollector final : public Visitor {
 public:
  TaggedCollector(std::string_view tag, TextFn expecting, ReadFn read_tag, Buffered& rest)
      : tag_(tag), expecting_(expecting), read_tag_(read_tag), rest_(rest) {}
  std::string expecting() const override { return expecting_(); }
  void visit_map(MapAccess& m) override {
    rest_.kind = Buffered::Kind::kMap;
    bool seen = false;
    bool is_tag = false;
    while (m.next_key([&](std::string_view k) {
      // Set by the key callback and used in the loop body to route the value; the tag's key is not
      // added to the tree, so there is no slot to fill for it.
      is_tag = k == tag_;
      if (!is_tag) rest_.map.emplace_back(std::string(k), Buffered{});
    })) {
      if (is_tag) {
        // A second tag is refused before its value is read, unlike other repeated keys, which are
        // kept.
        if (seen) refuse_duplicate_field(tag_);
        seen = true;
        m.next_value(read_tag_);
      } else {
        m.next_value([&](Deserializer& d) {
          Collector c(rest_.map.back().second);
          d.any(c);
        });
      }
    }
    // Known only once the object has ended, since the tag may follow any number of other members.
    if (!seen) refuse_missing_field(tag_);
  }
  void visit_seq(SeqAccess& s) override {
    if (!s.next_element(read_tag_)) refuse_missing_field(tag_);
    // The Collector continues on the same access, after the element already taken as the tag, and
    // sets the kind of rest_ itself.
    Collector c(rest_);
    c.visit_seq(s);
  }

 private:
  std::string_view tag_;
  TextFn expecting_;
  ReadFn read_tag_;
  Buffered& rest_;
};

}  // namespace

void Deserializer::buffer(Buffered& out) {
  Collector c(out);
  any(c);
}

void Deserializer::buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) {
  TaggedCollector collector(tag, expecting, read_tag, rest);
  any(collector);
}

BufferedPtr buffer_value(Deserializer& d) {
  // Owned before the collection starts, so a refusal thrown halfway frees the partial tree.
  BufferedPtr out(new Buffered());
  d.buffer(*out);
  return out;
}

// Picks the reader for what the Buffered is. The views are tested before the tree because `kind`
// does not tell them apart: it is kUnit by default, and a view taken for a tree could read as
// null.
void read_buffered(const Buffered& b, ReadFn read) {
  if (b.is_span) {
    if (b.ordered) {
      internal::read_ordered_span(b, read);
    } else {
      internal::read_span(b, read);
    }
    return;
  }
  if (b.value != nullptr) {
    internal::read_value_view(b, read);
    return;
  }
  BufferedDeserializer d(b);
  read(d);
}

namespace internal {

// Gives the full size as the length and the count read as the expectation: one element read out of
// three is refused with length 3 and "1 element in sequence". Equal counts pass, including none of
// none.
void refuse_unread(std::size_t size, std::size_t read, const char* container) {
  if (read == size) return;
  refuse_invalid_length(size, std::to_string(read) + (read == 1 ? " element in " : " elements in ") + container);
}

void StrDeserializer::enumeration(Visitor& v) {
  StrEnumAccess access(s_);
  v.visit_enum(access);
}

// The tag is read during the collection, before read_rest runs, so read_rest can choose its form
// by it. The rest is destroyed on return; read_rest must not keep references into it.
void read_internally_tagged(Deserializer& d, std::string_view tag, TextFn expecting, ReadFn read_tag,
                            ReadFn read_rest) {
  Buffered rest;
  d.buffer_tagged(rest, tag, expecting, read_tag);
  read_buffered(rest, read_rest);
}

// Tries one form and reports whether it fitted, dropping the refusal's text. The buffer is
// unchanged, so a caller can try the next form on it, but anything `read` wrote before refusing
// stays written.
bool try_read_buffered(const Buffered& b, ReadFn read) {
  return !refusal_of([&] { read_buffered(b, read); });
}

}  // namespace internal
}  // namespace vantorel::base::json
