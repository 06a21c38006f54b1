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
#include <span>
#include <string>
#include <string_view>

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
struct InstanceRef {
  InstanceRefKind kind = InstanceRefKind::EntityInstance;
  std::uint64_t number = 0;  // EntityInstance, ValueInstance
  std::string name;          // ConstantEntity, ConstantValue

  static InstanceRef entity(std::uint64_t n) { return {InstanceRefKind::EntityInstance, n, {}}; }
  friend bool operator==(const InstanceRef&, const InstanceRef&) = default;
};

// 24 bytes a node, since a file of long number lists is little else: the
// text lives in the arena behind its 4-byte length (see `text()`), and a
// list's or typed parameter's elements share the place of the scalar value.
struct StepParameter {
  ParameterKind kind = ParameterKind::NotProvided;
  InstanceRefKind ref_kind = InstanceRefKind::EntityInstance;
  std::uint32_t count = 0;  // List: elements; Typed: 1
  // Typed: keyword; String, Enumeration; reference name. The arena holds the
  // length (4 bytes, native order) just before the characters.
  const char* text_chars = nullptr;
  union {
    std::int64_t integer;
    double real;
    std::uint64_t number;          // Reference #n / @n
    const StepParameter* items;    // List elements; Typed: the inner parameter
  } value{0};

  std::string_view text() const {
    if (text_chars == nullptr) return {};
    std::uint32_t size = 0;
    std::memcpy(&size, text_chars - sizeof size, sizeof size);
    return {text_chars, size};
  }
  std::span<const StepParameter> list() const {
    // Only lists and typed parameters have elements (count 0 otherwise).
    return {count != 0 ? value.items : nullptr, count};
  }
  const StepParameter& inner() const { return *value.items; }
  std::string_view keyword() const { return text(); }
  InstanceRef instance_ref() const {
    return {ref_kind, value.number, std::string(text())};
  }
};
static_assert(sizeof(StepParameter) == 24);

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
