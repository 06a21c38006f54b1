#pragma once
// DeepBox<T>: a T held on the heap that copies deeply and compares by
// content, so that a large alternative of a variant (an inline material)
// does not make the small ones (a material id) pay for its size.
#include <memory>
#include <utility>

namespace vantorel::core::part {

template <class T>
class DeepBox {
 public:
  using value_type = T;

  DeepBox() : value_(std::make_unique<T>()) {}
  // Implicit, so that a variant of boxes is made from the bare value.
  DeepBox(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  DeepBox(const DeepBox& other) : value_(std::make_unique<T>(*other.value_)) {}
  DeepBox(DeepBox&& other) noexcept = default;
  DeepBox& operator=(const DeepBox& other) {
    if (this == &other) return *this;
    if (value_) {
      *value_ = *other.value_;
    } else {
      value_ = std::make_unique<T>(*other.value_);
    }
    return *this;
  }
  DeepBox& operator=(DeepBox&& other) noexcept = default;
  ~DeepBox() = default;

  // A moved-from box is only assigned to or destroyed.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  friend bool operator==(const DeepBox& a, const DeepBox& b) { return *a.value_ == *b.value_; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace vantorel::core::part
