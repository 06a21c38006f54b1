#pragma once
// The guard at the kernel boundary. Inside the kernel a stop unwinds as a
// KernelPanic and a cancellation as the Cancelled marker; no operation may
// let either reach the document core. guarded(label, work) runs the work
// and decides, in this order:
//   1. the calling thread's cancel flag is raised   -> "the operation was
//      cancelled" (whatever the work produced: a finished result is dropped)
//   2. the work finished                            -> its result
//   3. it unwound with Cancelled                    -> the same cancelled error
//   4. it unwound with anything else                -> "kernel crashed during
//      <label>: <text>", the text being the stop's own (a std::exception's
//      what()), or "unknown panic" for a payload without text.
// The label is the operation's fixed name ("validity check", "extrude"...).
#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {

namespace guard_detail {

template <class X>
struct AsKernelResult {
  using type = KernelResult<X>;
};
template <class T>
struct AsKernelResult<KernelResult<T>> {
  using type = KernelResult<T>;
};

// The error for the exception being handled (call only inside a catch).
KernelError current_unwinding_error(std::string_view label);

}  // namespace guard_detail

// work() returns a value T or a KernelResult<T>; the answer is KernelResult<T>
// either way (a work's own KernelError passes through unchanged).
template <class Work>
auto guarded(std::string_view label, Work&& work) ->
    typename guard_detail::AsKernelResult<std::remove_cvref_t<std::invoke_result_t<Work>>>::type {
  using Answer = typename guard_detail::AsKernelResult<
      std::remove_cvref_t<std::invoke_result_t<Work>>>::type;
  std::optional<Answer> finished;
  std::optional<KernelError> unwound;
  try {
    finished.emplace(std::forward<Work>(work)());
  } catch (...) {
    unwound = guard_detail::current_unwinding_error(label);
  }
  if (is_cancelled()) return base::Err(cancelled_error());
  if (finished) return std::move(*finished);
  return base::Err(std::move(*unwound));
}

}  // namespace vantorel::kernel::adapter
