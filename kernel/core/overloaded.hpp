#pragma once

namespace vantorel::kernel::core {

// Visitor built from lambdas for std::visit over the geometry variants.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace vantorel::kernel::core
