#pragma once
// Result<T, E>: the value of an operation or the error that stopped it.
// Errors cross layer boundaries as values of this type; asking a Result for
// the side it does not hold is a broken invariant and throws KernelPanic.
//
//   Result<double, std::string> parse(...) {
//     if (bad) return Err("missing field `x`");   // or Result<...>::err(...)
//     return 2.5;                                 // or Result<...>::ok(2.5)
//   }
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/panic.hpp"

namespace vantorel::base {

// The error side on its way into a Result; `return Err(text);` converts to
// any Result whose error type can be built from `text`.
template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class Result;

namespace result_detail {

template <class X>
struct IsErr : std::false_type {};
template <class G>
struct IsErr<Err<G>> : std::true_type {};

template <class X>
struct IsResult : std::false_type {};
template <class T, class E>
struct IsResult<Result<T, E>> : std::true_type {};

// Names the error in the panic text when it is text itself.
template <class E>
[[noreturn]] void panic_holding_error(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    panic("Result::value() called on an error: " +
          std::string(std::string_view(error)));
  } else {
    panic("Result::value() called on an error");
  }
}

[[noreturn]] inline void panic_holding_value() {
  panic("Result::error() called on a value");
}

// The Result that map() gives back for a function returning U.
template <class U, class E>
using MappedResult = Result<std::remove_cvref_t<U>, E>;

}  // namespace result_detail

template <class T, class E>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T> && !std::is_reference_v<E>,
                "Result holds values, not references");

 public:
  using value_type = T;
  using error_type = E;

  static Result ok(T value) { return Result(kValue, std::move(value)); }
  static Result err(E error) { return Result(kError, std::move(error)); }

  template <class U = T>
    requires(std::is_constructible_v<T, U &&> &&
             !result_detail::IsResult<std::remove_cvref_t<U>>::value &&
             !result_detail::IsErr<std::remove_cvref_t<U>>::value)
  Result(U&& value)  // NOLINT: implicit, so that `return value;` works
      : storage_(kValue, std::forward<U>(value)) {}

  template <class G>
    requires std::is_constructible_v<E, G&&>
  Result(Err<G> error)  // NOLINT: implicit, so that `return Err(e);` works
      : storage_(kError, std::move(error.error)) {}

  bool has_value() const noexcept { return storage_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & {
    if (!has_value()) result_detail::panic_holding_error(error_ref());
    return *std::get_if<0>(&storage_);
  }
  const T& value() const& {
    if (!has_value()) result_detail::panic_holding_error(error_ref());
    return *std::get_if<0>(&storage_);
  }
  // By value, so that `f().value()` never leaves a dangling reference.
  T value() && { return std::move(value()); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    if (has_value()) result_detail::panic_holding_value();
    return error_ref();
  }
  const E& error() const& {
    if (has_value()) result_detail::panic_holding_value();
    return error_ref();
  }
  E error() && { return std::move(error()); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? *std::get_if<0>(&storage_)
                       : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return has_value() ? std::move(*std::get_if<0>(&storage_))
                       : static_cast<T>(std::forward<U>(fallback));
  }

  // f(value) -> U gives Result<U, E>; an error passes through unchanged.
  template <class F>
  auto map(F&& f) const& {
    using Out = result_detail::MappedResult<std::invoke_result_t<F, const T&>, E>;
    if (!has_value()) return Out::err(error_ref());
    if constexpr (std::is_void_v<typename Out::value_type>) {
      std::forward<F>(f)(*std::get_if<0>(&storage_));
      return Out::ok();
    } else {
      return Out::ok(std::forward<F>(f)(*std::get_if<0>(&storage_)));
    }
  }

  // f(error) -> G gives Result<T, G>; a value passes through unchanged.
  template <class F>
  auto map_error(F&& f) const& {
    using Out = Result<T, std::remove_cvref_t<std::invoke_result_t<F, const E&>>>;
    if (has_value()) return Out::ok(*std::get_if<0>(&storage_));
    return Out::err(std::forward<F>(f)(error_ref()));
  }

  // f(value) -> Result<U, E>, for steps that can fail themselves.
  template <class F>
  auto and_then(F&& f) const& {
    using Out = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    static_assert(result_detail::IsResult<Out>::value,
                  "and_then needs a function that returns a Result");
    if (!has_value()) return Out::err(error_ref());
    return std::forward<F>(f)(*std::get_if<0>(&storage_));
  }

  friend bool operator==(const Result& a, const Result& b)
    requires requires(const T& t, const E& e) {
      { t == t } -> std::convertible_to<bool>;
      { e == e } -> std::convertible_to<bool>;
    }
  {
    return a.storage_ == b.storage_;
  }

 private:
  static constexpr std::in_place_index_t<0> kValue{};
  static constexpr std::in_place_index_t<1> kError{};

  template <class Tag, class X>
  Result(Tag tag, X&& x) : storage_(tag, std::forward<X>(x)) {}

  E& error_ref() { return *std::get_if<1>(&storage_); }
  const E& error_ref() const { return *std::get_if<1>(&storage_); }

  std::variant<T, E> storage_;
};

// Success without a value: the default-constructed Result is ok.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  static Result ok() { return Result(); }
  static Result err(E error) { return Result(Err<E>{std::move(error)}); }

  template <class G>
    requires std::is_constructible_v<E, G&&>
  Result(Err<G> error)  // NOLINT: implicit, so that `return Err(e);` works
      : storage_(std::in_place_index<1>, std::move(error.error)) {}

  bool has_value() const noexcept { return storage_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  void value() const {
    if (!has_value()) result_detail::panic_holding_error(error_ref());
  }

  E& error() & {
    if (has_value()) result_detail::panic_holding_value();
    return error_ref();
  }
  const E& error() const& {
    if (has_value()) result_detail::panic_holding_value();
    return error_ref();
  }
  E error() && { return std::move(error()); }

  template <class F>
  auto map(F&& f) const& {
    using Out = result_detail::MappedResult<std::invoke_result_t<F>, E>;
    if (!has_value()) return Out::err(error_ref());
    if constexpr (std::is_void_v<typename Out::value_type>) {
      std::forward<F>(f)();
      return Out::ok();
    } else {
      return Out::ok(std::forward<F>(f)());
    }
  }

  template <class F>
  auto map_error(F&& f) const& {
    using Out = Result<void, std::remove_cvref_t<std::invoke_result_t<F, const E&>>>;
    if (has_value()) return Out::ok();
    return Out::err(std::forward<F>(f)(error_ref()));
  }

  template <class F>
  auto and_then(F&& f) const& {
    using Out = std::remove_cvref_t<std::invoke_result_t<F>>;
    static_assert(result_detail::IsResult<Out>::value,
                  "and_then needs a function that returns a Result");
    if (!has_value()) return Out::err(error_ref());
    return std::forward<F>(f)();
  }

  friend bool operator==(const Result& a, const Result& b)
    requires requires(const E& e) {
      { e == e } -> std::convertible_to<bool>;
    }
  {
    return a.storage_ == b.storage_;
  }

 private:
  E& error_ref() { return *std::get_if<1>(&storage_); }
  const E& error_ref() const { return *std::get_if<1>(&storage_); }

  std::variant<std::monostate, E> storage_;
};

}  // namespace vantorel::base
