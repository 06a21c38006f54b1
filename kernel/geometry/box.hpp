#pragma once
// Box<T>: an owned value on the heap, for the recursive fields of the model
// geometry (a surface inside a parameter curve, a leader curve inside an
// intersection curve). A box behaves like the value it holds: copying a box
// copies the value deeply.
//
// Moving a box moves its pointer, never the value: a nest of n boxes (a
// leader inside a leader inside …, as imported files may hold) moves in
// constant time instead of walking all n levels. The box moved from is left
// empty; it may be assigned (a box or a value) or destroyed, and reading it
// stops the operation with a sentence instead of reading freed memory. Move
// assignment swaps, so both boxes of an assignment stay filled.
//
// T may be incomplete where a Box<T> member is declared; it must be complete
// wherever a box is created, copied or destroyed.
#include <memory>
#include <optional>
#include <utility>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry {

template <class T>
class Box {
 public:
  explicit Box(const T& value) : value_(std::make_unique<T>(value)) {}
  explicit Box(T&& value) : value_(std::make_unique<T>(std::move(value))) {}

  // A copy of an emptied box is empty as well.
  Box(const Box& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Box(Box&& other) noexcept : value_(std::move(other.value_)) {}
  Box& operator=(const Box& other) {
    if (this == &other) return *this;
    if (!other.value_) {
      value_.reset();
    } else if (value_) {
      *value_ = *other.value_;
    } else {
      value_ = std::make_unique<T>(*other.value_);
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    value_.swap(other.value_);
    return *this;
  }
  Box& operator=(const T& value) {
    if (value_) {
      *value_ = value;
    } else {
      value_ = std::make_unique<T>(value);
    }
    return *this;
  }
  Box& operator=(T&& value) {
    if (value_) {
      *value_ = std::move(value);
    } else {
      value_ = std::make_unique<T>(std::move(value));
    }
    return *this;
  }
  ~Box() = default;

  T& operator*() { return held(); }
  const T& operator*() const { return held(); }
  T* operator->() { return &held(); }
  const T* operator->() const { return &held(); }
  T& get() { return held(); }
  const T& get() const { return held(); }

  // Two filled boxes compare their values; an emptied box equals only
  // another emptied box.
  friend bool operator==(const Box& a, const Box& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  T& held() const {
    if (!value_) base::panic("a geometry box was read after its value was moved away");
    return *value_;
  }

  std::unique_ptr<T> value_;
};

// OptionalBox<T>: an optional value held on the heap, for fields that are
// often absent and far larger than a pointer (the boundary curves of an
// intersection curve, over 200 bytes each): an absent one costs a pointer,
// so every curve record, which has the room of its largest kind, stays
// small. It behaves as std::optional<T> does, copies deeply and compares
// by value; a moved-from box is empty.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}
  OptionalBox(const T& value) : value_(std::make_unique<T>(value)) {}
  OptionalBox(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
  OptionalBox(const std::optional<T>& value)
      : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  OptionalBox(std::optional<T>&& value)
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}

  OptionalBox(const OptionalBox& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OptionalBox(OptionalBox&& other) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&& other) noexcept = default;
  OptionalBox& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  ~OptionalBox() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  // Reading an empty box stops the operation with a sentence.
  T& operator*() { return held(); }
  const T& operator*() const { return held(); }
  T* operator->() { return &held(); }
  const T* operator->() const { return &held(); }
  void reset() { value_.reset(); }
  // The value as a std::optional, copied.
  std::optional<T> to_optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  T& held() const {
    if (!value_) base::panic("an absent optional geometry value was read");
    return *value_;
  }

  std::unique_ptr<T> value_;
};

}  // namespace vantorel::kernel::geometry
