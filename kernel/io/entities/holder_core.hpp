#pragma once
// The mechanism shared by every STEP entity holder: the slot of an attribute
// that names another entity (RefOr), the deep-copying Box, the read error
// and its five message forms, and the field readers.
//
// A holder template XT<Form> serves twice: XT<Form::Holder> is the record as
// read (attributes naming other entities are RefOr slots), XT<Form::Owned>
// the resolved value (those slots replaced by owned values). Each holder
// lists its fields once, in schema order, with VANTOREL_HOLDER; the generic
// readers (reading.hpp) and the resolution walk that list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/io/entities/step_parameter.hpp"

namespace vantorel::kernel::io::entities {

using load::InstanceRef;
using load::InstanceRefKind;
using load::Label;
using load::ParameterKind;
using load::StepParameter;
using load::StepParameterList;

enum class Form : std::uint8_t { Holder, Owned };

// An owning pointer with value semantics; recursive holders nest through it.
// Copies share the pointee until one of them is changed (non-const access
// makes that copy's pointee its own first), so a value met many times in a
// resolved graph is held once however often it is referenced, while every
// owner still sees a value of its own.
template <class T>
class Box {
 public:
  Box() = default;
  // A factory, not a constructor: a converting constructor from T would make
  // every copy of a Box look into T, which may still be incomplete.
  static Box of(T value) {
    Box b;
    b.p_ = std::make_shared<T>(std::move(value));
    return b;
  }

  T& operator*() { return *own(); }
  const T& operator*() const { return *p_; }
  T* operator->() { return own(); }
  const T* operator->() const { return p_.get(); }
  const T* get() const { return p_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (a.p_ == b.p_) return true;
    if (!a.p_ || !b.p_) return false;
    return *a.p_ == *b.p_;
  }

 private:
  T* own() {
    if (p_ && p_.use_count() > 1) p_ = std::make_shared<T>(*p_);
    return p_.get();
  }
  std::shared_ptr<T> p_;
};

// The slot of an attribute that names another entity: the reference as
// written, or the record written in place.
template <class T>
struct RefOr {
  std::variant<InstanceRef, Box<T>> value;

  static RefOr ref(InstanceRef r) { return RefOr{std::move(r)}; }
  static RefOr inline_value(T v) { return RefOr{Box<T>::of(std::move(v))}; }
  const InstanceRef* as_ref() const { return std::get_if<InstanceRef>(&value); }
  const T* as_inline() const {
    const auto* b = std::get_if<Box<T>>(&value);
    return b ? b->get() : nullptr;
  }
  friend bool operator==(const RefOr&, const RefOr&) = default;
};
// The box is one shared pointer whatever it holds, so every slot has this size.
static_assert(sizeof(RefOr<int>) <= 32);

template <Form M, template <Form> class X>
using Slot = std::conditional_t<M == Form::Holder, RefOr<X<M>>, Box<X<M>>>;

// The coordinates of a point or the ratios of a direction: nearly always
// three, held in place; any other count, which the readers of the values
// judge, in a block of its own. It reads as a span and compares by value
// like the vector it stands for.
class CoordinateList {
 public:
  using value_type = double;
  using const_iterator = const double*;
  using iterator = const double*;

  CoordinateList() = default;
  CoordinateList(std::span<const double> values) : CoordinateList(of_size(values.size())) {
    if (!values.empty()) std::memcpy(data(), values.data(), values.size() * sizeof(double));
  }
  CoordinateList(std::initializer_list<double> values)
      : CoordinateList(std::span<const double>(values.begin(), values.size())) {}
  CoordinateList(const std::vector<double>& values)
      : CoordinateList(std::span<const double>(values)) {}
  CoordinateList(const CoordinateList& other) : CoordinateList(other.span()) {}
  CoordinateList& operator=(const CoordinateList& other) {
    if (this != &other) *this = CoordinateList(other);
    return *this;
  }
  CoordinateList(CoordinateList&& other) noexcept : store_(other.store_), size_(other.size_) {
    other.size_ = 0;
  }
  CoordinateList& operator=(CoordinateList&& other) noexcept {
    if (this != &other) {
      release();
      store_ = other.store_;
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  ~CoordinateList() { release(); }

  // `count` values, each 0 until written through data().
  static CoordinateList of_size(std::size_t count) {
    CoordinateList list;
    if (count > kInPlace) list.store_.block = new double[count]();
    list.size_ = count;
    return list;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const double* data() const { return size_ > kInPlace ? store_.block : store_.values; }
  double* data() { return size_ > kInPlace ? store_.block : store_.values; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size_; }
  double operator[](std::size_t i) const { return data()[i]; }
  double at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("CoordinateList::at");
    return data()[i];
  }
  std::span<const double> span() const { return {data(), size_}; }
  operator std::span<const double>() const { return span(); }

  friend bool operator==(const CoordinateList& a, const CoordinateList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CoordinateList& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::size_t kInPlace = 3;
  void release() {
    if (size_ > kInPlace) delete[] store_.block;
    size_ = 0;
  }

  union Store {
    double values[kInPlace] = {0.0, 0.0, 0.0};
    double* block;
  } store_;
  std::size_t size_ = 0;
};
static_assert(sizeof(CoordinateList) == 32);

// A failed read: one message, passed up unchanged.
struct ReadError {
  std::string message;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};
template <class T>
using ReadResult = base::Result<T, ReadError>;

// LOGICAL.
// What the lists of reference slots of one load may take. A slot is
// sizeof(RefOr), 32 bytes, for as little as 3 bytes of text (#1,), so a file
// of long lists of short references would take 11 bytes a byte in them
// alone; a load allows them kSlotBytesPerFileByte a byte of the file (with
// kSlotSlack beside), far above what files that also hold the referenced
// entities take. SlotAllowanceScope installs the allowance on the loading
// thread; without one (readers used alone) lists are not counted.
inline constexpr std::size_t kSlotBytesPerFileByte = 4;
inline constexpr std::size_t kSlotSlack = 4u << 20;

class SlotAllowanceScope {
 public:
  explicit SlotAllowanceScope(std::size_t file_bytes);
  ~SlotAllowanceScope();
  SlotAllowanceScope(const SlotAllowanceScope&) = delete;
  SlotAllowanceScope& operator=(const SlotAllowanceScope&) = delete;

 private:
  std::optional<std::size_t> saved_;
};

// Takes `bytes` from the loading thread's allowance; false (and nothing
// taken) when they are not left.
bool take_slot_bytes(std::size_t bytes);

enum class Logical : std::uint8_t { False, Unknown, True };

// Each enumeration type names its expected text and its variants in order.
template <class E>
struct EnumInfo;

// The five message forms and the description of a parameter kind.
namespace messages {
std::string describe(const StepParameter& p);
std::string wrong_value(std::string_view keyword, std::string_view expected);
std::string wrong_kind(std::string_view description, std::string_view expected);
std::string wrong_kind(const StepParameter& found, std::string_view expected);
std::string wrong_count(std::size_t count, std::string_view expected);
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names);
std::string unknown_logical(std::string_view text);
}  // namespace messages

inline constexpr std::string_view kRealType = "f64";
inline constexpr std::string_view kIntegerType = "i64";

// An enumeration's text in upper camel case (POLYLINE_FORM -> PolylineForm,
// CURVE_3D -> Curve3D, t -> T).
std::string enumeration_to_camel(std::string_view text);
// The name under which a reference is matched against enumeration names.
std::string_view reference_form_name(InstanceRefKind kind);

ReadResult<std::string> read_label(const StepParameter& p);
// The same, as a record's label.
ReadResult<Label> read_record_label(const StepParameter& p);
ReadResult<std::optional<std::string>> read_optional_label(const StepParameter& p);
ReadResult<bool> read_boolean(const StepParameter& p);
ReadResult<double> read_real(const StepParameter& p);
// A list of reals (integers taken as their values), as a list of doubles is.
ReadResult<CoordinateList> read_coordinates(const StepParameter& p);
ReadResult<std::int64_t> read_integer(const StepParameter& p);
ReadResult<Logical> read_logical(const StepParameter& p);
// The index of the matching variant name.
ReadResult<std::size_t> read_enumeration_index(const StepParameter& p, std::string_view expected,
                                              std::span<const std::string_view> names);

template <class E>
ReadResult<E> read_enumeration(const StepParameter& p) {
  auto index = read_enumeration_index(p, EnumInfo<E>::kExpected, EnumInfo<E>::kNames);
  if (!index) return base::Err(std::move(index).error());
  return static_cast<E>(*index);
}

#define VANTOREL_STEP_TYPES "vantorel_kernel_io::step::load::step_types::"

// Inside holder template Self<M>: the entity name, the type path that the
// not-provided message of a slot carries, and the fields in schema order.
#define VANTOREL_HOLDER(Self, entity, path, ...)                               \
  static constexpr std::string_view kEntity = entity;                          \
  static constexpr std::string_view kPath = VANTOREL_STEP_TYPES path;          \
  auto fields() { return std::tie(__VA_ARGS__); }                              \
  auto fields() const { return std::tie(__VA_ARGS__); }                        \
  friend bool operator==(const Self&, const Self&) = default;

// Inside select template Self<M>: the select name, the type path and the
// keyword of each alternative of `value`, in order.
#define VANTOREL_SELECT(Self, select, path, ...)                                 \
  static constexpr std::string_view kSelect = select;                            \
  static constexpr std::string_view kPath = VANTOREL_STEP_TYPES path;            \
  static constexpr auto kKeywords = std::to_array<std::string_view>({__VA_ARGS__}); \
  friend bool operator==(const Self&, const Self&) = default;

template <class T>
concept EntityHolder = requires { T::kEntity; };
template <class T>
concept SelectHolder = requires { T::kSelect; T::kKeywords; };

template <class T>
constexpr std::string_view expected_name() {
  if constexpr (EntityHolder<T>) {
    return T::kEntity;
  } else {
    return T::kSelect;
  }
}

}  // namespace vantorel::kernel::io::entities
