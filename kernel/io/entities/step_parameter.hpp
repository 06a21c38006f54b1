#pragma once
// The parsed form of an ISO 10303-21 exchange structure: parameters, records
// and entity instances as the parser delivers them to the entity readers.
//
// Every node is a small view: texts and element arrays live in the arena of
// the StepExchange that produced them (step_parser.hpp) and stay valid as
// long as it does. A typed parameter has exactly one keyword and one inner
// parameter; a record's parameter is its attribute list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "kernel/io/entities/label.hpp"

namespace vantorel::kernel::io::load {

// The nine kinds of a parameter, in this order.
enum class ParameterKind : std::uint8_t {
  Typed,        // KEYWORD(inner)
  Integer,      // 12
  Real,         // 1.5, 1.E-3
  String,       // 'abc' (decoded, without the apostrophes)
  Enumeration,  // .T. (the text between the dots)
  List,         // (a, b, …)
  Reference,    // #12, @12, #NAME, @NAME
  NotProvided,  // $
  Omitted,      // *
};

// The four forms of a reference to another instance, in this order.
enum class InstanceRefKind : std::uint8_t {
  EntityInstance,  // #12
  ValueInstance,   // @12
  ConstantEntity,  // #NAME
  ConstantValue,   // @NAME
};

// A reference as written, owning its name; holders keep it unresolved.
// Every reference slot of every loaded record holds one, so it is kept to
// three words.
struct InstanceRef {
  InstanceRefKind kind = InstanceRefKind::EntityInstance;
  std::uint64_t number = 0;  // EntityInstance, ValueInstance
  Label name;                // ConstantEntity, ConstantValue

  static InstanceRef entity(std::uint64_t n) { return {InstanceRefKind::EntityInstance, n, {}}; }
  friend bool operator==(const InstanceRef&, const InstanceRef&) = default;
};
static_assert(sizeof(InstanceRef) <= 24);

struct StepParameter;

// How a list holds its elements: as parameter nodes, or, when every element
// is a number of one kind, an entity reference by number, or an unset value,
// as the bare values (a file of long lists is little else, and a bare value
// takes a third of a node or less).
enum class ListPacking : std::uint8_t {
  Nodes,       // StepParameter[count]
  Reals,       // double[count]
  Integers,    // std::int32_t[count]
  Wide,        // std::int64_t[count]
  Numbers,     // std::uint64_t[count]: reals, and 32-bit integers boxed in NaNs
  References,  // std::uint64_t[count]: #n, the instance numbers
  Unset,       // std::uint8_t[count]: 0 for $, 1 for *
};

// Whether a list's elements are bare numbers (Real or Integer elements).
inline bool holds_numbers(ListPacking packing) {
  return packing == ListPacking::Reals || packing == ListPacking::Integers ||
         packing == ListPacking::Wide || packing == ListPacking::Numbers;
}

// A list of reals and integers keeps each integer as a quiet NaN whose low
// 32 bits are its value: a parsed real is never a NaN, so the two never meet.
inline constexpr std::uint64_t kBoxedIntegerTag = 0x7FFC'0000'0000'0000;
inline constexpr std::uint64_t box_integer(std::int32_t v) {
  return kBoxedIntegerTag | static_cast<std::uint32_t>(v);
}
inline constexpr bool is_boxed_integer(std::uint64_t bits) {
  return (bits & 0xFFFF'FFFF'0000'0000) == kBoxedIntegerTag;
}
inline constexpr std::int32_t unbox_integer(std::uint64_t bits) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// The elements of a list or typed parameter, read by value: an element of
// a packed list is made as a Real or Integer node when it is asked for.
class StepParameterList {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = StepParameter;
    using difference_type = std::ptrdiff_t;
    using reference = StepParameter;
    using pointer = void;
    iterator() = default;
    iterator(const void* items, ListPacking packing, std::size_t at)
        : items_(items), packing_(packing), at_(at) {}
    StepParameter operator*() const;
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++at_;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    const void* items_ = nullptr;
    ListPacking packing_ = ListPacking::Nodes;
    std::size_t at_ = 0;
  };

  StepParameterList() = default;
  // `size` fits 32 bits, as a parsed list's count does: the view is two
  // words, passed in registers like the span it replaces.
  StepParameterList(const void* items, std::size_t size, ListPacking packing)
      : items_(items), size_(static_cast<std::uint32_t>(size)), packing_(packing) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  StepParameter operator[](std::size_t i) const;
  StepParameter front() const;
  StepParameter back() const;
  iterator begin() const;
  iterator end() const;
  // Elements [offset, offset + count), clamped to the list.
  StepParameterList subspan(std::size_t offset, std::size_t count = SIZE_MAX) const;

 private:
  static StepParameter element(const void* items, ListPacking packing, std::size_t i);

  const void* items_ = nullptr;
  std::uint32_t size_ = 0;
  ListPacking packing_ = ListPacking::Nodes;
};
static_assert(sizeof(StepParameterList) == 16);

// 24 bytes a node: the text lives in the arena behind its 4-byte length
// (see `text()`), and a list's or typed parameter's elements share the place
// of the scalar value.
struct StepParameter {
  ParameterKind kind = ParameterKind::NotProvided;
  InstanceRefKind ref_kind = InstanceRefKind::EntityInstance;
  ListPacking packing = ListPacking::Nodes;  // List only
  std::uint32_t count = 0;  // List: elements; Typed: 1
  // Typed: keyword; String, Enumeration; reference name. The arena holds the
  // length (4 bytes, native order) just before the characters.
  const char* text_chars = nullptr;
  union Value {
    std::int64_t integer;
    double real;
    std::uint64_t number;  // Reference #n / @n
    const void* items;     // List elements (as `packing` says); Typed: the inner parameter
  } value{0};

  std::string_view text() const {
    if (text_chars == nullptr) return {};
    std::uint32_t size = 0;
    std::memcpy(&size, text_chars - sizeof size, sizeof size);
    return {text_chars, size};
  }
  StepParameterList list() const {
    // Only lists and typed parameters have elements (count 0 otherwise).
    return {count != 0 ? value.items : nullptr, count, packing};
  }
  const StepParameter& inner() const { return *static_cast<const StepParameter*>(value.items); }
  std::string_view keyword() const { return text(); }
  InstanceRef instance_ref() const { return {ref_kind, value.number, Label(text())}; }
};
static_assert(sizeof(StepParameter) == 24);

inline StepParameter StepParameterList::element(const void* items, ListPacking packing,
                                                std::size_t i) {
  if (packing == ListPacking::Nodes) [[likely]]
    return static_cast<const StepParameter*>(items)[i];
  StepParameter p;
  switch (packing) {
    case ListPacking::Nodes:
      break;
    case ListPacking::Reals:
      p.kind = ParameterKind::Real;
      p.value.real = static_cast<const double*>(items)[i];
      break;
    case ListPacking::Integers:
      p.kind = ParameterKind::Integer;
      p.value.integer = static_cast<const std::int32_t*>(items)[i];
      break;
    case ListPacking::Wide:
      p.kind = ParameterKind::Integer;
      p.value.integer = static_cast<const std::int64_t*>(items)[i];
      break;
    case ListPacking::Numbers: {
      const std::uint64_t bits = static_cast<const std::uint64_t*>(items)[i];
      if (is_boxed_integer(bits)) {
        p.kind = ParameterKind::Integer;
        p.value.integer = unbox_integer(bits);
      } else {
        p.kind = ParameterKind::Real;
        p.value.number = bits;
      }
      break;
    }
    case ListPacking::References:
      p.kind = ParameterKind::Reference;
      p.value.number = static_cast<const std::uint64_t*>(items)[i];
      break;
    case ListPacking::Unset:
      p.kind = static_cast<const std::uint8_t*>(items)[i] != 0 ? ParameterKind::Omitted
                                                               : ParameterKind::NotProvided;
      break;
  }
  return p;
}
inline StepParameter StepParameterList::operator[](std::size_t i) const {
  return element(items_, packing_, i);
}
inline StepParameter StepParameterList::front() const { return (*this)[0]; }
inline StepParameter StepParameterList::back() const { return (*this)[size_ - 1]; }
inline StepParameterList StepParameterList::subspan(std::size_t offset, std::size_t count) const {
  offset = offset < size_ ? offset : size_;
  const std::size_t n = count < size_ - offset ? count : size_ - offset;
  if (n == 0) return {};
  std::size_t width = sizeof(StepParameter);
  if (packing_ == ListPacking::Reals) width = sizeof(double);
  if (packing_ == ListPacking::Integers) width = sizeof(std::int32_t);
  if (packing_ == ListPacking::Wide) width = sizeof(std::int64_t);
  if (packing_ == ListPacking::References || packing_ == ListPacking::Numbers)
    width = sizeof(std::uint64_t);
  if (packing_ == ListPacking::Unset) width = sizeof(std::uint8_t);
  return {static_cast<const char*>(items_) + offset * width, n, packing_};
}
inline StepParameterList::iterator StepParameterList::begin() const {
  return {items_, packing_, 0};
}
inline StepParameterList::iterator StepParameterList::end() const {
  return {items_, packing_, size_};
}
inline StepParameter StepParameterList::iterator::operator*() const {
  return StepParameterList::element(items_, packing_, at_);
}

// One simple record of an instance: a keyword and its attribute list.
struct PartialRecord {
  std::string_view keyword;
  const StepParameter* parameter = nullptr;
};

// One entity instance of a DATA section: simple (one record) or complex
// (its partial records in file order).
struct StepInstance {
  std::uint64_t id = 0;
  std::span<const PartialRecord> records;
  bool complex = false;
};

}  // namespace vantorel::kernel::io::load
