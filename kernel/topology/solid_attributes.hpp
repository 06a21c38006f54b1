#pragma once
// The attribute tables a solid carries: named values attached to its
// elements by a 64-bit element identifier, one table per kind of element.
// The kernel never interprets an entry: tables are only copied with their
// solid, written into its body text and read back, so identifiers are not
// checked against the solid's elements and every payload is kept verbatim.
// Both map levels are ordered (names by their bytes, identifiers by value),
// so one set of tables always gives one text.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantorel::kernel::topology {

// The payload kinds, in their stored order: F32, F64, Vec3, Color (four
// single-precision numbers), Bool, String, IdSet (identifiers in given
// order, repeats kept).
using AttributeValue = std::variant<float, double, std::array<double, 3>, std::array<float, 4>,
                                    bool, std::string, std::vector<std::uint64_t>>;

struct Attribute {
  std::map<std::uint64_t, AttributeValue> values;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct ElementAttributes {
  std::map<std::string, Attribute> attrs;
  friend bool operator==(const ElementAttributes&, const ElementAttributes&) = default;
};

struct SolidAttributes {
  ElementAttributes vertices;
  ElementAttributes edges;
  ElementAttributes faces;
  ElementAttributes trim_curves;
  ElementAttributes iso_parameters;

  // No table names an attribute (a name whose value map is empty counts as
  // an entry).
  bool empty() const {
    return vertices.attrs.empty() && edges.attrs.empty() && faces.attrs.empty() &&
           trim_curves.attrs.empty() && iso_parameters.attrs.empty();
  }
  friend bool operator==(const SolidAttributes&, const SolidAttributes&) = default;
};

// Tables that a record may lack, held on the heap: copies are deep, and a
// record without attributes carries one empty pointer. (A std::optional of
// the tables leads GCC into false "may be used uninitialized" warnings
// wherever records sit inside variants.)
class OptionalAttributes {
 public:
  OptionalAttributes() = default;
  OptionalAttributes(std::nullopt_t) {}  // NOLINT: implicit like std::optional
  OptionalAttributes(SolidAttributes tables)  // NOLINT: implicit like std::optional
      : tables_(std::make_unique<SolidAttributes>(std::move(tables))) {}
  OptionalAttributes(std::optional<SolidAttributes> tables) {  // NOLINT
    if (tables) tables_ = std::make_unique<SolidAttributes>(std::move(*tables));
  }
  OptionalAttributes(const OptionalAttributes& other)
      : tables_(other.tables_ ? std::make_unique<SolidAttributes>(*other.tables_) : nullptr) {}
  OptionalAttributes(OptionalAttributes&&) noexcept = default;
  OptionalAttributes& operator=(const OptionalAttributes& other) {
    if (this != &other) tables_ = other.tables_ ? std::make_unique<SolidAttributes>(*other.tables_) : nullptr;
    return *this;
  }
  OptionalAttributes& operator=(OptionalAttributes&&) noexcept = default;

  bool has_value() const noexcept { return tables_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  SolidAttributes& operator*() const noexcept { return *tables_; }
  SolidAttributes* operator->() const noexcept { return tables_.get(); }
  SolidAttributes& emplace() {
    tables_ = std::make_unique<SolidAttributes>();
    return *tables_;
  }
  void reset() noexcept { tables_.reset(); }

 private:
  std::unique_ptr<SolidAttributes> tables_;
};

}  // namespace vantorel::kernel::topology
