#pragma once
// The mapping machinery between JSON and typed records.
//
// Three sources feed one visitor protocol:
//   * text    (a cursor over the bytes: refusals carry line and column),
//   * Value   (an object's members arrive in key order, each key once;
//              refusals carry no position),
//   * buffer  (a value first collected whole, in text order with repeated
//              keys kept: what internally tagged and untagged enums read
//              from, so their refusals carry no position of their own).
//              Read from text, it is a view of the checked bytes read
//              again, not a copy; other sources collect a copied tree.
// A mapping asks a Deserializer for the form it wants (string(), seq(), ...)
// and passes a Visitor; the source calls back the visit_ that matches what
// it holds, or refuses with "invalid type: <found>, expected <expecting>".
//
// Inside the machinery a refusal travels as a thrown Refusal; the entry
// points (json.hpp) turn it into an Error value, so none escapes to callers.
// A refusal raised without a position gets the position of the text
// cursor where the enclosing value's reading stops, as the reader reports
// it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/json/error.hpp"

namespace vantorel::base::json {

// A non-owning reference to a callable; valid while the callable lives.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f)  // NOLINT: implicit on purpose
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
        }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// What was found, as refusals spell it: null, boolean `true`, integer `5`,
// floating point `3.0`, string "a\"b", sequence, map, unit variant, ...
struct Unexpected {
  enum class Kind {
    kBool, kUnsigned, kSigned, kFloat, kStr, kUnit, kOption, kSeq, kMap, kEnum,
    kUnitVariant, kNewtypeVariant, kTupleVariant, kStructVariant,
  };
  Kind kind = Kind::kUnit;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string_view s;

  static Unexpected boolean(bool v) { Unexpected x; x.kind = Kind::kBool; x.b = v; return x; }
  static Unexpected unsigned_integer(std::uint64_t v) { Unexpected x; x.kind = Kind::kUnsigned; x.u = v; return x; }
  static Unexpected signed_integer(std::int64_t v) { Unexpected x; x.kind = Kind::kSigned; x.i = v; return x; }
  static Unexpected floating(double v) { Unexpected x; x.kind = Kind::kFloat; x.f = v; return x; }
  static Unexpected string(std::string_view v) { Unexpected x; x.kind = Kind::kStr; x.s = v; return x; }
  static Unexpected of(Kind k) { Unexpected x; x.kind = k; return x; }

  std::string text() const;
};

// Thrown inside the machinery only; see the header comment.
struct Refusal {
  Error error;
};

[[noreturn]] void refuse(std::string message);
[[noreturn]] void refuse_invalid_type(const Unexpected& found, std::string_view expected);
[[noreturn]] void refuse_invalid_value(const Unexpected& found, std::string_view expected);
[[noreturn]] void refuse_invalid_length(std::size_t length, std::string_view expected);
[[noreturn]] void refuse_missing_field(std::string_view field);
[[noreturn]] void refuse_duplicate_field(std::string_view field);
[[noreturn]] void refuse_unknown_field(std::string_view field, std::span<const std::string_view> expected);
[[noreturn]] void refuse_unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
// `a`; `a` or `b`; one of `a`, `b`, `c`
std::string one_of(std::span<const std::string_view> names);
// "<what> with N element(s)"
std::string with_elements(std::string_view what, std::size_t count);

class Deserializer;
class Buffered;
class SeqAccess;
class MapAccess;
class EnumAccess;

using ReadFn = FunctionRef<void(Deserializer&)>;
using KeyFn = FunctionRef<void(std::string_view)>;
// A text of a refusal, built only when a refusal needs it.
using TextFn = FunctionRef<std::string()>;

class Visitor {
 public:
  // The expected part of an invalid-type refusal: "a string", "u32", ...
  virtual std::string expecting() const = 0;

  virtual void visit_bool(bool v);
  virtual void visit_u64(std::uint64_t v);
  virtual void visit_i64(std::int64_t v);
  virtual void visit_f64(double v);
  virtual void visit_str(std::string_view v);
  virtual void visit_unit();
  virtual void visit_none();
  virtual void visit_some(Deserializer& d);
  virtual void visit_seq(SeqAccess& seq);
  virtual void visit_map(MapAccess& map);
  virtual void visit_enum(EnumAccess& data);

 protected:
  ~Visitor() = default;
  [[noreturn]] void refuse_found(const Unexpected& found) const;
};

class SeqAccess {
 public:
  // Reads the next element through `read`; false when the sequence ended.
  virtual bool next_element(ReadFn read) = 0;
  // The elements not yet read, where the source holds them counted (a tree,
  // or a text already indexed); none where it would have to read them.
  virtual std::optional<std::size_t> elements_left() { return std::nullopt; }

 protected:
  ~SeqAccess() = default;
};

class MapAccess {
 public:
  // Hands the next key to `key`; false when the object ended.
  virtual bool next_key(KeyFn key) = 0;
  // Reads the value of the key just handed out.
  virtual void next_value(ReadFn read) = 0;

 protected:
  ~MapAccess() = default;
};

// An externally tagged enum: first the variant identifier, then one of the
// payload forms.
class EnumAccess {
 public:
  virtual void variant(ReadFn read_identifier) = 0;
  virtual void unit_variant() = 0;
  virtual void newtype_variant(ReadFn read) = 0;
  virtual void tuple_variant(Visitor& v) = 0;
  virtual void struct_variant(Visitor& v) = 0;

 protected:
  ~EnumAccess() = default;
};

class Deserializer {
 public:
  virtual void any(Visitor& v) = 0;
  virtual void boolean(Visitor& v) = 0;
  virtual void number(Visitor& v) = 0;  // every integer and float target
  virtual void string(Visitor& v) = 0;
  virtual void unit(Visitor& v) = 0;
  virtual void option(Visitor& v) = 0;
  virtual void seq(Visitor& v) = 0;  // sequences, tuples, tuple records
  virtual void map(Visitor& v) = 0;
  virtual void structure(Visitor& v) = 0;  // records: object or array
  virtual void enumeration(Visitor& v) = 0;
  virtual void identifier(Visitor& v) = 0;
  virtual void ignored() = 0;  // skips a value whatever it holds

  // How the buffered forms collect the value at hand (see buffer_value):
  // by default as a copy; the text and buffered sources lend a view of
  // their own bytes instead. A source that filters what its visitors see
  // keeps the defaults, which collect through its visitor protocol.
  virtual void buffer(Buffered& out);
  // An internally tagged value: the value of member `tag` (or the first
  // element) is read through `read_tag` as it is met, the rest collected
  // into `rest`; a value that is no object or array is refused as not
  // being `expecting`.
  virtual void buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag);

 protected:
  ~Deserializer() = default;
};

// A value collected whole (see the header comment), and a Deserializer over
// it. Used by the enum forms that must look at a whole value first.
struct BufferedDeleter {
  void operator()(Buffered* b) const;
};
using BufferedPtr = std::unique_ptr<Buffered, BufferedDeleter>;
BufferedPtr buffer_value(Deserializer& d);
void read_buffered(const Buffered& b, ReadFn read);

}  // namespace vantorel::base::json
