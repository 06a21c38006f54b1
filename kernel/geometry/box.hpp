#pragma once
// Box<T>: an owned value on the heap, for the recursive fields of the model
// geometry (a surface inside a parameter curve, a leader curve inside an
// intersection curve). A box behaves like the value it holds: copying a box
// copies the value deeply, and a box is never empty — a moved-from box still
// holds a (moved-from) value, so every access is valid.
//
// T may be incomplete where a Box<T> member is declared; it must be complete
// wherever a box is created, copied or destroyed.
#include <memory>
#include <utility>

namespace vantorel::kernel::geometry {

template <class T>
class Box {
 public:
  explicit Box(const T& value) : value_(std::make_unique<T>(value)) {}
  explicit Box(T&& value) : value_(std::make_unique<T>(std::move(value))) {}

  Box(const Box& other) : value_(std::make_unique<T>(*other.value_)) {}
  // Moves the value into a new block so that the source keeps one.
  Box(Box&& other) : value_(std::make_unique<T>(std::move(*other.value_))) {}
  Box& operator=(const Box& other) {
    if (this != &other) *value_ = *other.value_;
    return *this;
  }
  // Both boxes stay filled: the blocks change places.
  Box& operator=(Box&& other) noexcept {
    value_.swap(other.value_);
    return *this;
  }
  Box& operator=(const T& value) {
    *value_ = value;
    return *this;
  }
  Box& operator=(T&& value) {
    *value_ = std::move(value);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T& get() { return *value_; }
  const T& get() const { return *value_; }

  friend bool operator==(const Box& a, const Box& b) { return *a.value_ == *b.value_; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace vantorel::kernel::geometry
