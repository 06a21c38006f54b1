#pragma once
// The handle under which a kernel shape crosses the kernel interface. The
// document core holds it, copies it and hands it back; only the kernel that
// made it looks inside. The handle remembers the concrete type of what it
// holds, and that identity is the one thing a kernel inspects before it
// opens the handle: a handle made by anything else is told apart at once.
//
// Shapes are immutable once made, so handles may be copied and read from
// any number of threads at the same time.
#include <memory>
#include <typeinfo>
#include <utility>

namespace vantorel::kernel::api {

class ShapeHandle {
 public:
  // A new shape of type T built from the arguments.
  template <class T, class... Args>
  static ShapeHandle make(Args&&... args) {
    return ShapeHandle(std::make_shared<const T>(std::forward<Args>(args)...), typeid(T));
  }
  // Shares an existing shape; the handle keeps it alive.
  template <class T>
  static ShapeHandle from_shared(std::shared_ptr<const T> shape) {
    return ShapeHandle(std::move(shape), typeid(T));
  }

  // The identity of the concrete type held.
  const std::type_info& type() const noexcept { return *type_; }
  template <class T>
  bool holds() const noexcept {
    return *type_ == typeid(T) && shape_ != nullptr;
  }
  // The shape when it is a T, else null.
  template <class T>
  const T* get_if() const noexcept {
    return holds<T>() ? static_cast<const T*>(shape_.get()) : nullptr;
  }

  // Both handles share one shape object.
  bool same_shape(const ShapeHandle& other) const noexcept { return shape_ == other.shape_; }
  // The address of the shared shape object: equal exactly for handles of
  // one shape, so tables of results can be keyed by it while they hold a
  // handle that keeps the shape alive.
  const void* identity() const noexcept { return shape_.get(); }

 private:
  ShapeHandle(std::shared_ptr<const void> shape, const std::type_info& type)
      : shape_(std::move(shape)), type_(&type) {}

  std::shared_ptr<const void> shape_;
  const std::type_info* type_;
};

}  // namespace vantorel::kernel::api
