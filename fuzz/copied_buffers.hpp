/*
 * Passes a read through unchanged while putting a wrapper around each object that can lead deeper
 * into the value. Visitors are wrapped on their way in to the real source, and sources and
 * accesses on their way out to the caller's visitor, so the two directions alternate down to the
 * scalars. from_text_copying starts the chain at the root. The wrappers hold plain references and
 * live on the stack of the call that made them, so none may be kept after that call returns.
 */
#pragma once
// A source wrapper under which the JSON layer's buffered forms (internally
// tagged and untagged enums, an adjacent payload before its tag) collect
// copied trees, as for any source without bytes of its own to lend. Every
// deserializer, visitor and access handed out is wrapped in turn, so no
// view is made anywhere below; the refusals and their positions are still
// the wrapped source's. A fuzz loop reads each input both ways: the text
// source's views must read exactly as the copies do.
#include <string>
#include <string_view>

#include "base/json/json.hpp"

namespace vantorel::fuzz {

class CopyingSource;

// Scalars go straight to the inner visitor because they lead no deeper. The four events that carry
// a source or an access are defined below the other wrappers, whose complete types their bodies
// need.
class CopyingVisitor final : public base::json::Visitor {
 public:
  explicit CopyingVisitor(Visitor& inner) : inner_(inner) {}
  std::string expecting() const override { return inner_.expecting(); }
  void visit_bool(bool v) override { inner_.visit_bool(v); }
  void visit_u64(std::uint64_t v) override { inner_.visit_u64(v); }
  void visit_i64(std::int64_t v) override { inner_.visit_i64(v); }
  void visit_f64(double v) override { inner_.visit_f64(v); }
  void visit_str(std::string_view v) override { inner_.visit_str(v); }
  void visit_unit() override { inner_.visit_unit(); }
  void visit_none() override { inner_.visit_none(); }
  void visit_some(base::json::Deserializer& d) override;
  void visit_seq(base::json::SeqAccess& s) override;
  void visit_map(base::json::MapAccess& m) override;
  void visit_enum(base::json::EnumAccess& e) override;

 private:
  Visitor& inner_;
};

// Only the calls listed here reach the inner source. A virtual with a default body that is added
// to the base and not overridden here would answer with that default, not with the inner source's
// behaviour.
class CopyingSource final : public base::json::Deserializer {
 public:
  explicit CopyingSource(Deserializer& inner) : inner_(inner) {}
  void any(base::json::Visitor& v) override { with(v, &Deserializer::any); }
  void boolean(base::json::Visitor& v) override { with(v, &Deserializer::boolean); }
  void number(base::json::Visitor& v) override { with(v, &Deserializer::number); }
  void string(base::json::Visitor& v) override { with(v, &Deserializer::string); }
  void unit(base::json::Visitor& v) override { with(v, &Deserializer::unit); }
  void option(base::json::Visitor& v) override { with(v, &Deserializer::option); }
  void seq(base::json::Visitor& v) override { with(v, &Deserializer::seq); }
  void map(base::json::Visitor& v) override { with(v, &Deserializer::map); }
  void structure(base::json::Visitor& v) override { with(v, &Deserializer::structure); }
  void enumeration(base::json::Visitor& v) override { with(v, &Deserializer::enumeration); }
  void identifier(base::json::Visitor& v) override { with(v, &Deserializer::identifier); }
  // No visitor is passed, so there is nothing to wrap.
  void ignored() override { inner_.ignored(); }

 private:
  // The call through the member pointer is still virtual, so the inner source's own override runs:
  // any(v) here becomes inner_.any(wrapped).
  void with(base::json::Visitor& v, void (Deserializer::*method)(base::json::Visitor&)) {
    CopyingVisitor wrapped(v);
    (inner_.*method)(wrapped);
  }
  Deserializer& inner_;
};

class CopyingSeq final : public base::json::SeqAccess {
 public:
  explicit CopyingSeq(SeqAccess& inner) : inner_(inner) {}
  // The inner access's answer is returned as it is, so the wrapper adds no end condition of its
  // own.
  bool next_element(base::json::ReadFn read) override {
    return inner_.next_element([&](base::json::Deserializer& d) {
      CopyingSource c(d);
      read(c);
    });
  }

 private:
  SeqAccess& inner_;
};

class CopyingMap final : public base::json::MapAccess {
 public:
  explicit CopyingMap(MapAccess& inner) : inner_(inner) {}
  // The key callback is handed on unwrapped; wrapping starts again with the value's source.
  bool next_key(base::json::KeyFn key) override { return inner_.next_key(key); }
  void next_value(base::json::ReadFn read) override {
    inner_.next_value([&](base::json::Deserializer& d) {
      CopyingSource c(d);
      read(c);
    });
  }

 private:
  MapAccess& inner_;
};

// Payloads arrive in two ways: through a read callback, whose source is wrapped, or through a
// visitor, which is wrapped itself. A unit variant has no payload to wrap.
class CopyingEnum final : public base::json::EnumAccess {
 public:
  explicit CopyingEnum(EnumAccess& inner) : inner_(inner) {}
  void variant(base::json::ReadFn read) override {
    inner_.variant([&](base::json::Deserializer& d) {
      CopyingSource c(d);
      read(c);
    });
  }
  void unit_variant() override { inner_.unit_variant(); }
  void newtype_variant(base::json::ReadFn read) override {
    inner_.newtype_variant([&](base::json::Deserializer& d) {
      CopyingSource c(d);
      read(c);
    });
  }
  void tuple_variant(base::json::Visitor& v) override {
    CopyingVisitor wrapped(v);
    inner_.tuple_variant(wrapped);
  }
  void struct_variant(base::json::Visitor& v) override {
    CopyingVisitor wrapped(v);
    inner_.struct_variant(wrapped);
  }

 private:
  EnumAccess& inner_;
};

inline void CopyingVisitor::visit_some(base::json::Deserializer& d) {
  CopyingSource c(d);
  inner_.visit_some(c);
}
// If a mapping asks for a sequence on [[1]], this wraps the outer access, next_element wraps the
// source of [1], and that source wraps the next visitor, which brings the inner list back here.
inline void CopyingVisitor::visit_seq(base::json::SeqAccess& s) {
  CopyingSeq c(s);
  inner_.visit_seq(c);
}
inline void CopyingVisitor::visit_map(base::json::MapAccess& m) {
  CopyingMap c(m);
  inner_.visit_map(c);
}
inline void CopyingVisitor::visit_enum(base::json::EnumAccess& e) {
  CopyingEnum c(e);
  inner_.visit_enum(c);
}

// from_text<T> with the buffered forms collected as copies.
template <class T>
base::Result<T, base::json::Error> from_text_copying(std::string_view text) {
  // T must be default constructible, as the mapping fills an existing value in place. On an error
  // that value, perhaps partly filled, is dropped and only the error is returned.
  T out{};
  if (auto error = base::json::internal::read_text(text, [&](base::json::Deserializer& d) {
        CopyingSource c(d);
        base::json::Mapping<T>::read(c, out);
      })) {
    return base::Err(std::move(*error));
  }
  return out;
}

}  // namespace vantorel::fuzz
