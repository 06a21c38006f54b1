#pragma once
// Index access for indices that come from data (files, messages, records).
// An index out of range is a stop of the operation (KernelPanic with the
// text "index out of bounds: the len is 3 but the index is 5"), never a read
// past the end. Signed indices are accepted; a negative one is out of range.
#include <concepts>
#include <cstddef>
#include <type_traits>

#include "base/panic.hpp"

namespace vantorel::base {

namespace checked_detail {

[[noreturn]] void panic_out_of_bounds(std::size_t len, long long index);
[[noreturn]] void panic_out_of_bounds(std::size_t len,
                                      unsigned long long index);

template <class Container>
std::size_t length_of(const Container& c) {
  if constexpr (std::is_array_v<Container>) {
    return std::extent_v<Container>;
  } else {
    return static_cast<std::size_t>(c.size());
  }
}

}  // namespace checked_detail

// Whether index names a position in [0, len); for callers that turn an out of
// range index into an error value instead of a stop.
template <std::integral I>
  requires(!std::same_as<I, bool>)
constexpr bool index_in_bounds(I index, std::size_t len) noexcept {
  if constexpr (std::signed_integral<I>) {
    if (index < 0) return false;
  }
  return static_cast<unsigned long long>(index) <
         static_cast<unsigned long long>(len);
}

// The index as a position in [0, len), or a KernelPanic.
template <std::integral I>
  requires(!std::same_as<I, bool>)
std::size_t checked_index(I index, std::size_t len) {
  if (!index_in_bounds(index, len)) {
    if constexpr (std::signed_integral<I>) {
      checked_detail::panic_out_of_bounds(len, static_cast<long long>(index));
    } else {
      checked_detail::panic_out_of_bounds(
          len, static_cast<unsigned long long>(index));
    }
  }
  return static_cast<std::size_t>(index);
}

// container[index] after checking index against the container's size.
// Works for anything with size() and operator[] (vectors, std::array, spans,
// strings) and for built-in arrays, const or not; the result is whatever
// operator[] gives. Temporaries are refused so that no reference dangles.
template <class Container, std::integral I>
  requires(!std::same_as<I, bool>) && requires(Container& c, std::size_t i) {
    c[i];
    checked_detail::length_of(c);
  }
decltype(auto) checked_at(Container& container, I index) {
  const std::size_t position =
      checked_index(index, checked_detail::length_of(container));
  return container[position];
}

}  // namespace vantorel::base
