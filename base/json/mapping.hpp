#pragma once
// Mapping<T>: how a type reads from and writes to JSON, with the reader's
// rules and refusal texts.
//
// Provided: bool, the integer types (range-checked: "invalid value: integer
// `-1`, expected u64"; floats refused: "invalid type: floating point `1.5`,
// expected u32"), Usize, float and double (any number), std::string,
// std::optional (null or absent is none), std::vector, std::array,
// std::pair/std::tuple, std::map with string keys, Value and Unit.
//
// Records: specialise Mapping<T> as a RecordMapping<T> with a static
// record() describing the fields:
//
//   template <> struct json::Mapping<Axis> : json::RecordMapping<Axis> {
//     static const json::Record<Axis>& record() {
//       static const auto r = json::Record<Axis>("Axis")
//           .field("origin", &Axis::origin)
//           .field("direction", &Axis::direction)
//           .field("weight", &Axis::weight, json::kDefault)  // std::optional
//           .deny_unknown();
//       return r;
//     }
//   };
//
// A record reads from an object (members in any order; unknown members
// skipped unless refused; a member twice refused; absent required members
// refused after all members were read, in declaration order; an absent
// std::optional is none; kDefault fields keep the value a
// value-initialised T holds) or from an array of the field values in
// declaration order.
//
// Tuple records (read from an array only, "tuple struct Name"): a
// TupleRecordMapping<T> whose record() is a TupleRecord<T>. A record of one
// field that reads as that field (a newtype) needs no description: map it
// with a Mapping that forwards to the field's.
//
// visit_fields(visitor, value) walks a value's typed fields through the same
// descriptions, in the order and under the keys its writer writes them (see
// field_visitor.hpp). A mapping of its own may give a static
// visit_fields(FieldVisitor&, const T&) beside its write; a mapping that
// gives neither a description nor one is walked over the text it writes.
//
// Enums with data: a std::variant whose alternatives are the variants in
// declaration order, described by an Enum (tagging form and one
// VariantSpec per alternative) in an EnumMapping. Enums without data (a C++
// enum) use UnitEnumMapping with a UnitEnum.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/deserializer.hpp"
#include "base/json/field_visitor.hpp"
#include "base/json/internal.hpp"
#include "base/json/spelling.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/panic.hpp"

namespace vantorel::base::json {

template <class T>
struct Mapping;

template <class T>
void visit_fields(FieldVisitor& v, const T& value);

template <class T>
void read_as(Deserializer& d, T& out) {
  Mapping<T>::read(d, out);
}
template <class T>
void write_as(Writer& w, const T& v) {
  Mapping<T>::write(w, v);
}

// ---------------------------------------------------------------------------
// Scalars

template <>
struct Mapping<bool> {
  static void read(Deserializer& d, bool& out) {
    struct V final : Visitor {
      bool& out;
      explicit V(bool& o) : out(o) {}
      std::string expecting() const override { return "a boolean"; }
      void visit_bool(bool v) override { out = v; }
    } v(out);
    d.boolean(v);
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static constexpr bool kWalkedByShape = true;
};

namespace mapping_detail {

template <class I>
constexpr const char* integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class I>
class IntegerVisitor final : public Visitor {
 public:
  IntegerVisitor(I& out, const char* name) : out_(out), name_(name) {}
  std::string expecting() const override { return name_; }
  void visit_u64(std::uint64_t v) override {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
      refuse_invalid_value(Unexpected::unsigned_integer(v), name_);
    }
    out_ = static_cast<I>(v);
  }
  void visit_i64(std::int64_t v) override {
    if constexpr (std::is_signed_v<I>) {
      if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<I>::max())) {
        refuse_invalid_value(Unexpected::signed_integer(v), name_);
      }
    } else {
      if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        refuse_invalid_value(Unexpected::signed_integer(v), name_);
      }
    }
    out_ = static_cast<I>(v);
  }

 private:
  I& out_;
  const char* name_;
};

}  // namespace mapping_detail

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Mapping<I> {
  static void read(Deserializer& d, I& out) {
    mapping_detail::IntegerVisitor<I> v(out, mapping_detail::integer_name<I>());
    d.number(v);
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>) {
      if (v < 0) {
        w.i64(v);
        return;
      }
    }
    w.u64(static_cast<std::uint64_t>(v));
  }
  static constexpr bool kWalkedByShape = true;
};

// A count that refusals name "usize".
struct Usize {
  std::uint64_t value = 0;
  friend bool operator==(const Usize&, const Usize&) = default;
};

template <>
struct Mapping<Usize> {
  static void read(Deserializer& d, Usize& out) {
    mapping_detail::IntegerVisitor<std::uint64_t> v(out.value, "usize");
    d.number(v);
  }
  static void write(Writer& w, Usize v) { w.u64(v.value); }
  static constexpr bool kWalkedByShape = true;
};

template <class F>
  requires std::is_floating_point_v<F>
struct Mapping<F> {
  static void read(Deserializer& d, F& out) {
    struct V final : Visitor {
      F& out;
      explicit V(F& o) : out(o) {}
      std::string expecting() const override { return sizeof(F) == 4 ? "f32" : "f64"; }
      void visit_u64(std::uint64_t v) override { out = static_cast<F>(v); }
      void visit_i64(std::int64_t v) override { out = static_cast<F>(v); }
      void visit_f64(double v) override { out = static_cast<F>(v); }
    } v(out);
    d.number(v);
  }
  static void write(Writer& w, F v) {
    if constexpr (sizeof(F) == 4) {
      w.f32(v);
    } else {
      w.f64(static_cast<double>(v));
    }
  }
  static constexpr bool kWalkedByShape = true;
};

template <>
struct Mapping<std::string> {
  static void read(Deserializer& d, std::string& out) {
    struct V final : Visitor {
      std::string& out;
      explicit V(std::string& o) : out(o) {}
      std::string expecting() const override { return "a string"; }
      void visit_str(std::string_view v) override { out.assign(v); }
    } v(out);
    d.string(v);
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static constexpr bool kWalkedByShape = true;
};

// The value null ("unit").
struct Unit {
  friend bool operator==(const Unit&, const Unit&) = default;
};

template <>
struct Mapping<Unit> {
  static void read(Deserializer& d, Unit&) {
    internal::UnitVisitor v;
    d.unit(v);
  }
  static void write(Writer& w, const Unit&) { w.null(); }
  static constexpr bool kWalkedByShape = true;
};

template <>
struct Mapping<Value> {
  static void read(Deserializer& d, Value& out);
  static void write(Writer& w, const Value& v) { w.value(v); }
  static constexpr bool kWalkedByShape = true;
};

// ---------------------------------------------------------------------------
// Containers

template <class T>
struct Mapping<std::optional<T>> {
  static void read(Deserializer& d, std::optional<T>& out) {
    struct V final : Visitor {
      std::optional<T>& out;
      explicit V(std::optional<T>& o) : out(o) {}
      std::string expecting() const override { return "option"; }
      void visit_none() override { out.reset(); }
      void visit_unit() override { out.reset(); }
      void visit_some(Deserializer& inner) override {
        T value{};
        Mapping<T>::read(inner, value);
        out = std::move(value);
      }
    } v(out);
    d.option(v);
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Mapping<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static constexpr bool kWalkedByShape = true;
};

namespace mapping_detail {

// Writes the elements of a range as an array.
template <class T, class Range>
void write_elements(Writer& w, const Range& elements) {
  w.begin_array();
  for (const T& e : elements) Mapping<T>::write(w, e);
  w.end_array();
}

}  // namespace mapping_detail

template <class T>
struct Mapping<std::vector<T>> {
  static void read(Deserializer& d, std::vector<T>& out) {
    struct V final : Visitor {
      std::vector<T>& out;
      explicit V(std::vector<T>& o) : out(o) {}
      std::string expecting() const override { return "a sequence"; }
      void visit_seq(SeqAccess& s) override {
        // Each element is read in place: a refused read discards the
        // whole result, so a half-read element is never seen.
        out.clear();
        if constexpr (std::is_same_v<T, bool>) {
          bool item = false;
          while (s.next_element([&](Deserializer& e) { Mapping<bool>::read(e, item); })) out.push_back(item);
        } else {
          while (s.next_element([&](Deserializer& e) { Mapping<T>::read(e, out.emplace_back()); })) {
            // Once one element reads, room for the rest where the source
            // knows their number: a list grown by doubling holds up to
            // three times itself while it moves (a sketch's entities).
            if (out.size() == 1) {
              if (const auto left = s.elements_left()) out.reserve(1 + *left);
            }
          }
        }
      }
    } v(out);
    d.seq(v);
  }
  static void write(Writer& w, const std::vector<T>& v) { mapping_detail::write_elements<T>(w, v); }
  static constexpr bool kWalkedByShape = true;
};

template <class T, std::size_t N>
struct Mapping<std::array<T, N>> {
  static void read(Deserializer& d, std::array<T, N>& out) {
    struct V final : Visitor {
      std::array<T, N>& out;
      explicit V(std::array<T, N>& o) : out(o) {}
      std::string expecting() const override { return "an array of length " + std::to_string(N); }
      void visit_seq(SeqAccess& s) override {
        for (std::size_t i = 0; i < N; ++i) {
          if (!s.next_element([&](Deserializer& e) { Mapping<T>::read(e, out[i]); })) {
            refuse_invalid_length(i, expecting());
          }
        }
      }
    } v(out);
    d.seq(v);
  }
  static void write(Writer& w, const std::array<T, N>& v) { mapping_detail::write_elements<T>(w, v); }
  static constexpr bool kWalkedByShape = true;
};

namespace mapping_detail {

// Reads the elements of a tuple in order; a missing one is refused with
// "invalid length i, expected <what>".
template <class Tuple>
class TupleVisitor final : public Visitor {
 public:
  TupleVisitor(Tuple& out, TextFn expecting, TextFn length_text)
      : out_(out), expecting_(expecting), length_text_(length_text) {}
  std::string expecting() const override { return expecting_(); }
  void visit_seq(SeqAccess& s) override {
    read_elements(s, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  }

 private:
  template <std::size_t... I>
  void read_elements(SeqAccess& s, std::index_sequence<I...>) {
    (read_one<I>(s), ...);
  }
  template <std::size_t I>
  void read_one(SeqAccess& s) {
    using E = std::tuple_element_t<I, Tuple>;
    if (!s.next_element([&](Deserializer& e) { Mapping<E>::read(e, std::get<I>(out_)); })) {
      refuse_invalid_length(I, length_text_());
    }
  }
  Tuple& out_;
  TextFn expecting_;
  TextFn length_text_;
};

template <class Tuple>
void write_tuple(Writer& w, const Tuple& t) {
  w.begin_array();
  std::apply([&](const auto&... e) { (Mapping<std::remove_cvref_t<decltype(e)>>::write(w, e), ...); }, t);
  w.end_array();
}

template <class Tuple>
void visit_tuple(FieldVisitor& v, const Tuple& t) {
  std::size_t index = 0;
  std::apply([&](const auto&... e) { ((v.element(index++), visit_fields(v, e), v.leave()), ...); },
             t);
}

}  // namespace mapping_detail

namespace mapping_detail {

// std::tuple and std::pair: an array of the elements, "a tuple of size N".
template <class Tuple>
struct TupleMapping {
  static void read(Deserializer& d, Tuple& out) {
    const auto what = [] { return "a tuple of size " + std::to_string(std::tuple_size_v<Tuple>); };
    TupleVisitor<Tuple> v(out, what, what);
    d.seq(v);
  }
  static void write(Writer& w, const Tuple& v) { write_tuple(w, v); }
  static constexpr bool kWalkedByShape = true;
};

}  // namespace mapping_detail

template <class... Ts>
struct Mapping<std::tuple<Ts...>> : mapping_detail::TupleMapping<std::tuple<Ts...>> {};

template <class A, class B>
struct Mapping<std::pair<A, B>> : mapping_detail::TupleMapping<std::pair<A, B>> {};

template <class T>
struct Mapping<std::map<std::string, T>> {
  static void read(Deserializer& d, std::map<std::string, T>& out) {
    struct V final : Visitor {
      std::map<std::string, T>& out;
      explicit V(std::map<std::string, T>& o) : out(o) {}
      std::string expecting() const override { return "a map"; }
      void visit_map(MapAccess& m) override {
        out.clear();
        std::string key;
        while (m.next_key([&](std::string_view k) { key.assign(k); })) {
          T value{};
          m.next_value([&](Deserializer& e) { Mapping<T>::read(e, value); });
          out.insert_or_assign(key, std::move(value));
        }
      }
    } v(out);
    d.map(v);
  }
  static void write(Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      Mapping<T>::write(w, e);
    }
    w.end_object();
  }
  static constexpr bool kWalkedByShape = true;
};

// ---------------------------------------------------------------------------
// Records

enum FieldFlags : unsigned {
  kRequired = 0,
  // Absent (in either form) keeps the record's default value.
  kDefault = 1,
  // Written only when it holds a value (std::optional fields).
  kSkipIfNone = 2,
  // Written only when the container holds an element.
  kSkipIfEmpty = 4,
  // Written only when true (bool fields).
  kSkipIfFalse = 8,
  // Written only when unequal (operator==) to the field of a
  // value-initialised record: "opacity" unless 1 when T{} holds 1.
  kSkipIfDefault = 16,
  // The floats of the field's value (all of them, nested ones included,
  // unless a nested mapping chooses its own) by the integer rule or the
  // plain rule (spelling.hpp); without either the writer's current spelling.
  kIntegerNumbers = 32,
  kPlainNumbers = 64,
};

namespace mapping_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Whether values of M compare with ==, looking inside the standard
// containers (whose operator== is declared for any element type).
template <class M>
struct Comparable : std::bool_constant<std::equality_comparable<M>> {};
template <class E>
struct Comparable<std::optional<E>> : Comparable<E> {};
template <class E, class A>
struct Comparable<std::vector<E, A>> : Comparable<E> {};
template <class E, std::size_t N>
struct Comparable<std::array<E, N>> : Comparable<E> {};
template <class K, class E, class C, class A>
struct Comparable<std::map<K, E, C, A>> : std::bool_constant<Comparable<K>::value && Comparable<E>::value> {};
template <class A, class B>
struct Comparable<std::pair<A, B>> : std::bool_constant<Comparable<A>::value && Comparable<B>::value> {};
template <class... Es>
struct Comparable<std::tuple<Es...>> : std::bool_constant<(Comparable<Es>::value && ...)> {};
template <class... Es>
struct Comparable<std::variant<Es...>> : std::bool_constant<(Comparable<Es>::value && ...)> {};

// Appends the accepted names of one field or variant (its name and aliases)
// in byte order without repeats, as the reader lists them in refusals.
inline void append_accepted_names(std::vector<std::string_view>& names, std::string_view name,
                                  const std::vector<std::string>& aliases) {
  const auto first = static_cast<std::ptrdiff_t>(names.size());
  names.push_back(name);
  for (const std::string& a : aliases) names.push_back(a);
  std::sort(names.begin() + first, names.end());
  names.erase(std::unique(names.begin() + first, names.end()), names.end());
}

}  // namespace mapping_detail

template <class T>
class Record {
 public:
  explicit Record(std::string name) : name_(std::move(name)) {}

  template <class M>
  Record& field(std::string_view name, M T::*member, unsigned flags = kRequired,
                std::initializer_list<std::string_view> aliases = {}) {
    if (fields_.size() == 64) panic("a JSON record holds at most 64 fields");
    Field f;
    f.name = std::string(name);
    for (std::string_view a : aliases) f.aliases.emplace_back(a);
    f.flags = flags;
    f.optional = mapping_detail::IsOptional<M>::value;
    f.read = [member](Deserializer& d, T& out) { Mapping<M>::read(d, out.*member); };
    f.write = [member](Writer& w, const T& v) { Mapping<M>::write(w, v.*member); };
    // A plain function and the member's pointer, not a std::function: the
    // walk is built for every field of every description that includes
    // this header, though few callers walk.
    static_assert(sizeof(member) <= sizeof(f.member));
    std::memcpy(f.member, &member, sizeof(member));
    f.visit = &visit_member<M>;
    if constexpr (mapping_detail::IsOptional<M>::value) {
      f.reset = [member](T& out) { (out.*member).reset(); };
    }
    f.skip = skip_test(name, member, flags);
    if ((flags & kIntegerNumbers) != 0 && (flags & kPlainNumbers) != 0) {
      panic("JSON record " + name_ + ": field " + f.name + " has two number rules");
    }
    if ((flags & kIntegerNumbers) != 0) f.spelling = &append_integer_rule_float;
    if ((flags & kPlainNumbers) != 0) f.spelling = &append_plain_float;
    fields_.push_back(std::move(f));
    return *this;
  }

  Record& deny_unknown() {
    deny_unknown_ = true;
    return *this;
  }

  const std::string& name() const { return name_; }

  // Reads T as "struct <name>".
  void read(Deserializer& d, T& out) const {
    read_with(out, [this] { return "struct " + name_; }, [&](Visitor& v) { d.structure(v); });
  }

  // Reads T through `drive`, which hands the record's visitor to a source;
  // `what` names the record in refusals ("struct variant Op::Add").
  void read_with(T& out, TextFn what, FunctionRef<void(Visitor&)> drive) const {
    T value{};
    RecordVisitor v(*this, value, what);
    drive(v);
    out = std::move(value);
  }

  void write(Writer& w, const T& v) const {
    w.begin_object();
    write_members(w, v);
    w.end_object();
  }

  // The members without the enclosing braces (for a tag written first).
  // Members are written in declaration order, each unless its skip flag
  // holds.
  void write_members(Writer& w, const T& v) const {
    for (const Field& f : fields_) {
      if (f.skip && f.skip(v)) continue;
      w.key(f.name);
      if (f.spelling != nullptr) {
        FloatSpellingScope numbers(w, f.spelling);
        f.write(w, v);
      } else {
        f.write(w, v);
      }
    }
  }

  // The members as write_members writes them, to a field visitor; the
  // record's type stands around them.
  void visit_members(FieldVisitor& visitor, const T& v) const {
    visitor.begin_record(typeid(T));
    for (const Field& f : fields_) {
      if (f.skip && f.skip(v)) continue;
      visitor.member(f.name);
      f.visit(f, visitor, v);
      visitor.leave();
    }
    visitor.end_record();
  }
  void visit(FieldVisitor& visitor, const T& v) const { visit_members(visitor, v); }

 private:
  struct Field {
    std::string name;
    std::vector<std::string> aliases;
    unsigned flags = 0;
    bool optional = false;
    std::function<void(Deserializer&, T&)> read;
    std::function<void(Writer&, const T&)> write;
    void (*visit)(const Field&, FieldVisitor&, const T&) = nullptr;
    unsigned char member[sizeof(int T::*)] = {};  // the field's member pointer
    std::function<void(T&)> reset;
    std::function<bool(const T&)> skip;  // empty: always written
    FloatSpelling spelling = nullptr;    // nullptr: the writer's current one
  };

  template <class M>
  static void visit_member(const Field& f, FieldVisitor& visitor, const T& value) {
    M T::*member = nullptr;
    std::memcpy(&member, f.member, sizeof(member));
    visit_fields(visitor, value.*member);
  }

  // The test that leaves a field out of the written text, from its flags; a
  // flag that cannot apply to the field's type is a broken description.
  template <class M>
  std::function<bool(const T&)> skip_test(std::string_view name, M T::*member, unsigned flags) const {
    std::function<bool(const T&)> test;
    int count = 0;
    if ((flags & kSkipIfNone) != 0) {
      ++count;
      if constexpr (mapping_detail::IsOptional<M>::value) {
        test = [member](const T& v) { return !(v.*member).has_value(); };
      } else {
        broken_flag(name, "kSkipIfNone needs a std::optional");
      }
    }
    if ((flags & kSkipIfEmpty) != 0) {
      ++count;
      if constexpr (requires(const M& m) { m.empty(); }) {
        test = [member](const T& v) { return (v.*member).empty(); };
      } else {
        broken_flag(name, "kSkipIfEmpty needs a container");
      }
    }
    if ((flags & kSkipIfFalse) != 0) {
      ++count;
      if constexpr (std::is_same_v<M, bool>) {
        test = [member](const T& v) { return !(v.*member); };
      } else {
        broken_flag(name, "kSkipIfFalse needs a bool");
      }
    }
    if ((flags & kSkipIfDefault) != 0) {
      ++count;
      if constexpr (std::is_default_constructible_v<T> && mapping_detail::Comparable<M>::value) {
        test = [member, fallback = M(T{}.*member)](const T& v) { return v.*member == fallback; };
      } else {
        broken_flag(name, "kSkipIfDefault needs a comparable field of a default-constructible record");
      }
    }
    if (count > 1) broken_flag(name, "more than one skip flag");
    return test;
  }

  [[noreturn]] void broken_flag(std::string_view field, std::string_view why) const {
    panic("JSON record " + name_ + ": field " + std::string(field) + ": " + std::string(why));
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  std::size_t find(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].name == key) return i;
      for (const std::string& a : fields_[i].aliases) {
        if (a == key) return i;
      }
    }
    return kUnknown;
  }

  // The accepted names, field by field.
  [[noreturn]] void refuse_unknown(std::string_view key) const {
    std::vector<std::string_view> names;
    for (const Field& f : fields_) mapping_detail::append_accepted_names(names, f.name, f.aliases);
    refuse_unknown_field(key, names);
  }

  class RecordVisitor final : public Visitor {
   public:
    RecordVisitor(const Record& r, T& out, TextFn what) : r_(r), out_(out), what_(what) {}
    std::string expecting() const override { return what_(); }

    void visit_map(MapAccess& m) override {
      std::uint64_t seen = 0;
      std::size_t index = kUnknown;
      while (m.next_key([&](std::string_view key) {
        index = r_.find(key);
        if (index == kUnknown) {
          if (r_.deny_unknown_) r_.refuse_unknown(key);
          return;
        }
        if ((seen >> index) & 1u) refuse_duplicate_field(r_.fields_[index].name);
      })) {
        if (index == kUnknown) {
          m.next_value([](Deserializer& d) { d.ignored(); });
          continue;
        }
        seen |= std::uint64_t{1} << index;
        const Field& f = r_.fields_[index];
        m.next_value([&](Deserializer& d) { f.read(d, out_); });
      }
      for (std::size_t i = 0; i < r_.fields_.size(); ++i) {
        if ((seen >> i) & 1u) continue;
        const Field& f = r_.fields_[i];
        if ((f.flags & kDefault) != 0) continue;
        if (f.optional) {
          f.reset(out_);
          continue;
        }
        refuse_missing_field(f.name);
      }
    }

    void visit_seq(SeqAccess& s) override {
      for (std::size_t i = 0; i < r_.fields_.size(); ++i) {
        const Field& f = r_.fields_[i];
        if (s.next_element([&](Deserializer& d) { f.read(d, out_); })) continue;
        if ((f.flags & kDefault) != 0) continue;
        refuse_invalid_length(i, with_elements(what_(), r_.fields_.size()));
      }
    }

   private:
    const Record& r_;
    T& out_;
    TextFn what_;
  };

  std::string name_;
  std::vector<Field> fields_;
  bool deny_unknown_ = false;
};

template <class T>
struct RecordMapping {
  static void read(Deserializer& d, T& out) { Mapping<T>::record().read(d, out); }
  static void write(Writer& w, const T& v) { Mapping<T>::record().write(w, v); }
};

// A record read from an array only ("tuple struct Name"), written as one.
template <class T>
class TupleRecord {
 public:
  explicit TupleRecord(std::string name) : name_(std::move(name)) {}

  template <class M>
  TupleRecord& element(M T::*member) {
    elements_.push_back(
        Element{[member](Deserializer& d, T& out) { Mapping<M>::read(d, out.*member); },
                [member](Writer& w, const T& v) { Mapping<M>::write(w, v.*member); },
                [member](FieldVisitor& f, const T& v) { visit_fields(f, v.*member); }});
    return *this;
  }

  void read(Deserializer& d, T& out) const {
    class V final : public Visitor {
     public:
      V(const TupleRecord& r, T& out) : r_(r), out_(out) {}
      std::string expecting() const override { return "tuple struct " + r_.name_; }
      void visit_seq(SeqAccess& s) override {
        for (std::size_t i = 0; i < r_.elements_.size(); ++i) {
          if (!s.next_element([&](Deserializer& e) { r_.elements_[i].read(e, out_); })) {
            refuse_invalid_length(i, with_elements(expecting(), r_.elements_.size()));
          }
        }
      }

     private:
      const TupleRecord& r_;
      T& out_;
    };
    T value{};
    V v(*this, value);
    d.seq(v);
    out = std::move(value);
  }

  void write(Writer& w, const T& v) const {
    w.begin_array();
    for (const Element& e : elements_) e.write(w, v);
    w.end_array();
  }

  void visit(FieldVisitor& visitor, const T& v) const {
    visitor.begin_record(typeid(T));
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      visitor.element(i);
      elements_[i].visit(visitor, v);
      visitor.leave();
    }
    visitor.end_record();
  }

 private:
  struct Element {
    std::function<void(Deserializer&, T&)> read;
    std::function<void(Writer&, const T&)> write;
    std::function<void(FieldVisitor&, const T&)> visit;
  };
  std::string name_;
  std::vector<Element> elements_;
};

// A tuple record maps through its record() as a record does.
template <class T>
using TupleRecordMapping = RecordMapping<T>;

// ---------------------------------------------------------------------------
// Enums

enum class Tagging { kExternal, kInternal, kAdjacent, kUntagged };

struct EnumForm {
  Tagging tagging = Tagging::kExternal;
  std::string tag;      // the tag member of the internal and adjacent forms
  std::string content;  // the payload member of the adjacent form
};
// {"Variant": payload}, or "Variant" for a variant without payload.
inline EnumForm externally_tagged() { return {}; }
// {"<tag>": "Variant", ...the record's members}, or ["Variant", ...].
inline EnumForm internally_tagged(std::string tag) { return {Tagging::kInternal, std::move(tag), {}}; }
// {"<tag>": "Variant", "<content>": payload}, or ["Variant", payload].
inline EnumForm adjacently_tagged(std::string tag, std::string content) {
  return {Tagging::kAdjacent, std::move(tag), std::move(content)};
}
// The payload alone; the first variant that reads it wins.
inline EnumForm untagged() { return {Tagging::kUntagged, {}, {}}; }

enum class VariantKind {
  kUnit,     // no payload (the alternative is default-constructed)
  kNewtype,  // the alternative's own mapping
  kTuple,    // the alternative is a std::tuple, read as "tuple variant E::V"
  kStruct,   // the alternative is a record, read as "struct variant E::V"
};

// A variant: its tag (what the text holds, and what "unknown variant"
// lists), its payload kind, further accepted tags, and the name refusals
// call it by ("struct variant Op::AddFeature" for the tag "add_feature");
// an empty display name is the tag.
struct VariantSpec {
  std::string name;
  VariantKind kind = VariantKind::kUnit;
  std::vector<std::string> aliases = {};
  std::string display = {};
};
inline VariantSpec unit_variant(std::string name, std::string display = {}) {
  return {std::move(name), VariantKind::kUnit, {}, std::move(display)};
}
inline VariantSpec newtype_variant(std::string name, std::string display = {}) {
  return {std::move(name), VariantKind::kNewtype, {}, std::move(display)};
}
inline VariantSpec tuple_variant(std::string name, std::string display = {}) {
  return {std::move(name), VariantKind::kTuple, {}, std::move(display)};
}
inline VariantSpec struct_variant(std::string name, std::string display = {}) {
  return {std::move(name), VariantKind::kStruct, {}, std::move(display)};
}

namespace mapping_detail {

template <class T>
concept HasRecord = requires { Mapping<T>::record(); };

template <class T>
struct IsTuple : std::false_type {};
template <class... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};

// Reads a variant name (or, from a buffered value, its index).
class VariantIdVisitor final : public Visitor {
 public:
  VariantIdVisitor(std::span<const std::string_view> names, std::span<const std::size_t> index_of_name,
                   std::size_t count, std::size_t& out)
      : names_(names), index_of_name_(index_of_name), count_(count), out_(out) {}
  std::string expecting() const override { return "variant identifier"; }
  void visit_str(std::string_view v) override {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == v) {
        out_ = index_of_name_[i];
        return;
      }
    }
    refuse_unknown_variant(v, names_);
  }
  void visit_u64(std::uint64_t v) override {
    if (v >= count_) {
      refuse_invalid_value(Unexpected::unsigned_integer(v), "variant index 0 <= i < " + std::to_string(count_));
    }
    out_ = static_cast<std::size_t>(v);
  }

 private:
  std::span<const std::string_view> names_;
  std::span<const std::size_t> index_of_name_;
  std::size_t count_;
  std::size_t& out_;
};

// Accepts what an internally tagged unit variant may hold (the remaining
// members are skipped) or what an untagged one must be (null).
class UnitVariantVisitor final : public Visitor {
 public:
  UnitVariantVisitor(TextFn what, bool accept_containers) : what_(what), containers_(accept_containers) {}
  std::string expecting() const override { return what_(); }
  void visit_unit() override {
    if (containers_) Visitor::visit_unit();
  }
  void visit_none() override {
    if (containers_) Visitor::visit_none();
  }
  void visit_map(MapAccess& m) override {
    if (!containers_) Visitor::visit_map(m);
    while (m.next_key([](std::string_view) {})) m.next_value([](Deserializer& d) { d.ignored(); });
  }
  void visit_seq(SeqAccess& s) override {
    if (!containers_) Visitor::visit_seq(s);
  }

 private:
  TextFn what_;
  bool containers_;
};

// A struct variant of the adjacent and untagged forms reads from an object
// only: the array form belongs to the external and internal forms.
class MembersOnlyVisitor final : public Visitor {
 public:
  explicit MembersOnlyVisitor(Visitor& record) : record_(record) {}
  std::string expecting() const override { return record_.expecting(); }
  void visit_map(MapAccess& m) override { record_.visit_map(m); }

 private:
  Visitor& record_;
};

template <class V, class F, std::size_t... I>
void with_alternative(std::size_t k, F&& f, std::index_sequence<I...>) {
  ((k == I ? (f(std::integral_constant<std::size_t, I>{}), 0) : 0), ...);
}

}  // namespace mapping_detail

// V is a std::variant; variant i of the description is alternative i.
template <class V>
class Enum {
 public:
  static constexpr std::size_t kCount = std::variant_size_v<V>;

  Enum(std::string name, EnumForm form, std::vector<VariantSpec> variants)
      : name_(std::move(name)), form_(std::move(form)), variants_(std::move(variants)) {
    if (variants_.size() != kCount) panic("JSON enum " + name_ + ": one variant description per alternative");
    for (std::size_t i = 0; i < variants_.size(); ++i) {
      if (variants_[i].display.empty()) variants_[i].display = variants_[i].name;
      check_kind(i);
      mapping_detail::append_accepted_names(names_, variants_[i].name, variants_[i].aliases);
      name_index_.resize(names_.size(), i);
    }
  }
  Enum(const Enum&) = delete;
  Enum& operator=(const Enum&) = delete;

  void read(Deserializer& d, V& out) const {
    switch (form_.tagging) {
      case Tagging::kExternal: read_external(d, out); return;
      case Tagging::kInternal: read_internal(d, out); return;
      case Tagging::kAdjacent: read_adjacent(d, out); return;
      case Tagging::kUntagged: read_untagged(d, out); return;
    }
  }

  void write(Writer& w, const V& v) const {
    const std::size_t k = v.index();
    const VariantSpec& s = variants_[k];
    dispatch(k, [&](auto index) {
      using Alt = std::variant_alternative_t<decltype(index)::value, V>;
      const Alt& alt = std::get<decltype(index)::value>(v);
      switch (form_.tagging) {
        case Tagging::kExternal:
          if (s.kind == VariantKind::kUnit) {
            w.string(s.name);
            return;
          }
          w.begin_object();
          w.key(s.name);
          write_payload<Alt>(w, alt, s.kind);
          w.end_object();
          return;
        case Tagging::kInternal:
          w.begin_object();
          w.key(form_.tag);
          w.string(s.name);
          if constexpr (mapping_detail::HasRecord<Alt>) {
            if (s.kind != VariantKind::kUnit) Mapping<Alt>::record().write_members(w, alt);
          }
          w.end_object();
          return;
        case Tagging::kAdjacent:
          w.begin_object();
          w.key(form_.tag);
          w.string(s.name);
          if (s.kind != VariantKind::kUnit) {
            w.key(form_.content);
            write_payload<Alt>(w, alt, s.kind);
          }
          w.end_object();
          return;
        case Tagging::kUntagged:
          if (s.kind == VariantKind::kUnit) {
            w.null();
          } else {
            write_payload<Alt>(w, alt, s.kind);
          }
          return;
      }
    });
  }

  // The fields as write writes them: the tag member (internal and adjacent
  // forms), the member named by the tag (external form), the payload.
  void visit(FieldVisitor& visitor, const V& v) const {
    const std::size_t k = v.index();
    const VariantSpec& s = variants_[k];
    dispatch(k, [&](auto index) {
      using Alt = std::variant_alternative_t<decltype(index)::value, V>;
      const Alt& alt = std::get<decltype(index)::value>(v);
      switch (form_.tagging) {
        case Tagging::kExternal:
          if (s.kind == VariantKind::kUnit) {
            visitor.string(s.name);
            return;
          }
          visitor.member(s.name);
          visit_payload<Alt>(visitor, alt, s.kind);
          visitor.leave();
          return;
        case Tagging::kInternal:
          visitor.member(form_.tag);
          visitor.string(s.name);
          visitor.leave();
          if constexpr (mapping_detail::HasRecord<Alt>) {
            if (s.kind != VariantKind::kUnit) Mapping<Alt>::record().visit_members(visitor, alt);
          }
          return;
        case Tagging::kAdjacent:
          visitor.member(form_.tag);
          visitor.string(s.name);
          visitor.leave();
          if (s.kind != VariantKind::kUnit) {
            visitor.member(form_.content);
            visit_payload<Alt>(visitor, alt, s.kind);
            visitor.leave();
          }
          return;
        case Tagging::kUntagged:
          if (s.kind == VariantKind::kUnit) {
            visitor.null();
          } else {
            visit_payload<Alt>(visitor, alt, s.kind);
          }
          return;
      }
    });
  }

 private:
  template <class F>
  static void dispatch(std::size_t k, F&& f) {
    mapping_detail::with_alternative<V>(k, std::forward<F>(f), std::make_index_sequence<kCount>{});
  }

  void check_kind(std::size_t i) const {
    dispatch(i, [&](auto index) {
      using Alt = std::variant_alternative_t<decltype(index)::value, V>;
      const VariantKind k = variants_[i].kind;
      if (k == VariantKind::kStruct && !mapping_detail::HasRecord<Alt>) {
        panic("JSON enum " + name_ + ": struct variant " + variants_[i].name + " needs a record");
      }
      if (k == VariantKind::kTuple && !mapping_detail::IsTuple<Alt>::value) {
        panic("JSON enum " + name_ + ": tuple variant " + variants_[i].name + " needs a std::tuple");
      }
      if (form_.tagging == Tagging::kInternal &&
          (k == VariantKind::kTuple || (k == VariantKind::kNewtype && !mapping_detail::HasRecord<Alt>))) {
        panic("JSON enum " + name_ + ": an internally tagged variant holds a record");
      }
    });
  }

  // "E::V" as every "struct variant", "tuple variant", "unit variant" and
  // "newtype variant" text names variant k.
  std::string qualified(std::size_t k) const { return name_ + "::" + variants_[k].display; }

  template <class Alt>
  static void write_payload(Writer& w, const Alt& alt, VariantKind kind) {
    if constexpr (mapping_detail::IsTuple<Alt>::value) {
      if (kind == VariantKind::kTuple) {
        mapping_detail::write_tuple(w, alt);
        return;
      }
    }
    Mapping<Alt>::write(w, alt);
  }

  template <class Alt>
  static void visit_payload(FieldVisitor& visitor, const Alt& alt, VariantKind kind) {
    if constexpr (mapping_detail::IsTuple<Alt>::value) {
      if (kind == VariantKind::kTuple) {
        mapping_detail::visit_tuple(visitor, alt);
        return;
      }
    }
    visit_fields(visitor, alt);
  }

  // Reads variant k's payload of a form other than unit through `source`.
  template <class Alt>
  void read_struct(Alt& alt, std::size_t k, FunctionRef<void(Visitor&)> drive) const {
    if constexpr (mapping_detail::HasRecord<Alt>) {
      Mapping<Alt>::record().read_with(alt, [&] { return "struct variant " + qualified(k); }, drive);
    }
  }
  template <class Alt>
  void read_tuple(Alt& alt, std::size_t k, FunctionRef<void(Visitor&)> drive) const {
    if constexpr (mapping_detail::IsTuple<Alt>::value) {
      const auto what = [&] { return "tuple variant " + qualified(k); };
      const auto length = [&] { return with_elements(what(), std::tuple_size_v<Alt>); };
      mapping_detail::TupleVisitor<Alt> v(alt, what, length);
      drive(v);
    }
  }

  void read_identifier(Deserializer& d, std::size_t& k) const {
    mapping_detail::VariantIdVisitor id(names_, name_index_, kCount, k);
    d.identifier(id);
  }

  void read_external(Deserializer& d, V& out) const {
    class EnumVisitor final : public Visitor {
     public:
      EnumVisitor(const Enum& e, V& out) : e_(e), out_(out) {}
      std::string expecting() const override { return "enum " + e_.name_; }
      void visit_enum(EnumAccess& a) override {
        std::size_t k = 0;
        a.variant([&](Deserializer& d) { e_.read_identifier(d, k); });
        dispatch(k, [&](auto index) {
          constexpr std::size_t I = decltype(index)::value;
          using Alt = std::variant_alternative_t<I, V>;
          Alt alt{};
          switch (e_.variants_[k].kind) {
            case VariantKind::kUnit: a.unit_variant(); break;
            case VariantKind::kNewtype:
              a.newtype_variant([&](Deserializer& d) { Mapping<Alt>::read(d, alt); });
              break;
            case VariantKind::kTuple:
              e_.read_tuple(alt, k, [&](Visitor& v) { a.tuple_variant(v); });
              break;
            case VariantKind::kStruct:
              e_.read_struct(alt, k, [&](Visitor& v) { a.struct_variant(v); });
              break;
          }
          out_.template emplace<I>(std::move(alt));
        });
      }

     private:
      const Enum& e_;
      V& out_;
    } v(*this, out);
    d.enumeration(v);
  }

  void read_internal(Deserializer& d, V& out) const {
    std::size_t k = 0;
    internal::read_internally_tagged(
        d, form_.tag, [this] { return "internally tagged enum " + name_; }, [&](Deserializer& td) { read_identifier(td, k); },
        [&](Deserializer& rest) { read_payload_from(rest, k, out, true); });
  }

  // The payload of variant k: from a buffered value (internal and untagged
  // forms) or as the adjacent form's content. Only the internal form reads
  // a struct variant from an array and a unit variant from the members
  // left after its tag.
  void read_payload_from(Deserializer& d, std::size_t k, V& out, bool internal_form) const {
    dispatch(k, [&](auto index) {
      constexpr std::size_t I = decltype(index)::value;
      using Alt = std::variant_alternative_t<I, V>;
      Alt alt{};
      switch (variants_[k].kind) {
        case VariantKind::kUnit: {
          const auto what = [&] { return "unit variant " + qualified(k); };
          mapping_detail::UnitVariantVisitor u(what, internal_form);
          d.any(u);
          break;
        }
        case VariantKind::kNewtype: Mapping<Alt>::read(d, alt); break;
        case VariantKind::kTuple: read_tuple(alt, k, [&](Visitor& v) { d.seq(v); }); break;
        case VariantKind::kStruct:
          read_struct(alt, k, [&](Visitor& v) {
            if (internal_form) {
              d.any(v);
            } else {
              mapping_detail::MembersOnlyVisitor members(v);
              d.any(members);
            }
          });
          break;
      }
      out.template emplace<I>(std::move(alt));
    });
  }

  // The payload of variant k read directly (adjacent form): as an untagged
  // variant reads it.
  void read_adjacent_payload(Deserializer& d, std::size_t k, V& out) const { read_payload_from(d, k, out, false); }

  void read_adjacent(Deserializer& d, V& out) const {
    class AdjacentVisitor final : public Visitor {
     public:
      AdjacentVisitor(const Enum& e, V& out) : e_(e), out_(out) {}
      std::string expecting() const override { return "adjacently tagged enum " + e_.name_; }
      void visit_map(MapAccess& m) override {
        const std::string& tag = e_.form_.tag;
        const std::string& content = e_.form_.content;
        std::size_t k = 0;
        const Key first = next_key(m);
        if (first == Key::kEnd) refuse_missing_field(tag);
        if (first == Key::kTag) {
          m.next_value([&](Deserializer& d) { e_.read_identifier(d, k); });
          const Key second = next_key(m);
          if (second == Key::kTag) refuse_duplicate_field(tag);
          if (second == Key::kEnd) {
            if (e_.variants_[k].kind != VariantKind::kUnit) refuse_missing_field(content);
            dispatch(k, [&](auto index) { out_.template emplace<decltype(index)::value>(); });
            return;
          }
          m.next_value([&](Deserializer& d) { e_.read_adjacent_payload(d, k, out_); });
        } else {
          // The payload came first: buffer it until the tag names its form.
          BufferedPtr payload;
          m.next_value([&](Deserializer& d) { payload = buffer_value(d); });
          const Key second = next_key(m);
          if (second == Key::kContent) refuse_duplicate_field(content);
          if (second == Key::kEnd) refuse_missing_field(tag);
          m.next_value([&](Deserializer& d) { e_.read_identifier(d, k); });
          read_buffered(*payload, [&](Deserializer& bd) { e_.read_adjacent_payload(bd, k, out_); });
        }
        const Key rest = next_key(m);
        if (rest == Key::kTag) refuse_duplicate_field(tag);
        if (rest == Key::kContent) refuse_duplicate_field(content);
      }
      void visit_seq(SeqAccess& s) override {
        std::size_t k = 0;
        if (!s.next_element([&](Deserializer& d) { e_.read_identifier(d, k); })) {
          refuse_invalid_length(0, expecting());
        }
        if (!s.next_element([&](Deserializer& d) { e_.read_adjacent_payload(d, k, out_); })) {
          refuse_invalid_length(1, expecting());
        }
      }

     private:
      enum class Key { kEnd, kTag, kContent };
      // The next tag or content key; other members are skipped.
      Key next_key(MapAccess& m) const {
        for (;;) {
          Key which = Key::kEnd;
          bool other = false;
          if (!m.next_key([&](std::string_view key) {
                if (key == e_.form_.tag) {
                  which = Key::kTag;
                } else if (key == e_.form_.content) {
                  which = Key::kContent;
                } else {
                  other = true;
                }
              })) {
            return Key::kEnd;
          }
          if (!other) return which;
          m.next_value([](Deserializer& d) { d.ignored(); });
        }
      }
      const Enum& e_;
      V& out_;
    } v(*this, out);
    d.structure(v);
  }

  void read_untagged(Deserializer& d, V& out) const {
    const BufferedPtr buffered = buffer_value(d);
    for (std::size_t k = 0; k < kCount; ++k) {
      V candidate;
      if (internal::try_read_buffered(*buffered,
                                      [&](Deserializer& bd) { read_payload_from(bd, k, candidate, false); })) {
        out = std::move(candidate);
        return;
      }
    }
    refuse("data did not match any variant of untagged enum " + name_);
  }

  std::string name_;
  EnumForm form_;
  std::vector<VariantSpec> variants_;
  std::vector<std::string_view> names_;  // names and aliases, variant by variant
  std::vector<std::size_t> name_index_;  // the variant of each entry of names_
};

template <class V>
struct EnumMapping {
  static void read(Deserializer& d, V& out) { Mapping<V>::description().read(d, out); }
  static void write(Writer& w, const V& v) { Mapping<V>::description().write(w, v); }
};

// An enum without data: each value written as its name.
template <class E>
class UnitEnum {
 public:
  struct Entry {
    std::string name;
    E value;
  };
  UnitEnum(std::string name, std::vector<Entry> entries) : name_(std::move(name)), entries_(std::move(entries)) {
    for (const Entry& e : entries_) names_.push_back(e.name);
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.push_back(i);
  }
  UnitEnum(const UnitEnum&) = delete;
  UnitEnum& operator=(const UnitEnum&) = delete;

  void read(Deserializer& d, E& out) const {
    class V final : public Visitor {
     public:
      V(const UnitEnum& e, E& out) : e_(e), out_(out) {}
      std::string expecting() const override { return "enum " + e_.name_; }
      void visit_enum(EnumAccess& a) override {
        std::size_t k = 0;
        a.variant([&](Deserializer& d) {
          mapping_detail::VariantIdVisitor id(e_.names_, e_.index_, e_.entries_.size(), k);
          d.identifier(id);
        });
        a.unit_variant();
        out_ = e_.entries_[k].value;
      }

     private:
      const UnitEnum& e_;
      E& out_;
    } v(*this, out);
    d.enumeration(v);
  }

  void write(Writer& w, E v) const {
    for (const Entry& e : entries_) {
      if (e.value == v) {
        w.string(e.name);
        return;
      }
    }
    panic("JSON enum " + name_ + ": value without a name");
  }

  void visit(FieldVisitor& visitor, E v) const {
    for (const Entry& e : entries_) {
      if (e.value == v) {
        visitor.string(e.name);
        return;
      }
    }
    panic("JSON enum " + name_ + ": value without a name");
  }

 private:
  std::string name_;
  std::vector<Entry> entries_;
  std::vector<std::string_view> names_;
  std::vector<std::size_t> index_;
};

template <class E>
struct UnitEnumMapping {
  static void read(Deserializer& d, E& out) { Mapping<E>::description().read(d, out); }
  static void write(Writer& w, E v) { Mapping<E>::description().write(w, v); }
};

// ---------------------------------------------------------------------------
// Field walks

namespace mapping_detail {

template <class T>
concept HasFieldWalk = requires(FieldVisitor& v, const T& value) {
  Mapping<T>::visit_fields(v, value);
};

// The standard mappings above, which a walk follows by the value's shape (a
// mapping of its own for a standard type, such as a map read its own way,
// has no such mark).
template <class T>
concept WalkedByShape = requires {
  Mapping<T>::kWalkedByShape;
};

// Whether Mapping<T> writes through the description that Base reads it by
// (it derives from Base and keeps Base's write), so that a walk may follow
// the description.
template <class T, class Base, class Arg>
constexpr bool writes_as() {
  if constexpr (std::is_base_of_v<Base, Mapping<T>>) {
    return static_cast<void (*)(Writer&, Arg)>(&Mapping<T>::write) == &Base::write;
  } else {
    return false;
  }
}

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class E, std::size_t N>
struct IsArray<std::array<E, N>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class E>
struct IsStringMap<std::map<std::string, E>> : std::true_type {};

// A Value as Writer::value writes it: object members in the map's order.
inline void visit_value(FieldVisitor& v, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      v.null();
      return;
    case Value::Kind::kBool:
      v.boolean(value.as_bool());
      return;
    case Value::Kind::kNumber: {
      const Number& n = value.as_number();
      if (n.is_u64()) {
        v.unsigned_integer(n.u64());
      } else if (n.is_i64()) {
        v.signed_integer(n.i64());
      } else {
        v.number(n.f64());
      }
      return;
    }
    case Value::Kind::kString:
      v.string(value.as_string());
      return;
    case Value::Kind::kArray: {
      const Value::Array& elements = value.as_array();
      for (std::size_t i = 0; i < elements.size(); ++i) {
        v.element(i);
        visit_value(v, elements[i]);
        v.leave();
      }
      return;
    }
    case Value::Kind::kObject:
      for (const Member& m : value.as_object().members()) {
        v.member(m.key);
        visit_value(v, m.value);
        v.leave();
      }
      return;
  }
}

template <class Range>
void visit_elements(FieldVisitor& v, const Range& elements) {
  std::size_t index = 0;
  for (const auto& e : elements) {
    v.element(index++);
    visit_fields(v, e);
    v.leave();
  }
}

}  // namespace mapping_detail

template <class T>
void visit_fields(FieldVisitor& v, const T& value) {
  if constexpr (mapping_detail::HasFieldWalk<T>) {
    Mapping<T>::visit_fields(v, value);
  } else if constexpr (!mapping_detail::WalkedByShape<T>) {
    if constexpr (mapping_detail::writes_as<T, RecordMapping<T>, const T&>()) {
      Mapping<T>::record().visit(v, value);
    } else if constexpr (mapping_detail::writes_as<T, EnumMapping<T>, const T&>()) {
      Mapping<T>::description().visit(v, value);
    } else if constexpr (mapping_detail::writes_as<T, UnitEnumMapping<T>, T>()) {
      Mapping<T>::description().visit(v, value);
    } else {
      Writer w;
      Mapping<T>::write(w, value);
      visit_written_text(v, w.text());
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    v.boolean(value);
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) {
        v.signed_integer(value);
        return;
      }
    }
    v.unsigned_integer(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<T, Usize>) {
    v.unsigned_integer(value.value);
  } else if constexpr (std::is_floating_point_v<T>) {
    v.number(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    v.string(value);
  } else if constexpr (std::is_same_v<T, Unit>) {
    v.null();
  } else if constexpr (std::is_same_v<T, Value>) {
    mapping_detail::visit_value(v, value);
  } else if constexpr (mapping_detail::IsOptional<T>::value) {
    if (value) {
      visit_fields(v, *value);
    } else {
      v.null();
    }
  } else if constexpr (mapping_detail::IsVector<T>::value || mapping_detail::IsArray<T>::value) {
    mapping_detail::visit_elements(v, value);
  } else if constexpr (mapping_detail::IsTuple<T>::value || mapping_detail::IsPair<T>::value) {
    mapping_detail::visit_tuple(v, value);
  } else {
    static_assert(mapping_detail::IsStringMap<T>::value, "a standard mapping without a walk");
    for (const auto& [key, e] : value) {
      v.member(key);
      visit_fields(v, e);
      v.leave();
    }
  }
}

}  // namespace vantorel::base::json
